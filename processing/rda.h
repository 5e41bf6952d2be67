// SPDX-License-Identifier: GPL-3.0-or-later
// The RDA district form of ADIF: an oblast's STATE code, a dash and two
// digits (MO-12), and what a value that misses it was meant to be. Plain
// C++, no Qt; the codes and names come from rda_states.h.
#pragma once

#include "rda_states.h"

#include <cstddef>
#include <optional>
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

// Whether `value` is an RDA district as ADIF writes it: a STATE code, '-',
// two digits.
bool is_rda_district(std::string_view value);

// The RDA district that a value not in that form was evidently meant to be:
// the same letters and digits with the letters in upper case and the dash
// in place (TB02, tb02 and tb-02 give TB-02), when the letters are a STATE
// code. Nothing for a value already in the form or not of that shape.
std::optional<std::string> meant_district(std::string_view value);

// The district a value stands for when districts are counted: the value
// itself when it is an RDA district, else what it was meant to be, else
// nothing.
std::optional<std::string> counted_district(std::string_view value);

} // namespace processing
