// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an output is one of the inputs, on every system: the same file
// under another name, or the same name in the same real folder before the
// output exists. Fixtures through std::filesystem and the library itself;
// links and pipes are in clash_posix_test.cpp, letters in any case in
// windows_test.cpp.
#include "fileio/clash.h"
#include "fileio/file.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testsupport::tempdir;
using testsupport::utf8_path;
using testsupport::write_file;

namespace {

struct ClashCase {
    const char* name;
    std::string output; // renamed to; relative to the test's folder
    std::string input;  // read by name
    bool clash;
};

void PrintTo(const ClashCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string sep(1, static_cast<char>(std::filesystem::path::preferred_separator));

// The folder holds the file "a", its hard link "h" and the folder "real".
const ClashCase cases[] = {
    {"sameName", "a", "a", true},
    {"sameNameNotYetThere", "new", "new", true},
    {"throughDotFolder", "." + sep + "new", "new", true},
    {"throughParent", "real" + sep + ".." + sep + "new", "new", true},
    {"hardLink", "h", "a", true},
    {"otherName", "b", "a", false},
    {"sameNameOtherFolder", "real" + sep + "a", "a", false},
};

class ClashByName : public ::testing::TestWithParam<ClashCase> {};

TEST_P(ClashByName, outputAgainstInput) {
    tempdir dir;
    write_file(dir.file("a"), "log");
    std::filesystem::create_hard_link(utf8_path(dir.file("a")), utf8_path(dir.file("h")));
    std::filesystem::create_directory(utf8_path(dir.file("real")));
    const ClashCase& c = GetParam();
    EXPECT_EQ(fileio::clashes(fileio::output_ref(dir.file(c.output)),
                              fileio::input_ref(dir.file(c.input))),
              c.clash);
}

INSTANTIATE_TEST_SUITE_P(Table, ClashByName, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An input that is open already is its file alone, under any of its names.
TEST(ClashByName, openInput_clashesWithItsOwnNamesOnly) {
    tempdir dir;
    write_file(dir.file("a"), "log");
    int error = 0;
    const fileio::native_file file =
        fileio::open_file(dir.file("a"), fileio::open_mode::read, error);
    ASSERT_TRUE(file.valid()) << fileio::error_text(error);
    EXPECT_TRUE(
        fileio::clashes(fileio::output_ref(dir.file("." + sep + "a")), fileio::open_ref(file)));
    EXPECT_FALSE(fileio::clashes(fileio::output_ref(dir.file("b")), fileio::open_ref(file)));
    fileio::close_file(file);
}

} // namespace
