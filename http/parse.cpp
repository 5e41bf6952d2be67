#include "http/parse.h"

#include <array>
#include <cctype>
#include <ctime>
#include <limits>

namespace http {

namespace {

constexpr std::int64_t seconds_per_day = 86400;
// Day number of 1 January 1970 in days since 30 December 1899.
constexpr std::int64_t unix_epoch_day = 25569;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equals_lower(std::string_view word, std::string_view lower_name) {
    if (word.size() != lower_name.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(word[i]) != lower_name[i])
            return false;
    return true;
}

// 1 to 12 for a month's three-letter abbreviation or full English name, else 0.
int month_of(std::string_view word) {
    static constexpr std::array<std::string_view, 12> names = {
        "january", "february", "march",     "april",   "may",      "june",
        "july",    "august",   "september", "october", "november", "december"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equals_lower(word, names[i].substr(0, 3)) || equals_lower(word, names[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

bool is_weekday(std::string_view word) {
    static constexpr std::array<std::string_view, 7> names = {
        "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
    for (std::string_view name : names)
        if (equals_lower(word, name.substr(0, 3)) || equals_lower(word, name))
            return true;
    return false;
}

bool is_leap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(std::int64_t year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// Days from 1 January 1970 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reads up to `max_digits` decimal digits at `pos`; false when there are none
// or more than that.
bool read_number(std::string_view s, std::size_t& pos, int max_digits, std::int64_t& value,
                 int& digits) {
    value = 0;
    digits = 0;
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
    while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ')
        value.remove_prefix(1);
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ')
        value.remove_suffix(1);
    return value;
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
        if (n > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return -1;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<std::int32_t>::max())
        return -1;
    return static_cast<std::int32_t>(n);
}

std::optional<std::int64_t> parse_http_date_utc(std::string_view value) {
    const std::string_view s = trim(value);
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
                day = n;
            } else if (year < 0) {
                year = digits <= 2 ? (n < 80 ? 2000 + n : 1900 + n) : n;
            } else {
                return std::nullopt;
            }
        } else {
            return std::nullopt;
        }
    }

    if (year < 1 || month == 0 || day < 1 || day > days_in_month(year, month) || hour < 0 ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    return days_from_civil(year, month, static_cast<int>(day)) * seconds_per_day + hour * 3600 +
           minute * 60 + second - zone;
}

std::int64_t current_utc_offset() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

double parse_http_date(std::string_view value) {
    if (trim(value).empty())
        return 0.0;
    const std::int64_t utc = parse_http_date_utc(value).value_or(-unix_epoch_day * seconds_per_day);
    return static_cast<double>(utc + current_utc_offset()) / seconds_per_day + unix_epoch_day;
}

} // namespace http
