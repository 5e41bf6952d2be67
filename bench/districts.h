// SPDX-License-Identifier: GPL-3.0-or-later
// Districts for the benchmarks' generated tables: the current districts of
// the compiled-in list, so that a generated table is one the programs take
// as they would a real one (no warning, no refusal of a table of no
// districts at the window's start).
#pragma once

#include "processing/rda.h"

#include <string_view>
#include <vector>

namespace bench {

// The n-th current district of the list, round and round.
inline std::string_view current_district(unsigned n) {
    static const std::vector<std::string_view> current = [] {
        std::vector<std::string_view> codes;
        for (const processing::rda_district& d : processing::rda_districts)
            if (!d.deleted)
                codes.push_back(d.code);
        return codes;
    }();
    return current[n % current.size()];
}

} // namespace bench
