// zelmora-tag as a script would use it: outputs, messages and exit codes.
#include "support/odd_files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

struct outcome {
    int status;
    std::string out; // standard output and standard error together
};

outcome run(const std::string& args) {
    std::string command = std::string(ZELMORA_TAG) + " " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    outcome o{-1, {}};
    std::array<char, 4096> chunk;
    while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe))
        o.out.append(chunk.data(), n);
    int raw = ::pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

class Cli : public ::testing::Test {
protected:
    tempdir dir;
    std::string table = dir.file("rda.txt");
    void SetUp() override { write_file(table, "UA9XYZ=XY-12\r\n"); }
    std::string table_arg() { return "--table '" + table + "' "; }
};

TEST_F(Cli, example_isTaggedWithReport) {
    std::filesystem::copy(ZELMORA_EXAMPLES "/sample.adi", dir.file("sample.adi"));
    auto o = run("--table " ZELMORA_EXAMPLES "/rda.txt '" + dir.file("sample.adi") + "'");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_NE(o.out.find(dir.file("sample_RDA.adi") + ": 10 CALL fields examined, 8 contacts "
                                                      "tagged"),
              std::string::npos)
        << o.out;
    std::string tagged = read_file(dir.file("sample_RDA.adi"));
    EXPECT_NE(tagged.find("<CALL:6>UA3ZZA <STATE:2>MO <CNTY:5>MO-12 <BAND:3>20M"),
              std::string::npos);
}

TEST_F(Cli, badUsage_exitsTwo) {
    for (const char* args : {"", "--frobnicate x.adi", "--table"}) {
        auto o = run(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_FALSE(o.out.empty()) << args;
    }
    auto help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: zelmora-tag"), std::string::npos);
}

TEST_F(Cli, failedLog_isReportedAndNextLogStillTagged) {
    write_file(dir.file("good.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    auto o = run(table_arg() + "'" + dir.file("missing.adi") + "' '" + dir.file("good.adi") + "'");
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.out.find("cannot open " + dir.file("missing.adi")), std::string::npos) << o.out;
    EXPECT_EQ(read_file(dir.file("good_RDA.adi")),
              "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n");
}

TEST_F(Cli, unwritableOutput_exitsFour) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    std::filesystem::create_directory(dir.file("my_RDA.adi"));
    auto o = run(table_arg() + "'" + dir.file("my.adi") + "'");
    EXPECT_EQ(o.status, 4);
    EXPECT_NE(o.out.find("cannot write " + dir.file("my_RDA.adi")), std::string::npos) << o.out;
}

TEST_F(Cli, missingTable_warnsAndCopiesUnchanged) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    auto o = run("--table '" + dir.file("none.txt") + "' '" + dir.file("my.adi") + "'");
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("warning"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("my_RDA.adi")), "<CALL:6>UA9XYZ <EOR>\r\n");
}

