// SPDX-License-Identifier: GPL-3.0-or-later
// A run on files: the output's name, its atomic appearance, each failure.
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/run.h"
#include "support/output_names.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using processing::hashmapper;
using processing::run_status;
using processing::tag_log;
using testsupport::name_case;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Names with a folder part, and the empty name; the plain file names are
// shared with the command line's test.
const name_case names_in_folders[] = {
    {"inFolder", "/log/my.adi", "/log/my_RDA.adi"},
    {"adifInFolder", "/log/my.adif", "/log/my_RDA.adif"},
    {"dotInFolderOnly", "/log.d/contest", "/log.d/contest_RDA"},
    {"leadingDotInFolder", "/log.d/.adi", "/log.d/.adi_RDA"},
    {"relativeFolder", "../logs/a.b", "../logs/a_RDA.b"},
    {"cyrillicFolder", "/журнал.d/журнал", "/журнал.d/журнал_RDA"},
    {"folderOnly", "/log/", "/log/_RDA"},
    {"empty", "", "_RDA"},
};

// One fixture serves two lists of cases, the shared bare file names and the names with folders
// above, so both are held to the same rule.
class OutputName : public ::testing::TestWithParam<name_case> {};

// Only the part behind the last slash is searched for an extension, and a dot that opens that part
// starts none: "/log.d/contest" gives "/log.d/contest_RDA" and "/log.d/.adi" gives
// "/log.d/.adi_RDA".
TEST_P(OutputName, rdaGoesBeforeExtension) {
    EXPECT_EQ(processing::output_name(GetParam().input), GetParam().expected);
}

// The generic lambda lets both suites below share it. GoogleTest puts the returned text into the
// test's name, so each name must be unique in its list and hold only letters, digits and
// underscores.
const auto case_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Bare, OutputName, ::testing::ValuesIn(testsupport::bare_output_names),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Folders, OutputName, ::testing::ValuesIn(names_in_folders), case_name);

class Run : public ::testing::Test {
protected:
    // Must stay declared ahead of the table: members are initialized in order of declaration, and
    // the table's initializer writes into this folder.
    tempdir dir;
    // The lambda writes the file first and then returns its path, so the table has something to
    // load. UA9XYZ is its one callsign; a log record with another call stays untagged.
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\n");
        return dir.file("rda.txt");
    }()};

    // Counts direct entries only, a subfolder as one, so a temporary file left beside the output
    // would raise the number.
    std::size_t files_in(const std::string& folder) {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
            ++n;
        return n;
    }
};

TEST_F(Run, log_isTaggedIntoRdaName) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n<CALL:6>UA9XYA <EOR>\r\n");
    auto r = tag_log(dir.file("my.adi"), &table);
    EXPECT_EQ(r.status, run_status::done);
    EXPECT_EQ(r.output, dir.file("my_RDA.adi"));
    // The fields go in just ahead of the record's end: STATE is the part of XY-12 before the dash,
    // CNTY the whole value, each with its length in bytes. The record whose call is not in the
    // table passes through byte for byte.
    EXPECT_EQ(read_file(r.output),
              "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n<CALL:6>UA9XYA <EOR>\r\n");
    EXPECT_EQ(r.examined, 2u);
    EXPECT_EQ(r.tagged, 1u);
    // The time taken differs from run to run, so only the ranges are checked; the milliseconds
    // stay below one full second.
    EXPECT_GE(r.seconds, 0);
    EXPECT_GE(r.milliseconds, 0);
    EXPECT_LT(r.milliseconds, 1000);
    // The three are rda.txt, my.adi and my_RDA.adi.
    EXPECT_EQ(files_in(dir.path().string()), 3u); // no temporary file left
}

