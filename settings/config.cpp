#include "config.h"

#include "inifile.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace settings {

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long days_from_civil(long long y, long long m, long long d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr long long days_1899_12_30_from_1970 = -25569;

} // namespace

stored_values read_config(const std::string& path) {
    inifile ini(path);
    stored_values values;
    values.language = ini.read_integer("General", "Language", 0);
    values.size = ini.read_integer("Version", "Size", 0);
    values.date = ini.read_integer("Version", "Date", 0);
    return values;
}

void write_language(const std::string& path, std::int32_t language) {
    inifile ini(path);
    ini.write_integer("General", "Language", language);
}

void write_version(const std::string& path, std::int32_t size, std::int32_t date) {
    inifile ini(path);
    ini.write_integer("Version", "Size", size);
    ini.write_integer("Version", "Date", date);
}

double ole_datetime(int year, int month, int day, int hour, int minute, double second) {
    long long y = year;
    long long m = month - 1;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m -= (m >= 0 ? m / 12 : (m - 11) / 12) * 12;
    long long days = days_from_civil(y, m + 1, 1) + (day - 1) - days_1899_12_30_from_1970;
    double time = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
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
    if (whole >= 2147483647.0)
        return INT32_MAX;
    if (whole <= -2147483648.0)
        return INT32_MIN;
    return static_cast<std::int32_t>(whole);
}

double ole_now_local() {
    auto now = std::chrono::system_clock::now();
    auto since = now.time_since_epoch();
    auto secs = std::chrono::floor<std::chrono::seconds>(since);
    double fraction = std::chrono::duration<double>(since - secs).count();
    std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return 0.0;
    return ole_datetime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec + fraction);
}

} // namespace settings
