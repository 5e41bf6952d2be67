// SPDX-License-Identifier: GPL-3.0-or-later
// District table loading: line pieces, CRs, Ctrl-Z, zero bytes, first entry wins.
#include "processing/hashmapper.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <optional>

using processing::hashmapper;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

std::optional<std::string> lookup(const hashmapper& table, const std::string& key) {
    const auto* v = table.find(key);
    return v ? std::optional<std::string>(*v) : std::nullopt;
}

hashmapper load(const tempdir& dir, const std::string& bytes) {
    write_file(dir.file("rda.txt"), bytes);
    return hashmapper(dir.file("rda.txt"));
}

const std::string worked_example = "UA3ZZZ=QX-14\r\n"
                                   "RW9ZZZ=ZN-03\r\n"
                                   "UA3ZZZ=QX-22\r\n"
                                   "\r\n"
                                   "District table\r\n"
                                   "UB1ZZZ = QX-07\r\n"
                                   "R2ZZZ=QX-01=X\n"
                                   "ua9zzz=ZN-03\r\n"
                                   "=QX-05\r\n"
                                   "RZ4ZZZ=\r\n"
                                   "UA6Z\rZZ=QX-11\r\n"
                                   "UA0ZZZ=QX-30\x1AUA7ZZZ=QX-12\r\n";

struct Lookup {
    const char* name;
    std::string key;
    std::optional<std::string> expected;
};

const Lookup worked_lookups[] = {
    {"firstOfRepeatedKeyWins", "UA3ZZZ", "QX-14"},
    {"plainEntry", "RW9ZZZ", "ZN-03"},
    {"laterEqualsSignsBelongToValue", "R2ZZZ", "QX-01=X"},
    {"innerCarriageReturnDropped", "UA6ZZZ", "QX-11"},
    {"entryBeforeCtrlZ", "UA0ZZZ", "QX-30"},
    {"emptyValueIsPresent", "RZ4ZZZ", ""},
    {"emptyKey", "", "QX-05"},
    {"blankBelongsToKey", "UB1ZZZ ", " QX-07"},
    {"untrimmedKeyIsAbsent", "UB1ZZZ", std::nullopt},
    {"caseMatters", "UA9ZZZ", std::nullopt},
    {"lowerCaseKeyStored", "ua9zzz", "ZN-03"},
    {"afterCtrlZNeverRead", "UA7ZZZ", std::nullopt},
    {"prefixIsNoMatch", "UA3ZZ", std::nullopt},
};

class WorkedExample : public ::testing::TestWithParam<Lookup> {};

