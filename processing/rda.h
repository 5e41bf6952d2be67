// SPDX-License-Identifier: GPL-3.0-or-later
// The RDA award's districts and oblasts: ADIF's STATE codes, the list of
// districts with their names, the one normal form of a district code and
// what a value is when it is checked against the list. Plain C++, no Qt;
// the codes and names are compiled in from rda_states.h and rda_districts.h.
#pragma once

#include "rda_districts.h"
#include "rda_states.h"

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace processing {

// Whether `code` is a Russian STATE code of ADIF, deleted ones included,
// as ADIF writes it (two upper-case letters).
bool is_state_code(std::string_view code);

// The entry of a STATE code, null for a code that is none.
const rda_state* find_state(std::string_view code);

// The ADIF name of a STATE code, empty for a code that is none.
std::string_view state_name(std::string_view code);

// A district code in its normal form: two upper-case letters, a dash, two
// digits (TB-02). Held in place, no heap.
struct district_code {
    std::array<char, 5> text{};
    constexpr std::string_view view() const { return {text.data(), text.size()}; }
    constexpr operator std::string_view() const { return view(); }
    friend constexpr bool operator==(const district_code&, const district_code&) = default;
};

// The normal form of a value of a district's shape: two ASCII letters of
// either case, an optional dash, two digits (TB02, tb-02 and Tb02 give
// TB-02). Nothing for any other value, blanks around it included. Whether
// the district exists is find_district's question.
std::optional<district_code> normal_district(std::string_view value);

// The district of the list whose code is `code`, deleted or not; null for
// any other value (the code is compared as written: normal forms only).
const rda_district* find_district(std::string_view code);

// The oblast whose districts have the letters `code` (ZK), else the oblast
// whose ADIF STATE code is `code` (CT gives Zabaykalsky Kraj too); null for
// a code that is neither. Upper case only, as ADIF writes it.
const rda_oblast* find_oblast(std::string_view code);

// The oblast of a district of the list, and the districts of an oblast in
// the list (sorted by code, deleted ones included).
const rda_oblast& oblast_of(const rda_district& district);
std::span<const rda_district> districts_of(const rda_oblast& oblast);

// The STATE code ADIF gives a district's oblast: CT for Zabaykalsky Kraj's
// ZK-nn (letters of either case), else the district's first two bytes as
// they are written. ZK is the only RDA prefix that is not its oblast's
// ADIF code.
std::string_view adif_state(std::string_view district);

// What a value is, checked against the list.
enum class district_kind : unsigned char {
    district,       // a current district of the list, in the normal form
    deleted,        // in the normal form, a district the list marks deleted,
                    // or a code XX-01 to XX-99 of an oblast that is no more
    no_district,    // of a district's shape, but no district: MO-99, CT-01
    other_spelling, // a district (current or deleted) not in the normal
                    // form: TB02, tb-02 (meant TB-02)
    not_district,   // not of a district's shape at all: Moscow, TB-2, ""
};

struct district_class {
    district_kind kind = district_kind::not_district;
    // The normal form, for every kind but not_district.
    district_code normal{};
    // The list's district of the normal form, null when the list has none.
    const rda_district* district = nullptr;
    // The oblast of the normal form's letters (find_oblast: CT-01 gives
    // Zabaykalsky Kraj), null when they are none.
    const rda_oblast* oblast = nullptr;
};

district_class classify(std::string_view value);

// Whether `value` is a current RDA district of the list, in the normal
// form. MO-99 and CT-01 are not; ZK-01 is.
bool is_rda_district(std::string_view value);

// The district (current or deleted) that a value not in the normal form was
// meant to be: its normal form, when that is a district (tb02 gives TB-02).
// Nothing for a value in the normal form or of no district.
std::optional<std::string> meant_district(std::string_view value);

// The district a value counts as in award progress: its normal form, when
// that is a district, current or deleted; else nothing.
std::optional<std::string> counted_district(std::string_view value);

// Places for counting: every district a value can count as has one, those
// of the list first (in its order: rda_districts[place]), then the codes
// XX-01 to XX-99 of each deleted oblast, so a count is an array indexed by
// place. A value's place is its normal form's, or no_place for a value
// that is no district (of the list, or of a deleted oblast).
inline constexpr std::size_t no_place = static_cast<std::size_t>(-1);
inline constexpr std::size_t deleted_oblast_numbers = 99;
std::size_t district_places();
std::size_t district_place(std::string_view value);

// The district of a place: its code, its entry of the list (null for a
// deleted oblast's code) and its oblast.
struct placed_district {
    district_code code;
    const rda_district* entry = nullptr;
    const rda_oblast* oblast = nullptr;
};
placed_district district_at(std::size_t place);

} // namespace processing
