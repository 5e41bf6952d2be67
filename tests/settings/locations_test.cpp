// SPDX-License-Identifier: GPL-3.0-or-later
// Where the files live: the portable folder, the XDG folders of an installed
// copy with their fallbacks, the shipped table until the user has one, and
// the folders created for the first write.
#include "settings/locations.h"

#include "fileio/paths.h"

#include "support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

using settings::installed_locations;
using settings::xdg_environment;
using testsupport::tempdir;

#ifndef _WIN32
TEST(Locations, portable_everythingInTheGivenFolder) {
    // Both spellings must give the same paths: a missing final slash is added and one that is
    // there is not doubled.
    for (const char* folder : {"/opt/zelmora/", "/opt/zelmora"}) {
        const auto where = settings::portable_locations(folder);
        EXPECT_FALSE(where.installed);
        EXPECT_EQ(where.config, "/opt/zelmora/Config.ini");
        EXPECT_EQ(where.table, "/opt/zelmora/rda.txt");
        // In a portable copy the table that is read and the one an update writes are the same
        // file. An installed copy may read one and write the other.
        EXPECT_EQ(where.table_update, "/opt/zelmora/rda.txt");
        EXPECT_EQ(where.table_local, "/opt/zelmora/rda-local.txt");
        EXPECT_NE(settings::describe(where).find("/opt/zelmora/"), std::string::npos);
    }
}

struct XdgCase {
    const char* name;
    // The values are the home folder, the config folder and the data folder, in this order. A null
    // pointer stands for a variable that is not set.
    xdg_environment environment;
    const char* config;
    const char* table;
};
#endif
#ifndef _WIN32
void PrintTo(const XdgCase& c, std::ostream* out) {
    *out << c.name;
}

// Only an absolute path in a variable counts. A relative or empty one is treated as unset and
// gives .config or .local/share below the home folder. The final slash of "/data/" and "/home/op/"
// must not be doubled in the result.
const XdgCase xdgCases[] = {
    {"defaults_underHome",
     {"/home/op", nullptr, nullptr},
     "/home/op/.config/zelmora/Config.ini",
     "/home/op/.local/share/zelmora/rda.txt"},
    {"variablesSet",
     {"/home/op", "/cfg", "/data/"},
     "/cfg/zelmora/Config.ini",
     "/data/zelmora/rda.txt"},
    {"relativeVariables_ignored",
     {"/home/op", "cfg", "./data"},
     "/home/op/.config/zelmora/Config.ini",
     "/home/op/.local/share/zelmora/rda.txt"},
    {"emptyVariables_ignored",
     {"/home/op/", "", ""},
     "/home/op/.config/zelmora/Config.ini",
     "/home/op/.local/share/zelmora/rda.txt"},
};

// Derives from TestWithParam directly because these cases only compare paths and need no folder of
// their own.
class Xdg : public testing::TestWithParam<XdgCase> {};

