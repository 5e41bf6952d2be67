#include "http/parse.h"

#include "tz_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct LengthCase {
    const char* name;
    const char* input;
    std::int32_t expected;
};

const LengthCase length_cases[] = {
    {"plain", "1234", 1234},
    {"zero", "0", 0},
    {"blanksAround", " \t 42 \t", 42},
    {"leadingZeros", "007", 7},
    {"plusSign", "+7", 7},
    {"largest", "2147483647", std::numeric_limits<std::int32_t>::max()},
    {"smallest", "-2147483648", std::numeric_limits<std::int32_t>::min()},
    {"negative", "-5", -5},
    {"oneTooLarge", "2147483648", -1},
    {"oneTooSmall", "-2147483649", -1},
    {"huge", "99999999999999999999999", -1},
    {"empty", "", -1},
    {"blanksOnly", "   ", -1},
    {"signOnly", "-", -1},
    {"letters", "abc", -1},
    {"trailingLetters", "12abc", -1},
    {"innerBlank", "1 2", -1},
    {"hexadecimal", "0x10", -1},
    {"decimalPoint", "12.0", -1},
};

class ContentLength : public testing::TestWithParam<LengthCase> {};

TEST_P(ContentLength, parse_givesExpectedValue) {
    EXPECT_EQ(http::parse_content_length(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ContentLength, testing::ValuesIn(length_cases),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr double day_1994_11_06 = 34644;
constexpr double at_08_49_37 = 31777.0 / 86400;
constexpr double hour = 1.0 / 24;

struct DateCase {
    const char* name;
    const char* tz; // POSIX TZ: UTC-3 is three hours ahead of UTC
    const char* input;
    double expected;
};

const DateCase date_cases[] = {
    {"rfc1123", "UTC0", "Sun, 06 Nov 1994 08:49:37 GMT", day_1994_11_06 + at_08_49_37},
    {"rfc850", "UTC0", "Sunday, 06-Nov-94 08:49:37 GMT", day_1994_11_06 + at_08_49_37},
    {"asctime", "UTC0", "Sun Nov  6 08:49:37 1994", day_1994_11_06 + at_08_49_37},
    {"noWeekday", "UTC0", "06 Nov 1994 08:49:37 GMT", day_1994_11_06 + at_08_49_37},
    {"blanksAround", "UTC0", "  Sun, 06 Nov 1994 08:49:37 GMT\t", day_1994_11_06 + at_08_49_37},
    {"lowerCaseMonth", "UTC0", "Sun, 06 nov 1994 08:49:37 GMT", day_1994_11_06 + at_08_49_37},
    {"upperCaseMonth", "UTC0", "SUN, 06 NOV 1994 08:49:37 GMT", day_1994_11_06 + at_08_49_37},
    {"zoneNameIsNoOffset", "UTC0", "Sun, 06 Nov 1994 08:49:37 EST", day_1994_11_06 + at_08_49_37},
    {"zoneAheadTakenOut", "UTC0", "Sun, 06 Nov 1994 11:49:37 +0300", day_1994_11_06 + at_08_49_37},
    {"zoneBehindTakenOut", "UTC0", "Sun, 06 Nov 1994 03:19:37 -0530", day_1994_11_06 + at_08_49_37},
    {"zoneCrossesMidnight", "UTC0", "Sun, 06 Nov 1994 01:00:00 +0300", day_1994_11_06 - 2 * hour},
    {"twoDigitYear79Is2079", "UTC0", "Sunday, 01-Jan-79 00:00:00 GMT", 65381},
    {"twoDigitYear71Is2071", "UTC0", "Monday, 15-Jun-71 00:00:00 GMT", 62624},
    {"twoDigitYear80Is1980", "UTC0", "Tuesday, 01-Jan-80 00:00:00 GMT", 29221},
    {"leapDay", "UTC0", "Tue, 29 Feb 2000 00:00:00 GMT", 36585},
    {"lateEveningAheadIsNextDay", "UTC-3", "Sat, 01 Jan 2000 22:30:00 GMT", 36527 + 1.5 * hour},
    {"lateEveningBehindIsSameDay", "UTC+5", "Sat, 01 Jan 2000 22:30:00 GMT", 36526 + 17.5 * hour},
    {"garbageIsZeroPlusOffset", "UTC-3", "not a date", 3 * hour},
    {"garbageIsZero", "UTC0", "yesterday", 0},
    {"noFebruary30", "UTC0", "Wed, 30 Feb 2000 00:00:00 GMT", 0},
    {"hourOutOfRange", "UTC0", "Sat, 01 Jan 2000 24:00:00 GMT", 0},
    {"noTime", "UTC0", "Sat, 01 Jan 2000", 0},
    {"unknownMonth", "UTC0", "Sat, 01 Foo 2000 10:00:00 GMT", 0},
    {"strayCharacter", "UTC0", "Sat, 01 Jan 2000 10:00:00 GMT;", 0},
    {"emptyHasNoOffset", "UTC-3", "", 0},
    {"blanksOnlyHaveNoOffset", "UTC+5", "   ", 0},
};

class HttpDate : public testing::TestWithParam<DateCase> {};

TEST_P(HttpDate, parse_givesLocalDateTime) {
    http_test::tz_guard tz(GetParam().tz);
    EXPECT_NEAR(http::parse_http_date(GetParam().input), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Values, HttpDate, testing::ValuesIn(date_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
