// SPDX-License-Identifier: GPL-3.0-or-later
// Config.ini in bad shape: a folder, binary junk, megabytes, very long lines,
// names that cannot be written, a disk that fills up during a write.
#include "settings/config.h"
#include "settings/inifile.h"

#include "support/tempdir.h"

#ifndef _WIN32
#include "support/file_size_limit.h"
#include "support/odd_files.h"
#include "support/other_user.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using settings::read_config;
using settings::write_error;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;
using namespace std::string_literals;

using testsupport::names_in;

// Bytes of every value, line ends and zero bytes included, but no '['.
std::string junk(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        char c = static_cast<char>(random() & 0xFF);
        if (c != '[')
            bytes += c;
    }
    return bytes;
}

struct Case {
    const char* name;
    std::string contents;
    std::int32_t language; // what [General] Language reads as
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const std::string long_line(10000, 'x');

const Case cases[] = {
    {"junkAroundSection", junk(4096, 1) + "\n[General]\nLanguage=1\n" + junk(4096, 2), 1},
    {"junkOnly", junk(8192, 3), 0},
    {"junkInValue", "[General]\r\nLanguage=1\x00\xff\r\n"s, 0},
    {"zeroInSectionName", "[Gen\0eral]\nLanguage=1\n"s, 0},
    {"crOnlyLineEnds", "[General]\rLanguage=1\r", 1},
    {"longCommentBefore", ";" + long_line + "\n[General]\nLanguage=1\n", 1},
    {"longSectionBefore", "[" + long_line + "]\nLanguage=2\n[General]\nLanguage=1\n", 1},
    {"longKeyBefore", "[General]\n" + long_line + "=5\nLanguage=1\n", 1},
    {"longLineWithoutEquals", "[General]\n" + long_line + "\nLanguage=1", 1},
    {"valueOf10000Digits", "[General]\nLanguage=1" + std::string(9999, '0') + "\n", 0},
    // The text is cut to 2047 characters after its blanks are dropped.
    {"valueThen10000Blanks", "[General]\nLanguage=1" + std::string(9999, ' ') + "\n", 1},
    {"10000BlanksThenValue", "[General]\nLanguage=" + std::string(9999, ' ') + "1\n", 1},
    {"zeroPaddedPast2047", "[General]\nLanguage=" + std::string(2047, '0') + "1\n", 0},
};

class DamagedFile : public testing::TestWithParam<Case> {};

// Reading gives the right value or the default; a write changes that value
// alone and keeps every other byte, however odd.
TEST_P(DamagedFile, readGivesValueOrDefault_writeKeepsEveryOtherByte) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    const std::string& before = GetParam().contents;
    write_file(path, before);
    EXPECT_EQ(read_config(path).language, GetParam().language);

    settings::write_language(path, 7);
    const std::string after = read_file(path);
    EXPECT_EQ(read_config(path).language, 7);
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    // What the write took out lies within one line: the old value.
    const std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    EXPECT_EQ(removed.find_first_of("\r\n"), std::string::npos);
    EXPECT_LE(removed.size(), 10000u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file just under the 1 MiB that a settings file may hold is read and
// written like any other.
TEST(SettingsFault, fileJustUnderOneMebibyte_readsAndWritesItsKeys) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    std::string contents = "[General]\r\nLanguage=1\r\n[Notes]\r\n";
    while (contents.size() < 1024 * 1024 - 2100)
        contents += "note=" + std::string(1000, 'n') + "\r\n";
    contents += "[Version]\r\nSize=-5\r\nDate=40179\r\n";
    write_file(path, contents);

    const auto values = read_config(path);
    EXPECT_EQ(values.language, 1);
    EXPECT_EQ(values.size, -5);
    EXPECT_EQ(values.date, 40179);

    settings::write_version(path, 123456, 45000);
    const std::string after = read_file(path);
    EXPECT_EQ(read_config(path).size, 123456);
    EXPECT_EQ(read_config(path).date, 45000);
    EXPECT_EQ(after.size(), contents.size() + 4); // "-5" became "123456"
    EXPECT_TRUE(after.compare(0, contents.size() - 40, contents, 0, contents.size() - 40) == 0);
}

// A folder in the file's place: defaults, and every write refused without
// touching the folder.
TEST(SettingsFault, fileIsFolder_readsDefaultsAndRefusesWrites) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    std::filesystem::create_directory(path);
    const auto values = read_config(path);
    EXPECT_EQ(values.language, 0);
    EXPECT_EQ(values.size, 0);
    EXPECT_EQ(values.date, 0);
    EXPECT_THROW(settings::write_language(path, 1), write_error);
    EXPECT_THROW(settings::write_version(path, 1, 2), write_error);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(names_in(path).empty());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

#ifndef _WIN32
// Links to files that cannot be replaced: a device, and a file in /proc,
// where no new file can be made even by root.
TEST(SettingsFault, linkToUnreplaceableFile_refusesWriteAndKeepsLink) {
    for (const char* target : {"/dev/full", "/proc/version"}) {
        SCOPED_TRACE(target);
        tempdir dir;
        const std::string path = dir.file("Config.ini");
        std::filesystem::create_symlink(target, path);
        EXPECT_EQ(read_config(path).language, 0);
        try {
            settings::write_language(path, 1);
            ADD_FAILURE() << "write accepted";
        } catch (const write_error& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
        EXPECT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path), target);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
    }
}

