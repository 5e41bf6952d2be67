// SPDX-License-Identifier: GPL-3.0-or-later
// District table: callsign to RDA district, loaded once from one or more
// rda.txt files. Plain C++, no Qt. Never changes after construction; the
// creator owns it. A table that does not fit in memory throws std::bad_alloc
// (or std::length_error) from the constructor; the programs load it through
// table_load.h, whose one rule turns that into an empty table and ENOMEM.
//
// A line CALL=DISTRICT is a plain entry. A line CALL<FROM,TO>=DISTRICT is a
// dated entry: the district of CALL from FROM to TO, both ADIF dates
// (YYYYMMDD) and both inclusive, either one empty for an open end. A program
// that knows only plain entries reads such a line as the entry of a key that
// holds '<', which no callsign of a log matches, so it never applies it.
//
// The entries live in one array of 16-byte slots, found by open addressing
// with linear probing: a short key and its value stand in the slot itself,
// longer ones in an arena that the slot points into. A lookup usually reads
// one cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {
class input;
}

namespace processing {

// A date as ADIF writes it, YYYYMMDD, as the number those digits read as:
// dates compare as their numbers do.
using adif_date = std::uint32_t;

// The date `text` gives as an ADIF date: eight digits YYYYMMDD of a real day,
// the year 1930 or later. Nothing for any other text.
std::optional<adif_date> read_adif_date(std::string_view text);

// What is wrong with a dated line.
enum class dated_fault : unsigned char {
    none,
    bad_date,      // the key holds '<' but is no CALL<FROM,TO> of ADIF dates
    from_after_to, // FROM lies after TO: the range holds no day
    overlap,       // the range shares days with an earlier one of its call in the file
};

// The key of a dated entry: CALL<FROM,TO>. An open FROM is 0, an open TO
// 99999999. With a fault, only `fault` counts.
struct dated_key {
    std::string_view call;
    adif_date from = 0;
    adif_date to = 0;
    dated_fault fault = dated_fault::none;
};

// The dated entry a key stands for; nothing for a key without '<', which is
// the key of a plain entry. A key with '<' that is not CALL<FROM,TO> (CALL
// not empty and without '<', each date empty or an ADIF date) gives
// bad_date, a range whose FROM lies after its TO from_after_to. Such a line
// is loaded as a plain entry of its whole key, as a program that knows only
// plain entries loads it, and never applies.
std::optional<dated_key> read_dated_key(std::string_view key);

// An entry of the table whose district is not an RDA district (MO-12).
// `line` counts the file's lines by their LF bytes, from 1; CRs are dropped
// before, so lines ended by CR alone are one line, and nothing after a
// Ctrl-Z is read. The pieces of a line longer than a piece share its number.
struct table_problem {
    std::size_t line;
    std::string_view key;
    std::string_view value; // valid during the call only
    std::size_t file = 0;   // which of the table's files, from 0
};

// A dated line that can never apply as it stands, or whose range overlaps
// an earlier range of its call in the same file (the earlier one wins where
// they overlap). Lines are counted as for table_problem.
struct dated_problem {
    dated_fault fault;
    std::size_t line;
    std::string_view key;   // CALL<FROM,TO> as the line has it
    std::string_view value; // valid during the call only
    std::size_t file = 0;
    std::size_t overlapped_line = 0; // overlap: the line of the earlier range
};

// What the loader tells of the entries it keeps, on request.
struct load_report {
    std::size_t entries_not_rda = 0;
    // Each such entry in file order, when set.
    std::function<void(const table_problem&)> each;
    // Dated lines with a fault, and each of them in file order once the
    // table is loaded, when set.
    std::size_t dated_problems = 0;
    std::function<void(const dated_problem&)> each_dated;
};

// The district of an entry, used like a pointer to it: null when there is
// none, else * gives the district. Stays valid for the life of the table.
class district_ref {
public:
    district_ref() = default;
    district_ref(std::nullptr_t) {}
    explicit district_ref(std::string_view district) : value(district), present(true) {}
    explicit operator bool() const { return present; }
    const std::string_view& operator*() const { return value; }
    const std::string_view* operator->() const { return &value; }
    friend bool operator==(const district_ref& r, std::nullptr_t) { return !r.present; }
    friend std::ostream& operator<<(std::ostream& out, const district_ref& r) {
        return r.present ? out << r.value : out << "(none)";
    }

private:
    std::string_view value;
    bool present = false;
};

class hashmapper {
public:
    using hash_value = std::uint64_t;

    // Loads every entry of the district file at `path`. A file that cannot be
    // opened gives an empty table; nothing is reported. With `report`, the
    // entries kept whose value is no RDA district are counted there (an
    // entry ignored for an earlier one of its key is not), and so are the
    // dated lines with a fault.
    explicit hashmapper(const std::string& path, load_report* report = nullptr);

