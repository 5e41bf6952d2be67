// SPDX-License-Identifier: GPL-3.0-or-later
// District table: callsign to RDA district, loaded once from one or more
// rda.txt files. Plain C++, no Qt. Never changes after construction; the
// creator owns it. A table that does not fit in memory throws std::bad_alloc
// from the constructor.
//
// A line CALL=DISTRICT is a plain entry. A line CALL<FROM,TO>=DISTRICT is a
// dated entry: the district of CALL from FROM to TO, both ADIF dates
// (YYYYMMDD) and both inclusive, either one empty for an open end. A program
// that knows only plain entries reads such a line as the entry of a key that
// holds '<', which no callsign of a log matches, so it never applies it.
#pragma once

#include "inline_string.h"

#include <absl/container/flat_hash_map.h>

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
    overlap,       // the range shares days with another of its call in the file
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
    struct dated_range;

public:
    // Keys are callsigns, 15 bytes at most kept in place; values are district
    // codes, 7 bytes in place (five in the district table).
    using key_type = inline_string<16>;
    using value_type = inline_string<8>;
    using hash_value = std::uint64_t;

    // Loads every entry of the district file at `path`. A file that cannot be
    // opened gives an empty table; nothing is reported. With `report`, the
    // entries kept whose value is no RDA district are counted there (an
    // entry ignored for an earlier one of its key is not), and so are the
    // dated lines with a fault. Throws std::bad_alloc (or std::length_error)
    // when the table does not fit in memory.
    explicit hashmapper(const std::string& path, load_report* report = nullptr);

    // The same over several files in precedence order: an entry of an
    // earlier file wins over one of the same key, or of the same call and
    // range, in a later file, as an earlier line wins within one file. A file
    // that cannot be opened adds nothing.
    explicit hashmapper(const std::vector<std::string>& paths, load_report* report = nullptr);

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
    void prefetch(hash_value h) const { map.prefetch(prehashed{h}); }

    // The plain entry's district for `key`, compared byte for byte.
    district_ref find(std::string_view key) const { return find(key, hash(key)); }
    district_ref find(std::string_view key, hash_value h) const {
        auto it = key.size() <= key_type::in_place ? map.find(key_type(key), h) : map.find(key, h);
        return it == map.end() ? district_ref() : district_ref(it->second.view());
    }

    // What the table holds for a callsign: its plain entry's district, and
    // whether it has dated entries, which only a date can choose from.
    class call_entry {
    public:
        district_ref plain;
        bool dated() const { return ranges != nullptr; }

    private:
        friend class hashmapper;
        const std::vector<dated_range>* ranges = nullptr;
    };
    call_entry lookup(std::string_view key, hash_value h) const {
        call_entry e;
        e.plain = find(key, h);
        if (!dated_map.empty()) {
            auto it = key.size() <= key_type::in_place ? dated_map.find(key_type(key), h)
                                                       : dated_map.find(key, h);
            if (it != dated_map.end())
                e.ranges = &it->second;
        }
        return e;
    }

    // The district of the call of `e` on `date`: the first dated entry, in
    // load order, whose range holds the date, else the plain entry's.
    district_ref on(const call_entry& e, adif_date date) const {
        if (e.ranges)
            for (const dated_range& r : *e.ranges)
                if (r.from <= date && date <= r.to)
                    return district_ref(r.value.view());
        return e.plain;
    }
    // The same from the key: its district on `date`, or the plain one when
    // `date` is empty.
    district_ref find(std::string_view key, hash_value h, std::optional<adif_date> date) const {
        const call_entry e = lookup(key, h);
        return date ? on(e, *date) : e.plain;
    }

    // Entries kept: plain ones and dated ones.
    std::size_t size() const { return map.size() + dated_count; }
    // Of those, the dated entries.
    std::size_t dated_size() const { return dated_count; }

    // A piece of a line holds at most this many bytes, so no key is longer.
    static constexpr std::size_t piece_bytes = 127;

private:
    static std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
        const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
        return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
    }
    // A key whose hash is known already: prefetch needs nothing else.
    struct prehashed {
        hash_value h;
    };
    // Keys are looked up by string_view, or as a key_type when they fit in
    // place: both hash as hash() does.
    struct key_hash {
        using is_transparent = void;
        std::size_t operator()(const key_type& k) const noexcept { return hash(k.view()); }
        std::size_t operator()(std::string_view s) const noexcept { return hash(s); }
        std::size_t operator()(prehashed p) const noexcept { return p.h; }
    };
    struct key_equal {
        using is_transparent = void;
        bool operator()(const key_type& a, const key_type& b) const noexcept {
            if (a.in_place_string() && b.in_place_string())
                return std::memcmp(a.bytes(), b.bytes(), sizeof(key_type)) == 0;
            return a.view() == b.view();
        }
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
        bool operator()(prehashed, std::string_view) const noexcept { return false; }
    };
    // A table of many entries takes its slots from transparent huge pages:
    // lookups land at random all over it, and each small page would cost a
    // walk of the page tables.
    static constexpr std::size_t huge_bytes = std::size_t(4) << 20;
    static void* allocate_bytes(std::size_t bytes);
    static void release_bytes(void* block, std::size_t bytes) noexcept;
    template <class T> struct slot_allocator {
        using value_type = T;
        slot_allocator() = default;
        template <class U> slot_allocator(const slot_allocator<U>&) noexcept {}
        T* allocate(std::size_t n) { return static_cast<T*>(allocate_bytes(n * sizeof(T))); }
        void deallocate(T* p, std::size_t n) noexcept { release_bytes(p, n * sizeof(T)); }
        template <class U> bool operator==(const slot_allocator<U>&) const noexcept { return true; }
    };
    using map_type = absl::flat_hash_map<key_type, value_type, key_hash, key_equal,
                                         slot_allocator<std::pair<const key_type, value_type>>>;
    map_type map;

    // The dated entries of one call, in load order.
    struct dated_range {
        adif_date from;
        adif_date to;
        value_type value;
        std::uint32_t file;
        std::size_t line;
    };
    using dated_map_type =
        absl::flat_hash_map<key_type, std::vector<dated_range>, key_hash, key_equal>;
    dated_map_type dated_map;
    std::size_t dated_count = 0;

    friend struct table_loader;
};

} // namespace processing
