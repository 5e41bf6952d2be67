// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/inifile.h"

#include "support/tempdir.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings::inifile;
using settings::write_error;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

// Marks "no usable number" in the tables below. No case writes -77 as a value, so getting it back
// means that the key was not found or its text was refused, and a text that reads as 0 stays apart
// from one that was refused.
constexpr std::int32_t fallback = -77;

// Runs the two steps in the order a read needs them: profile_value finds the key's text,
// profile_integer turns that text into a number. Either step may come back empty and both then
// give fallback, so a failing case does not tell which of them refused. It works on text in
// memory, and no case needs a file.
std::int32_t language_in(const std::string& contents) {
    auto text = settings::profile_value(contents, "General", "Language");
    return text ? settings::profile_integer(*text).value_or(fallback) : fallback;
}

// Value texts as they stand after "Language=" in a file.
struct value_case {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters, digits and underscores, or GoogleTest rejects the instantiation.
    const char* name;
    // A std::string because the two longest cases are built by concatenation. With 2046 zeros the
    // 5 is character 2047, the last one kept, and the result is 5. With 2047 zeros it is one past
    // the cut, only zeros are left, and the result is 0.
    std::string raw;
    std::int32_t expected;
};

// GoogleTest finds this function through the type's namespace when it prints a parameter. Without
// it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const value_case& c, std::ostream* os) {
    *os << c.name;
}

class ValueText : public testing::TestWithParam<value_case> {};

// The raw text goes in unchanged between the equals sign and a CRLF, so blanks, quotes and
// semicolons reach the lookup as they would from a file.
TEST_P(ValueText, readsAsExpectedOrFallback) {
    const value_case& c = GetParam();
    EXPECT_EQ(language_in("[General]\r\nLanguage=" + c.raw + "\r\n"), c.expected);
}

// The sign goes in front of the $ prefix, and 0x takes none. 0XaB gives 10 * 16 + 11 = 171, and
// -$10 gives -16. The range is checked on the signed result: -$80000000 is exactly INT32_MIN,
// while $80000000 is one above INT32_MAX and falls back instead of wrapping to a negative number.
// Outer blanks go first, then one matching pair of quotes; whatever is left inside must be a
// number without blanks, so a blank after the opening quote refuses the value.
const value_case value_cases[] = {
    {"zero", "0", 0},
    {"one", "1", 1},
    {"two", "2", 2},
    {"letters", "abc", fallback},
    {"negative", "-5", -5},
    {"plusSign", "+5", 5},
    {"signOnly", "-", fallback},
    {"doubleSign", "--5", fallback},
    {"leadingZeros", "007", 7},
    {"int32Max", "2147483647", INT32_MAX},
    {"aboveInt32Max", "2147483648", fallback},
    {"int32Min", "-2147483648", INT32_MIN},
    {"belowInt32Min", "-2147483649", fallback},
    {"manyDigits", "99999999999999999999999", fallback},
    {"decimalPoint", "1.0", fallback},
    {"exponent", "1e3", fallback},
    {"trailingLetters", "12abc", fallback},
    {"innerBlank", "1 2", fallback},
    {"trailingComment", "5 ; five", fallback},
    {"empty", "", fallback},
    {"blanksOnly", "  \t ", fallback},
    {"blanksAround", "  7 \t", 7},
    {"hexLower", "0x1", 1},
    {"hexUpperPrefixMixedDigits", "0XaB", 171},
    {"hexPrefixOnly", "0x", fallback},
    {"hexLeadingZeros", "0x0000000001", 1},
    {"hexInt32Max", "0x7FFFFFFF", INT32_MAX},
    {"hexAboveInt32Max", "0x80000000", fallback},
    {"hexAllOnes", "0xFFFFFFFF", fallback},
    {"hexBadDigit", "0x1g", fallback},
    {"hexSignAfterPrefix", "0x-1", fallback},
    {"signBeforeHexPrefix", "-0x1", fallback},
    {"doubleZeroHexPrefix", "00x1", fallback},
    {"dollarHex", "$1F", 31},
    {"dollarNegative", "-$10", -16},
    {"dollarPlus", "+$10", 16},
    {"dollarOnly", "$", fallback},
    {"dollarSignAfter", "$-1", fallback},
    {"dollarInt32Min", "-$80000000", INT32_MIN},
    {"dollarAboveInt32Max", "$80000000", fallback},
    {"doubleQuoted", "\"3\"", 3},
    {"singleQuoted", "'3'", 3},
    {"quotedNegativeWithBlanksOutside", "  \"-4\"  ", -4},
    {"blanksInsideQuotes", "\" 7\"", fallback},
    {"mismatchedQuotes", "\"3'", fallback},
    {"openingQuoteOnly", "\"3", fallback},
    {"loneQuote", "\"", fallback},
    {"emptyQuotes", "\"\"", fallback},
    {"doubledQuotesKeepInnerPair", "\"\"3\"\"", fallback},
    // The value text is cut to 2047 characters before it is read.
    {"fiveAtCharacter2047", std::string(2046, '0') + "5", 5},
    {"fiveAtCharacter2048IsCutOff", std::string(2047, '0') + "5", 0},
};

