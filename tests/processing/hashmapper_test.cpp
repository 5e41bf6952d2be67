// SPDX-License-Identifier: GPL-3.0-or-later
// District table loading: line pieces, CRs, Ctrl-Z, zero bytes, first entry wins.
#include "processing/hashmapper.h"
#include "support/tempdir.h"
#include "table_model.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>

using processing::hashmapper;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

std::optional<std::string> lookup(const hashmapper& table, const std::string& key) {
    const auto v = table.find(key);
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

// Dated entries: CALL<FROM,TO>=DISTRICT, both ends inclusive, either open.
namespace {

const std::string dated_table = "UA1AAA=MO-01\r\n"
                                "UA1AAA<20200101,20201231>=TB-02\r\n"
                                "UA1AAA<20210101,>=SP-03\r\n"
                                "UA1BBB<,20191231>=KA-01\r\n"
                                "UA1CCC<20200101,20200630>=MO-02\r\n"
                                "UA1CCC<20200401,20201231>=MO-03\r\n"
                                "UA1AAA<20200101,20201231>=XX-99\r\n"
                                "UA1DDD=MO-04\r\n"
                                "UA1EEE<,>=MO-05\r\n"
                                "UA1EEE=MO-06\r\n";

struct DatedLookup {
    const char* name;
    std::string call;
    std::optional<processing::adif_date> date;
    std::optional<std::string> expected;
};

const DatedLookup dated_lookups[] = {
    {"noDate_givesPlain", "UA1AAA", std::nullopt, "MO-01"},
    {"firstDayOfRange", "UA1AAA", 20200101, "TB-02"},
    {"lastDayOfRange", "UA1AAA", 20201231, "TB-02"},
    {"dayBeforeRange_givesPlain", "UA1AAA", 20191231, "MO-01"},
    {"firstDayOfOpenEnd", "UA1AAA", 20210101, "SP-03"},
    {"farInOpenEnd", "UA1AAA", 99991231, "SP-03"},
    {"openStart", "UA1BBB", 19300101, "KA-01"},
    {"lastDayOfOpenStart", "UA1BBB", 20191231, "KA-01"},
    {"afterRange_noPlain_isAbsent", "UA1BBB", 20200101, std::nullopt},
    {"noDate_noPlain_isAbsent", "UA1BBB", std::nullopt, std::nullopt},
    {"overlap_firstInLoadOrderWins", "UA1CCC", 20200415, "MO-02"},
    {"overlap_laterRangeBeyondFirst", "UA1CCC", 20200701, "MO-03"},
    {"repeatedRange_firstWins", "UA1AAA", 20200601, "TB-02"},
    {"plainOnlyCall_anyDate", "UA1DDD", 20200601, "MO-04"},
    {"bothEndsOpen_winsOverPlain", "UA1EEE", 20200601, "MO-05"},
    {"bothEndsOpen_noDate_givesPlain", "UA1EEE", std::nullopt, "MO-06"},
    {"unknownCall", "UA1ZZZ", 20200601, std::nullopt},
};

class DatedEntries : public ::testing::TestWithParam<DatedLookup> {};

TEST_P(DatedEntries, lookup_givesListedDistrict) {
    tempdir dir;
    const hashmapper table = load(dir, dated_table);
    const DatedLookup& c = GetParam();
    const auto found = table.find(c.call, hashmapper::hash(c.call), c.date);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.expected);
    // The same through the entry of the call.
    const auto entry = table.lookup(c.call, hashmapper::hash(c.call));
    const auto on = c.date ? table.on(entry, *c.date) : entry.plain;
    EXPECT_EQ(on ? std::optional<std::string>(*on) : std::nullopt, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, DatedEntries, ::testing::ValuesIn(dated_lookups),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatedEntries, entry_tellsPlainDistrictAndWhetherDated) {
    tempdir dir;
    const hashmapper table = load(dir, dated_table);
    auto entry = [&](std::string_view call) { return table.lookup(call, hashmapper::hash(call)); };
    EXPECT_TRUE(entry("UA1AAA").dated());
    EXPECT_EQ(*entry("UA1AAA").plain, "MO-01");
    EXPECT_TRUE(entry("UA1BBB").dated());
    EXPECT_EQ(entry("UA1BBB").plain, nullptr);
    EXPECT_FALSE(entry("UA1DDD").dated());
    EXPECT_FALSE(entry("UA1ZZZ").dated());
    EXPECT_EQ(entry("UA1ZZZ").plain, nullptr);
    // A dated line is no plain entry of its whole key, and find stays plain.
    EXPECT_EQ(table.find("UA1AAA<20200101,20201231>"), nullptr);
    EXPECT_EQ(*table.find("UA1AAA"), "MO-01");
    // Six dated entries (the repeated range is ignored) and three plain.
    EXPECT_EQ(table.dated_size(), 6u);
    EXPECT_EQ(table.size(), 9u);
}

struct DateCase {
    const char* name;
    const char* text;
    std::optional<processing::adif_date> date;
};

const DateCase date_cases[] = {
    {"plain", "20200615", 20200615},
    {"firstAdifYear", "19300101", 19300101},
    {"beforeAdifYears", "19291231", std::nullopt},
    {"leapDay", "20200229", 20200229},
    {"leapDayOfCentury", "20000229", 20000229},
    {"noLeapDay", "20210229", std::nullopt},
    {"noLeapDayOfCentury", "19000229", std::nullopt},
    {"monthThirteen", "20201301", std::nullopt},
    {"monthZero", "20200001", std::nullopt},
    {"dayZero", "20200100", std::nullopt},
    {"dayThirtyOneOfApril", "20200431", std::nullopt},
    {"dashes", "2020-06-15", std::nullopt},
    {"short", "2020061", std::nullopt},
    {"long", "202006150", std::nullopt},
    {"letter", "2020O615", std::nullopt},
    {"empty", "", std::nullopt},
};

class AdifDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(AdifDate, readAdifDate_givesDateOfRealDaysOnly) {
    EXPECT_EQ(processing::read_adif_date(GetParam().text), GetParam().date);
}

INSTANTIATE_TEST_SUITE_P(Table, AdifDate, ::testing::ValuesIn(date_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct dated_report_line {
    processing::dated_fault fault;
    std::size_t line;
    std::string key, value;
    std::size_t file, overlapped;
    bool operator==(const dated_report_line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const dated_report_line& p) {
    return out << "file " << p.file << " line " << p.line << " fault " << static_cast<int>(p.fault)
               << ": " << p.key << "=" << p.value << " (line " << p.overlapped << ")";
}

// Bad dates, FROM after TO and ranges that overlap an earlier one of their
// call are told with their lines, in file order; a faulty line is loaded as
// the plain entry of its whole key, which no callsign matches.
TEST(DatedEntries, loadReport_tellsFaultyAndOverlappingLines) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA1AAA<20200101,20201231>=MO-01\n"  // 1
                                    "UA1AAA<20201201,20210131>=MO-02\n"  // 2 overlaps 1
                                    "UA1BBB<20201301,>=MO-03\n"          // 3 bad date
                                    "UA1CCC<20200229,>=MO-04\n"          // 4 leap day
                                    "UA1CCC<20210229,>=MO-06\n"          // 5 bad date
                                    "UA1DDD<20201231,20200101>=MO-06\n"  // 6 FROM after TO
                                    "UA1EEE<2020-01-01,>=MO-08\n"        // 7 bad date
                                    "UA1AAA<20200101,20201231>=MO-08\n"  // 8 repeats 1
                                    "<20200101,>=MO-09\n"                // 9 no call
                                    "UA1FFF<20200101>=MO-10\n"           // 10 no comma
                                    "UA1GGG<,>=XY-12\n"                  // 11 no district
                                    "UA1AAA<20210201,20210301>=MO-13\n"  // 12 apart
                                    "UA1AAA<20190101,20200101>=MO-14\n"  // 13 overlaps 1
                                    "UA1HHH<20200101,20200101>=MO-15\n"  // 14 one day
                                    "UA1HHH<20200101,20200101x>=MO-16\n" // 15 bad date
    );
    processing::load_report report;
    std::vector<dated_report_line> found;
    report.each_dated = [&found](const processing::dated_problem& p) {
        found.push_back(
            {p.fault, p.line, std::string(p.key), std::string(p.value), p.file, p.overlapped_line});
    };
    std::vector<std::size_t> not_rda;
    report.each = [&](const processing::table_problem& p) { not_rda.push_back(p.line); };
    const hashmapper table(dir.file("rda.txt"), &report);
    using processing::dated_fault;
    EXPECT_EQ(found,
              (std::vector<dated_report_line>{
                  {dated_fault::overlap, 2, "UA1AAA<20201201,20210131>", "MO-02", 0, 1},
                  {dated_fault::bad_date, 3, "UA1BBB<20201301,>", "MO-03", 0, 0},
                  {dated_fault::bad_date, 5, "UA1CCC<20210229,>", "MO-06", 0, 0},
                  {dated_fault::from_after_to, 6, "UA1DDD<20201231,20200101>", "MO-06", 0, 0},
                  {dated_fault::bad_date, 7, "UA1EEE<2020-01-01,>", "MO-08", 0, 0},
                  {dated_fault::overlap, 8, "UA1AAA<20200101,20201231>", "MO-08", 0, 1},
                  {dated_fault::bad_date, 9, "<20200101,>", "MO-09", 0, 0},
                  {dated_fault::bad_date, 10, "UA1FFF<20200101>", "MO-10", 0, 0},
                  {dated_fault::overlap, 13, "UA1AAA<20190101,20200101>", "MO-14", 0, 1},
                  {dated_fault::bad_date, 15, "UA1HHH<20200101,20200101x>", "MO-16", 0, 0},
              }));
    EXPECT_EQ(report.dated_problems, found.size());
    EXPECT_EQ(not_rda, std::vector<std::size_t>{11});
    EXPECT_EQ(*table.find("UA1DDD<20201231,20200101>"), "MO-06");
    EXPECT_FALSE(table.lookup("UA1DDD", hashmapper::hash("UA1DDD")).dated());
    EXPECT_EQ(*table.find("UA1CCC", hashmapper::hash("UA1CCC"), 20240229), "MO-04");
    EXPECT_EQ(*table.find("UA1HHH", hashmapper::hash("UA1HHH"), 20200101), "MO-15");
    EXPECT_EQ(table.find("UA1HHH", hashmapper::hash("UA1HHH"), 20200102), nullptr);
}

// Several files in precedence order: the user's own additions first.
TEST(DatedEntries, severalFiles_earlierFileWins) {
    tempdir dir;
    write_file(dir.file("local.txt"), "UA1AAA=MO-01\n"
                                      "UA1AAA<20200101,20201231>=MO-02\n"
                                      "UA1BBB<2020,>=MO-03\n");
    write_file(dir.file("rda.txt"), "UA1AAA=TB-01\n"
                                    "UA1AAA<20200101,20201231>=TB-02\n"
                                    "UA1AAA<20190101,20211231>=TB-03\n"
                                    "UA1BBB=TB-04\n"
                                    "UA1CCC=TB-05\n"
                                    "UA1CCC<20200101,>=TB-06\n"
                                    "UA1CCC<20200601,>=TB-07\n");
    processing::load_report report;
    std::vector<dated_report_line> found;
    report.each_dated = [&found](const processing::dated_problem& p) {
        found.push_back(
            {p.fault, p.line, std::string(p.key), std::string(p.value), p.file, p.overlapped_line});
    };
    const hashmapper table(std::vector<std::string>{dir.file("local.txt"), dir.file("absent.txt"),
                                                    dir.file("rda.txt")},
                           &report);
    auto on = [&](std::string_view call, std::optional<processing::adif_date> date) {
        const auto d = table.find(call, hashmapper::hash(call), date);
        return d ? std::optional<std::string>(*d) : std::nullopt;
    };
    EXPECT_EQ(on("UA1AAA", std::nullopt), "MO-01");
    EXPECT_EQ(on("UA1AAA", 20200601), "MO-02");
    EXPECT_EQ(on("UA1AAA", 20190601), "TB-03");
    EXPECT_EQ(on("UA1BBB", 20200601), "TB-04");
    EXPECT_EQ(on("UA1CCC", 20200701), "TB-06");
    // Problems name their file; overlaps count within one file only.
    using processing::dated_fault;
    EXPECT_EQ(found, (std::vector<dated_report_line>{
                         {dated_fault::bad_date, 3, "UA1BBB<2020,>", "MO-03", 0, 0},
                         {dated_fault::overlap, 7, "UA1CCC<20200601,>", "TB-07", 2, 6},
                     }));
    EXPECT_EQ(table.dated_size(), 4u);
    EXPECT_EQ(table.size(), 8u); // UA1BBB<2020,> is a plain entry of its key
}

} // namespace

// The loader against the reference model of the loading rules, on tables
// made to break it, read in blocks of many sizes so that every piece is cut
// by a block's end somewhere.
namespace {

using namespace std::string_literals;

struct Adversarial {
    const char* name;
    std::string bytes;
};

const Adversarial adversarial[] = {
    {"crInsideKey", "UA6Z\rZZ=QX-11\r\nUA6\r\rZZZ=QX-12\n"},
    {"crInsideValue", "UA1AAA=MO\r-01\r\n"},
    {"crBeforeEquals", "UA1AAA\r=MO-01\r\n"},
    {"pieceOver127", std::string(10, 'K') + "=" + std::string(130, 'v') + "\n"},
    {"pieceOf127BeforeLf", "UA1AAA=" + std::string(120, 'v') + "\nUA2AAA=QX-01\n"},
    {"pieceOf127BeforeCrLf", "UA1AAA=" + std::string(120, 'v') + "\r\nUA2AAA=QX-01\r\n"},
    {"pieceOf126BeforeCrLf", "UA1AAA=" + std::string(119, 'v') + "\r\nUA2AAA=QX-01\r\n"},
    {"equalsBeyondFirstPiece", std::string(130, 'x') + "=QX-01\n"},
    {"crsInLongLine", std::string(100, 'k') + "\r\r\r" + std::string(40, 'k') + "=v\r\n"},
    {"zeroInValue", "UA1AAA=QX\0-01\nUA2\0AAA=QX-02\nUA3AAA=QX-03\n"s},
    {"zeroBeforeLf", "UA1AAA=QX-01\0\nUA2AAA=QX-02\n"s},
    {"zeroThenCrLf", "UA1AAA=QX-01\0\r\nUA2AAA=QX-02\r\n"s},
    {"ctrlZMidway", "UA0ZZZ=QX-30\x1AUA7ZZZ=QX-12\r\n"},
    {"ctrlZMidLine", "UA0ZZZ=QX\x1A-30\r\n"},
    {"ctrlZAfterCr", "UA0ZZZ=QX-30\r\x1A\n"},
    {"loneCrs", "UA1000=QX-10\rUA1001=QX-11\rUA1002=QX-12\r"},
    {"loneCrsOverPieces",
     [] {
         std::string s;
         for (int i = 0; i < 40; ++i)
             s += "UA" + std::to_string(1000 + i) + "=QX-" + std::to_string(10 + i) + "\r";
         return s;
     }()},
    {"repeatedKeys", "UA3ZZZ=QX-14\r\nUA3ZZZ=QX-22\nUA3ZZZ\r=QX-23\n"},
    {"noFinalLf", "UA1AAA=QX-01\r\nUA2AAA=QX-02"},
    {"noFinalLfCrLast", "UA1AAA=QX-01\r\nUA2AAA=QX-02\r"},
    {"emptyKeyAndValue", "=\n=QX-05\nRZ4ZZZ=\n"},
    {"longKeysAndValues", "R9/UA9XYZ/PORTABLE=NS-12\nUA1AAA=A-VERY-LONG-VALUE\nR2ZZZ=QX-01=X\n"},
    {"keyOfFourteenAndFifteen", "ABCDEFGHIJKLMN=1\nABCDEFGHIJKLMNO=2\nABCDEFGHIJKLM=MO-01\n"},
    {"keyOfFifteenEmptyValue", "ABCDEFGHIJKLMNO=\nABCDEFGHIJKLMN=\nABCDEFGH=1234567\n"},
    {"byteOrderMark", "\xEF\xBB\xBFUA1AAA=QX-01\r\n"},
    {"datedRanges",
     "UA1AAA=MO-01\nUA1AAA<20200101,20201231>=TB-02\nUA1AAA<20210101,>=SP-03\n"
     "UA1BBB<,20191231>=KA-01\nUA1BBB<,20191231>=KA-02\nUA1CCC<20201231,20200101>=X\n"
     "UA1DDD<2020,>=MO-01\nR9/UA9XYZ/PORTABLE<20200101,>=NS-12\n"
     "R9/UA9XYZ/PORTABLE=NS-11\nUA1EEEEEEEE<,>=LONG-VALUE\n"},
    {"datedKeyCutByPiece", std::string(120, 'k') + "<20200101,20201231>=MO-01\n"},
    {"datedWithCrInside", "UA1AAA<2020\r0101,>=MO-01\r\n"},
};

class LoaderAgainstModel : public ::testing::TestWithParam<Adversarial> {};

void expect_like_model(const tempdir& dir, const std::string& bytes) {
    write_file(dir.file("rda.txt"), bytes);
    for (std::size_t block : {1, 2, 3, 7, 64, 127, 128, 129, 65536}) {
        processing::load_report report;
        tablemodel::heard told;
        tablemodel::listen(report, told);
        const hashmapper table({dir.file("rda.txt")}, &report, block);
        EXPECT_EQ(tablemodel::difference(table, report, told, bytes), "") << "blocks of " << block;
    }
}

TEST_P(LoaderAgainstModel, adversarialTable_loadsAsModelSays) {
    tempdir dir;
    expect_like_model(dir, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, LoaderAgainstModel, ::testing::ValuesIn(adversarial),
                         [](const auto& info) { return std::string(info.param.name); });

// Tables of random pieces of those shapes, with a fixed seed.
TEST(LoaderAgainstModel, randomTables_loadAsModelSays) {
    const std::string parts[] = {"UA1AAA",
                                 "RA3",
                                 "R9/UA9XYZ/P",
                                 "=",
                                 "=",
                                 "=",
                                 "MO-01",
                                 "TB02",
                                 "QX-14=X",
                                 "\r",
                                 "\n",
                                 "\n",
                                 "\r\n",
                                 "\r\n",
                                 "\r\n",
                                 "\0"s,
                                 "\x1a",
                                 "<",
                                 ">",
                                 ",",
                                 "20200101",
                                 "20201231",
                                 " ",
                                 "<20200101,20201231>",
                                 "<,>",
                                 "<20201231,20200101>",
                                 "<2020,>",
                                 std::string(60, 'x'),
                                 std::string(130, 'y'),
                                 "ABCDEFGHIJKLMNOP"};
    std::mt19937 random(20261217);
    tempdir dir;
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int count = static_cast<int>(random() % 120);
        for (int i = 0; i < count; ++i) {
            const std::string& part = parts[random() % std::size(parts)];
            // A Ctrl-Z ends the data: only now and then.
            if (part == "\x1a" && random() % 8 != 0)
                continue;
            bytes += part;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        expect_like_model(dir, bytes);
        if (HasFailure())
            return;
    }
}

// Many entries grow the slots past what the first block promised.
TEST(LoaderAgainstModel, tableDenserThanItsFirstBlock_growsAndKeepsEveryEntry) {
    tempdir dir;
    std::string bytes = "# " + std::string(5000, '-') + "\n";
    for (int i = 0; i < 20000; ++i)
        bytes += "UA" + std::to_string(i) + "=MO-" + std::to_string(10 + i % 90) + "\r\n";
    for (int i = 0; i < 3000; ++i)
        bytes += "UA" + std::to_string(i * 7) + "<2020" + std::to_string(1001 + i % 3) + ",>=TB-" +
                 std::to_string(10 + i % 90) + "\r\n";
    expect_like_model(dir, bytes);
}

} // namespace
