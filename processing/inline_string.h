// SPDX-License-Identifier: GPL-3.0-or-later
// A byte string of fixed footprint for the district table: up to Bytes - 1
// bytes are kept in place, longer ones on the heap. Callsigns and district
// codes are short, so nearly every entry of the table lives in the table's
// own slots with no allocation of its own. Plain C++, no Qt.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace processing {

template <std::size_t Bytes> class inline_string {
    // raw[0] odd: the length in place, (length << 1) | 1, and the bytes in
    // raw[1..]. raw[0] even: raw[0..8) hold a pointer to a heap block of a
    // 32-bit length and the bytes. A pointer from operator new is at least
    // 2-aligned, so on a little-endian machine its lowest byte, raw[0], is
    // even.
    static_assert(std::endian::native == std::endian::little);
    static_assert(Bytes >= sizeof(void*) && Bytes <= 128);

public:
    static constexpr std::size_t in_place = Bytes - 1;

    inline_string() noexcept { set_in_place(0); }
    explicit inline_string(std::string_view s) {
        if (s.size() <= in_place) {
            set_in_place(s.size());
            copy_short(raw + 1, s.data(), s.size());
        } else {
            const auto length = static_cast<std::uint32_t>(s.size());
            auto* block = new unsigned char[sizeof length + s.size()];
            std::memcpy(block, &length, sizeof length);
            std::memcpy(block + sizeof length, s.data(), s.size());
            std::memcpy(raw, &block, sizeof block);
        }
    }
    inline_string(const inline_string& other) : inline_string(other.view()) {}
    inline_string(inline_string&& other) noexcept {
        std::memcpy(raw, other.raw, Bytes);
        other.set_in_place(0);
    }
    inline_string& operator=(inline_string other) noexcept {
        swap(other);
        return *this;
    }
    ~inline_string() {
        if (!is_in_place())
            delete[] heap();
    }

    void swap(inline_string& other) noexcept {
        unsigned char t[Bytes];
        std::memcpy(t, raw, Bytes);
        std::memcpy(raw, other.raw, Bytes);
        std::memcpy(other.raw, t, Bytes);
    }

    std::size_t size() const noexcept {
        if (is_in_place())
            return raw[0] >> 1;
        std::uint32_t length;
        std::memcpy(&length, heap(), sizeof length);
        return length;
    }
    const char* data() const noexcept {
        return reinterpret_cast<const char*>(is_in_place() ? raw + 1
                                                           : heap() + sizeof(std::uint32_t));
    }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }

    // Strings kept in place are zero-padded, so two of them are equal
    // exactly when their Bytes bytes are.
    bool in_place_string() const noexcept { return is_in_place(); }
    const unsigned char* bytes() const noexcept { return raw; }

    friend bool operator==(const inline_string& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend std::ostream& operator<<(std::ostream& out, const inline_string& s) {
        return out << s.view();
    }

private:
    unsigned char raw[Bytes];

    bool is_in_place() const noexcept { return raw[0] & 1; }
    // Copies n < Bytes bytes with a few fixed-size moves, which the compiler
    // turns into plain loads and stores.
    static void copy_short(unsigned char* to, const char* from, std::size_t n) noexcept {
        if (n >= 8) {
            for (std::size_t at = 0; at + 8 < n; at += 8)
                std::memcpy(to + at, from + at, 8);
            std::memcpy(to + n - 8, from + n - 8, 8);
        } else if (n >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + n - 4, from + n - 4, 4);
        } else {
            for (std::size_t i = 0; i < n; ++i)
                to[i] = static_cast<unsigned char>(from[i]);
        }
    }
    void set_in_place(std::size_t length) noexcept {
        std::memset(raw, 0, Bytes);
        raw[0] = static_cast<unsigned char>(length << 1 | 1);
    }
    unsigned char* heap() const noexcept {
        unsigned char* block;
        std::memcpy(&block, raw, sizeof block);
        return block;
    }
};

} // namespace processing
