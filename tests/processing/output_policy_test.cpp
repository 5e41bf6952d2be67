// SPDX-License-Identifier: GPL-3.0-or-later
// Where a log's output goes and whether it may be written: the output
// policy on real files, its cases in a table; the loader's reasons.
#include "processing/output_policy.h"
#include "processing/run.h"
#include "processing/table_load.h"

#include "fileio/file.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/odd_files.h"

#include <unistd.h>
#endif

using processing::output_refusal;
using processing::output_way;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Names relative to the test's folder; "-" stays a standard stream. The
// folder holds a.adi, b.adi, rda.txt and old_RDA.adi.
struct PolicyCase {
    const char* name;
    std::vector<std::string> logs;
    std::size_t log;
    std::string given;
    std::string expected_name; // relative, or "-"
    output_way way;
    output_refusal refusal;
    std::size_t other;
};

void PrintTo(const PolicyCase& c, std::ostream* os) {
    *os << c.name;
}

const char sep = static_cast<char>(std::filesystem::path::preferred_separator);
const std::string dot = std::string(".") + sep;

const PolicyCase policy_cases[] = {
    {"derived", {"a.adi"}, 0, "", "a_RDA.adi", output_way::replace, output_refusal::none, 0},
    {"given", {"a.adi"}, 0, "out.adi", "out.adi", output_way::replace, output_refusal::none, 0},
    {"givenIsTheLog",
     {"a.adi"},
     0,
     "a.adi",
     "a.adi",
     output_way::replace,
     output_refusal::is_log,
     0},
    {"givenIsTheLogOtherSpelling",
     {"a.adi"},
     0,
     dot + "a.adi",
     dot + "a.adi",
     output_way::replace,
     output_refusal::is_log,
     0},
    {"givenIsTheTable",
     {"a.adi"},
     0,
     "rda.txt",
     "rda.txt",
     output_way::replace,
     output_refusal::is_table,
     0},
    {"derivedIsAnotherLog",
     {"old.adi", "old_RDA.adi"},
     0,
     "",
     "old_RDA.adi",
     output_way::replace,
     output_refusal::is_other_log,
     1},
    {"derivedIsAnotherLogNotYetThere",
     {"a.adi", "a_RDA.adi"},
     0,
     "",
     "a_RDA.adi",
     output_way::replace,
     output_refusal::is_other_log,
     1},
    {"derivedIsAnotherLogBefore",
     {"b_RDA.adi", "a.adi", "b.adi"},
     2,
     "",
     "b_RDA.adi",
     output_way::replace,
     output_refusal::is_other_log,
     0},
    {"otherLogsApart",
     {"a.adi", "b.adi"},
     1,
     "",
     "b_RDA.adi",
     output_way::replace,
     output_refusal::none,
     0},
    {"standardInput", {"-"}, 0, "", "-", output_way::standard_output, output_refusal::none, 0},
    {"givenStandardOutput",
     {"a.adi"},
     0,
     "-",
     "-",
     output_way::standard_output,
     output_refusal::none,
     0},
    {"standardOutputReplacesNoLog",
     {"-", "a.adi"},
     0,
     "",
     "-",
     output_way::standard_output,
     output_refusal::none,
     0},
};

