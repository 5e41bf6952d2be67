// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's pure rules: the text table, the exception box's caption and
// text, the completion time, the progress bar's scale and repaint limit, the
// update address from Config.ini and the status panel's table line.
#include "fake_port.h"

#include "shell/environment.h"
#include "shell/progress_meter.h"
#include "shell/table.h"
#include "shell/texts.h"

#include "support/tempdir.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

using shell::text;

// Serves each suite here whose case struct has a name member. The names become part of the test
// names, so they must be unique within a table and use only letters, digits and underscores.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

TEST(Texts, everyText_inBothLanguages) {
    // Walks the enum by number up to noun_deleted_districts, so an enumerator placed after that
    // one would go unchecked until this bound is moved.
    for (int id = 0; id <= static_cast<int>(text::noun_deleted_districts); ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(shell::tr(0, static_cast<text>(id)).empty());
        EXPECT_FALSE(shell::tr(1, static_cast<text>(id)).empty());
    }
    EXPECT_EQ(shell::tr(0, text::start), "Ста&рт...");
    EXPECT_EQ(shell::tr(1, text::start), "&Start...");
    // Any other language speaks English where a text is needed at all.
    EXPECT_EQ(shell::tr(7, text::start), "&Start...");
}

// The mnemonic of a caption: the letter after its one '&', upper case
// (ASCII and Cyrillic); 0 when there is none.
char32_t mnemonic(std::string_view caption) {
    const std::size_t at = caption.find('&');
    // A caption that ends in '&' has no letter to return and counts as having no mnemonic.
    if (at == std::string_view::npos || at + 1 >= caption.size())
        return 0;
    // Plain char may be signed; without the cast the bytes of Cyrillic letters would be negative
    // and the 0xC0 test would miss them.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(caption[i]); };
    char32_t c = byte(at + 1);
    // Joins a two-byte UTF-8 sequence. For р, D1 80, it gives (0x11 << 6) | 0 = 0x440, which the
    // last step turns into 0x420, Р. Longer sequences are not decoded.
    if (c >= 0xC0 && at + 2 < caption.size())
        c = ((c & 0x1F) << 6) | (byte(at + 2) & 0x3F);
    if (c >= 'a' && c <= 'z')
        c -= 32;
    // ё, U+0451, lies outside this range and stays as it is.
    if (c >= 0x430 && c <= 0x44F) // а to я
        c -= 32;
    return c;
}

// The captions one key press chooses among: every one has a mnemonic, and
// no two of them the same, in either language.
TEST(Texts, mnemonics_oneEachAndUniqueAmongSiblings) {
    // Captions are compared only within their group, so a text such as button_cancel may stand in
    // several groups. A new button or menu item has to be added to its group here to be checked.
    const std::vector<std::vector<text>> groups = {
        // the window: its buttons and the menu bar
        {text::open, text::update, text::start, text::cancel, text::language_menu, text::table_menu,
         text::help_menu},
        {text::load_table, text::learn, text::districts, text::check_table, text::from_exchange,
         text::settings},
        {text::learn_add, text::button_cancel},
        {text::about, text::manual},
        {text::russian, text::english},
        {text::button_yes, text::button_no},
        {text::choice_load, text::choice_settings, text::button_cancel},
        {text::settings_url, text::button_save, text::button_cancel},
    };
    for (std::int32_t language : {0, 1})
        for (const auto& group : groups) {
            // Starts empty for each group in each language, so a Russian letter is never compared
            // with an English one.
            std::vector<char32_t> keys;
            for (text id : group) {
                SCOPED_TRACE(std::string(shell::tr(language, id)));
                const char32_t key = mnemonic(shell::tr(language, id));
                EXPECT_NE(key, 0u);
                // Counted before the key is stored; after push_back each key would find itself.
                EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 0);
                keys.push_back(key);
            }
        }
}

TEST(Texts, fill_numberedPlaces_missingOnesKept) {
    EXPECT_EQ(shell::fill("%2 before %1", {"a", "b"}), "b before a");
    // A percent sign without a digit after it is plain text, and %3 stays because only one value
    // is given.
    EXPECT_EQ(shell::fill("100% sure, %3", {"x"}), "100% sure, %3");
    // Inserted values are not searched again: %1 puts in "%2", which stays "%2" and does not
    // become "no".
    EXPECT_EQ(shell::fill("%1%1", {"%2", "no"}), "%2%2");
}

