// SPDX-License-Identifier: GPL-3.0-or-later
// Saving a downloaded table: line ends made CR LF, the text cut at a zero byte.
#include "processing/hashmapper.h"
#include "processing/tabletext.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using processing::table_text_from_body;

namespace {

struct Case {
    const char* name;
    std::string body;
    std::string expected;
};

const Case cases[] = {
    {"lfBecomesCrLf", "A=1\nB=2\n", "A=1\r\nB=2\r\n"},
    {"crLfStays", "A=1\r\nB=2\r\n", "A=1\r\nB=2\r\n"},
    {"loneCrEndsLine", "A=1\rB=2\r", "A=1\r\nB=2\r\n"},
    {"lastLineGainsLineEnd", "A=1\nB=2", "A=1\r\nB=2\r\n"},
    {"lfThenCrIsTwoLines", "A=1\n\rB=2", "A=1\r\n\r\nB=2\r\n"},
    {"emptyLinesStay", "\n\nA=1\n\n", "\r\n\r\nA=1\r\n\r\n"},
    {"zeroByteEndsText", "A=1\nB=2\0C=3\n"s, "A=1\r\nB=2\r\n"},
    {"leadingZeroByteGivesEmpty", "\0A=1\n"s, ""},
    {"emptyBody", "", ""},
    {"crAtEnd", "A=1\r", "A=1\r\n"},
};

class TableText : public ::testing::TestWithParam<Case> {};

TEST_P(TableText, savedTextIsExpected) {
    EXPECT_EQ(table_text_from_body(GetParam().body), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TableText, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveTable, replacesOldFileAndLoadsBack) {
    testsupport::tempdir dir;
    const std::string path = dir.file("rda.txt");
    testsupport::write_file(path, "UA1OLD=QX-01\r\n");
    int error = 0;
    ASSERT_TRUE(processing::save_table(path, "UA9NEW=XY-12\nUA1OLD=QX-02", error));
    EXPECT_EQ(testsupport::read_file(path), "UA9NEW=XY-12\r\nUA1OLD=QX-02\r\n");
    processing::hashmapper table(path);
    EXPECT_EQ(*table.find("UA1OLD"), "QX-02");
}

TEST(SaveTable, unwritableFolder_keepsNothingAndReportsError) {
    testsupport::tempdir dir;
    int error = 0;
    EXPECT_FALSE(processing::save_table(dir.file("missing/rda.txt"), "A=1\n", error));
    EXPECT_EQ(error, ENOENT);
}

struct BodyCase {
    const char* name;
    std::string body;
    const char* key; // a callsign the loaded table must hold; nullptr: refused
};

void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string long_line = std::string(130, 'x') + "=MO-01\nUA9XYZ";

const BodyCase body_cases[] = {
    {"table", "UA9XYZ=NS-12\r\nRA3AAA=MO-01\r\n", "UA9XYZ"},
    {"portableCallsign", "R9/UA9XYZ/P=NS-12\n", "R9/UA9XYZ/P"},
    {"junkFirst_laterEntryCounts", "# list\nnot a key=1\nUA9XYZ=NS-12\n", "UA9XYZ"},
    {"loneCrLineEnds", "A B=1\rUA9XYZ=NS-12", "UA9XYZ"},
    {"emptyValue", "UA9XYZ=\nRA3AAA=MO-01\n", "UA9XYZ"},
    // The tail of a long line is a piece of its own, and the loader takes it.
    {"tailOfLongLine", std::string(127, 'A') + "UA9XYZ=NS-12\n", "UA9XYZ"},
    {"empty", "", nullptr},
    {"blanksOnly", " \r\n\t\n", nullptr},
    {"html", "<!DOCTYPE html><html><body>UA9XYZ=XY-12</body></html>", nullptr},
    {"htmlAfterBlanks", "\r\n  \t<html>\nUA9XYZ=XY-12\n", nullptr},
    {"noEqualsSign", "UA9XYZ XY-12\nRA3AAA MO-01\n", nullptr},
    {"keysNotCallsigns", "a b=1\nc-d=2\n=3\n", nullptr},
    {"entryBehindZeroByte", "hello\n\0UA9XYZ=XY-12\n"s, nullptr},
    {"entryBehindCtrlZ", "hello\n\x1aUA9XYZ=XY-12\n", nullptr},
    // 130 bytes before '=': the first piece has none, the second's key is "xxx".
    {"keyCutByPieceLimit", long_line.substr(0, 137), "xxx"},
    {"mostEntriesNotRdaDistricts", "UA9XYZ=XY-12\nRA3AAA=MO-01\nUA1AAA=QQ\n", nullptr},
};

class BodyCheck : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyCheck, looksLikeTable_onlyWhenLoaderTakesCallsignKey) {
    const BodyCase& c = GetParam();
    EXPECT_EQ(processing::looks_like_table(c.body), c.key != nullptr);
    if (c.key == nullptr)
        return;
    testsupport::tempdir dir;
    int error = 0;
    ASSERT_TRUE(processing::save_table(dir.file("rda.txt"), c.body, error));
    processing::hashmapper table(dir.file("rda.txt"));
    EXPECT_NE(table.find(c.key), nullptr) << c.key;
}

INSTANTIATE_TEST_SUITE_P(Table, BodyCheck, ::testing::ValuesIn(body_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Why a body is refused: the share of RDA districts among its entry lines
// counts only once it has a callsign key.
struct KindCase {
    const char* name;
    std::string body;
    processing::body_kind kind;
};

using processing::body_kind;
const KindCase kind_cases[] = {
    {"allDistricts", "UA9XYZ=NS-12\nRA3AAA=MO-01\n", body_kind::table},
    {"halfDistricts", "UA9XYZ=XY-12\nRA3AAA=MO-01\n", body_kind::table},
    {"mostNotDistricts", "UA9XYZ=XY-12\nRA3AAA=MO-01\nUA1AAA=QQ\n", body_kind::not_rda},
    {"contestFormIsNoDistrict", "UA9XYZ=TB02\nUA9XYA=TB03\nRA3AAA=MO-01\n", body_kind::not_rda},
    {"remarksWithEqualsCount", "# a=b\n# c=d\nRA3AAA=MO-01\n", body_kind::not_rda},
    {"linesWithoutEqualsDoNot", "District table\n\nRA3AAA=MO-01\n", body_kind::table},
    {"duplicatesCountEach", "RA3AAA=MO-01\nRA3AAA=XY\nRA3AAA=XY\n", body_kind::not_rda},
    {"html", "<html>RA3AAA=MO-01</html>", body_kind::markup},
    {"noCallsignKey", "a b=MO-01\n", body_kind::no_callsign},
    {"datedEntriesOnly", "UA9XYZ<20200101,>=NS-12\nRA3AAA<,20191231>=MO-01\n", body_kind::table},
    {"faultyDatedKeyIsNoCallsign", "UA9XYZ<2020,>=NS-12\n", body_kind::no_callsign},
};

class BodyKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(BodyKind, judgeBody_givesKind) {
    EXPECT_EQ(processing::judge_body(GetParam().body), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(Table, BodyKind, ::testing::ValuesIn(kind_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