    // The same over several files in precedence order: an entry of an
    // earlier file wins over one of the same key, or of the same call and
    // range, in a later file, as an earlier line wins within one file. A file
    // that cannot be opened adds nothing. The files are read in blocks of
    // `read_bytes` (tests make them small).
    explicit hashmapper(const std::vector<std::string>& paths, load_report* report = nullptr,
                        std::size_t read_bytes = std::size_t(1) << 16);

    ~hashmapper();
    hashmapper(const hashmapper&) = delete;
    hashmapper& operator=(const hashmapper&) = delete;

    // The hash of a key, computed once and handed to prefetch and the
    // lookups below.
    static hash_value hash(std::string_view key) noexcept {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
        std::size_t n = key.size();
        std::uint64_t h = 0x8EBC6AF09C88C6E3u ^ n;
        // Longer keys in blocks of 16 bytes until at most 16 are left.
        while (n > 16) {
            std::uint64_t w[2];
            std::memcpy(w, p, sizeof w);
            h = fold(w[0] ^ h, w[1] ^ 0xA0761D6478BD642Fu);
            p += 16;
            n -= 16;
        }
        // The last 1 to 16 bytes as two words that, with the length, tell
        // every key apart: they overlap rather than read past the key.
        std::uint64_t a = 0, b = 0;
        if (n >= 8) {
            std::memcpy(&a, p, 8);
            std::memcpy(&b, p + n - 8, 8);
        } else if (n >= 4) {
            std::uint32_t x, y;
            std::memcpy(&x, p, 4);
            std::memcpy(&y, p + n - 4, 4);
            a = x;
            b = y;
        } else if (n > 0) {
            a = std::uint64_t(p[0]) | std::uint64_t(p[n / 2]) << 8 | std::uint64_t(p[n - 1]) << 16;
        }
        return fold(a ^ 0x9E3779B97F4A7C15u ^ h, b ^ 0xA0761D6478BD642Fu);
    }

    // Starts fetching what a lookup of the key of `h` will read, so that
    // several lookups can wait on main memory at the same time.
    void prefetch(hash_value h) const {
        if (capacity != 0)
            __builtin_prefetch(cells + home(h));
    }

    // What the table holds for a callsign: its plain entry's district, and
    // whether it has dated entries, which only a date can choose from.
    class call_entry {
    public:
        district_ref plain;
        bool dated() const { return ranges != no_ranges; }

    private:
        friend class hashmapper;
        std::uint32_t ranges = no_ranges; // its entry in the range directory
    };
    call_entry lookup(std::string_view key, hash_value h) const {
        call_entry e;
        if (capacity == 0)
            return e;
        const slot* s = probe(key, h);
        if (s->b[0] == 0)
            return e;
        const unsigned char b = s->b[0];
        if (b & 0x0F) {
            const std::size_t k = (b & 0x0Fu) - 1;
            bool plain = true;
            if (b & dated_in_place) {
                const std::uint32_t d = std::uint32_t(s->b[13]) | std::uint32_t(s->b[14]) << 8 |
                                        std::uint32_t(s->b[15]) << 16;
                e.ranges = d & (plain_too - 1);
                plain = (d & plain_too) != 0;
            }
            if (plain)
                e.plain = district_ref(
                    std::string_view(reinterpret_cast<const char*>(s->b + 1 + k), (b >> 4) & 7u));
            return e;
        }
        if (b & has_dated)
            std::memcpy(&e.ranges, s->b + 4, 4);
        if (b & has_plain) {
            std::uint64_t at;
            std::memcpy(&at, s->b + 8, 8);
            e.plain = district_ref(std::string_view(arena.data() + at + s->b[1], s->b[2]));
        }
        return e;
    }

    // The plain entry's district for `key`, compared byte for byte.
    district_ref find(std::string_view key) const { return lookup(key, hash(key)).plain; }
    district_ref find(std::string_view key, hash_value h) const { return lookup(key, h).plain; }

    // The district of the call of `e` on `date`: the first dated entry, in
    // load order, whose range holds the date, else the plain entry's.
    district_ref on(const call_entry& e, adif_date date) const;
    // The same from the key: its district on `date`, or the plain one when
    // there is no date.
    district_ref find(std::string_view key, hash_value h, std::optional<adif_date> date) const {
        const call_entry e = lookup(key, h);
        return date ? on(e, *date) : e.plain;
    }

    // Entries kept: plain ones and dated ones.
    std::size_t size() const { return plain_count + dated_count; }
    // Of those, the dated entries.
    std::size_t dated_size() const { return dated_count; }

    // A piece of a line holds at most this many bytes, so no key is longer.
    static constexpr std::size_t piece_bytes = 127;

private:
    static constexpr std::uint32_t no_ranges = 0xFFFFFFFFu;

