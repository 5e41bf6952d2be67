// SPDX-License-Identifier: GPL-3.0-or-later
// Text from files, the command line and servers made safe to print on a
// terminal, and readable back byte for byte. The one rule, the same on every
// system:
//   - every byte that could start a control sequence (C0 and C1 controls,
//     DEL) or that is no part of valid UTF-8 shows as \xHH (lower-case hex);
//   - a backslash shows as \\ where the next character printed would be an
//     x or a backslash (so that it cannot be read as the start of an
//     escape), and as it is elsewhere: a Windows path reads as Windows
//     prints it, C:\Logs\my.adi;
//   - in a column of a list (escape_use::column) a blank and a double quote
//     show as \x20 and \x22 too, and an empty value as "", so that the
//     columns split at blanks.
// Printable UTF-8 (Cyrillic file names) stays as it is. For messages only:
// data written to files is never escaped. Header only, no dependencies.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

enum class escape_use {
    text,   // a name or a message
    column, // a value between blanks in a list
};

namespace detail {

// The length of the valid UTF-8 sequence at the start of `s` that encodes
// a printable character (no C1 control), or 0 when there is none.
constexpr std::size_t printable_sequence(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    auto continuation = [&](std::size_t i, unsigned char low = 0x80, unsigned char high = 0xbf) {
        return i < s.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        // U+0080 to U+009F, C2 80 to C2 9F, are the C1 controls.
        if (lead == 0xc2 && continuation(1, 0x80, 0x9f))
            return 0;
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        // No overlong forms (E0 80-9F) and no surrogates (ED A0-BF).
        const unsigned char low = lead == 0xe0 ? 0xa0 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        // No overlong forms (F0 80-8F) and nothing beyond U+10FFFF (F4 90-BF).
        const unsigned char low = lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// How many bytes at the start of `s` print as they are (0: the first
// byte prints as \xHH).
constexpr std::size_t kept_sequence(std::string_view s, escape_use use) {
    if (use == escape_use::column && (s.front() == ' ' || s.front() == '"'))
        return 0;
    return printable_sequence(s);
}

// Whether the text printed for `rest` begins with a backslash or an x.
constexpr bool printed_starts_escape_like(std::string_view rest, escape_use use) {
    if (rest.empty())
        return false;
    return rest.front() == '\\' || rest.front() == 'x' || kept_sequence(rest, use) == 0;
}

} // namespace detail

// `text` printed by the rule above.
inline std::string escaped(std::string_view text, escape_use use = escape_use::text) {
    static constexpr char hex[] = "0123456789abcdef";
    if (use == escape_use::column && text.empty())
        return "\"\"";
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text.front() == '\\') {
            text.remove_prefix(1);
            out += detail::printed_starts_escape_like(text, use) ? "\\\\" : "\\";
            continue;
        }
        if (const std::size_t n = detail::kept_sequence(text, use); n > 0) {
            out.append(text.substr(0, n));
            text.remove_prefix(n);
            continue;
        }
        const auto c = static_cast<unsigned char>(text.front());
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0x0f];
        text.remove_prefix(1);
    }
    return out;
}

} // namespace common