// The empty first argument leaves out the prefix, so a case is run as
// ValueText.readsAsExpectedOrFallback/zero. Without the lambda the cases would be numbered, and
// adding one in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(, ValueText, testing::ValuesIn(value_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole files: how sections and keys are found.
struct layout_case {
    const char* name;
    std::string contents;
    std::int32_t expected;
};

void PrintTo(const layout_case& c, std::ostream* os) {
    *os << c.name;
}

class Layout : public testing::TestWithParam<layout_case> {};

// A key taken from the wrong section, a comment or a similar name would give its own number here
// instead of fallback, which is why those cases carry a valid number.
TEST_P(Layout, findsGeneralLanguageAsExpected) {
    const layout_case& c = GetParam();
    EXPECT_EQ(language_in(c.contents), c.expected);
}

// The first section with a matching name decides alone: when it lacks the key, a later section of
// the same name is not searched. LF, CRLF and a lone CR each end a line, so LF followed by CR is
// two line ends. In ctrlZInsideValue the literal is split after \x1a because a hex escape takes in
// every hex digit that follows, and the 2 would become part of it.
const layout_case layout_cases[] = {
    {"emptyFile", "", fallback},
    {"lowerCaseNames", "[general]\nlanguage=1\n", 1},
    {"upperCaseNames", "[GENERAL]\r\nLANGUAGE=1\r\n", 1},
    {"blanksAroundAndInsideHeader", "  \t[  General  ]  \nLanguage=1\n", 1},
    {"blanksAroundKey", "[General]\n \t Language \t = 1\n", 1},
    {"textAfterHeaderBracket", "[General] ; main\nLanguage=1\n", 1},
    {"headerWithoutClosingBracket", "[General\nLanguage=1\n", fallback},
    {"keyBeforeAnySection", "Language=1\n[General]\n", fallback},
    {"keyInOtherSection", "[Other]\nLanguage=1\n", fallback},
    {"keyAfterNextHeader", "[General]\n[Other]\nLanguage=1\n", fallback},
    {"commentedOutKey", "[General]\n;Language=1\n", fallback},
    {"indentedComment", "[General]\n  ; Language=1\n", fallback},
    {"keyWithoutEquals", "[General]\nLanguage\n", fallback},
    {"similarKeyNames", "[General]\nLanguage2=5\nLang=6\nLanguage Id=7\n", fallback},
    {"emptyValue", "[General]\nLanguage=\n", fallback},
    {"secondEqualsIsPartOfValue", "[General]\nLanguage==1\n", fallback},
    {"firstOfDuplicateKeys", "[General]\nLanguage=1\nlanguage=2\n", 1},
    {"firstOfDuplicateSections", "[General]\nLanguage=1\n[general]\nLanguage=2\n", 1},
    {"keyOnlyInSecondDuplicateSection", "[General]\nOther=5\n[General]\nLanguage=2\n", fallback},
    {"noFinalLineEnd", "[General]\nLanguage=1", 1},
    {"mixedLineEnds", "[Other]\nA=3\r\n[General]\r\nB=4\nLanguage=1\r\n", 1},
    {"lineEndOnlyCR", "[General]\rLanguage=1\r", 1},
    {"loneCrBeforeKey", "[General]\r\nTheme=2\rLanguage=1\r\n", 1},
    {"loneCrHidesNoSection", "[Other]\rA=1\r[General]\rLanguage=1", 1},
    {"lfCrIsTwoLineEnds", "[General]\n\rLanguage=1\n\r", 1},
    {"loneCrEndsCommentBeforeKey", "[General]\n;note\rLanguage=1\n", 1},
    {"ctrlZAfterValue", "[General]\r\nLanguage=1\x1a", 1},
    {"ctrlZAfterValueAndBlank", "[General]\r\nLanguage=1 \x1a\r\n", 1},
    {"ctrlZInsideValue",
     "[General]\r\nLanguage=1\x1a"
     "2\r\n",
     fallback},
    {"ctrlZLineBeforeKey", "[General]\r\n\x1a\r\nLanguage=1\r\n", 1},
    {"utf8ByteOrderMark", "\xEF\xBB\xBF[General]\r\nLanguage=1\r\n", 1},
    {"keyAmongCommentsAndBlankLines", "[General]\n\n; note\nTheme\nLanguage=1\n", 1},
};