// Two logs where one is the other's output: the one whose output would
// replace the other log is refused before anything is written, in either
// order and however the name is spelled; the other is tagged.
TEST_F(Cli, outputThatIsAnotherLog_isRefusedBeforeAnyWrite) {
    const std::string record = "<CALL:6>UA9XYZ <EOR>\r\n";
    const std::string tagged = "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n";
    std::filesystem::create_directory(dir.file("sub"));
    ASSERT_EQ(::symlink("a_RDA.adi", dir.file("other.adi").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> orders = {
        {dir.file("a.adi"), dir.file("a_RDA.adi")},
        {dir.file("a_RDA.adi"), dir.file("a.adi")},
        {dir.file("a.adi"), dir.file("sub/../a_RDA.adi")},
        {dir.file("a.adi"), dir.file("other.adi")},
    };
    for (const auto& [first, second] : orders) {
        SCOPED_TRACE(first + " " + second);
        write_file(dir.file("a.adi"), record);
        write_file(dir.file("a_RDA.adi"), "my second log " + record);
        std::filesystem::remove(dir.file("a_RDA_RDA.adi"));
        std::filesystem::remove(dir.file("other_RDA.adi"));
        auto o = run(table_arg() + "'" + first + "' '" + second + "'");
        EXPECT_EQ(o.status, 4);
        EXPECT_NE(o.out.find("refusing " + dir.file("a.adi")), std::string::npos) << o.out;
        EXPECT_EQ(read_file(dir.file("a_RDA.adi")), "my second log " + record);
        EXPECT_EQ(read_file(dir.file("a.adi")), record);
    }
    EXPECT_TRUE(testsupport::exists(dir.file("other_RDA.adi")));
}

// A log that is a link to its own output is refused, and the output (which
// is the log's data) is kept.
TEST_F(Cli, logLinkedToItsOutput_isRefused) {
    write_file(dir.file("s_RDA.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    ASSERT_EQ(::symlink("s_RDA.adi", dir.file("s.adi").c_str()), 0);
    auto o = run(table_arg() + "'" + dir.file("s.adi") + "'");
    EXPECT_EQ(o.status, 4) << o.out;
    EXPECT_NE(o.out.find("refusing " + dir.file("s.adi") + ": its output " + dir.file("s_RDA.adi") +
                         " is the log itself"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(read_file(dir.file("s_RDA.adi")), "<CALL:6>UA9XYZ <EOR>\r\n");
}

int shell_status(const std::string& command) {
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A report that cannot be written is a failure: the log is tagged, but the
// caller must not take the silence for success.
TEST_F(Cli, reportThatCannotBeWritten_exitsOne) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    const std::string command =
        std::string(ZELMORA_TAG) + " " + table_arg() + "'" + dir.file("my.adi") + "'";
    EXPECT_EQ(shell_status(command + " >/dev/full 2>/dev/null"), 1);
    EXPECT_EQ(shell_status(command + " >&- 2>/dev/null"), 1);
    EXPECT_EQ(shell_status(command + " >/dev/null"), 0);
    EXPECT_EQ(shell_status(std::string(ZELMORA_TAG) + " --help >/dev/full 2>/dev/null"), 1);
    EXPECT_TRUE(testsupport::exists(dir.file("my_RDA.adi")));
}

using testsupport::SignalCase;

class CliSignal : public ::testing::TestWithParam<SignalCase> {};

// Told to end in the middle of a big log, zelmora-tag removes its partial
// output and exits with 128 + the signal; the older output stays.
TEST_P(CliSignal, midRun_removesTempAndExitsWith128PlusSignal) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\n");
    write_file(dir.file("big.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    // A gigabyte of zero bytes after the record, sparse: it costs no disk.
    ASSERT_EQ(::truncate(dir.file("big.adi").c_str(), off_t(1) << 30), 0);
    write_file(dir.file("big_RDA.adi"), "older output");
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(ZELMORA_TAG, ZELMORA_TAG, "--table", dir.file("rda.txt").c_str(),
                dir.file("big.adi").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Caught as soon as its temporary file shows, and held there.
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
        for (const std::string& name : testsupport::names_in(dir.path()))
            caught = caught || name.rfind(".big_RDA.adi.", 0) == 0;
        if (!caught)
            ::usleep(500);
    }
    ::kill(child, SIGSTOP);
    ASSERT_TRUE(caught);
    ASSERT_EQ(read_file(dir.file("big_RDA.adi")), "older output") << "the run ended too soon";
    ::kill(child, GetParam().signal);
    ::kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(testsupport::names_in(dir.path()),
              (std::vector<std::string>{"big.adi", "big_RDA.adi", "rda.txt"}));
    EXPECT_EQ(read_file(dir.file("big_RDA.adi")), "older output");
}

INSTANTIATE_TEST_SUITE_P(Table, CliSignal, ::testing::ValuesIn(testsupport::ending_signals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
