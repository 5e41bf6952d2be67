// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII letter case and blanks for protocol and file-format text: compares,
// searches and trims that ignore the C locale, so a Turkish or any other
// locale cannot change what a header name or an INI key matches. Header only,
// no dependencies.
#pragma once

#include <string>
#include <string_view>

namespace ascii {

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Letters compared without regard to case; every other byte as it is.
constexpr bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

constexpr bool icontains(std::string_view haystack, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (iequals(haystack.substr(i, needle.size()), needle))
            return true;
    return false;
}

inline std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = lower(c);
    return out;
}

// Blanks of HTTP header values: every control character and the space.
constexpr bool is_space_or_control(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// `s` without the bytes for which `is_blank` holds at either end.
template <class Blank> constexpr std::string_view trim(std::string_view s, Blank is_blank) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace ascii