// The separator is a comma whatever the language; the Russian status line at the end of the file
// expects a no-break space.
TEST(Texts, grouped_thousandsWithCommas) {
    EXPECT_EQ(shell::grouped(0), "0");
    EXPECT_EQ(shell::grouped(999), "999");
    EXPECT_EQ(shell::grouped(1000), "1,000");
    EXPECT_EQ(shell::grouped(12345), "12,345");
    EXPECT_EQ(shell::grouped(1234567), "1,234,567");
}

// Shared by the Title and ExceptionMessage suites, which differ only in the function they call.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Failures then show the case's name instead of the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

// The folder goes first, then everything from the first stop on, then all letters but the first
// are lowered. The first keeps its case: zelMora gives zelmora, not Zelmora. The backslash row is
// for Windows only, as elsewhere a backslash is an ordinary character in a file name.
const TextCase titleCases[] = {
    {"windowsName", "Zelmora.exe", "Zelmora"},
    {"upperCase_restLowered", "ZELMORA.EXE", "Zelmora"},
    {"firstLetterKept", "zelMora", "zelmora"},
    {"cutAtFirstStop", "my.tool.bin", "my"},
    {"folderDropped", "/opt/Zel/ZelMora", "Zelmora"},
#ifdef _WIN32
    {"windowsFolderDropped", "C:\\Program Files\\Zel\\ZelMora.exe", "Zelmora"},
#endif
    {"oneLetter", "Q", "Q"},
};

// The last character is compared with '.', 0x2E, and only a greater one gets a stop added. So '!'
// (0x21) and ')' (0x29) get none, while '/' (0x2F) does. Cyrillic text must count as greater,
// which a comparison of signed bytes would get wrong.
const TextCase exceptionCases[] = {
    {"letter_stopAdded", "Unable to write to /x/Config.ini", "Unable to write to /x/Config.ini."},
    {"empty_staysEmpty", "", ""},
    {"endsWithStop_unchanged", "Done.", "Done."},
    {"exclamation_belowStop_unchanged", "Failed!", "Failed!"},
    {"closingBracket_belowStop_unchanged", "code (5)", "code (5)"},
    {"slash_aboveStop_stopAdded", "path /", "path /."},
    {"cyrillic_stopAdded", "Ошибка", "Ошибка."},
};

class Title : public testing::TestWithParam<TextCase> {};
class ExceptionMessage : public testing::TestWithParam<TextCase> {};

TEST_P(Title, defaultTitle_executableName_cutAndLowered) {
    EXPECT_EQ(shell::default_title(GetParam().input), GetParam().expected);
}

