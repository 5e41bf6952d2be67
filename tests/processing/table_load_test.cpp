// SPDX-License-Identifier: GPL-3.0-or-later
// The table loaded with the user's additions ahead of it: which entry wins,
// what a missing or unreadable file of either kind gives, on real files.
#include "processing/table_load.h"

#include "fileio/file.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using testsupport::tempdir;
using testsupport::write_file;

namespace {

// A file's contents; null: no such file; "/": a folder of that name.
struct LoadCase {
    // Used as the test's name, so it must be unique in the list and free of blanks and signs.
    const char* name;
    const char* table;
    const char* additions;
    // Zero when the load succeeds. Otherwise a system error such as ENOENT, or one of the
    // project's own codes for something that is not a regular file and for a table without
    // entries.
    int error;
    // Tells whose error it is: true when the additions could not be read, false when the fault
    // lies with the table.
    bool additions_failed;
    // True once the additions were read, even if they hold only a remark; false when they are
    // absent or when either file is refused.
    bool with_additions;
    // call=district lookups (plain, then dated by QSO date "CALL@YYYYMMDD"),
    // "(none)" for no district.
    std::vector<std::pair<std::string, std::string>> lookups;
};

// In the dated case 20200601 falls into the range both files hold, and the additions' KK-11 wins.
// 20210601 lies outside it, so the table's plain KK-08 answers. A missing table is forgiven only
// if the additions bring an entry, while a folder under either name refuses the whole load.
const LoadCase load_cases[] = {
    {"noAdditions_tableAlone", "UA3AAA=MO-13\r\n", nullptr, 0, false, false, {{"UA3AAA", "MO-13"}}},
    {"additionsEntry_winsOverTheTables",
     "UA3AAA=MO-13\r\nUA9XYZ=NS-13\r\n",
     "UA3AAA=MO-08\r\n",
     0,
     false,
     true,
     {{"UA3AAA", "MO-08"}, {"UA9XYZ", "NS-13"}}},
    {"additionsDatedRange_winsOverTheTablesSameRange",
     "R0AA<20200101,20201231>=KK-10\r\nR0AA=KK-08\r\n",
     "R0AA<20200101,20201231>=KK-11\r\n",
     0,
     false,
     true,
     {{"R0AA@20200601", "KK-11"}, {"R0AA@20210601", "KK-08"}, {"R0AA", "KK-08"}}},
    {"additionsOnlyCall_addedToTheTable",
     "UA3AAA=MO-13\r\n",
     "# mine\r\nRK3ZZB=MO-08\r\n",
     0,
     false,
     true,
     {{"UA3AAA", "MO-13"}, {"RK3ZZB", "MO-08"}}},
    {"noTable_additionsAlone", nullptr, "RK3ZZB=MO-08\r\n", 0, false, true, {{"RK3ZZB", "MO-08"}}},
    {"noTableEmptyAdditions_tableMissing", nullptr, "# nothing yet\r\n", ENOENT, false, true, {}},
    {"neither_tableMissing", nullptr, nullptr, ENOENT, false, false, {}},
    {"additionsAFolder_refusedNotIgnored",
     "UA3AAA=MO-13\r\n",
     "/",
     fileio::not_regular_file,
     true,
     false,
     {{"UA3AAA", "(none)"}}},
    {"tableAFolder_refusedWithAdditions",
     "/",
     "RK3ZZB=MO-08\r\n",
     fileio::not_regular_file,
     false,
     false,
     {{"RK3ZZB", "(none)"}}},
    {"emptyTableEmptyAdditions_holdsNoCallsign",
     "title\r\n",
     "",
     processing::table_empty,
     false,
     true,
     {}},
};

class TableWithAdditions : public ::testing::TestWithParam<LoadCase> {};

// Sets up one of the two files, or leaves its name free so that the loader meets a missing file.
void place(const tempdir& dir, const std::string& name, const char* contents) {
    if (!contents)
        return;
    // Made into a string so that the text is compared and not the pointers.
    if (std::string(contents) == "/")
        std::filesystem::create_directory(std::filesystem::u8path(dir.file(name)));
    else
        write_file(dir.file(name), contents);
}

TEST_P(TableWithAdditions, tableWithAdditions_additionsAheadAndEachFileReasoned) {
    const LoadCase& c = GetParam();
    tempdir dir;
    place(dir, "rda.txt", c.table);
    place(dir, "rda-local.txt", c.additions);
    const processing::table_load loaded =
        processing::load_table(dir.file("rda.txt"), dir.file("rda-local.txt"));
    // Even a failed load gives a table, so the lookups below can run and find "(none)".
    ASSERT_NE(loaded.table, nullptr);
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_EQ(loaded.additions_failed, c.additions_failed);
    EXPECT_EQ(loaded.with_additions, c.with_additions);
    for (const auto& [key, district] : c.lookups) {
        // Without '@' this is npos, and the cut below then takes the whole key as the callsign and
        // leaves the date unset.
        const std::size_t at = key.find('@');
        const std::string call = key.substr(0, at);
        std::optional<processing::adif_date> date;
        if (at != std::string::npos)
            date = processing::adif_date(std::stoul(key.substr(at + 1)));
        // The result is compared as printed, which covers a found district and "(none)" alike.
        std::ostringstream found;
        found << loaded.table->find(call, processing::hashmapper::hash(call), date);
        EXPECT_EQ(found.str(), district) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TableWithAdditions, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The problems of each file are told with the file they stand in: 0 for
// the additions, 1 for the table.
TEST(TableWithAdditionsReport, problemsOfBothFiles_toldWithTheirFile) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA3AAA=MO-99\r\nUA9XYZ=NS-13\r\n");
    write_file(dir.file("rda-local.txt"), "RK3ZZB=XY-01\r\n");
    std::vector<std::pair<std::size_t, std::size_t>> told; // file, line
    processing::load_report report;
    // Keeps only file and line, in the order told, so the comparison below also fixes that the
    // additions come first.
    report.each = [&](const processing::table_problem& p) { told.emplace_back(p.file, p.line); };
    const processing::table_load loaded =
        processing::load_table(dir.file("rda.txt"), dir.file("rda-local.txt"), &report);
    // A line with an unknown district is reported but does not make the load fail.
    EXPECT_EQ(loaded.error, 0);
    // The bad line is the first in both files; the table's good second line is not told.
    EXPECT_EQ(told, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 1}}));
}

} // namespace
