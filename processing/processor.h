// The tagging engine: streams an ADIF log from a file to a writer and inserts
// STATE and CNTY fields behind every CALL field whose callsign is in the
// district table. Plain C++, no Qt. One buffer of BufferSize bytes, a few
// bytes of state carried from read to read, so the output never depends on
// how the reads split the input. The table and the writer are borrowed: they
// must outlive process().
#pragma once

#include "source.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace processing {

class hashmapper;
class filewriter;

// What a run tells its caller while it reads, and where the caller may stop
// it. Every member may be left empty.
struct progress {
    // Once, before the first read: the input's length in bytes, -1 when the
    // input cannot be opened or its length cannot be told.
    std::function<void(std::int64_t length)> begin;
    // After every read that returned data: the bytes read so far in all.
    std::function<void(std::int64_t total)> advance;
    // After every read: true ends the run there.
    std::function<bool()> stop;
    // Every callsign that was looked up (a U or R call of its declared
    // length) and is not in the table, each time it is met.
    std::function<void(std::string_view callsign)> missing;
};

// Source: the input, as processing::file_source offers it (opened(),
// open_error(), length(), read()).
template <std::size_t BufferSize, class Mapper, class Writer, class Source = file_source>
class processor {
    static_assert(BufferSize > 0);

public:
    // Callsigns longer than this are never looked up: no district file can
    // hold such a key, as its lines are read in pieces of 127 bytes.
    static constexpr std::size_t max_callsign = 127;

    // Opens the named input.
    processor(std::string input, const Mapper* table, Writer* out, progress hooks = {})
        : processor(Source(input), table, out, std::move(hooks)) {}

    // Reads an input its caller has opened.
    processor(Source input, const Mapper* table, Writer* out, progress hooks = {})
        : buffer(BufferSize, 0), source(std::move(input)), filled(0), mapper(table), writer(out),
          hooks(std::move(hooks)) {
        key.reserve(max_callsign);
    }

    processor(const processor&) = delete;
    processor& operator=(const processor&) = delete;

    // Copies the whole input to the writer, tagging as it goes. Once per engine.
    void process();

    bool opened() const { return source.opened(); }
    int open_error_code() const { return source.open_error(); }
    // A read failed: the output ends with what was read before it.
    bool read_failed() const { return read_error != 0; }
    int read_error_code() const { return read_error; }
    // The caller's stop point ended the run before the input's end.
    bool stopped() const { return was_stopped; }
    std::int64_t input_length() const { return source.length(); }
    // "<CALL:" tags met, and contacts that received fields.
    std::uint64_t examined() const { return calls_examined; }
    std::uint64_t tagged() const { return contacts_tagged; }
    // Callsigns looked up and not found; contacts that already carry their
    // district and so received nothing.
    std::uint64_t not_found() const { return calls_not_found; }
    std::uint64_t already_tagged() const { return contacts_already_tagged; }

private:
    std::vector<unsigned char> buffer;
    Source source;
    int filled;
    const Mapper* mapper;
    Writer* writer;

    progress hooks;
    int read_error = 0;
    bool was_stopped = false;
    std::uint64_t calls_examined = 0;
    std::uint64_t contacts_tagged = 0;
    std::uint64_t calls_not_found = 0;
    std::uint64_t contacts_already_tagged = 0;

    // Where the scan stands; kept across reads.
    enum class state : unsigned char {
        scan,        // looking for "<CALL:", `match` characters matched so far
        length,      // the declared length's digits
        type_letter, // a ':' after the digits: the type indicator's letter
        type_close,  // after the type indicator: '>'
        first,       // the callsign's first byte, 'U' or 'R'
        callsign,    // the rest of the callsign, up to whitespace or '<'
        to_field,    // callsign found: up to the '<' of the next field
        state_check, // after that '<': is the field a STATE field?
    };
    state st = state::scan;
    unsigned match = 0;
    std::int64_t declared = 0;
    bool have_digit = false;
    std::string key;
    const std::string* value = nullptr;
    bool spaced = false;
    // The bytes from the next field's '<' on, held back while it is told
    // whether that field is a STATE field: the fields go in front of them.
    unsigned char held[8];
    unsigned held_count = 0;
    std::string insertion;

    static bool is_space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // Letters compare without regard to case; '<' and ':' exactly.
    static bool same(unsigned char c, char pattern) {
        unsigned char p = static_cast<unsigned char>(pattern);
        if (p >= 'a' && p <= 'z')
            return (c | 0x20) == p;
        return c == p;
    }
    static unsigned next_match(unsigned match, unsigned char c) {
        static constexpr char tag[] = "<call:";
        if (same(c, tag[match]))
            return match + 1;
        return c == '<' ? 1 : 0;
    }