TEST_F(Run, existingLongerOutput_isReplacedWhole) {
    write_file(dir.file("my.adi"), "short");
    // The old output is far longer than the new five bytes, so writing over it in place without
    // cutting it would leave a tail of 'o'.
    write_file(dir.file("my_RDA.adi"), std::string(5000, 'o'));
#ifndef _WIN32
    ::chmod(dir.file("my_RDA.adi").c_str(), 0640);
#endif
    EXPECT_EQ(tag_log(dir.file("my.adi"), &table).status, run_status::done);
    EXPECT_EQ(read_file(dir.file("my_RDA.adi")), "short");
#ifndef _WIN32
    // The mode also carries the file's type, so the check masks it down to the permission bits.
    struct stat st {};
    ::stat(dir.file("my_RDA.adi").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the permission bits pass on
#endif
}

// A log of zero bytes is a finished run, not a failure.
TEST_F(Run, emptyInput_givesEmptyOutput) {
    write_file(dir.file("e.adi"), "");
    EXPECT_EQ(tag_log(dir.file("e.adi"), &table).status, run_status::done);
    EXPECT_EQ(read_file(dir.file("e_RDA.adi")), "");
}

TEST_F(Run, missingInput_leavesNoOutputAndOldOneIntact) {
    write_file(dir.file("gone_RDA.adi"), "older output");
    auto r = tag_log(dir.file("gone.adi"), &table);
    EXPECT_EQ(r.status, run_status::input_unopenable);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(read_file(dir.file("gone_RDA.adi")), "older output");
    // The table's file and the older output are all there is: the failed run added nothing.
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

TEST_F(Run, folderAsInput_isUnopenable) {
    // POSIX lets a folder be opened for reading, so a successful open alone does not show that the
    // input is a file.
    std::filesystem::create_directory(dir.file("logs.adi"));
    auto r = tag_log(dir.file("logs.adi"), &table);
    EXPECT_EQ(r.status, run_status::input_unopenable);
    EXPECT_FALSE(testsupport::exists(dir.file("logs_RDA.adi")));
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

TEST_F(Run, outputNameTakenByFolder_isUnwritableAndLeavesNothing) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    std::filesystem::create_directory(dir.file("my_RDA.adi"));
    // A file inside keeps the folder from being empty and shows afterwards that its contents were
    // left alone.
    write_file(dir.file("my_RDA.adi/keep"), "x");
    auto r = tag_log(dir.file("my.adi"), &table);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(read_file(dir.file("my_RDA.adi/keep")), "x");
    // These are rda.txt, my.adi and the folder itself; the file within it is not counted.
    EXPECT_EQ(files_in(dir.path().string()), 3u);
}

TEST_F(Run, stopPoint_leavesNoOutput) {
    write_file(dir.file("big.adi"), std::string(300000, 'x'));
    processing::progress hooks;
    // Asks for a stop at the first call, so the run ends as stopped, with neither an output nor a
    // temporary file.
    hooks.stop = [] { return true; };
    auto r = tag_log(dir.file("big.adi"), &table, hooks);
    EXPECT_EQ(r.status, run_status::stopped);
    EXPECT_FALSE(testsupport::exists(dir.file("big_RDA.adi")));
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

#ifndef _WIN32
TEST_F(Run, symlinkAtOutputName_isReplacedNotFollowed) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("precious"), "keep me");
    // Writing through the link would destroy the file it points to. The run has to put a new
    // regular file in the link's place.
    std::filesystem::create_symlink(dir.file("precious"), dir.file("my_RDA.adi"));
    EXPECT_EQ(tag_log(dir.file("my.adi"), &table).status, run_status::done);
    EXPECT_EQ(read_file(dir.file("precious")), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("my_RDA.adi")));
}
#endif

// A stream run writes into a descriptor its caller opened and reports
// what the descriptor refused.
TEST_F(Run, stream_tagsIntoAnOpenDescriptorAndReportsItsFailure) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n<CALL:6>UA9XYA <EOR>\r\n");
    int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    {
        // The false leaves the descriptor with the caller. The block ends the writer's life before
        // the test writes its own byte, so the "!" lands behind the whole tagged text.
        processing::filewriter out(fileio::from_descriptor(fd), false);
        auto r = processing::tag_stream(processing::file_source(dir.file("my.adi")), out, &table);
        EXPECT_EQ(r.status, run_status::done);
        EXPECT_EQ(r.examined, 2u);
        EXPECT_EQ(r.tagged, 1u);
        // The two records examined split into one tagged and one whose call the table lacks.
        EXPECT_EQ(r.not_found, 1u);
    }
    // Not owned: still open for its caller.
    EXPECT_EQ(::write(fd, "!", 1), 1);
    ::close(fd);
    EXPECT_EQ(read_file(dir.file("out")),
              "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n<CALL:6>UA9XYA <EOR>\r\n!");

    // On Linux each write to this device fails with ENOSPC, which gives a full disk without
    // filling one.
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    processing::filewriter out(fileio::from_descriptor(full), true);
    auto r = processing::tag_stream(processing::file_source(dir.file("my.adi")), out, &table);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(r.error, ENOSPC);

    // The writer owns its descriptor here, so it gets a duplicate; handing over 1 itself would let
    // it close the test's standard output.
    processing::filewriter unused(fileio::from_descriptor(::dup(1)), true);
    auto missing =
        processing::tag_stream(processing::file_source(dir.file("none.adi")), unused, &table);
    EXPECT_EQ(missing.status, run_status::input_unopenable);
    EXPECT_EQ(missing.error, ENOENT);
}

// An input its caller opened goes through the same atomic output.
TEST_F(Run, openedInput_isTaggedIntoTheNamedOutput) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    int fd = ::open(dir.file("my.adi").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The output's name is given outright, since a descriptor brings no file name to derive one
    // from. The source takes the descriptor over, so no close follows here.
    auto r = tag_log(processing::file_source(fileio::from_descriptor(fd), true),
                     dir.file("chosen.adi"), &table);
    EXPECT_EQ(r.status, run_status::done);
    EXPECT_EQ(read_file(dir.file("chosen.adi")),
              "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n");
    EXPECT_EQ(files_in(dir.path().string()), 3u);
}

} // namespace
