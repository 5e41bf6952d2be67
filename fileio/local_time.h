// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's local time: the calendar fields of a moment in the time zone
// the system is set to (TZ on POSIX; TZ or the system's zone on Windows),
// reread on every call. Plain C++, no Qt; one implementation per system
// (local_time_posix.cpp, local_time_windows.cpp).
#pragma once

#include <cstdint>
#include <ctime>

namespace fileio {

// `utc_seconds` since 1970 as local calendar fields in `out`. False when the
// system cannot tell (a moment out of its range).
bool local_time(std::int64_t utc_seconds, std::tm& out);

} // namespace fileio
