// zelmora-tag as a script would use it: outputs, messages and exit codes.
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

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

} // namespace
