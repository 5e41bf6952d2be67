// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an output is one of the inputs, the POSIX cases: names through
// symbolic links and linked folders, and pipes. The cases of every system
// are in clash_test.cpp.
#include "fileio/clash.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using testsupport::tempdir;
using testsupport::write_file;

namespace {

struct ClashCase {
    const char* name;
    const char* output; // renamed to; relative to the test's folder
    const char* input;  // read by name
    bool clash;
};

void PrintTo(const ClashCase& c, std::ostream* os) {
    *os << c.name;
}

// The folder holds the file "a", its hard link "h", the folder "real", the
// link "sub" to the folder itself, "l" -> "a", "dangling" -> "new" and
// "ol" -> "a".
const ClashCase cases[] = {
    {"throughLinkedFolderNotYetThere", "new", "sub/new", true},
    {"throughLinkedFolderExisting", "sub/a", "a", true},
    {"inputLinkToOutput", "a", "l", true},
    {"inputDanglingLinkToOutput", "new", "dangling", true},
    {"outputLinkToInput_isOnlyReplaced", "ol", "a", false},
};

class ClashThroughLinks : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ClashThroughLinks, outputAgainstInputByName) {
    tempdir dir;
    write_file(dir.file("a"), "log");
    ASSERT_EQ(::link(dir.file("a").c_str(), dir.file("h").c_str()), 0);
    std::filesystem::create_directory(dir.file("real"));
    ASSERT_EQ(::symlink(".", dir.file("sub").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("l").c_str()), 0);
    ASSERT_EQ(::symlink("new", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("ol").c_str()), 0);
    const ClashCase& c = GetParam();
    EXPECT_EQ(fileio::clashes(fileio::output_ref(dir.file(c.output)),
                              fileio::input_ref(dir.file(c.input))),
              c.clash);
}

INSTANTIATE_TEST_SUITE_P(Table, ClashThroughLinks, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An input that is open already is its file alone; a pipe is never one.
TEST(ClashOpen, openInput_clashesWithItsOwnNamesOnly) {
    tempdir dir;
    write_file(dir.file("a"), "log");
    ASSERT_EQ(::symlink(".", dir.file("sub").c_str()), 0);
    const int fd = ::open(dir.file("a").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fileio::clashes(fileio::output_ref(dir.file("sub/a")),
                                fileio::open_ref(fileio::from_descriptor(fd))));
    EXPECT_FALSE(fileio::clashes(fileio::output_ref(dir.file("b")),
                                 fileio::open_ref(fileio::from_descriptor(fd))));
    ::close(fd);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    EXPECT_FALSE(fileio::clashes(fileio::open_ref(fileio::from_descriptor(pipe_fds[1])),
                                 fileio::open_ref(fileio::from_descriptor(pipe_fds[0]))));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

} // namespace
