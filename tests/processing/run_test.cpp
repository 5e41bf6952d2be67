// A run on files: the output's name, its atomic appearance, each failure.
#include "processing/hashmapper.h"
#include "processing/run.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using processing::hashmapper;
using processing::run_status;
using processing::tag_log;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

struct NameCase {
    const char* name;
    std::string input;
    std::string expected;
};

const NameCase names[] = {
    {"adi", "/log/my.adi", "/log/my_RDA.adi"},
    {"adif", "/log/my.adif", "/log/my._RDAadif"},
    {"noExtension", "/log/mylog", "/log/m_RDAylog"},
    {"shortBareName", "a.b", "_RDAa.b"},
    {"bareName", "my.adi", "my_RDA.adi"},
    {"shortNameInFolder", "/log/a.b", "/log/_RDAa.b"},
    {"earlierOutput", "/log/my_RDA.adi", "/log/my_RDA_RDA.adi"},
    {"cyrillicName", "/log/журнал", "/log/жу_RDAрнал"},
    {"cyrillicExtension", "/log/x.адиф", "/log/x._RDAадиф"},
    {"empty", "", "_RDA"},
};

class OutputName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputName, rdaGoesBeforeLastFourCharacters) {
    EXPECT_EQ(processing::output_name(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OutputName, ::testing::ValuesIn(names),
                         [](const auto& info) { return std::string(info.param.name); });

class Run : public ::testing::Test {
protected:
    tempdir dir;
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\n");
        return dir.file("rda.txt");
    }()};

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
    EXPECT_EQ(read_file(r.output),
              "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n<CALL:6>UA9XYA <EOR>\r\n");
    EXPECT_EQ(r.examined, 2u);
    EXPECT_EQ(r.tagged, 1u);
    EXPECT_GE(r.seconds, 0);
    EXPECT_GE(r.milliseconds, 0);
    EXPECT_LT(r.milliseconds, 1000);
    EXPECT_EQ(files_in(dir.path().string()), 3u); // no temporary file left
}

TEST_F(Run, existingLongerOutput_isReplacedWhole) {
    write_file(dir.file("my.adi"), "short");
    write_file(dir.file("my_RDA.adi"), std::string(5000, 'o'));
    ::chmod(dir.file("my_RDA.adi").c_str(), 0640);
    EXPECT_EQ(tag_log(dir.file("my.adi"), &table).status, run_status::done);
    EXPECT_EQ(read_file(dir.file("my_RDA.adi")), "short");
    struct stat st {};
    ::stat(dir.file("my_RDA.adi").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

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
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

TEST_F(Run, folderAsInput_isUnopenable) {
    std::filesystem::create_directory(dir.file("logs.adi"));
    auto r = tag_log(dir.file("logs.adi"), &table);
    EXPECT_EQ(r.status, run_status::input_unopenable);
    EXPECT_FALSE(testsupport::exists(dir.file("logs_RDA.adi")));
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

TEST_F(Run, outputNameTakenByFolder_isUnwritableAndLeavesNothing) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    std::filesystem::create_directory(dir.file("my_RDA.adi"));
    write_file(dir.file("my_RDA.adi/keep"), "x");
    auto r = tag_log(dir.file("my.adi"), &table);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(read_file(dir.file("my_RDA.adi/keep")), "x");
    EXPECT_EQ(files_in(dir.path().string()), 3u);
}

TEST_F(Run, stopPoint_leavesNoOutput) {
    write_file(dir.file("big.adi"), std::string(300000, 'x'));
    processing::progress hooks;
    hooks.stop = [] { return true; };
    auto r = tag_log(dir.file("big.adi"), &table, hooks);
    EXPECT_EQ(r.status, run_status::stopped);
    EXPECT_FALSE(testsupport::exists(dir.file("big_RDA.adi")));
    EXPECT_EQ(files_in(dir.path().string()), 2u);
}

TEST_F(Run, symlinkAtOutputName_isReplacedNotFollowed) {
    write_file(dir.file("my.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("precious"), "keep me");
    std::filesystem::create_symlink(dir.file("precious"), dir.file("my_RDA.adi"));
    EXPECT_EQ(tag_log(dir.file("my.adi"), &table).status, run_status::done);
    EXPECT_EQ(read_file(dir.file("precious")), "keep me");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("my_RDA.adi")));
}

} // namespace