class OutputPolicy : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(OutputPolicy, decidesNameWayAndRefusal) {
    tempdir dir;
    for (const char* name : {"a.adi", "b.adi", "old.adi", "old_RDA.adi"})
        write_file(dir.file(name), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    const PolicyCase& c = GetParam();
    auto in_dir = [&](const std::string& name) {
        return name == "-" || name.empty() ? name : dir.file(name);
    };
    std::vector<std::string> logs;
    for (const std::string& log : c.logs)
        logs.push_back(in_dir(log));
    // Standard input and output are a pipe's ends in a real run; here
    // nothing that could clash.
    processing::output_request request;
    request.logs = logs;
    request.log = c.log;
    request.given = in_dir(c.given);
    request.table = dir.file("rda.txt");
    const processing::output_decision d = processing::decide_output(request);
    EXPECT_EQ(d.name, in_dir(c.expected_name));
    EXPECT_EQ(d.way, c.way);
    EXPECT_EQ(d.refusal, c.refusal);
    if (c.refusal == output_refusal::is_other_log) {
        EXPECT_EQ(d.other, c.other);
    }
    EXPECT_EQ(d.is_standard_output, c.way == output_way::standard_output);
    if (c.way == output_way::replace && c.refusal == output_refusal::none) {
        EXPECT_EQ(d.target, d.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputPolicy, ::testing::ValuesIn(policy_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Standard input or output that is a file of the run is a clash like any
// other name of it: a log read from standard input is not written over by
// name, and a log is not tagged onto standard output when that is the log.
TEST(OutputPolicyStreams, standardStreamsThatAreTheLog_areRefused) {
    tempdir dir;
    write_file(dir.file("a.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    int error = 0;
    const fileio::native_file log =
        fileio::open_file(dir.file("a.adi"), fileio::open_mode::read, error);
    ASSERT_TRUE(log.valid());
    const std::vector<std::string> from_stdin{"-"};
    processing::output_request request;
    request.logs = from_stdin;
    request.given = dir.file("a.adi");
    request.standard_input = log;
    EXPECT_EQ(processing::decide_output(request).refusal, output_refusal::is_log);

    const std::vector<std::string> named{dir.file("a.adi")};
    processing::output_request onto;
    onto.logs = named;
    onto.given = "-";
    onto.standard_output = log;
    const processing::output_decision d = processing::decide_output(onto);
    EXPECT_EQ(d.refusal, output_refusal::is_log);
    EXPECT_EQ(d.way, output_way::standard_output);
    fileio::close_file(log);
}

// The run writes what was decided, and writes nothing for a refusal.
TEST(OutputPolicyRun, refusedDecision_writesNothing) {
    tempdir dir;
    write_file(dir.file("a.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    const processing::table_load table = processing::load_table(dir.file("rda.txt"));
    const std::vector<std::string> logs{dir.file("a.adi")};
    processing::output_request request;
    request.logs = logs;
    request.given = dir.file("rda.txt");
    request.table = dir.file("rda.txt");
    const processing::output_decision d = processing::decide_output(request);
    ASSERT_EQ(d.refusal, output_refusal::is_table);
    const processing::run_result r =
        processing::tag_log(processing::file_source(dir.file("a.adi")), d, table.table.get());
    EXPECT_EQ(r.status, processing::run_status::output_unwritable);
    EXPECT_EQ(r.error, fileio::same_file);
    EXPECT_EQ(testsupport::read_file(dir.file("rda.txt")), "UA9XYZ=NS-12\r\n");

    request.given = dir.file("out.adi");
    const processing::run_result done =
        processing::tag_log(processing::file_source(dir.file("a.adi")),
                            processing::decide_output(request), table.table.get());
    EXPECT_EQ(done.status, processing::run_status::done);
    EXPECT_EQ(testsupport::read_file(dir.file("out.adi")),
              "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <EOR>\r\n");
}

#ifndef _WIN32
// POSIX only: symbolic links and FIFOs.

// A given name is followed through its links, a derived one never; a FIFO
// or a device given is written into; a loop cannot be reached.
TEST(OutputPolicyLinks, givenFollowedDerivedReplaced_specialFilesWrittenInto) {
    tempdir dir;
    write_file(dir.file("a.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("end.adi"), "older");
    ASSERT_EQ(::symlink("end.adi", dir.file("link.adi").c_str()), 0);
    ASSERT_EQ(::symlink("end.adi", dir.file("a_RDA.adi").c_str()), 0);
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    testsupport::make_fifo(dir.file("fifo"));
    const std::vector<std::string> logs{dir.file("a.adi")};
    auto decided = [&](const std::string& given) {
        processing::output_request request;
        request.logs = logs;
        request.given = given;
        return processing::decide_output(request);
    };
    const auto through = decided(dir.file("link.adi"));
    EXPECT_EQ(through.name, dir.file("link.adi"));
    EXPECT_EQ(through.target, dir.file("end.adi"));
    EXPECT_EQ(through.way, output_way::replace);
    const auto derived = decided("");
    EXPECT_EQ(derived.target, dir.file("a_RDA.adi"));
    EXPECT_EQ(derived.way, output_way::replace);
    EXPECT_EQ(decided(dir.file("fifo")).way, output_way::write_into);
    EXPECT_EQ(decided("/dev/null").way, output_way::write_into);
    const auto loop = decided(dir.file("loop"));
    EXPECT_EQ(loop.refusal, output_refusal::unreachable);
    EXPECT_EQ(loop.error, ELOOP);
}

// The window's entry: a log that is a link to its own output is refused.
TEST(OutputPolicyLinks, logLinkedToItsOutput_isTheLog) {
    tempdir dir;
    write_file(dir.file("s_RDA.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    ASSERT_EQ(::symlink("s_RDA.adi", dir.file("s.adi").c_str()), 0);
    EXPECT_EQ(processing::decide_output(dir.file("s.adi"), std::string()).refusal,
              output_refusal::is_log);
}
#endif

struct LoadCase {
    const char* name;
    const char* contents; // null: no such file; "/": a folder
    int error;
    std::size_t entries;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

const LoadCase load_cases[] = {
    {"usable", "UA9XYZ=NS-12\r\nRA3AAA=MO-01\r\n", 0, 2},
    {"missing", nullptr, ENOENT, 0},
    {"folder", "/", fileio::not_regular_file, 0},
    {"empty", "", processing::table_empty, 0},
    {"noCallsign", "a title\r\n", processing::table_empty, 0},
};

class TableLoad : public ::testing::TestWithParam<LoadCase> {};

// One reason for each table that cannot be used, and a table in every case.
TEST_P(TableLoad, reasonAndAlwaysATable) {
    tempdir dir;
    const std::string path = dir.file("rda.txt");
    const LoadCase& c = GetParam();
    if (c.contents && std::string(c.contents) == "/")
        std::filesystem::create_directory(testsupport::utf8_path(path));
    else if (c.contents)
        write_file(path, c.contents);
    const processing::table_load loaded = processing::load_table(path);
    ASSERT_NE(loaded.table, nullptr);
    EXPECT_EQ(loaded.error, c.error);
    EXPECT_EQ(loaded.table->size(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Table, TableLoad, ::testing::ValuesIn(load_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