TEST_P(ExceptionMessage, exceptionText_lastCharacter_decidesFullStop) {
    EXPECT_EQ(shell::exception_text(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Box, Title, testing::ValuesIn(titleCases), caseName);
INSTANTIATE_TEST_SUITE_P(Box, ExceptionMessage, testing::ValuesIn(exceptionCases), caseName);

struct TimeCase {
    const char* name;
    int seconds;
    int milliseconds;
    const char* english;
    const char* russian;
};
void PrintTo(const TimeCase& c, std::ostream* out) {
    *out << c.name;
}

const TimeCase timeCases[] = {
    {"fewMilliseconds_threeDigits", 2, 5, "2.005 sec", "2,005 сек"},
    {"tensOfMilliseconds_threeDigits", 0, 42, "0.042 sec", "0,042 сек"},
    {"zero", 0, 0, "0.000 sec", "0,000 сек"},
    {"fullMilliseconds", 12, 999, "12.999 sec", "12,999 сек"},
    {"hundreds", 1, 100, "1.100 sec", "1,100 сек"},
};

class Time : public testing::TestWithParam<TimeCase> {};

TEST_P(Time, completionTime_threeDigitsOfMilliseconds) {
    const TimeCase& c = GetParam();
    EXPECT_EQ(shell::completion_time(1, c.seconds, c.milliseconds), c.english);
    EXPECT_EQ(shell::completion_time(0, c.seconds, c.milliseconds), c.russian);
}

INSTANTIATE_TEST_SUITE_P(Completion, Time, testing::ValuesIn(timeCases), caseName);

// The length is 64-bit because files may be longer than an int can count; the maximum has to fit
// the bar's int range.
struct ScaleCase {
    const char* name;
    std::int64_t length;
    int maximum;
};
void PrintTo(const ScaleCase& c, std::ostream* out) {
    *out << c.name;
}

// A length above INT32_MAX is halved until it fits: 2^31 once, 2^40 ten times, both to 2^30. For 5
// * 2^32 + 7 three halvings still leave about 2.68 billion, so a fourth gives 1342177280, the
// remainder dropped.
const ScaleCase scaleCases[] = {
    {"empty_oneStepNotBusy", 0, 1},
    {"unopenable_oneStep", -1, 1},
    {"small_bytes", 65536, 65536},
    {"intMax_bytes", INT32_MAX, INT32_MAX},
    {"twoGiB_halved", std::int64_t{1} << 31, 1 << 30},
    {"oneTiB_scaledIntoInt", std::int64_t{1} << 40, 1 << 30},
    {"oddLarge_scaledIntoInt", (std::int64_t{5} << 32) + 7, 1342177280},
};

class Scale : public testing::TestWithParam<ScaleCase> {};

TEST_P(Scale, progressScale_length_fitsIntAndEndsAtMaximum) {
    const shell::progress_scale scale(GetParam().length);
    EXPECT_EQ(scale.maximum(), GetParam().maximum);
    EXPECT_EQ(scale.position(0), 0);
    if (GetParam().length > 0) {
        // The full length must land exactly on the maximum even when scaling dropped low bits, or
        // a finished bar would stop short of its end.
        EXPECT_EQ(scale.position(GetParam().length), scale.maximum());
        // The spare 1 leaves room for rounding: length 65536 gives position 32768 against a limit
        // of 32769.
        EXPECT_LE(scale.position(GetParam().length / 2), scale.maximum() / 2 + 1);
    } else {
        // Of unknown length: full once anything arrived, never a busy bar.
        EXPECT_EQ(scale.position(500), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, Scale, testing::ValuesIn(scaleCases), caseName);

// A clock the test moves by hand.
struct manual_clock {
    // Starts at the clock's epoch; only differences between times matter to the test.
    shell::progress_meter::clock::time_point at{};
    void pass(int ms) { at += std::chrono::milliseconds(ms); }
};

TEST(Meter, advance_atMostOneRepaintPerIntervalAndTheEndAlwaysShown) {
    shelltest::fake_port port;
    manual_clock clock;
    // The lambda holds the clock by reference, so each pass() moves the time the meter sees
    // without any real waiting.
    shell::progress_meter meter(port, [&] { return clock.at; });
    meter.begin(1000);
    EXPECT_EQ(port.range, 1000);
    meter.advance(10); // the first is shown
    clock.pass(5);
    meter.advance(20); // too soon
    clock.pass(5);
    meter.advance(30); // too soon
    clock.pass(30);
    // Time is counted from the last repaint, not the last call: 5 + 5 + 30 = 40 ms, though only 30
    // ms passed since advance(30). The test thus places the interval above 10 ms and at most 40
    // ms.
    meter.advance(40); // 40 ms after the first
    clock.pass(1);
    meter.advance(1000); // the end, however soon
    meter.end();
    // 20 and 30 are missing because they came too soon, 1000 is there after only 1 ms because it
    // is the full length, and the closing 0 comes from end().
    EXPECT_EQ(port.positions, (std::vector<int>{10, 40, 1000, 0}));
}

TEST(Meter, begin_unknownLength_rangeOneAndFullOnFirstBytes) {
    shelltest::fake_port port;
    shell::progress_meter meter(port);
    meter.begin(0);
    EXPECT_EQ(port.range, 1);
    meter.advance(4096);
    EXPECT_EQ(port.position, 1);
    // The same meter may begin again without end() in between; a length of -1 is treated like 0.
    meter.begin(-1);
    EXPECT_EQ(port.range, 1);
}

// --- the update's address ---

struct UrlCase {
    const char* name;
    const char* config; // Config.ini's text
    // An empty string stands for no address given, and the setting or the built-in address is used
    // then.
    const char* given;  // a command line's --url
    const char* url;    // the target's address; null: refused
};
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.name;
}

const UrlCase urlCases[] = {
    {"noSetting_builtIn", "[General]\r\nLanguage=1\r\n", "", "http://built.in/rda.txt"},
    {"setting_overridesBuiltIn", "[Update]\r\nUrl=http://club.example:8080/t/rda.txt\r\n", "",
     "http://club.example:8080/t/rda.txt"},
    {"settingQuotedAndSpaced", "[update]\r\nurl = \"HTTP://10.0.0.5/rda.txt\" \r\n", "",
     "HTTP://10.0.0.5/rda.txt"},
    {"emptySetting_builtIn", "[Update]\r\nUrl=\r\n", "", "http://built.in/rda.txt"},
    {"given_beatsSetting", "[Update]\r\nUrl=http://a/rda.txt\r\n", "http://b/rda.txt",
     "http://b/rda.txt"},
    {"given_badSettingUnused", "[Update]\r\nUrl=ftp://a/rda.txt\r\n", "http://b/rda.txt",
     "http://b/rda.txt"},
    {"https_refused", "[Update]\r\nUrl=https://a/rda.txt\r\n", "", nullptr},
    {"fileScheme_refused", "[Update]\r\nUrl=file:///etc/passwd\r\n", "", nullptr},
    {"noHost_refused", "[Update]\r\nUrl=http:///rda.txt\r\n", "", nullptr},
    {"credentials_refused", "[Update]\r\nUrl=http://user:pw@a/rda.txt\r\n", "", nullptr},
    {"blankInside_refused", "[Update]\r\nUrl=http://a/r da.txt\r\n", "", nullptr},
};

class UpdateUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(UpdateUrl, target_settingOrGivenOrBuiltIn) {
    testsupport::tempdir dir;
    const UrlCase& c = GetParam();
    // Every config text above ends in CR LF, so the appended [Version] header starts a line of its
    // own; a new case must end the same way.
    testsupport::write_file(dir.file("Config.ini"),
                            std::string(c.config) + "[Version]\r\nSize=5\r\nDate=-3\r\n");
    const auto files = settings::portable_locations(dir.folder());
    // Refusal is an exception, not an empty target, so these cases have no fields to compare and
    // return early.
    if (!c.url) {
        EXPECT_THROW(shell::update_target(files, "http://built.in/rda.txt", c.given),
                     shell::bad_update_url);
        return;
    }
    const update::target where = shell::update_target(files, "http://built.in/rda.txt", c.given);
    EXPECT_EQ(where.url, c.url);
    EXPECT_EQ(where.table_path, dir.file("rda.txt"));
    EXPECT_EQ(where.config_path, dir.file("Config.ini"));
    EXPECT_EQ(where.stored_size, 5);
    // A negative date has to come through with its sign.
    EXPECT_EQ(where.stored_date, -3);
}

INSTANTIATE_TEST_SUITE_P(Shell, UpdateUrl, testing::ValuesIn(urlCases), caseName);

// --- the status panel ---

TEST(TableStatus, entriesAndLocalDate_orNoTable) {
    // 1 December 2026 23:30 UTC; TZ is UTC for this binary.
    const std::int64_t modified = 1796167800;
    // The time is half an hour before midnight, so a local zone east of UTC by that much would
    // show 2026-12-02. The folder is dropped from the path, and Russian groups thousands with a
    // no-break space.
    EXPECT_EQ(shell::table_status(0, "/x/y/rda.txt", 12345, modified),
              "rda.txt: 12\u00a0345 записей, 2026-12-01");
    EXPECT_EQ(shell::table_status(1, "rda.txt", 3, modified), "rda.txt: 3 entries, 2026-12-01");
    // Zero entries mean no table even though the file exists and has a date.
    EXPECT_EQ(shell::table_status(1, "/x/rda.txt", 0, modified), "no district table");
    EXPECT_EQ(shell::table_status(0, "/x/rda.txt", 0, std::nullopt), "нет таблицы районов");
}

} // namespace
