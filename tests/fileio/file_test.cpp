// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's contract on every system: only a regular file opens as
// one, a file read gives its length, id and bytes, a file cut short while it
// is read fails at its end and one that grows is read to its new end,
// whole-file reads keep their limit, and names keep their folder. Fixtures
// through std::filesystem and the library itself; what only one system has
// is in file_posix_test.cpp and windows_test.cpp.
#include "fileio/file.h"
#include "fileio/paths.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

using testsupport::tempdir;
using testsupport::utf8_path;
using testsupport::write_file;

namespace {

struct OpenCase {
    const char* name;
    const char* make;   // "file", "folder", or nothing made
    int expected_error; // 0: opens
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

const OpenCase open_cases[] = {
    {"regularFile", "file", 0},
    {"missing", "", ENOENT},
    {"folder", "folder", fileio::not_regular_file},
};

class RegularFile : public ::testing::TestWithParam<OpenCase> {};

// Reading and writing opens alike: only a regular file opens.
TEST_P(RegularFile, onlyARegularFileOpens) {
    tempdir dir;
    const std::string name = dir.file("log.adi");
    const std::string make = GetParam().make;
    if (make == "file")
        write_file(name, "<CALL:6>UA9XYZ <EOR>\n");
    else if (make == "folder")
        std::filesystem::create_directory(utf8_path(name));
    for (fileio::open_mode mode : {fileio::open_mode::read, fileio::open_mode::write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        int error = 0;
        const fileio::native_file file = fileio::open_regular(name, mode, error);
        EXPECT_EQ(file.valid(), GetParam().expected_error == 0) << fileio::error_text(error);
        if (GetParam().expected_error != 0) {
            EXPECT_EQ(error, GetParam().expected_error) << fileio::error_text(error);
        }
        if (file.valid())
            fileio::close_file(file);
    }
    fileio::input in(name);
    EXPECT_EQ(in.is_open(), GetParam().expected_error == 0);
    EXPECT_EQ(in.error(), GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(Table, RegularFile, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Input, regularFile_givesLengthIdAndBytes) {
    tempdir dir;
    write_file(dir.file("a"), "0123456789");
    fileio::input in(dir.file("a"));
    ASSERT_TRUE(in.is_open());
    EXPECT_EQ(in.length(), 10);
    EXPECT_EQ(in.id(), fileio::id_of_name(dir.file("a")));
    char bytes[16];
    EXPECT_EQ(in.read(bytes, sizeof bytes), 10);
    EXPECT_EQ(in.read(bytes, sizeof bytes), 0);
}

// Appends `bytes` to the file at `path` through a handle of its own.
void append(const std::string& path, const std::string& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::app);
    out << bytes;
}

// A file that another program cuts short while it is read fails the read
// that finds its end early; one that grows is read to its new end. What
// counts is the length at open, from where reading started.
TEST(Input, fileCutShortWhileRead_failsAtItsEnd_grownFileReadWhole) {
    tempdir dir;
    char bytes[16];
    write_file(dir.file("cut"), "0123456789");
    fileio::input cut(dir.file("cut"));
    EXPECT_EQ(cut.read(bytes, 4), 4);
    std::filesystem::resize_file(utf8_path(dir.file("cut")), 6);
    EXPECT_EQ(cut.read(bytes, sizeof bytes), 2);
    errno = 0;
    EXPECT_EQ(cut.read(bytes, sizeof bytes), -1);
    EXPECT_EQ(errno, fileio::became_shorter);
    EXPECT_EQ(fileio::error_text(fileio::became_shorter),
              "The file became shorter while it was read");

    // Cut exactly where reading stands: the next read finds the end early.
    write_file(dir.file("at"), "0123456789");
    fileio::input at(dir.file("at"));
    EXPECT_EQ(at.read(bytes, 4), 4);
    std::filesystem::resize_file(utf8_path(dir.file("at")), 4);
    EXPECT_EQ(at.read(bytes, sizeof bytes), -1);

    write_file(dir.file("grown"), "0123456789");
    fileio::input grown(dir.file("grown"));
    EXPECT_EQ(grown.read(bytes, 4), 4);
    append(dir.file("grown"), "abcd");
    EXPECT_EQ(grown.read(bytes, sizeof bytes), 10);
    EXPECT_EQ(grown.read(bytes, sizeof bytes), 0);

    // Standard input redirected from a file, a part of it read already.
    write_file(dir.file("rest"), "0123456789");
    int error = 0;
    const fileio::native_file file =
        fileio::open_file(dir.file("rest"), fileio::open_mode::read, error);
    ASSERT_TRUE(file.valid()) << fileio::error_text(error);
    ASSERT_TRUE(fileio::seek_to(file, 7, error));
    fileio::input rest(file, true);
    EXPECT_EQ(rest.read(bytes, sizeof bytes), 3);
    EXPECT_EQ(rest.read(bytes, sizeof bytes), 0);
}

TEST(ReadWholeFile, limitIsExact_missingTold) {
    tempdir dir;
    std::string out = "stale";
    write_file(dir.file("a"), std::string(100, 'x'));
    EXPECT_EQ(fileio::read_whole_file(dir.file("a"), 100, out), fileio::read_status::ok);
    EXPECT_EQ(out, std::string(100, 'x'));
    EXPECT_EQ(fileio::read_whole_file(dir.file("a"), 99, out), fileio::read_status::too_large);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(fileio::read_whole_file(dir.file("none"), 99, out), fileio::read_status::missing);
    EXPECT_EQ(fileio::read_whole_file(dir.folder(), 99, out), fileio::read_status::failed);
}

TEST(Paths, folderOf_keepsTrailingSeparator) {
    const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    const std::string folder = std::string("a") + sep + "b" + sep;
    EXPECT_EQ(fileio::folder_of(folder + "c.adi"), folder);
    EXPECT_EQ(fileio::folder_of("c.adi"), "");
    EXPECT_EQ(fileio::folder_of("a/c.adi"), "a/");
    EXPECT_EQ(fileio::executable_folder().back(), sep);
}

} // namespace
