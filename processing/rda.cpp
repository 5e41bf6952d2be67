// SPDX-License-Identifier: GPL-3.0-or-later
#include "rda.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace processing {

namespace {

constexpr bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}
constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
constexpr char upper(char c) {
    return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr std::size_t pair_index(char a, char b) {
    return static_cast<std::size_t>((a - 'A') * 26 + (b - 'A'));
}

constexpr std::size_t oblast_count = std::size(rda_oblasts);
constexpr std::uint8_t none = 0xff;
static_assert(oblast_count < none);

// Everything the queries need, computed by the compiler from the lists:
// one byte per pair of upper-case letters for the oblast of a district's
// letters and of an ADIF STATE code, one bit per number of each oblast's
// districts, and one bit per pair for the STATE codes. A district is found
// by a few array reads, as the table's load checks every entry.
struct code_index {
    std::array<bool, 26 * 26> states{};
    std::array<std::uint8_t, 26 * 26> by_letters{};
    std::array<std::uint8_t, 26 * 26> by_state{};
    // Each oblast's districts by number: their place among the oblast's
    // districts of the list, `none` for a number the list lacks.
    std::array<std::array<std::uint8_t, 100>, oblast_count> numbers{};
    // The districts the list does not mark deleted, one bit per number.
    std::array<std::array<std::uint64_t, 2>, oblast_count> current{};
    // Each deleted oblast's place among the deleted ones, `none` for the others.
    std::array<std::uint8_t, oblast_count> deleted_rank{};
    std::size_t deleted_count = 0;

    constexpr code_index() {
        for (const rda_state& s : rda_states)
            states[pair_index(s.code[0], s.code[1])] = true;
        by_letters.fill(none);
        by_state.fill(none);
        for (std::size_t i = 0; i < oblast_count; ++i) {
            const rda_oblast& o = rda_oblasts[i];
            by_letters[pair_index(o.code[0], o.code[1])] = static_cast<std::uint8_t>(i);
            by_state[pair_index(o.adif_state[0], o.adif_state[1])] = static_cast<std::uint8_t>(i);
        }
        for (auto& of_oblast : numbers)
            of_oblast.fill(none);
        for (std::size_t i = 0; i < std::size(rda_districts); ++i) {
            const rda_district& d = rda_districts[i];
            const unsigned n = static_cast<unsigned>((d.code[3] - '0') * 10 + (d.code[4] - '0'));
            numbers[d.oblast][n] = static_cast<std::uint8_t>(i - rda_oblasts[d.oblast].first);
            if (!d.deleted)
                current[d.oblast][n / 64] |= std::uint64_t(1) << (n % 64);
        }
        for (std::size_t i = 0; i < oblast_count; ++i) {
            deleted_rank[i] = none;
            if (rda_oblasts[i].deleted)
                deleted_rank[i] = static_cast<std::uint8_t>(deleted_count++);
        }
    }

    // The place in rda_districts of oblast `o`'s district `number`, or
    // `npos` when the list has none.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    constexpr std::size_t place(std::size_t o, unsigned number) const {
        const std::uint8_t at = numbers[o][number];
        return at == none ? npos : rda_oblasts[o].first + std::size_t(at);
    }
    constexpr const rda_district* district(std::size_t o, unsigned number) const {
        const std::size_t at = place(o, number);
        return at == npos ? nullptr : &rda_districts[at];
    }
};

constexpr code_index codes{};
constexpr std::size_t list_size = std::size(rda_districts);

// The list is what the index is built on: sorted, of districts whose
// letters are their oblast's.
constexpr bool list_is_sound() {
    for (std::size_t i = 0; i < std::size(rda_districts); ++i) {
        const rda_district& d = rda_districts[i];
        if (i > 0 && !(rda_districts[i - 1].code < d.code))
            return false;
        const rda_oblast& o = rda_oblasts[d.oblast];
        if (d.code.substr(0, 2) != o.code || i < o.first || i >= o.first + o.listed)
            return false;
    }
    return true;
}
static_assert(list_is_sound());

constexpr bool is_district_shape(std::string_view v) {
    return v.size() == 5 && is_upper(v[0]) && is_upper(v[1]) && v[2] == '-' && is_digit(v[3]) &&
           is_digit(v[4]);
}

unsigned number_of(std::string_view normal) {
    return static_cast<unsigned>((normal[3] - '0') * 10 + (normal[4] - '0'));
}

} // namespace

