// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/parse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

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

// Seconds since 1970 UTC of a day counted from 1 January 1970 and a time.
constexpr std::int64_t utc(std::int64_t day, int hour, int minute, int second) {
    return day * 86400 + hour * 3600 + minute * 60 + second;
}
constexpr std::int64_t day_1994_11_06 = 9075;
constexpr std::int64_t at_1994_11_06_08_49_37 = utc(day_1994_11_06, 8, 49, 37);

struct DateCase {
    const char* name;
    const char* input;
    std::optional<std::int64_t> expected;
};

const DateCase date_cases[] = {
    {"rfc1123", "Sun, 06 Nov 1994 08:49:37 GMT", at_1994_11_06_08_49_37},
    {"rfc850", "Sunday, 06-Nov-94 08:49:37 GMT", at_1994_11_06_08_49_37},
    {"asctime", "Sun Nov  6 08:49:37 1994", at_1994_11_06_08_49_37},
    {"noWeekday", "06 Nov 1994 08:49:37 GMT", at_1994_11_06_08_49_37},
    {"blanksAround", "  Sun, 06 Nov 1994 08:49:37 GMT\t", at_1994_11_06_08_49_37},
    {"lowerCaseMonth", "Sun, 06 nov 1994 08:49:37 GMT", at_1994_11_06_08_49_37},
    {"upperCaseMonth", "SUN, 06 NOV 1994 08:49:37 GMT", at_1994_11_06_08_49_37},
    {"zoneNameIsNoOffset", "Sun, 06 Nov 1994 08:49:37 EST", at_1994_11_06_08_49_37},
    {"zoneAheadTakenOut", "Sun, 06 Nov 1994 11:49:37 +0300", at_1994_11_06_08_49_37},
    {"zoneBehindTakenOut", "Sun, 06 Nov 1994 03:19:37 -0530", at_1994_11_06_08_49_37},
    {"zoneCrossesMidnight", "Sun, 06 Nov 1994 01:00:00 +0300", utc(day_1994_11_06 - 1, 22, 0, 0)},
    {"twoDigitYear79Is2079", "Sunday, 01-Jan-79 00:00:00 GMT", utc(39812, 0, 0, 0)},
    {"twoDigitYear71Is2071", "Monday, 15-Jun-71 00:00:00 GMT", utc(37055, 0, 0, 0)},
    {"twoDigitYear80Is1980", "Tuesday, 01-Jan-80 00:00:00 GMT", utc(3652, 0, 0, 0)},
    {"leapDay", "Tue, 29 Feb 2000 00:00:00 GMT", utc(11016, 0, 0, 0)},
    {"garbage", "not a date", std::nullopt},
    {"noFebruary30", "Wed, 30 Feb 2000 00:00:00 GMT", std::nullopt},
    {"hourOutOfRange", "Sat, 01 Jan 2000 24:00:00 GMT", std::nullopt},
    {"noTime", "Sat, 01 Jan 2000", std::nullopt},
    {"unknownMonth", "Sat, 01 Foo 2000 10:00:00 GMT", std::nullopt},
    {"strayCharacter", "Sat, 01 Jan 2000 10:00:00 GMT;", std::nullopt},
    {"empty", "", std::nullopt},
    {"blanksOnly", "   ", std::nullopt},
};

class HttpDate : public testing::TestWithParam<DateCase> {};

TEST_P(HttpDate, parse_givesUtcSeconds) {
    EXPECT_EQ(http::parse_http_date_utc(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, HttpDate, testing::ValuesIn(date_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
