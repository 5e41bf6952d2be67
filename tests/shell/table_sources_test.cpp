// SPDX-License-Identifier: GPL-3.0-or-later
// Where a table comes from: a file in the award's forms or rda.txt's,
// installed as rda.txt or refused as a whole; the user's own additions,
// entries merged into rda-local.txt, what the user had kept, the file
// written whole or left as it was.
#include "shell/table.h"
#include "shell/table_sources.h"

#include "fileio/file.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace {

using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

// Sets only the callsign and the district; every other member keeps its default, which is why the
// lines expected from these entries carry no <from,to> part.
processing::table_entry entry(const char* call, const char* district) {
    processing::table_entry e;
    e.callsign = call;
    e.district = district;
    return e;
}

TEST(Additions, noFileYet_createdWithTheEntries) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    const auto r =
        shell::add_to_additions(path, {entry("R0AA", "KK-08"), entry("UA1ZZC", "SP-01")});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.merged.added, 2u);
    // A missing file counts as an empty one. Entries land in the order given, each ended by CR LF.
    EXPECT_EQ(read_file(path), "R0AA=KK-08\r\nUA1ZZC=SP-01\r\n");
}

TEST(Additions, usersFile_keptAndAddedTo) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    write_file(path, "# fixed by hand\nR0AA=KK-10\n");
    // R0AA is in both places with different districts: the file's KK-10 stays and the given KK-08
    // is reported in merged.kept. UA1ZZC is new and goes after the file's own lines.
    const auto r =
        shell::add_to_additions(path, {entry("R0AA", "KK-08"), entry("UA1ZZC", "SP-01")});
    EXPECT_EQ(r.error, 0);
    // Adding one entry rewrites the whole file, so the user's LF endings become CR LF too, while
    // the remark keeps its place.
    EXPECT_EQ(read_file(path), "# fixed by hand\r\nR0AA=KK-10\r\nUA1ZZC=SP-01\r\n");
    // ASSERT stops the test here when the list is empty; the next line would otherwise index past
    // its end.
    ASSERT_EQ(r.merged.kept.size(), 1u);
    EXPECT_EQ(r.merged.kept[0].kept, "KK-10");
}

TEST(Additions, nothingNew_fileNotWritten) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    write_file(path, "R0AA=KK-08\n"); // LF: a write would make it CR LF
    const auto r = shell::add_to_additions(path, {entry("R0AA", "KK-08")});
    EXPECT_EQ(r.error, 0);
    // An entry with the same district as the file's counts as present, not as kept; kept is for a
    // differing district.
    EXPECT_EQ(r.merged.present, 1u);
    EXPECT_EQ(read_file(path), "R0AA=KK-08\n");

    const std::string none = dir.file("none.txt");
    // With nothing to add, a missing file is no error and is not created either.
    EXPECT_EQ(shell::add_to_additions(none, {}).error, 0);
    EXPECT_FALSE(testsupport::exists(none));
}

TEST(Additions, folderInItsPlace_refusedNothingWritten) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    std::filesystem::create_directory(testsupport::utf8_path(path));
    const auto r = shell::add_to_additions(path, {entry("R0AA", "KK-08")});
    // Only non-zero is asked for, because platforms report a folder opened as a file with
    // different codes.
    EXPECT_NE(r.error, 0);
    // The failure comes from reading the old additions, before writing starts; write_failed tells
    // the two stages apart.
    EXPECT_FALSE(r.write_failed);
    EXPECT_TRUE(std::filesystem::is_directory(testsupport::utf8_path(path)));
}

TEST(Additions, missingFolder_writeFailsWithReason) {
    tempdir dir;
    const auto r =
        shell::add_to_additions(dir.file("missing/rda-local.txt"), {entry("R0AA", "KK-08")});
    // A missing file alone is accepted, as noFileYet shows, so this ENOENT can only come from
    // writing into the missing folder.
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(r.write_failed);
}

struct ChosenCase {
    const char* name;
    std::string file;
    int error;
    const char* installed; // rda.txt afterwards; the old one stays when refused
};

// UA1ZZZ is in none of the inputs below, so the successful cases also prove that installing
// replaces the table and does not merge into it.
const char* const old_table = "UA1ZZZ=SP-01\r\n";

// One bad line in three still installs, while a single good line among bad ones does not save the
// file. Remarks and blank lines alone give table_empty, not table_refused. Installing normalizes:
// kk08 becomes KK-08, 1991-01-01 becomes 19910101, an open end stays empty, and remarks are
// dropped, unlike in the additions.
const ChosenCase chosenCases[] = {
    {"awardForms_installedInTableForm", "R0AA KK-08\nEK1SK <1991-01-01, 1992-01-31> VO-29\n", 0,
     "R0AA=KK-08\r\nEK1SK<19910101,19920131>=VO-29\r\n"},
    {"tableForms_normalizedWithCrLf", "# mine\nr0aa=kk08\nUA3AAA<20200101,>=MO-13\n", 0,
     "R0AA=KK-08\r\nUA3AAA<20200101,>=MO-13\r\n"},
    {"fewRefusedLines_restInstalled", "Callsigns of the award\nR0AA KK-08\nUA3AAA MO-13\n", 0,
     "R0AA=KK-08\r\nUA3AAA=MO-13\r\n"},
    {"htmlPage_refused", "<html>\nR0AA KK-08\n</html>\n", shell::table_refused, old_table},
    {"mostlyRefused_refused",
     "Name Call District\nR0AA KK-08 Achinsk\nR0AB KK-09 Bor\nR0AC KK-08\n", shell::table_refused,
     old_table},
    {"remarksOnly_empty", "# nothing yet\n\n", shell::table_empty, old_table},
    {"unknownDistrictsOnly_refused", "R0AA KK-99\n", shell::table_refused, old_table},
};

