// SPDX-License-Identifier: GPL-3.0-or-later
// The user's own additions: entries merged into rda-local.txt, what the
// user had kept, the file written whole or left as it was.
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
    EXPECT_EQ(read_file(path), "R0AA=KK-08\r\nUA1ZZC=SP-01\r\n");
}

TEST(Additions, usersFile_keptAndAddedTo) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    write_file(path, "# fixed by hand\nR0AA=KK-10\n");
    const auto r =
        shell::add_to_additions(path, {entry("R0AA", "KK-08"), entry("UA1ZZC", "SP-01")});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(read_file(path), "# fixed by hand\r\nR0AA=KK-10\r\nUA1ZZC=SP-01\r\n");
    ASSERT_EQ(r.merged.kept.size(), 1u);
    EXPECT_EQ(r.merged.kept[0].kept, "KK-10");
}

TEST(Additions, nothingNew_fileNotWritten) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    write_file(path, "R0AA=KK-08\n"); // LF: a write would make it CR LF
    const auto r = shell::add_to_additions(path, {entry("R0AA", "KK-08")});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.merged.present, 1u);
    EXPECT_EQ(read_file(path), "R0AA=KK-08\n");

    const std::string none = dir.file("none.txt");
    EXPECT_EQ(shell::add_to_additions(none, {}).error, 0);
    EXPECT_FALSE(testsupport::exists(none));
}

TEST(Additions, folderInItsPlace_refusedNothingWritten) {
    tempdir dir;
    const std::string path = dir.file("rda-local.txt");
    std::filesystem::create_directory(testsupport::utf8_path(path));
    const auto r = shell::add_to_additions(path, {entry("R0AA", "KK-08")});
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(r.write_failed);
    EXPECT_TRUE(std::filesystem::is_directory(testsupport::utf8_path(path)));
}

TEST(Additions, missingFolder_writeFailsWithReason) {
    tempdir dir;
    const auto r =
        shell::add_to_additions(dir.file("missing/rda-local.txt"), {entry("R0AA", "KK-08")});
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(r.write_failed);
}

} // namespace