TEST_P(Xdg, installed_configAndTableInUserFolders) {
    const auto where = installed_locations(GetParam().environment, "/nonexistent/rda.txt");
    EXPECT_TRUE(where.installed);
    EXPECT_EQ(where.config, GetParam().config);
    EXPECT_EQ(where.table_update, GetParam().table);
    // No shipped table and no user copy: the user's path, which loads empty.
    EXPECT_EQ(where.table, GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(Locations, Xdg, testing::ValuesIn(xdgCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Locations, installed_shippedTableReadUntilUserCopyExists) {
    tempdir dir;
    const std::string shipped = dir.file("rda.txt");
    testsupport::write_file(shipped, "UA9XYZ=XY-12\r\n");
    const std::string data = dir.file("data");
    // data is a named string that lives to the end of the test, which keeps the pointer from
    // c_str() valid for both calls below.
    const xdg_environment environment{"/home/op", "/cfg", data.c_str()};

    auto where = installed_locations(environment, shipped);
    EXPECT_EQ(where.table, shipped);
    // The update's path is the user's even while the shipped table is the one being read, so an
    // update does not write to the shipped file.
    EXPECT_EQ(where.table_update, data + "/zelmora/rda.txt");
    // The additions are the user's own, beside the copy the update writes.
    EXPECT_EQ(where.table_local, data + "/zelmora/rda-local.txt");
    EXPECT_NE(settings::describe(where).find(shipped), std::string::npos);

    std::filesystem::create_directories(data + "/zelmora");
    // The table is chosen from what is on disk at the time of the call. The paths already in where
    // do not change by themselves, so they are computed again once the user's copy exists.
    testsupport::write_file(where.table_update, "UA9XYZ=XY-13\r\n");
    where = installed_locations(environment, shipped);
    EXPECT_EQ(where.table, where.table_update);
    // The description names the table in use, so the shipped path must be gone from it.
    EXPECT_EQ(settings::describe(where).find(shipped), std::string::npos);
}

TEST(Locations, createFolders_makesMissingFoldersPrivate) {
    tempdir dir;
    const std::string config = dir.file("config");
    // The parent "deep" does not exist either, so more than one level has to be made on this side.
    const std::string data = dir.file("deep/data");
    const auto where = installed_locations({"/home/op", config.c_str(), data.c_str()}, "");
    settings::create_folders(where);
    // The folder in between is in the list too: a parent made on the way must be as private as the
    // folder it leads to.
    for (const std::string& folder : {config + "/zelmora", data + "/zelmora", dir.file("deep")}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        // The mask leaves the read, write and execute bits of owner, group and others; owner_all
        // then means mode 0700.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
    }
    // Already there: nothing changes, nothing fails.
    settings::create_folders(where);
    EXPECT_TRUE(std::filesystem::is_directory(config + "/zelmora"));
}
#endif

#ifdef _WIN32
TEST(Locations, portable_everythingInTheGivenFolder) {
    for (const char* folder : {"C:\\Zelmora\\", "C:\\Zelmora", "C:/Zelmora/"}) {
        SCOPED_TRACE(folder);
        const auto where = settings::portable_locations(folder);
        // "C:\Zelmora" has ten characters, at indices 0 to 9, so index 10 is the final separator
        // or, in the spelling without one, the terminating null. The null is not a slash, so the
        // backslash form is expected there, while a folder given with slashes keeps them.
        const std::string expected = folder[10] == '/' ? "C:/Zelmora/" : "C:\\Zelmora\\";
        EXPECT_FALSE(where.installed);
        EXPECT_EQ(where.config, expected + "Config.ini");
        EXPECT_EQ(where.table, expected + "rda.txt");
        EXPECT_EQ(where.table_update, expected + "rda.txt");
        EXPECT_EQ(where.table_local, expected + "rda-local.txt");
        EXPECT_NE(settings::describe(where).find(expected), std::string::npos);
    }
}

// An installed copy on Windows: %APPDATA%\Zelmora\, the table shipped
// beside the program read until the user has a copy of their own, and the
// folder made for the first write.
TEST(Locations, roaming_appDataFolder_shippedTableUntilUserCopyExists) {
    tempdir dir;
    const std::string shipped = dir.file("rda.txt");
    testsupport::write_file(shipped, "UA9XYZ=XY-12\r\n");
    const std::string appdata = dir.file("Roaming");
    auto where = settings::roaming_locations(appdata, shipped);
    EXPECT_TRUE(where.installed);
    EXPECT_EQ(where.config, appdata + "\\Zelmora\\Config.ini");
    EXPECT_EQ(where.table_update, appdata + "\\Zelmora\\rda.txt");
    EXPECT_EQ(where.table_local, appdata + "\\Zelmora\\rda-local.txt");
    EXPECT_EQ(where.table, shipped);

    // This makes the folder that the user's copy goes into, so it comes before the write below.
    settings::create_folders(where);
    EXPECT_TRUE(std::filesystem::is_directory(appdata + "\\Zelmora"));
    testsupport::write_file(where.table_update, "UA9XYZ=XY-13\r\n");
    where = settings::roaming_locations(appdata, shipped);
    // The shipped table is still there; the user's copy goes ahead of it.
    EXPECT_EQ(where.table, where.table_update);
}
#endif

TEST(Locations, program_followsTheBuildsRule) {
    const auto where = settings::program_locations();
    EXPECT_EQ(where.installed, settings::installed_build());
    // Only the ends are compared because the folder depends on the machine. "Config.ini" has 10
    // characters and "rda.txt" has 7. On a shorter path the unsigned subtraction would wrap and
    // substr would throw, which fails the test as well.
    EXPECT_EQ(where.config.substr(where.config.size() - 10), "Config.ini");
    EXPECT_EQ(where.table_update.substr(where.table_update.size() - 7), "rda.txt");
}

// A portable copy (as this test binary is) keeps the manual's pages in a
// folder beside the executable.
TEST(Locations, manualFolder_besideThePortableProgram) {
    // An assertion and not an expectation, since the path below holds only for a portable build.
    ASSERT_FALSE(settings::installed_build());
    // executable_folder() has to end in its separator, because "manual" is appended to it
    // directly. The result ends in one as well.
    EXPECT_EQ(settings::manual_folder(),
              fileio::executable_folder() + "manual" + std::string(1, fileio::separator));
}

} // namespace
