// SPDX-License-Identifier: GPL-3.0-or-later
#include "rda.h"

#include <algorithm>
#include <array>

namespace processing {

namespace {

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// One bit per pair of upper-case letters: the table's load checks every
// entry, so a code is told by one lookup.
struct code_set {
    std::array<bool, 26 * 26> bits{};
    code_set() {
        for (const rda_state& s : rda_states)
            bits[static_cast<std::size_t>((s.code[0] - 'A') * 26 + (s.code[1] - 'A'))] = true;
    }
    bool has(char a, char b) const {
        return is_upper(a) && is_upper(b) &&
               bits[static_cast<std::size_t>((a - 'A') * 26 + (b - 'A'))];
    }
};

const code_set& codes() {
    static const code_set set;
    return set;
}

} // namespace

bool is_state_code(std::string_view code) {
    return code.size() == 2 && codes().has(code[0], code[1]);
}

const rda_state* find_state(std::string_view code) {
    const auto* end = std::end(rda_states);
    const auto* it =
        std::lower_bound(std::begin(rda_states), end, code,
                         [](const rda_state& s, std::string_view c) { return s.code < c; });
    return it != end && it->code == code ? it : nullptr;
}

std::string_view state_name(std::string_view code) {
    const rda_state* s = find_state(code);
    return s ? s->name : std::string_view();
}

bool is_rda_district(std::string_view value) {
    return value.size() == 5 && value[2] == '-' && is_digit(value[3]) && is_digit(value[4]) &&
           codes().has(value[0], value[1]);
}

std::optional<std::string> meant_district(std::string_view value) {
    if (is_rda_district(value))
        return std::nullopt;
    std::string_view digits;
    if (value.size() == 4)
        digits = value.substr(2);
    else if (value.size() == 5 && value[2] == '-')
        digits = value.substr(3);
    else
        return std::nullopt;
    if (!is_digit(digits[0]) || !is_digit(digits[1]))
        return std::nullopt;
    std::string meant{upper(value[0]), upper(value[1]), '-', digits[0], digits[1]};
    if (!codes().has(meant[0], meant[1]))
        return std::nullopt;
    return meant;
}

std::optional<std::string> counted_district(std::string_view value) {
    if (is_rda_district(value))
        return std::string(value);
    return meant_district(value);
}

} // namespace processing