// The plain TESTs below can share this name because the instantiated suite is called
// TableSources/ChosenTable.
class ChosenTable : public ::testing::TestWithParam<ChosenCase> {};

TEST_P(ChosenTable, installed_asTableFormOrRefusedKeepingTheOld) {
    const ChosenCase& c = GetParam();
    tempdir dir;
    const std::string from = dir.file("award.txt");
    const std::string to = dir.file("rda.txt");
    write_file(from, c.file);
    write_file(to, old_table);
    const auto r = shell::install_table_forms(from, to);
    EXPECT_EQ(r.error, c.error);
    // Holds for the refused cases too: a refusal is decided from what was read, so it is not a
    // write failure.
    EXPECT_FALSE(r.write_failed);
    EXPECT_EQ(read_file(to), c.installed);
    EXPECT_EQ(read_file(from), c.file);
}

INSTANTIATE_TEST_SUITE_P(TableSources, ChosenTable, ::testing::ValuesIn(chosenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChosenTable, installReport_countsEachFormAndNamesRefusedLines) {
    tempdir dir;
    const std::string from = dir.file("award.txt");
    write_file(from, "R0AA KK-08\nR0AB KK-99\nEK1SK <1991-01-01, 1992-01-31> VO-29\nR0AC=KK-08\n");
    const auto r = shell::install_table_forms(from, dir.file("rda.txt"));
    EXPECT_EQ(r.error, 0);
    // taken is indexed by the numeric value of line_form, hence the casts. Of the four lines, one
    // is counted under each of three forms and the fourth is refused.
    EXPECT_EQ(r.read.taken[static_cast<std::size_t>(processing::line_form::award)], 1u);
    EXPECT_EQ(r.read.taken[static_cast<std::size_t>(processing::line_form::award_dated)], 1u);
    EXPECT_EQ(r.read.taken[static_cast<std::size_t>(processing::line_form::plain)], 1u);
    ASSERT_EQ(r.read.refused.size(), 1u);
    // Lines count from 1: R0AB is on the second line of the file.
    EXPECT_EQ(r.read.refused[0].line, 2u);
    EXPECT_EQ(r.read.refused[0].text, "R0AB KK-99");
    EXPECT_EQ(r.read.refused[0].why, processing::refusal::unknown_district);
}

TEST(ChosenTable, missingOrFolder_refusedWithReason) {
    tempdir dir;
    const std::string to = dir.file("rda.txt");
    write_file(to, old_table);
    EXPECT_EQ(shell::install_table_forms(dir.file("none.txt"), to).error, ENOENT);
    std::filesystem::create_directory(testsupport::utf8_path(dir.file("folder")));
    const auto r = shell::install_table_forms(dir.file("folder"), to);
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(r.write_failed);
    // Checked once after both failed calls, so neither of them may have touched the old table.
    EXPECT_EQ(read_file(to), old_table);
}

TEST(ChosenTable, targetFolderMissing_writeFails) {
    tempdir dir;
    const std::string from = dir.file("award.txt");
    write_file(from, "R0AA KK-08\n");
    const auto r = shell::install_table_forms(from, dir.file("missing/rda.txt"));
    // A missing source gives the same ENOENT; only write_failed shows that here the target could
    // not be written.
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(r.write_failed);
}

TEST(ChosenTable, addedToAdditions_usersEntriesWin) {
    tempdir dir;
    const std::string from = dir.file("award.txt");
    const std::string local = dir.file("rda-local.txt");
    write_file(from, "R0AA KK-08\nUA3AAA <2020-01-01, 2020-12-31> MO-13\n");
    write_file(local, "R0AA=KK-10\n");
    const auto r = shell::add_table_file(from, local);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.merged.added, 1u);
    // R0AA is the one kept: the local KK-10 beats the award's KK-08, and only the dated UA3AAA is
    // added.
    ASSERT_EQ(r.merged.kept.size(), 1u);
    EXPECT_EQ(read_file(local), "R0AA=KK-10\r\nUA3AAA<20200101,20201231>=MO-13\r\n");

    // A file that is no table adds nothing.
    write_file(from, "<!DOCTYPE html>\n");
    EXPECT_EQ(shell::add_table_file(from, local).error, shell::table_refused);
    EXPECT_EQ(read_file(local), "R0AA=KK-10\r\nUA3AAA<20200101,20201231>=MO-13\r\n");
}

} // namespace
