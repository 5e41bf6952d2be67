// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells of a table file read line by line, of a table
// learned from logs and of entries added to the user's own additions: the
// texts of its boxes, in either language, the lines they name bounded and
// escaped. Plain C++, no Qt.
#pragma once

#include "processing/learn.h"
#include "processing/table_forms.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace shell {

// The most lines of a file (refused, not taken, kept) or callsigns that a
// report names one by one; the rest are counted.
inline constexpr std::size_t named_lines = 50;
// The most bytes of a line of the file that a report quotes.
inline constexpr std::size_t quoted_bytes = 80;

// `text` as a report quotes it: cut to at most `quoted_bytes` bytes (at a
// character's start, "…" added), control bytes and invalid UTF-8 escaped.
std::string quoted_line(std::string_view text);

// The lines of a table file: how many of each form were taken, the other
// counts when any is not 0, then each refused line and each line not taken
// for another district, by number and why. Lines joined by CR LF.
std::string lines_report(std::int32_t language, const processing::read_table& read);

// What was learned from `logs` logs: the contacts read, the entries plain
// and dated, the contacts not learned from, and each callsign whose
// districts disagree or gave way.
std::string learn_report(std::int32_t language, const processing::learn_counts& counts,
                         const processing::learned_table& learned, std::size_t logs);

// Entries added to the additions file `path`: how many were added, there
// already and kept as the user has them, each of those named.
std::string added_report(std::int32_t language, const std::string& path,
                         const processing::merged_additions& merged);

} // namespace shell