// A loop of links, and another user's link in a shared sticky folder (which
// would lead root's write to a file of root's), refuse every write; the link
// and what it leads to stay as they were.
TEST(SettingsFault, linkLoopOrOthersSharedLink_refusesWriteAndKeepsLink) {
    tempdir dir;
    const std::string loop = dir.file("Config.ini");
    std::filesystem::create_symlink("Config.ini", loop);
    EXPECT_THROW(settings::write_language(loop, 1), write_error);
    EXPECT_THROW(settings::write_version(loop, 1, 2), write_error);
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});

    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::make_shared_folder(dir.file("pub")));
    const std::string precious = dir.file("precious");
    write_file(precious, "[General]\r\nLanguage=0\r\n");
    const std::string planted = dir.file("pub/Config.ini");
    ASSERT_TRUE(testsupport::plant_link(precious, planted));
    try {
        settings::write_version(planted, 1, 2);
        ADD_FAILURE() << "write accepted";
    } catch (const write_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + planted);
    }
    EXPECT_EQ(read_file(precious), "[General]\r\nLanguage=0\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_EQ(names_in(dir.file("pub")), std::vector<std::string>{"Config.ini"});
}

using testsupport::file_size_limit;

TEST(SettingsFault, diskFullDuringWrite_throwsAndKeepsFile) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    const std::string contents =
        "[General]\nLanguage=1\n;" + std::string(100000, 'c') + "\n[Version]\nSize=3\n";
    write_file(path, contents);
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{contents.size()}}) {
        SCOPED_TRACE(limit);
        {
            file_size_limit seam(limit);
            EXPECT_THROW(settings::write_version(path, 1000000, 2), write_error);
        }
        EXPECT_TRUE(read_file(path) == contents);
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
    }
}

// Config.ini that is no settings file: a FIFO (an open would wait for a
// writer for ever), a device of endless bytes, a socket, files over 1 MiB up
// to a sparse gigabyte. Reads give the defaults at once, writes are refused
// with the usual error, and the file stays as it was.
struct OddFile {
    const char* name;
    std::function<void(const std::string& path)> make;
};

void sized(const std::string& path, off_t size) {
    write_file(path, "[General]\r\nLanguage=1\r\n");
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

const OddFile odd_files[] = {
    {"fifo", testsupport::make_fifo},
    {"linkToDevZero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
    {"socket", testsupport::make_socket},
    {"oneMebibytePlusOne", [](const std::string& p) { sized(p, (1 << 20) + 1); }},
    {"sparseGibibyte", [](const std::string& p) { sized(p, off_t(1) << 30); }},
};

class NoSettingsFile : public testing::TestWithParam<OddFile> {};

TEST_P(NoSettingsFile, readsDefaultsAtOnce_refusesWritesAndKeepsFile) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    GetParam().make(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    testsupport::watchdog hang(30);
    const auto start = std::chrono::steady_clock::now();
    const auto values = read_config(path);
    EXPECT_EQ(values.language, 0);
    EXPECT_EQ(values.size, 0);
    try {
        settings::write_language(path, 1);
        ADD_FAILURE() << "write accepted";
    } catch (const write_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, NoSettingsFile, testing::ValuesIn(odd_files),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's folder belongs to root, Config.ini may be written by the
// user who runs the program: no temporary file can go beside it, so the
// file is written in place. A read-only file there is still refused.
TEST(SettingsFault, writableFileInUnwritableFolder_isWrittenInPlace) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("Config.ini");
    const std::string readonly = dir.file("readonly.ini");
    write_file(path, "; kept\r\n[General]\r\nLanguage=0\r\n[Version]\r\nSize=7\r\n");
    write_file(readonly, "[General]\r\nLanguage=0\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(readonly.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_TRUE(testsupport::as_other_user([&] {
        settings::write_language(path, 1);
        return true;
    }));
    EXPECT_EQ(read_file(path), "; kept\r\n[General]\r\nLanguage=1\r\n[Version]\r\nSize=7\r\n");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    EXPECT_TRUE(testsupport::as_other_user([&] {
        try {
            settings::write_language(readonly, 1);
            return false;
        } catch (const write_error&) {
            return true;
        }
    }));
    EXPECT_EQ(read_file(readonly), "[General]\r\nLanguage=0\r\n");
    // Nor is a file created where the folder refuses it.
    EXPECT_TRUE(testsupport::as_other_user([&] {
        try {
            settings::write_language(dir.file("new.ini"), 1);
            return false;
        } catch (const write_error&) {
            return true;
        }
    }));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Config.ini", "readonly.ini"}));
}

// A Config.ini of mode 4755 (an edited file, or one planted by whoever may
// write the folder) never gives its set-id bits to the file root writes.
TEST(SettingsFault, setuidConfig_keepsOnlyPermissionBits) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    write_file(path, "[General]\r\nLanguage=0\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 04755), 0);
    settings::write_language(path, 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}
#endif

} // namespace
