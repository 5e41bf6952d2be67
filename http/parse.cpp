// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/parse.h"

#include "common/ascii.h"
#include "common/civil.h"

#include <array>
#include <limits>

namespace http {

namespace {

using ascii::is_digit;
using ascii::is_letter;

constexpr std::int64_t seconds_per_day = 86400;

// 1 to 12 for a month's three-letter abbreviation or full English name, else 0.
int month_of(std::string_view word) {
    static constexpr std::array<std::string_view, 12> names = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    // The match is on the whole word, either three letters or the full name: "Nov" and "november"
    // give 11, "Sept" gives 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (ascii::iequals(word, names[i].substr(0, 3)) || ascii::iequals(word, names[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

// Weekday names are recognised only to be skipped; whether the day fits the date is not checked.
bool is_weekday(std::string_view word) {
    static constexpr std::array<std::string_view, 7> names = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (std::string_view name : names)
        if (ascii::iequals(word, name.substr(0, 3)) || ascii::iequals(word, name))
            return true;
    return false;
}

// Reads up to `max_digits` decimal digits at `pos`; false when there are none
// or more than that.
bool read_number(std::string_view s, std::size_t& pos, int max_digits, std::int64_t& value,
                 int& digits) {
    value = 0;
    digits = 0;
    // `pos` ends on the first character after the number, where the caller looks for a colon. The
    // digit limit also keeps `value` small, so it cannot overflow.
    while (pos < s.size() && is_digit(s[pos])) {
        if (++digits > max_digits)
            return false;
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return digits > 0;
}

} // namespace

std::string_view trim(std::string_view value) {
    return ascii::trim(value, ascii::is_space_or_control);
}

std::int32_t parse_content_length(std::string_view value) {
    value = trim(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty())
        return -1;
    std::int64_t n = 0;
    for (char c : value) {
        if (!is_digit(c))
            return -1;
        n = n * 10 + (c - '0');
        // The bound is one above the largest int32 so that "-2147483648" can still pass; a
        // positive 2147483648 is refused after the sign is applied. Stopping here also keeps `n`
        // from overflowing on long input.
        if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return -1;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(n);
}

// Stricter than parse_content_length: a sign is refused, and failure is an empty optional rather
// than a number.
std::optional<std::int64_t> parse_body_length(std::string_view value) {
    value = trim(value);
    if (value.empty())
        return std::nullopt;
    std::int64_t n = 0;
    for (char c : value) {
        if (!is_digit(c))
            return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, so `n` never overflows: after 922337203685477580 a digit 7
        // still fits and gives the int64 maximum, while an 8 is refused.
        if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

std::optional<std::int64_t> parse_http_date_utc(std::string_view value) {
    const std::string_view s = trim(value);
    // The values -1 and 0 mark parts not yet seen. Parts are told apart by their form more than by
    // position, so "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov
    // 6 08:49:37 1994" all give 784111777.
    std::int64_t year = -1;
    int month = 0;
    std::int64_t day = 0;
    std::int64_t hour = -1, minute = 0, second = 0;
    std::int64_t zone = 0;
    bool have_zone = false;

    std::size_t pos = 0;
    while (pos < s.size()) {
        const char c = s[pos];
        if (c == ' ' || c == '\t' || c == ',') {
            ++pos;
        } else if (c == '+' || c == '-') {
            // After the time, a sign and four digits are a zone; elsewhere a
            // minus separates the parts of an RFC 850 date.
            const bool zone_digits = s.size() - pos > 4 && is_digit(s[pos + 1]) &&
                                     is_digit(s[pos + 2]) && is_digit(s[pos + 3]) &&
                                     is_digit(s[pos + 4]) &&
                                     (s.size() - pos == 5 || !is_digit(s[pos + 5]));
            // The test for a time already read keeps the minus before the year in "06-Nov-1994"
            // from being taken as a zone.
            if (hour >= 0 && !have_zone && zone_digits) {
                const int hh = (s[pos + 1] - '0') * 10 + (s[pos + 2] - '0');
                const int mm = (s[pos + 3] - '0') * 10 + (s[pos + 4] - '0');
                if (mm > 59)
                    return std::nullopt;
                zone = (c == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
                have_zone = true;
                pos += 5;
            } else if (c == '-') {
                ++pos;
            } else {
                return std::nullopt;
            }
        } else if (is_letter(c)) {
            const std::size_t start = pos;
            while (pos < s.size() && is_letter(s[pos]))
                ++pos;
            // A month is taken once; a second month name or an unknown word before the time makes
            // the date invalid.
            const std::string_view word = s.substr(start, pos - start);
            if (const int m = month_of(word); m != 0 && month == 0)
                month = m;
            else if (is_weekday(word))
                continue;
            else if (hour < 0)
                return std::nullopt;
            // After the time any word is a zone name, taken as no offset.
        } else if (is_digit(c)) {
            std::int64_t n = 0;
            int digits = 0;
            if (!read_number(s, pos, 4, n, digits))
                return std::nullopt;
            // A colon after the digits marks the hour. A second time in the text is refused, and
            // seconds may be left out, staying 0.
            if (pos < s.size() && s[pos] == ':') {
                if (hour >= 0 || digits > 2)
                    return std::nullopt;
                hour = n;
                ++pos;
                if (!read_number(s, pos, 2, minute, digits))
                    return std::nullopt;
                if (pos < s.size() && s[pos] == ':') {
                    ++pos;
                    if (!read_number(s, pos, 2, second, digits))
                        return std::nullopt;
                }
            } else if (day == 0 && digits <= 2) {
                // The first number of one or two digits is the day and the next one the year, so a
                // four-digit year may also come before the day.
                day = n;
            } else if (year < 0) {
                // Two-digit years pivot at 80: "79" is 2079, "80" is 1980 and "94" is 1994.
                year = digits <= 2 ? (n < 80 ? 2000 + n : 1900 + n) : n;
            } else {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }

    // Parts never seen still hold their markers and fail here. The month is tested before
    // days_in_month() is called with it. A leap second, 60, is refused.
    if (year < 1 || month == 0 || day < 1 || day > civil::days_in_month(year, month) || hour < 0 ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    // The zone is subtracted because it says how far local time is ahead of UTC: 12:00:00 +0200
    // has a zone of 7200 and becomes 10:00:00.
    return civil::days_from_civil(year, month, static_cast<int>(day)) * seconds_per_day +
           hour * 3600 + minute * 60 + second - zone;
}

} // namespace http
