// SPDX-License-Identifier: GPL-3.0-or-later
#include "dates.h"

#include "common/civil.h"
#include "fileio/local_time.h"

#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

namespace settings {

namespace {

// Turns calendar fields and UTC seconds into OLE day counts, by way of day numbers from 1970
// shifted by unix_epoch_day. The clock's path runs from ole_now_local through the broken-down
// local time into ole_datetime. A UTC moment goes through local_day_number, which adds
// current_utc_offset in ole_from_utc and cuts the result in day_number. When the local time can't
// be had, the clock reads as 0 and the offset as 0.
constexpr double seconds_per_day = 86400.0;
// Day number of 1 January 1970.
constexpr std::int64_t unix_epoch_day = 25569;
static_assert(civil::days_from_civil(1899, 12, 30) == -unix_epoch_day);

} // namespace

double ole_datetime(int year, int month, int day, int hour, int minute, double second) {
    long long y = year;
    long long m = month - 1;
    // Division rounds toward zero, so negative months need the -11 to round down. Month 0 gives m
    // = -1, which takes one year off and leaves m = 11, December of the year before.
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m -= (m >= 0 ? m / 12 : (m - 11) / 12) * 12;
    // Counting from the first of the month lets a day outside it run on: day 0 is the last day of
    // the month before.
    long long days =
        civil::days_from_civil(y, static_cast<int>(m + 1), 1) + (day - 1) + unix_epoch_day;
    double time = (hour * 3600.0 + minute * 60.0 + second) / seconds_per_day;
    // Rounding down keeps the remainder in [0, 1): hour -1 borrows a day and leaves 23:00.
    double whole = std::floor(time);
    days += static_cast<long long>(whole);
    time -= whole;
    // Before day 0 the time of day still counts away from zero: -1.25 is
    // 29 December 1899, 06:00.
    return days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
}

std::int32_t day_number(double ole_date) {
    if (!std::isfinite(ole_date))
        return 0;
    double whole = std::trunc(ole_date);
    // The limits are tested before the cast, since converting a double outside the 32-bit range is
    // undefined.
    if (whole >= 2147483647.0)
        return INT32_MAX;
    if (whole <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(whole);
}

double ole_now_local() {
    auto now = std::chrono::system_clock::now();
    auto since = now.time_since_epoch();
    // std::tm holds whole seconds only, so the fraction is split off here and added back below.
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    double fraction = std::chrono::duration<double>(since - secs).count();
    std::tm local{};
    if (!fileio::local_time(secs.count(), local))
        return 0.0;
    return ole_datetime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec + fraction);
}

std::int64_t current_utc_offset() {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::tm local{};
    if (!fileio::local_time(now, local))
        return 0;
    // The local calendar fields read as if they were UTC, less the moment
    // itself: the offset, daylight time included.
    const std::int64_t local_seconds =
        civil::days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
        local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return local_seconds - now;
}

double ole_from_utc(std::int64_t utc_seconds, std::int64_t offset) {
    return static_cast<double>(utc_seconds + offset) / seconds_per_day + unix_epoch_day;
}

std::int32_t local_day_number(std::optional<std::int64_t> utc_seconds) {
    if (!utc_seconds)
        return 0;
    // With an offset of 7200, 23:00 UTC on 1 January 1970 (82800) becomes 90000 seconds, so the
    // day is 25570, not 25569.
    return day_number(ole_from_utc(*utc_seconds, current_utc_offset()));
}

} // namespace settings