bool is_state_code(std::string_view code) {
    return code.size() == 2 && is_upper(code[0]) && is_upper(code[1]) &&
           codes.states[pair_index(code[0], code[1])];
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

std::optional<district_code> normal_district(std::string_view value) {
    std::string_view digits;
    if (value.size() == 4)
        digits = value.substr(2);
    else if (value.size() == 5 && value[2] == '-')
        digits = value.substr(3);
    else
        return std::nullopt;
    const char a = upper(value[0]);
    const char b = upper(value[1]);
    if (!is_upper(a) || !is_upper(b) || !is_digit(digits[0]) || !is_digit(digits[1]))
        return std::nullopt;
    return district_code{{a, b, '-', digits[0], digits[1]}};
}

const rda_district* find_district(std::string_view code) {
    if (!is_district_shape(code))
        return nullptr;
    const std::uint8_t o = codes.by_letters[pair_index(code[0], code[1])];
    return o == none ? nullptr : codes.district(o, number_of(code));
}

const rda_oblast* find_oblast(std::string_view code) {
    if (code.size() != 2 || !is_upper(code[0]) || !is_upper(code[1]))
        return nullptr;
    std::uint8_t o = codes.by_letters[pair_index(code[0], code[1])];
    if (o == none)
        o = codes.by_state[pair_index(code[0], code[1])];
    return o == none ? nullptr : &rda_oblasts[o];
}

const rda_oblast& oblast_of(const rda_district& district) {
    return rda_oblasts[district.oblast];
}

std::span<const rda_district> districts_of(const rda_oblast& oblast) {
    return std::span<const rda_district>(rda_districts).subspan(oblast.first, oblast.listed);
}

std::string_view adif_state(std::string_view district) {
    if (district.size() >= 2) {
        const char a = upper(district[0]);
        const char b = upper(district[1]);
        if (is_upper(a) && is_upper(b)) {
            const std::uint8_t o = codes.by_letters[pair_index(a, b)];
            if (o != none && rda_oblasts[o].adif_state != rda_oblasts[o].code)
                return rda_oblasts[o].adif_state;
        }
    }
    return district.substr(0, 2);
}

district_class classify(std::string_view value) {
    district_class c;
    const std::optional<district_code> normal = normal_district(value);
    if (!normal)
        return c;
    c.normal = *normal;
    const std::string_view code = c.normal;
    const std::uint8_t o = codes.by_letters[pair_index(code[0], code[1])];
    if (o != none) {
        c.oblast = &rda_oblasts[o];
        c.district = codes.district(o, number_of(code));
    } else {
        c.oblast = find_oblast(code.substr(0, 2));
    }
    // A deleted oblast's codes the list lacks are its districts of old.
    const bool of_deleted_oblast =
        !c.district && o != none && rda_oblasts[o].deleted && number_of(code) > 0;
    if (!c.district && !of_deleted_oblast)
        c.kind = district_kind::no_district;
    else if (value != code)
        c.kind = district_kind::other_spelling;
    else if (of_deleted_oblast || c.district->deleted)
        c.kind = district_kind::deleted;
    else
        c.kind = district_kind::district;
    return c;
}

bool is_rda_district(std::string_view value) {
    // One bit per current district: the table's load asks for every entry.
    if (!is_district_shape(value))
        return false;
    const std::uint8_t o = codes.by_letters[pair_index(value[0], value[1])];
    if (o == none)
        return false;
    const unsigned n = number_of(value);
    return (codes.current[o][n / 64] >> (n % 64)) & 1;
}

std::optional<std::string> meant_district(std::string_view value) {
    const district_class c = classify(value);
    if (c.kind != district_kind::other_spelling)
        return std::nullopt;
    return std::string(c.normal.view());
}

std::optional<std::string> counted_district(std::string_view value) {
    const district_class c = classify(value);
    if (c.kind == district_kind::no_district || c.kind == district_kind::not_district)
        return std::nullopt;
    return std::string(c.normal.view());
}

std::size_t district_places() {
    return list_size + codes.deleted_count * deleted_oblast_numbers;
}

std::size_t district_place(std::string_view value) {
    char d0, d1;
    if (value.size() == 5) {
        if (value[2] != '-')
            return no_place;
        d0 = value[3];
        d1 = value[4];
    } else if (value.size() == 4) {
        d0 = value[2];
        d1 = value[3];
    } else {
        return no_place;
    }
    const char a = upper(value[0]);
    const char b = upper(value[1]);
    if (!is_upper(a) || !is_upper(b) || !is_digit(d0) || !is_digit(d1))
        return no_place;
    const std::uint8_t o = codes.by_letters[pair_index(a, b)];
    if (o == none)
        return no_place;
    const unsigned n = static_cast<unsigned>((d0 - '0') * 10 + (d1 - '0'));
    if (const std::size_t at = codes.place(o, n); at != code_index::npos)
        return at;
    const std::uint8_t rank = codes.deleted_rank[o];
    if (rank == none || n == 0)
        return no_place;
    return list_size + rank * deleted_oblast_numbers + (n - 1);
}

placed_district district_at(std::size_t place) {
    placed_district d;
    if (place < list_size) {
        d.entry = &rda_districts[place];
        d.oblast = &rda_oblasts[d.entry->oblast];
        std::copy(d.entry->code.begin(), d.entry->code.end(), d.code.text.begin());
        return d;
    }
    const std::size_t rank = (place - list_size) / deleted_oblast_numbers;
    const std::size_t n = (place - list_size) % deleted_oblast_numbers + 1;
    for (std::size_t i = 0; i < oblast_count; ++i)
        if (codes.deleted_rank[i] == rank)
            d.oblast = &rda_oblasts[i];
    d.code.text = {d.oblast->code[0], d.oblast->code[1], '-', static_cast<char>('0' + n / 10),
                   static_cast<char>('0' + n % 10)};
    return d;
}

} // namespace processing
