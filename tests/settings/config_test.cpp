// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/config.h"
#include "settings/inifile.h"

#include "support/tempdir.h"
#include "support/tz_guard.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

TEST(Config, readConfig_noFile_givesZeros) {
    tempdir dir;
    auto values = settings::read_config(dir.file("Config.ini"));
    EXPECT_EQ(values.language, 0);
    EXPECT_EQ(values.size, 0);
    EXPECT_EQ(values.date, 0);
}

TEST(Config, firstStartThenDownload_fileHoldsGeneralThenVersionSizeDate) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    settings::write_language(path, 0);
    EXPECT_EQ(read_file(path), "[General]\r\nLanguage=0\r\n");

    settings::write_version(path, -5, 40179);
    EXPECT_EQ(read_file(path), "[General]\r\nLanguage=0\r\n[Version]\r\nSize=-5\r\nDate=40179\r\n");
    auto values = settings::read_config(path);
    EXPECT_EQ(values.language, 0);
    EXPECT_EQ(values.size, -5);
    EXPECT_EQ(values.date, 40179);
}

TEST(Config, readConfig_keysInAnyCase_areFound) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    write_file(path, "[VERSION]\nsize=-12\nDATE=0x10\n[general]\nLANGUAGE=2\n");
    auto values = settings::read_config(path);
    EXPECT_EQ(values.language, 2);
    EXPECT_EQ(values.size, -12);
    EXPECT_EQ(values.date, 16);
}

TEST(Config, badLanguage_readsZeroAndIsReplacedInPlace) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    write_file(path, "[General]\r\nLanguage=abc\r\n[Version]\r\nSize=7\r\nDate=8\r\n");
    auto values = settings::read_config(path);
    EXPECT_EQ(values.language, 0);
    EXPECT_EQ(values.size, 7);
    settings::write_language(path, values.language);
    EXPECT_EQ(read_file(path), "[General]\r\nLanguage=0\r\n[Version]\r\nSize=7\r\nDate=8\r\n");
}

TEST(Config, writeVersion_existingValues_replacedSizeAndDate) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    write_file(path, "[Version]\nDate=1\nSize=2\n[General]\nLanguage=1\n");
    settings::write_version(path, 300, 40000);
    EXPECT_EQ(read_file(path), "[Version]\nDate=40000\nSize=300\n[General]\nLanguage=1\n");
}

TEST(Config, logFolder_keptBesideTheOtherKeys_lineEndNeverWritten) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    EXPECT_EQ(settings::read_log_folder(path), "");
    settings::write_language(path, 1);
    settings::write_log_folder(path, "/home/op/Журналы/");
    EXPECT_EQ(read_file(path), "[General]\r\nLanguage=1\r\nLogFolder=/home/op/Журналы/\r\n");
    EXPECT_EQ(settings::read_log_folder(path), "/home/op/Журналы/");
    // A folder whose name holds a line end would become a line of its own.
    settings::write_log_folder(path, "/tmp/a\nLanguage=7/");
    EXPECT_EQ(settings::read_log_folder(path), "/home/op/Журналы/");
    EXPECT_EQ(settings::read_config(path).language, 1);
}

TEST(Config, updateUrl_missingOrEmpty_isNone) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    EXPECT_EQ(settings::read_update_url(path), std::nullopt);
    write_file(path, "[Update]\r\nUrl=\r\n");
    EXPECT_EQ(settings::read_update_url(path), std::nullopt);
    write_file(path, "[UPDATE]\r\nurl= http://a:81/rda.txt \r\n");
    EXPECT_EQ(settings::read_update_url(path), "http://a:81/rda.txt");
}

