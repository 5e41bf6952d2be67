// SPDX-License-Identifier: GPL-3.0-or-later
// A streaming reader of the records of an ADIF log (the .adi form): bytes
// go in as they are read, in pieces of any size, and each record comes out
// with the values of the fields asked for. Memory stays the same whatever
// the log's size: a field's data is read by its declared length and only
// its first bytes are kept. Plain C++, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

class adif_records {
public:
    // Bytes kept of a field's value; a longer value is cut there (and told).
    static constexpr std::size_t value_bytes = 64;

    // One record: the values of the fields asked for, by their place in the
    // list given to the constructor.
    class record {
    public:
        // The field's value as the log has it (its first value_bytes bytes);
        // empty when the record holds no such field. The first of a field
        // given twice counts.
        std::string_view value(std::size_t field) const { return values[field]; }
        bool has(std::size_t field) const { return present[field]; }
        // The value was longer than value_bytes.
        bool cut(std::size_t field) const { return cuts[field]; }

    private:
        friend class adif_records;
        std::vector<std::string> values;
        std::vector<char> present;
        std::vector<char> cuts;
    };

    // `fields` are the names asked for, in upper case; `each` is called for
    // every record that holds at least one of them, in log order.
    adif_records(std::vector<std::string> fields, std::function<void(const record&)> each);

    // The next bytes of the log.
    void feed(std::string_view bytes);
    // The end of the log: a last record without its <EOR> still counts.
    void finish();

    // Records handed to `each` so far.
    std::uint64_t records() const { return handed; }

private:
    enum class state : unsigned char { text, tag, data };

    std::vector<std::string> names;
    std::function<void(const record&)> each;
    record current;
    bool any = false; // the current record holds a field asked for

    state now = state::text;
    std::string tag;             // the specifier's text after '<', while in a tag
    std::uint64_t remaining = 0; // data bytes of the current field still to come
    std::size_t field = 0;       // the field being read, or names.size() to skip
    std::uint64_t handed = 0;

    // A specifier's text between '<' and '>'.
    void end_tag(std::string_view spec);
    void end_record();
    void clear_record();
};

} // namespace processing