TEST_P(WorkedExample, lookup_givesListedResult) {
    tempdir dir;
    hashmapper table = load(dir, worked_example);
    EXPECT_EQ(table.size(), 9u);
    EXPECT_EQ(lookup(table, GetParam().key), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedExample, ::testing::ValuesIn(worked_lookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Hashmapper, lfLineEnds_giveSameTableAsCrLf) {
    tempdir dir;
    std::string lf = worked_example;
    std::erase(lf, '\r');
    lf.insert(lf.find("ZZ=QX-11"), "\r"); // keep the inner CR of line 11
    hashmapper a = load(dir, worked_example);
    hashmapper b = load(dir, lf);
    ASSERT_EQ(a.size(), b.size());
    for (const auto& c : worked_lookups)
        EXPECT_EQ(lookup(a, c.key), lookup(b, c.key)) << c.name;
}

TEST(Hashmapper, missingOrEmptyFile_givesEmptyTable) {
    tempdir dir;
    EXPECT_EQ(hashmapper(dir.file("absent.txt")).size(), 0u);
    EXPECT_EQ(hashmapper(dir.path().string()).size(), 0u); // a folder reads as nothing
    EXPECT_EQ(load(dir, "").size(), 0u);
    EXPECT_EQ(load(dir, "no equals sign here\r\nnor here").size(), 0u);
}

TEST(Hashmapper, longLine_isCutInto127BytePieces) {
    tempdir dir;
    const std::string key(10, 'K');
    const std::string value(130, 'v');
    hashmapper table = load(dir, key + "=" + value + "\n");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(lookup(table, key), value.substr(0, 116));
}

TEST(Hashmapper, lineOf127Bytes_isWhole) {
    tempdir dir;
    const std::string key = "UA1AAA";
    const std::string value(127 - 7, 'v');
    hashmapper table = load(dir, key + "=" + value + "\nUA2AAA=QX-01\n");
    EXPECT_EQ(lookup(table, key), value);
    EXPECT_EQ(lookup(table, "UA2AAA"), "QX-01");
    EXPECT_EQ(table.size(), 2u);
}

TEST(Hashmapper, secondPieceOfLongLine_givesOwnEntry) {
    tempdir dir;
    // The first equals sign lies beyond byte 127: the first piece is skipped
    // and the rest of the line is keyed by what stands before its '='.
    const std::string line = std::string(130, 'x') + "=QX-01\n";
    hashmapper table = load(dir, line);
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(lookup(table, "xxx"), "QX-01");
}

TEST(Hashmapper, crOnlyLineEnds_readAsOneLongLine) {
    tempdir dir;
    std::string bytes;
    for (int i = 0; i < 20; ++i)
        bytes += "UA" + std::to_string(1000 + i) + "=QX-" + std::to_string(10 + i) + "\r";
    // 20 lines of 12 bytes give 240 bytes without line ends: pieces 0..126
    // and 127..239, each keyed by the text before its first '='.
    hashmapper table = load(dir, bytes);
    std::string flat = bytes;
    std::erase(flat, '\r');
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(lookup(table, "UA1000"), flat.substr(7, 127 - 7));
    std::string second = flat.substr(127);
    auto eq = second.find('=');
    EXPECT_EQ(lookup(table, second.substr(0, eq)), second.substr(eq + 1));
}

TEST(Hashmapper, zeroBytes_endValueOrSkipLine) {
    tempdir dir;
    using namespace std::string_literals;
    hashmapper table = load(dir, "UA1AAA=QX\0-01\nUA2\0AAA=QX-02\nUA3AAA=QX-03\n"s);
    EXPECT_EQ(lookup(table, "UA1AAA"), "QX");
    EXPECT_EQ(lookup(table, "UA3AAA"), "QX-03");
    EXPECT_EQ(table.size(), 2u);
}

TEST(Hashmapper, oddShapes_storedAsTheyStand) {
    tempdir dir;
    hashmapper table = load(dir, "\xEF\xBB\xBFUA1AAA=QX-01\r\n=\r\nUA2AAA=QX-02");
    EXPECT_EQ(lookup(table, "UA1AAA"), std::nullopt); // the byte-order mark is part of the key
    EXPECT_EQ(lookup(table, "\xEF\xBB\xBFUA1AAA"), "QX-01");
    EXPECT_EQ(lookup(table, ""), "");            // a lone equals sign
    EXPECT_EQ(lookup(table, "UA2AAA"), "QX-02"); // last line without LF
}

TEST(Hashmapper, largeFile_loadsEveryEntry) {
    tempdir dir;
    std::string bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += "UA" + std::to_string(i) + "=QX-" + std::to_string(i % 100) + "\r\n";
    hashmapper table = load(dir, bytes);
    EXPECT_EQ(table.size(), 50000u);
    EXPECT_EQ(lookup(table, "UA49999"), "QX-99");
}

} // namespace

namespace {

// Keys and values of every length a piece allows, on both sides of what the
// table keeps in place, come back whole.
TEST(Hashmapper, everyKeyAndValueLength_storedWhole) {
    tempdir dir;
    std::string bytes;
    for (std::size_t n = 1; n <= hashmapper::piece_bytes - 2; ++n) {
        bytes += std::string(n, 'k') + "=" + std::string(hashmapper::piece_bytes - 2 - n, 'v');
        bytes += "\n";
    }
    hashmapper table = load(dir, bytes);
    ASSERT_EQ(table.size(), hashmapper::piece_bytes - 2);
    for (std::size_t n = 1; n <= hashmapper::piece_bytes - 2; ++n)
        EXPECT_EQ(lookup(table, std::string(n, 'k')),
                  std::string(hashmapper::piece_bytes - 2 - n, 'v'))
            << n;
    EXPECT_EQ(lookup(table, std::string(16, 'k') + "x"), std::nullopt);
}

} // namespace

// The check of the entries' districts, over a fixture with good, malformed
// and contest-form values: each entry the table keeps whose value is no RDA
// district, with its line, in file order; repeated keys that the loader
// ignores are not reported.
namespace {

struct problem {
    std::size_t line;
    std::string key, value;
    bool operator==(const problem&) const = default;
};

std::ostream& operator<<(std::ostream& out, const problem& p) {
    return out << p.line << ": " << p.key << "=" << p.value;
}

TEST(TableCheck, fixture_reportsEntriesNotRdaDistrictsWithTheirLines) {
    processing::load_report report;
    std::vector<problem> found;
    report.each = [&](const processing::table_problem& p) {
        found.push_back({p.line, std::string(p.key), std::string(p.value)});
    };
    const hashmapper table(ZELMORA_TEST_DATA "/processing/rda_faults.txt", &report);
    EXPECT_EQ(found, (std::vector<problem>{{3, "RA3BBB", "TB02"},
                                           {4, "UA9CCC", "XY-12"},
                                           {6, "RA3DDD", "mo-05"},
                                           {8, "RA9EEE", "NS-3"},
                                           {11, "UA1GGG", " LO-09"},
                                           {12, "UA0HHH", "PK-05=X"},
                                           {13, "RA6III", "KR21"},
                                           {15, "UA2LLL", "SP-7"},
                                           {16, "RA1MMM", "KA-01"}}));
    EXPECT_EQ(report.entries_not_rda, found.size());
    // The check changes nothing of what is loaded.
    EXPECT_EQ(lookup(table, "UA3AAA"), "MO-13");
    EXPECT_EQ(lookup(table, "RA3BBB"), "TB02");
    EXPECT_EQ(lookup(table, "RA2KKK"), "MO-01");
    EXPECT_EQ(table.size(), hashmapper(ZELMORA_TEST_DATA "/processing/rda_faults.txt").size());
}

// Lines are counted by LF: a CR alone ends none, Ctrl-Z ends the data.
TEST(TableCheck, lineNumbers_followLineFeedsOnly) {
    tempdir dir;
    write_file(dir.file("rda.txt"),
               "UA1AAA=MO-01\rUA1BBB=bad\nUA1CCC=bad\n\nUA1DDD=bad\x1aUA1EEE=bad\n");
    processing::load_report report;
    std::vector<std::size_t> lines;
    report.each = [&](const processing::table_problem& p) { lines.push_back(p.line); };
    const hashmapper table(dir.file("rda.txt"), &report);
    // The CR is dropped: line 1 is one entry, UA1AAA with "MO-01UA1BBB=bad".
    EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 4}));
    EXPECT_EQ(report.entries_not_rda, 3u);
}

TEST(TableCheck, countOnly_withoutTheList) {
    processing::load_report report;
    const hashmapper table(ZELMORA_EXAMPLES "/rda.txt", &report);
    EXPECT_GT(table.size(), 0u);
    EXPECT_EQ(report.entries_not_rda, 0u);
}

} // namespace