    void emit(const unsigned char* from, std::size_t count) {
        if (count > 0)
            writer->write(from, count);
    }
    // Inserted fields go to the writer like input bytes; a writer that wants
    // to tell them apart (a checking writer) offers write_inserted.
    void emit_inserted(const std::string& fields) {
        if constexpr (requires(Writer & w) { w.write_inserted(fields.data(), fields.size()); })
            writer->write_inserted(fields.data(), fields.size());
        else
            writer->write(fields.data(), fields.size());
    }
    void give_up() {
        st = state::scan;
        match = 0;
    }
    void insert_fields(bool existing_state);
    void scan_window(std::size_t& flushed);
};

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::process() {
    if (hooks.begin)
        hooks.begin(source.opened() ? source.length() : -1);
    if (!source.opened())
        return;
    std::int64_t total = 0;
    for (;;) {
        ssize_t got = source.read(buffer.data(), BufferSize);
        if (got < 0)
            read_error = errno;
        if (got <= 0)
            break;
        filled = static_cast<int>(got);
        total += got;
        std::size_t flushed = 0;
        scan_window(flushed);
        emit(buffer.data() + flushed, static_cast<std::size_t>(filled) - flushed);
        filled = 0;
        if (hooks.advance)
            hooks.advance(total);
        if (hooks.stop && hooks.stop()) {
            was_stopped = true;
            break;
        }
    }
    // A field whose name was cut off by the end of the input is no STATE
    // field to put anything in front of: its bytes go out unchanged.
    if (st == state::state_check)
        emit(held, held_count);
    held_count = 0;
    give_up();
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::insert_fields(bool existing_state) {
    const std::string& v = *value;
    insertion.clear();
    if (!existing_state) {
        insertion += "<STATE:2>";
        insertion.append(v, 0, 2);
        if (spaced)
            insertion += ' ';
    }
    insertion += "<CNTY:";
    insertion += std::to_string(v.size());
    insertion += '>';
    insertion += v;
    if (spaced)
        insertion += ' ';
    emit_inserted(insertion);
    emit(held, held_count);
    ++contacts_tagged;
    // Scanning goes on at the held '<', so the field behind the callsign may
    // itself be the next CALL field; no held run of bytes can complete a tag.
    st = state::scan;
    match = 0;
    for (unsigned i = 0; i < held_count; ++i)
        match = next_match(match, held[i]);
    held_count = 0;
}

// Scans buffer[0, filled). Bytes before `flushed` have been handed to the
// writer or are held; the caller writes the rest.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::scan_window(std::size_t& flushed) {
    unsigned char* const data = buffer.data();
    const std::size_t end = static_cast<std::size_t>(filled);
    std::size_t pos = 0;
    while (pos < end) {
        const unsigned char c = data[pos];
        switch (st) {
        case state::scan:
            if (match == 0) {
                auto* lt = static_cast<unsigned char*>(std::memchr(data + pos, '<', end - pos));
                if (!lt)
                    return;
                pos = static_cast<std::size_t>(lt - data) + 1;
                match = 1;
                break;
            }
            match = next_match(match, c);
            ++pos;
            if (match == 6) {
                ++calls_examined;
                st = state::length;
                declared = 0;
                have_digit = false;
            }
            break;
        case state::length:
            if (c >= '0' && c <= '9') {
                declared = declared * 10 + (c - '0');
                if (declared > std::numeric_limits<std::int32_t>::max()) {
                    give_up();
                    break;
                }
                have_digit = true;
                ++pos;
            } else if (c == '>' && have_digit) {
                if (declared <= 3) {
                    give_up();
                    break;
                }
                st = state::first;
                ++pos;
            } else if (c == ':' && have_digit) {
                st = state::type_letter;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::type_letter:
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
                st = state::type_close;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::type_close:
            if (c == '>' && declared > 3) {
                st = state::first;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::first:
            if (c == 'U' || c == 'R') {
                key.assign(1, static_cast<char>(c));
                st = state::callsign;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::callsign:
            if (is_space(c) || c == '<') {
                value = nullptr;
                if (static_cast<std::int64_t>(key.size()) == declared && mapper) {
                    value = mapper->find(key);
                    if (!value) {
                        ++calls_not_found;
                        if (hooks.missing)
                            hooks.missing(key);
                    }
                }
                if (value && value->size() >= 2) {
                    spaced = is_space(c);
                    st = state::to_field;
                } else {
                    give_up();
                }
            } else if (static_cast<std::int64_t>(key.size()) == declared ||
                       key.size() >= max_callsign) {
                give_up();
            } else {
                key.push_back(static_cast<char>(c));
                ++pos;
            }
            break;
        case state::to_field: {
            auto* lt = static_cast<unsigned char*>(std::memchr(data + pos, '<', end - pos));
            if (!lt)
                return;
            pos = static_cast<std::size_t>(lt - data);
            emit(data + flushed, pos - flushed);
            held[0] = '<';
            held_count = 1;
            flushed = ++pos;
            st = state::state_check;
            break;
        }
        case state::state_check: {
            static constexpr char name[] = "state:";
            const unsigned matched = held_count - 1; // held[0] is the '<'
            held[held_count++] = c;
            flushed = ++pos;
            if (!same(c, name[matched]))
                insert_fields(false);
            else if (matched + 1 == 6)
                insert_fields(true);
            break;
        }
        }
    }
}

// The program's engine.
using cprocessor = processor<65536, hashmapper, filewriter>;

} // namespace processing