INSTANTIATE_TEST_SUITE_P(, Layout, testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writing into a text: which bytes change.
struct write_case {
    const char* name;
    std::string before;
    // The section as the caller spells it. One case asks for "GENERAL" where the text has
    // "[general]" and expects the header to keep its own spelling.
    const char* section;
    std::string after;
};

void PrintTo(const write_case& c, std::ostream* os) {
    *os << c.name;
}

class WriteText : public testing::TestWithParam<write_case> {};

// Key and new value are the same in each case; only the text and the section vary. The whole
// result is compared, so a lost blank, comment or line end fails just as a wrong value does.
TEST_P(WriteText, changesOnlyTheKey) {
    const write_case& c = GetParam();
    EXPECT_EQ(settings::with_value(c.before, c.section, "Language", "0"), c.after);
}

// A missing key goes below the section's last line that is neither blank nor a comment. In "A=1",
// blank line, "; the version", "[Version]" it lands right after A=1, and the comment stays with
// the section it introduces. New lines take the first line end found in the text, or CRLF when
// there is none: "[Other]\nX=1\r\n" gets LF. A last line without a line end is given one first, or
// the new key would run on from it.
const write_case write_cases[] = {
    {"emptyText_getsSectionWithCrLf", "", "General", "[General]\r\nLanguage=0\r\n"},
    {"existingKey_replacedInPlaceKeepingSpelling", "[general]\n  language = abc  \nX=1\n",
     "GENERAL", "[general]\n  language = 0  \nX=1\n"},
    {"quotedValue_replacedWhole", "[General]\r\nLanguage = \"1\"\r\n", "General",
     "[General]\r\nLanguage = 0\r\n"},
    {"emptyValue_filled", "[General]\nLanguage=\nX=1\n", "General", "[General]\nLanguage=0\nX=1\n"},
    {"firstOfDuplicateKeys_replaced", "[General]\nLanguage=1\nLanguage=2\n", "General",
     "[General]\nLanguage=0\nLanguage=2\n"},
    {"missingKey_addedBeforeTrailingBlankAndComment",
     "[General]\nA=1\n\n; the version\n[Version]\nSize=1\n", "General",
     "[General]\nA=1\nLanguage=0\n\n; the version\n[Version]\nSize=1\n"},
    {"missingKey_addedAfterUnknownLine", "[General]\nTheme\n\n", "General",
     "[General]\nTheme\nLanguage=0\n\n"},
    {"missingKey_addedBelowBareHeader", "[General]\n[Version]\n", "General",
     "[General]\nLanguage=0\n[Version]\n"},
    {"missingKey_addedToFirstDuplicateSection", "[General]\nA=1\n[General]\nLanguage=5\n",
     "General", "[General]\nA=1\nLanguage=0\n[General]\nLanguage=5\n"},
    {"missingKey_lastLineWithoutLineEnd", "[General]\r\nA=1", "General",
     "[General]\r\nA=1\r\nLanguage=0\r\n"},
    {"missingKey_headerOnlyWithoutLineEnd", "[General]", "General", "[General]\r\nLanguage=0\r\n"},
    {"keyBeforeAnySection_notReplaced", "Language=1\n[General]\n", "General",
     "Language=1\n[General]\nLanguage=0\n"},
    {"commentedKey_notReplaced", "[General]\n;Language=1\n", "General",
     "[General]\nLanguage=0\n;Language=1\n"},
    {"missingSection_appendedAtEnd", "; hand note\n[Other]\nX=1\n\n", "General",
     "; hand note\n[Other]\nX=1\n\n[General]\nLanguage=0\n"},
    {"missingSection_afterLastLineWithoutLineEnd", "[Other]\nX=1", "General",
     "[Other]\nX=1\n[General]\nLanguage=0\n"},
    {"mixedLineEnds_firstLineEndCounts", "[Other]\nX=1\r\n", "General",
     "[Other]\nX=1\r\n[General]\nLanguage=0\n"},
    {"mixedLineEnds_firstCrLfCounts", "[Other]\r\nX=1\n", "General",
     "[Other]\r\nX=1\n[General]\r\nLanguage=0\r\n"},
    {"loneCr_keyReplacedOthersKept", "[Version]\rSize=1\r[General]\rLanguage=1\rX=2\r", "General",
     "[Version]\rSize=1\r[General]\rLanguage=0\rX=2\r"},
    {"loneCr_missingKeyAddedWithCr", "[General]\rX=2\r[Version]\rSize=1\r", "General",
     "[General]\rX=2\rLanguage=0\r[Version]\rSize=1\r"},
    {"loneCr_missingSectionAppendedWithCr", "[Version]\rSize=1\r", "General",
     "[Version]\rSize=1\r[General]\rLanguage=0\r"},
    {"loneCr_lastLineWithoutLineEnd", "[General]\rX=2", "General", "[General]\rX=2\rLanguage=0\r"},
    {"ctrlZAfterValue_keptBehindNewValue", "[General]\r\nLanguage=1\x1a", "General",
     "[General]\r\nLanguage=0\x1a"},
    {"ctrlZLineAtEnd_keyAddedBeforeIt", "[General]\r\nX=2\r\n\x1a", "General",
     "[General]\r\nX=2\r\nLanguage=0\r\n\x1a"},
    {"byteOrderMarkOnly_kept", "\xEF\xBB\xBF", "General",
     "\xEF\xBB\xBF[General]\r\nLanguage=0\r\n"},
};

INSTANTIATE_TEST_SUITE_P(, WriteText, testing::ValuesIn(write_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using testsupport::names_in;

TEST(IniFile, readInteger_missingFileOrFolder_givesFallback) {
    tempdir dir;
    EXPECT_EQ(inifile(dir.file("Config.ini")).read_integer("General", "Language", 9), 9);
    EXPECT_EQ(inifile(dir.file("none/Config.ini")).read_integer("General", "Language", 9), 9);
    // Here the path names a folder. On Linux a folder can be opened for reading and only the read
    // itself fails, so this is another way to fail than a missing file.
    EXPECT_EQ(inifile(dir.path().string()).read_integer("General", "Language", 9), 9);
}

TEST(IniFile, construct_doesNotTouchDisk) {
    tempdir dir;
    inifile ini(dir.file("Config.ini"));
    EXPECT_EQ(ini.path(), dir.file("Config.ini"));
    // Not even an empty file may appear before the first write.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(IniFile, writeInteger_noFile_createsFileWithThatKeyOnly) {
    tempdir dir;
    inifile ini(dir.file("Config.ini"));
    ini.write_integer("General", "Language", 0);
    EXPECT_EQ(read_file(dir.file("Config.ini")), "[General]\r\nLanguage=0\r\n");
    // The listing shows that the write leaves no helper file beside the result.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

TEST(IniFile, writeInteger_extremeValues_readBackExactly) {
    tempdir dir;
    inifile ini(dir.file("Config.ini"));
    // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negated the value
    // first would overflow.
    ini.write_integer("Version", "Size", INT32_MIN);
    ini.write_integer("Version", "Date", INT32_MAX);
    EXPECT_EQ(read_file(dir.file("Config.ini")),
              "[Version]\r\nSize=-2147483648\r\nDate=2147483647\r\n");
    // The names are spelled in another case than they were written in. The default 0 differs from
    // both values, so a key that was not found would show.
    EXPECT_EQ(ini.read_integer("version", "size", 0), INT32_MIN);
    EXPECT_EQ(ini.read_integer("VERSION", "DATE", 0), INT32_MAX);
}

TEST(IniFile, writeInteger_handEditedFile_keepsEveryOtherByte) {
    tempdir dir;
    const std::string original = read_file(ZELMORA_TEST_DATA "/settings/handedited.ini");
    // With nothing in the original there would be no bytes to preserve, so the test stops before
    // it could pass for the wrong reason.
    ASSERT_FALSE(original.empty());
    write_file(dir.file("Config.ini"), original);
    inifile ini(dir.file("Config.ini"));
    EXPECT_EQ(ini.read_integer("General", "Language", 0), 1);

    // The first write replaces a value in place and the second adds a key, so both kinds of edit
    // are tried on the same file.
    ini.write_integer("General", "Language", 0);
    ini.write_integer("Version", "Date", 40179);

    std::string expected = original;
    auto at = expected.find("language = 1");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 12 characters long, so nothing behind the value moves.
    expected.replace(at, 12, "language = 0");
    // Appending at the very end is right as long as [Version] is the data file's last section and
    // its last line ends in LF. Keep that when editing the data file.
    expected += "Date=40179\n";
    EXPECT_EQ(read_file(dir.file("Config.ini")), expected);
}

#ifndef _WIN32
TEST(IniFile, writeInteger_keepsFileMode) {
    tempdir dir;
    write_file(dir.file("Config.ini"), "[General]\nLanguage=1\n");
    // 0640 differs from the 0644 a new file gets under the usual umask, so a write that made a new
    // file without copying the mode would be noticed.
    ASSERT_EQ(::chmod(dir.file("Config.ini").c_str(), 0640), 0);
    inifile(dir.file("Config.ini")).write_integer("General", "Language", 2);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("Config.ini").c_str(), &st), 0);
    // The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
    // also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(IniFile, writeInteger_throughSymbolicLink_changesTargetKeepsLink) {
    tempdir dir;
    write_file(dir.file("real.ini"), "[General]\nLanguage=1\n");
    // The target is relative, so it is resolved from the folder of the link and not from the
    // working directory.
    std::filesystem::create_symlink("real.ini", dir.file("Config.ini"));
    inifile(dir.file("Config.ini")).write_integer("General", "Language", 0);
    // Renaming a new file over the path would turn the link into a plain file and leave real.ini
    // unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("Config.ini")));
    EXPECT_EQ(read_file(dir.file("real.ini")), "[General]\nLanguage=0\n");
}
#endif

TEST(IniFile, writeInteger_folderMissing_throwsUnableToWriteWithFullPath) {
    tempdir dir;
    const std::string path = dir.file("gone/Config.ini");
    // Written as try and catch because the message is checked as well. FAIL leaves the test when
    // no exception came.
    try {
        inifile(path).write_integer("General", "Language", 1);
        FAIL() << "no write_error";
    } catch (const write_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    // The failed write must not have made the missing folder either.
    EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST(IniFile, writeInteger_pathIsFolder_throwsAndLeavesFolderAsItWas) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    std::filesystem::create_directory(path);
    // The file inside lets the listing below tell the untouched folder from one that was emptied
    // or made anew.
    write_file(dir.file("Config.ini/inside"), "x");
    EXPECT_THROW(inifile(path).write_integer("General", "Language", 1), write_error);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(names_in(path), std::vector<std::string>{"inside"});
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

TEST(IniFile, writeInteger_parentIsFile_throws) {
    tempdir dir;
    write_file(dir.file("plain"), "keep");
    // A plain file as parent makes the system report another error than a missing folder does, and
    // it must end in the same exception.
    EXPECT_THROW(inifile(dir.file("plain/Config.ini")).write_integer("General", "Language", 1),
                 write_error);
    EXPECT_EQ(read_file(dir.file("plain")), "keep");
}

#ifndef _WIN32
TEST(IniFile, writeInteger_readOnlyFile_throwsAndKeepsContents) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    write_file(path, "[General]\nLanguage=1\n");
    // The folder itself stays writable, so replacing the file by a rename would still succeed. The
    // test asks that the file's own mode be respected.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(inifile(path).write_integer("General", "Language", 0), write_error);
    EXPECT_EQ(read_file(path), "[General]\nLanguage=1\n");
}
#endif

} // namespace