    static std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
        const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    }

    // A slot, one of these forms, told by its first byte b:
    // - b == 0: empty.
    // - b & 0x0F, in place: the key's length + 1 in the low four bits, the
    //   value's length in bits 4 to 6, and bit 7 when the call has dated
    //   entries. Bytes 1 to 15 hold the key, then the value; with dated
    //   entries, bytes 13 to 15 hold the call's range directory entry (bit
    //   23 set when it has a plain entry too).
    // - otherwise, in the arena: b is 0x10, 0x20 when the call has a plain
    //   entry, 0x40 when it has dated entries; byte 1 the key's length, 2
    //   the value's, 3 eight bits of the hash, bytes 4 to 7 the range
    //   directory entry, 8 to 15 where the key and then the value stand in
    //   the arena.
    struct slot {
        unsigned char b[16];
    };
    static_assert(sizeof(slot) == 16);
    static constexpr unsigned char arena_form = 0x10, has_plain = 0x20, has_dated = 0x40,
                                   dated_in_place = 0x80;
    static constexpr std::uint32_t plain_too = 1u << 23;
    // Keys and values in place: key + value of at most 15 bytes, 12 with dated
    // entries, values of at most 7.
    static constexpr std::size_t in_place_bytes = 15, in_place_dated_bytes = 12, in_place_value = 7;

    slot* cells = nullptr;
    std::size_t capacity = 0; // slots; 0 for an empty table
    std::size_t plain_count = 0;
    std::size_t dated_count = 0;
    std::size_t used = 0; // slots taken
    std::vector<char> arena;

    // A dated entry: its range and where its district stands.
    struct dated_range {
        adif_date from, to;
        std::uint64_t value; // offset into the arena
        std::uint32_t value_length;
    };
    std::vector<dated_range> ranges;
    // Per dated call, its ranges: ranges[first, first + count), load order.
    struct range_span {
        std::uint32_t first, count;
    };
    std::vector<range_span> directory;

    // The home slot of hash `h`: its high bits scaled to the capacity.
    std::size_t home(hash_value h) const {
        return static_cast<std::size_t>((static_cast<unsigned __int128>(h) * capacity) >> 64);
    }
    // The slot of `key`, or the empty slot where its probe ends. The table
    // must have slots, and never is full.
    [[gnu::always_inline]] const slot* probe(std::string_view key, hash_value h) const {
        const std::size_t n = key.size();
        // A slot in place holding the key begins with these bytes, under
        // this mask: the key's length + 1 in the low bits of its first byte,
        // then the key. The key is read as hash() reads it, never past its
        // end.
        std::uint64_t want[2] = {0, 0}, mask[2] = {0, 0};
        const bool fits = n < in_place_bytes;
        if (fits) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
            std::uint64_t low = 0, high = 0; // the key's bytes 0 to 7, and 8 on
            if (n >= 8) {
                std::uint64_t last;
                std::memcpy(&low, p, 8);
                std::memcpy(&last, p + n - 8, 8);
                high = n > 8 ? last >> (8 * (16 - n)) : 0;
            } else if (n >= 4) {
                std::uint32_t first, last;
                std::memcpy(&first, p, 4);
                std::memcpy(&last, p + n - 4, 4);
                low = first | (std::uint64_t(last) >> (8 * (8 - n))) << 32;
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    low |= std::uint64_t(p[i]) << (8 * i);
            }
            want[0] = (n + 1) | low << 8;
            want[1] = low >> 56 | high << 8;
            const std::size_t bytes = n + 1;
            mask[0] = (bytes >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * bytes)) - 1) &
                      ~std::uint64_t(0xF0);
            mask[1] = bytes > 8 ? (std::uint64_t(1) << (8 * (bytes - 8))) - 1 : 0;
        }
        const unsigned char print = static_cast<unsigned char>(h);
        for (std::size_t i = home(h);;) {
            const slot* s = cells + i;
            const unsigned char b = s->b[0];
            if (b == 0)
                return s;
            if (b & 0x0F) {
                std::uint64_t w[2];
                std::memcpy(w, s->b, 16);
                if (fits && ((w[0] ^ want[0]) & mask[0]) == 0 && ((w[1] ^ want[1]) & mask[1]) == 0)
                    return s;
            } else if (s->b[1] == n && s->b[3] == print) {
                std::uint64_t at;
                std::memcpy(&at, s->b + 8, 8);
                if (n == 0 || std::memcmp(arena.data() + at, key.data(), n) == 0)
                    return s;
            }
            if (++i == capacity)
                i = 0;
        }
    }
    // The key a slot holds.
    std::string_view key_of(const slot& s) const;
    void release() noexcept;

    friend struct table_loader;
};

} // namespace processing
