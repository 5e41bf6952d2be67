// Config.ini in bad shape: a folder, binary junk, megabytes, very long lines,
// names that cannot be written, a disk that fills up during a write.
#include "settings/config.h"
#include "settings/inifile.h"

#include "support/tempdir.h"

#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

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
    {"crOnlyLineEnds", "[General]\rLanguage=1\r", 0},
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
    EXPECT_EQ(removed.find('\n'), std::string::npos);
    EXPECT_LE(removed.size(), 10000u);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Config.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFault, fileOfMegabytes_readsAndWritesItsKeys) {
    tempdir dir;
    const std::string path = dir.file("Config.ini");
    std::string contents = "[General]\r\nLanguage=1\r\n[Notes]\r\n";
    while (contents.size() < 3 * 1024 * 1024)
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

} // namespace
