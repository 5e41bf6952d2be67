// SPDX-License-Identifier: GPL-3.0-or-later
// District table: callsign to RDA district, loaded once from an rda.txt file.
// Plain C++, no Qt. Never changes after construction; the creator owns it.
// A table that does not fit in memory throws std::bad_alloc from the
// constructor.
#pragma once

#include "inline_string.h"

#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace fileio {
class input;
}

namespace processing {

// An entry of the table whose district is not an RDA district (MO-12).
// `line` counts the file's lines by their LF bytes, from 1; CRs are dropped
// before, so lines ended by CR alone are one line, and nothing after a
// Ctrl-Z is read. The pieces of a line longer than a piece share its number.
struct table_problem {
    std::size_t line;
    std::string_view key;
    std::string_view value; // valid during the call only
};

// What the loader tells of the entries it keeps, on request.
struct load_report {
    std::size_t entries_not_rda = 0;
    // Each such entry in file order, when set.
    std::function<void(const table_problem&)> each;
};

class hashmapper {
public:
    // Keys are callsigns, 15 bytes at most kept in place; values are district
    // codes, 7 bytes in place (five in the district table).
    using key_type = inline_string<16>;
    using value_type = inline_string<8>;

    // Loads every entry of the district file at `path`. A file that cannot be
    // opened gives an empty table; nothing is reported. With `report`, the
    // entries kept whose value is no RDA district are counted there (an
    // entry ignored for an earlier one of its key is not). Throws
    // std::bad_alloc (or std::length_error) when the table does not fit in
    // memory.
    explicit hashmapper(const std::string& path, load_report* report = nullptr);

    hashmapper(const hashmapper&) = delete;
    hashmapper& operator=(const hashmapper&) = delete;

    // The stored value for `key`, compared byte for byte; nullptr when absent.
    // The pointer stays valid for the life of the table.
    const value_type* find(std::string_view key) const {
        auto it = key.size() <= key_type::in_place ? map.find(key_type(key)) : map.find(key);
        return it == map.end() ? nullptr : &it->second;
    }

    // Starts fetching what a find of `key` will read, so that several
    // lookups can wait on main memory at the same time.
    void prefetch(std::string_view key) const {
        if (key.size() <= key_type::in_place)
            map.prefetch(key_type(key));
        else
            map.prefetch(key);
    }

    std::size_t size() const { return map.size(); }

    // A piece of a line holds at most this many bytes, so no key is longer.
    static constexpr std::size_t piece_bytes = 127;

private:
    // Keys are looked up by string_view, or as a key_type when they fit in
    // place: such keys hash and compare as two 64-bit words. Longer keys hash
    // their bytes; no key of one kind equals a key of the other.
    struct key_hash {
        using is_transparent = void;
        std::size_t operator()(const key_type& k) const noexcept {
            if (!k.in_place_string())
                return (*this)(k.view());
            std::uint64_t w[2];
            std::memcpy(w, k.bytes(), sizeof w);
            return fold(w[0] ^ 0x9E3779B97F4A7C15u, w[1] ^ 0xA0761D6478BD642Fu);
        }
        std::size_t operator()(std::string_view s) const noexcept {
            if (s.size() <= key_type::in_place)
                return (*this)(key_type(s));
            const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
            std::size_t n = s.size();
            std::uint64_t h = 0x8EBC6AF09C88C6E3u ^ n;
            while (n > 0) {
                std::uint64_t w[2] = {0, 0};
                const std::size_t take = n < 16 ? n : 16;
                std::memcpy(w, p, take);
                h = fold(w[0] ^ h, w[1] ^ 0xA0761D6478BD642Fu);
                p += take;
                n -= take;
            }
            return h;
        }
        static std::uint64_t fold(std::uint64_t a, std::uint64_t b) noexcept {
            const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
            return static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
        }
    };
    struct key_equal {
        using is_transparent = void;
        bool operator()(const key_type& a, const key_type& b) const noexcept {
            if (a.in_place_string() && b.in_place_string())
                return std::memcmp(a.bytes(), b.bytes(), sizeof(key_type)) == 0;
            return a.view() == b.view();
        }
        bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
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

    // Reads the table's entries from `file` into `into`.
    static void load(fileio::input& file, map_type& into, load_report* report);
};

} // namespace processing
