// SPDX-License-Identifier: GPL-3.0-or-later
// Day numbers as Config.ini keeps them: whole days since 30 December 1899
// (day 0), the whole-day part of an OLE Automation date-time, in the
// machine's local time. Turns UTC seconds (as the HTTP client reads dates)
// into them. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <optional>

namespace settings {

// A date and time as days since 30 December 1899 00:00 (day 0) with the time
// of day as the fraction, as OLE Automation dates count them.
double ole_datetime(int year, int month, int day, int hour, int minute, double second);

// The whole-day part of an OLE date-time, cut toward zero.
std::int32_t day_number(double ole_date);

// The current local date and time as an OLE date-time.
double ole_now_local();

// The machine's offset from UTC at this moment, daylight time included, in
// seconds (positive east of Greenwich). Rereads TZ on every call.
std::int64_t current_utc_offset();

// Seconds since 1970 UTC as an OLE date-time moved by `offset` seconds.
double ole_from_utc(std::int64_t utc_seconds, std::int64_t offset);

// The local day of a moment given in UTC seconds, moved by the machine's
// current offset; 0 for no moment (a missing or unreadable date).
std::int32_t local_day_number(std::optional<std::int64_t> utc_seconds);

} // namespace settings