TEST(Config, writes_refused_throwUnableToWriteWithFullPath) {
    tempdir dir;
    const std::string path = dir.file("missing/Config.ini");
    try {
        settings::write_version(path, 1, 2);
        FAIL() << "no write_error";
    } catch (const settings::write_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_THROW(settings::write_language(dir.path().string(), 1), settings::write_error);
}

struct day_case {
    const char* name;
    int year, month, day, hour, minute;
    double second;
    std::int32_t expected;
};

void PrintTo(const day_case& c, std::ostream* os) {
    *os << c.name;
}

class DayNumber : public testing::TestWithParam<day_case> {};

TEST_P(DayNumber, countsWholeDaysSince30December1899) {
    const day_case& c = GetParam();
    EXPECT_EQ(settings::day_number(
                  settings::ole_datetime(c.year, c.month, c.day, c.hour, c.minute, c.second)),
              c.expected);
}

const day_case day_cases[] = {
    {"dayZero", 1899, 12, 30, 0, 0, 0, 0},
    {"dayZeroEvening", 1899, 12, 30, 23, 59, 59.999, 0},
    {"firstOf1900", 1900, 1, 1, 0, 0, 0, 2},
    {"after1900NotALeapYear", 1900, 3, 1, 0, 0, 0, 61},
    {"firstOf2000Midnight", 2000, 1, 1, 0, 0, 0, 36526},
    {"firstOf2000LastSecond", 2000, 1, 1, 23, 59, 59.999, 36526},
    {"leapDay2000", 2000, 2, 29, 12, 0, 0, 36585},
    {"firstOf2010", 2010, 1, 1, 0, 0, 0, 40179},
    {"lastOf2009", 2009, 12, 31, 18, 30, 0, 40178},
    {"dayBeforeZeroAtNoon", 1899, 12, 29, 12, 0, 0, -1},
    {"year2038", 2038, 1, 19, 3, 14, 8, 50424},
};

INSTANTIATE_TEST_SUITE_P(, DayNumber, testing::ValuesIn(day_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OleDate, timeOfDay_isTheFractionAwayFromZero) {
    EXPECT_DOUBLE_EQ(settings::ole_datetime(1900, 1, 1, 12, 0, 0), 2.5);
    EXPECT_DOUBLE_EQ(settings::ole_datetime(1899, 12, 30, 6, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(settings::ole_datetime(1899, 12, 29, 6, 0, 0), -1.25);
}

TEST(OleDate, dayNumber_cutsTowardZeroAndSurvivesBadInput) {
    EXPECT_EQ(settings::day_number(40179.99), 40179);
    EXPECT_EQ(settings::day_number(-1.75), -1);
    EXPECT_EQ(settings::day_number(std::nan("")), 0);
    EXPECT_EQ(settings::day_number(1e300), INT32_MAX);
    EXPECT_EQ(settings::day_number(-1e300), INT32_MIN);
}

std::int32_t local_day_now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return settings::day_number(
        settings::ole_datetime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0));
}

TEST(OleDate, now_fallsOnTodaysLocalDate) {
    std::int32_t before = local_day_now();
    std::int32_t now = settings::day_number(settings::ole_now_local());
    std::int32_t after = local_day_now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_GT(now, 40179);
}

constexpr double hour = 1.0 / 24;
// 2000-01-01 22:30:00 UTC in seconds since 1970.
constexpr std::int64_t evening_2000_01_01 = 10957 * 86400 + 22 * 3600 + 30 * 60;

struct LocalCase {
    const char* name;
    const char* tz; // POSIX TZ: UTC-3 is three hours ahead of UTC
    std::optional<std::int64_t> utc;
    double ole; // the local date-time, when there is a moment
    std::int32_t day;
};

void PrintTo(const LocalCase& c, std::ostream* os) {
    *os << c.name;
}

const LocalCase local_cases[] = {
    {"utc", "UTC0", 784111777, 34644 + 31777.0 / 86400, 34644},
    {"lateEveningAheadIsNextDay", "UTC-3", evening_2000_01_01, 36527 + 1.5 * hour, 36527},
    {"lateEveningBehindIsSameDay", "UTC+5", evening_2000_01_01, 36526 + 17.5 * hour, 36526},
    {"epoch", "UTC0", 0, 25569, 25569},
    {"beforeDayZeroCutTowardZero", "UTC0", -25569LL * 86400 - 43200, -0.5, 0},
    {"noMomentAhead", "UTC-3", std::nullopt, 0, 0},
    {"noMomentBehind", "UTC+5", std::nullopt, 0, 0},
};

class LocalDay : public testing::TestWithParam<LocalCase> {};

TEST_P(LocalDay, utcSeconds_movedByMachineOffset) {
    const LocalCase& c = GetParam();
    testsupport::tz_guard tz(c.tz);
    if (c.utc) {
        EXPECT_NEAR(settings::ole_from_utc(*c.utc, settings::current_utc_offset()), c.ole, 1e-9);
    }
    EXPECT_EQ(settings::local_day_number(c.utc), c.day);
}

INSTANTIATE_TEST_SUITE_P(, LocalDay, testing::ValuesIn(local_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
