// SPDX-License-Identifier: GPL-3.0-or-later
#include "reserved_name.h"

#include <string>

namespace fileio::detail {

namespace {

// The device digit that ends COM<n> and LPT<n>: 1 to 9, or a superscript
// 1, 2 or 3 in UTF-8.
bool is_device_digit(std::string_view digit) {
    if (digit.size() == 1)
        return digit[0] >= '1' && digit[0] <= '9';
    return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

} // namespace

bool is_reserved_name(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\:");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The device is reached whatever follows the first dot, and blanks before
    // it do not count.
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string upper;
    for (char c : name)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    return upper.size() > 3 &&
           (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           is_device_digit(std::string_view(upper).substr(3));
}

} // namespace fileio::detail
