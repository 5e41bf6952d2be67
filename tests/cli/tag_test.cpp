// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag's tagging, --districts and --check-table run in process
// through the parser and the commands' units: outputs, reports, messages
// and exit statuses on real files.
#include "in_process.h"

#include "support/output_names.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/odd_files.h"
#include "support/other_user.h"
#include "support/terminal_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using testsupport::command_outcome;
using testsupport::in_process;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::shown;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// A file of the examples, as this process names it.
std::string example(const std::string& name) {
    return testsupport::build_path(ZELMORA_EXAMPLES "/" + name);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string one_contact = "<CALL:6>UA9XYZ <EOR>\r\n";
const std::string one_contact_tagged = "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <EOR>\r\n";

class Tag : public ::testing::Test {
protected:
    tempdir dir;
    std::string table = dir.file("rda.txt");
    in_process program{dir.folder()};
    void SetUp() override { write_file(table, "UA9XYZ=NS-12\r\n"); }

    command_outcome run(const std::vector<std::string>& args, const in_process::streams& s = {}) {
        return program.run(args, s);
    }
    // zelmora-tag --table <the fixture's table> args...
    command_outcome tag(std::vector<std::string> args, const in_process::streams& s = {}) {
        args.insert(args.begin(), {std::string("--table"), table});
        return program.run(args, s);
    }
};

TEST_F(Tag, example_isTaggedWithReport) {
    std::filesystem::copy(testsupport::utf8_path(example("sample.adi")),
                          testsupport::utf8_path(dir.file("sample.adi")));
    auto o = run({"--table", example("rda.txt"), dir.file("sample.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(contains(o.out, shown(dir.file("sample_RDA.adi")) +
                                    ": 10 CALL fields examined, 8 contacts tagged, "))
        << o.out;
    EXPECT_EQ(o.err, "");
    std::string tagged = read_file(dir.file("sample_RDA.adi"));
    EXPECT_TRUE(contains(tagged, "<CALL:6>UA3ZZA <STATE:2>MO <CNTY:5>MO-13 <BAND:3>20M"));
}

TEST_F(Tag, failedLog_isReportedAndNextLogStillTagged) {
    write_file(dir.file("good.adi"), one_contact);
    auto o = tag({dir.file("missing.adi"), dir.file("good.adi")});
    EXPECT_EQ(o.status, 3);
    EXPECT_TRUE(contains(o.err, "cannot open " + shown(dir.file("missing.adi")))) << o.err;
    EXPECT_EQ(read_file(dir.file("good_RDA.adi")), one_contact_tagged);
}

TEST_F(Tag, unwritableOutput_exitsFour) {
    write_file(dir.file("my.adi"), one_contact);
    std::filesystem::create_directory(testsupport::utf8_path(dir.file("my_RDA.adi")));
    auto o = tag({dir.file("my.adi")});
    EXPECT_EQ(o.status, 4);
    EXPECT_TRUE(contains(o.err, "cannot write " + shown(dir.file("my_RDA.adi")))) << o.err;
}

// Every way of having no usable table: an error, exit status 5, and no file
// or stream written, so an earlier tagged output stays as it was.
struct NoTableCase {
    const char* name;
    const char* table_name; // in the test's folder
    bool make_folder;
    const char* contents; // written to the table file unless null
};

const NoTableCase no_tables[] = {
    {"missing", "none.txt", false, nullptr},
    {"folder", "tables", true, nullptr},
    {"empty", "empty.txt", false, ""},
    {"noEntries", "blank.txt", false, "no entries here\r\n\r\n"},
    {"endsAtOnce", "ctrlz.txt", false, "\x1aUA9XYZ=NS-12\r\n"},
};

class NoTable : public ::testing::TestWithParam<NoTableCase> {};

TEST_P(NoTable, errorExitFiveNothingWritten) {
    tempdir dir;
    in_process program(dir.folder());
    const std::string table = dir.file(GetParam().table_name);
    if (GetParam().make_folder)
        std::filesystem::create_directory(testsupport::utf8_path(table));
    if (GetParam().contents)
        write_file(table, GetParam().contents);
    write_file(dir.file("log.adi"), one_contact);
    write_file(dir.file("log_RDA.adi"), one_contact_tagged);
    const auto before = names_in(testsupport::utf8_path(dir.folder()));

    for (const std::vector<std::string>& logs :
         {std::vector<std::string>{dir.file("log.adi")}, std::vector<std::string>{"-"},
          std::vector<std::string>{"-o", dir.file("other.adi"), dir.file("log.adi")},
          std::vector<std::string>{"--districts", dir.file("log.adi")}}) {
        std::vector<std::string> args{"--table", table};
        args.insert(args.end(), logs.begin(), logs.end());
        auto o = program.run(args, {one_contact, {}, {}});
        EXPECT_EQ(o.status, 5) << logs[0];
        EXPECT_EQ(o.out, "") << logs[0];
        EXPECT_EQ(o.data, "") << logs[0];
        EXPECT_TRUE(contains(o.err, "district table " + shown(table))) << o.err;
        EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())), before);
        EXPECT_EQ(read_file(dir.file("log_RDA.adi")), one_contact_tagged);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NoTable, ::testing::ValuesIn(no_tables),
                         [](const auto& info) { return std::string(info.param.name); });

// Looked up means a U or R call of its declared length: the others are not
// counted as missing.
const std::string mixed_log = "<CALL:6>UA9XYZ <EOR>\r\n"
                              "<CALL:6>UA9QQQ <EOR>\r\n"
                              "<CALL:5>R1AAA <EOR>\r\n"
                              "<CALL:6>UA1BBB <EOR>\r\n"
                              "<CALL:6>UA9QQQ <EOR>\r\n"
                              "<CALL:6>DL1ABC <EOR>\r\n"
                              "<CALL:7>UA9QQQ <EOR>\r\n"
                              "<call:6>UA9QQQ <EOR>\r\n"
                              "<CALL:6>ua9zzz <EOR>\r\n";

TEST_F(Tag, missing_listsCallsNotFoundMostFrequentFirstAfterTheLine) {
    write_file(dir.file("a.adi"), mixed_log);
    write_file(dir.file("b.adi"), "<CALL:5>RA1CC <EOR>\r\n" + one_contact);
    auto o = tag({"--missing", dir.file("a.adi"), dir.file("b.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    EXPECT_TRUE(lines[0].starts_with(shown(dir.file("a_RDA.adi")) +
                                     ": 9 CALL fields examined, 1 contacts tagged, 0 already "
                                     "tagged, 5 calls not found, "))
        << lines[0];
    // Equal counts in byte order of the callsign.
    EXPECT_EQ(lines[1], "UA9QQQ 3");
    EXPECT_EQ(lines[2], "R1AAA 1");
    EXPECT_EQ(lines[3], "UA1BBB 1");
    EXPECT_TRUE(lines[4].starts_with(shown(dir.file("b_RDA.adi")) +
                                     ": 2 CALL fields examined, 1 contacts tagged, 0 already "
                                     "tagged, 1 calls not found, "))
        << lines[4];
    EXPECT_EQ(lines[5], "RA1CC 1");
    EXPECT_EQ(o.err, "");
}

TEST_F(Tag, withoutMissing_onlyTheCountIsShown) {
    write_file(dir.file("a.adi"), mixed_log);
    auto o = tag({dir.file("a.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 1u) << o.out;
    EXPECT_TRUE(contains(lines[0], ", 5 calls not found, ")) << lines[0];
}

TEST_F(Tag, standardInput_taggedLogOnStandardOutputReportOnStandardError) {
    auto o = tag({"--missing", "-"}, {mixed_log, {}, {}});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string expected = mixed_log;
    expected.replace(0, one_contact.size(), one_contact_tagged);
    EXPECT_EQ(o.data, expected);
    EXPECT_EQ(o.out, "");
    auto lines = lines_of(o.err);
    ASSERT_EQ(lines.size(), 4u) << o.err;
    EXPECT_TRUE(lines[0].starts_with("standard output: 9 CALL fields examined, 1 contacts "
                                     "tagged, "))
        << lines[0];
    EXPECT_EQ(lines[1], "UA9QQQ 3");
    // Nothing but the table in the folder: no file was written.
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())), std::vector<std::string>{"rda.txt"});
}

TEST_F(Tag, standardInput_withOutputFile) {
    auto o = tag({"-o", dir.file("piped.adi"), "-"}, {one_contact, {}, {}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file("piped.adi")), one_contact_tagged);
    EXPECT_EQ(o.data, "");
    EXPECT_TRUE(o.out.starts_with(shown(dir.file("piped.adi")) + ": 1 CALL fields examined"))
        << o.out;
}

TEST_F(Tag, standardInputFromAFile_isTaggedToStandardOutput) {
    write_file(dir.file("my.adi"), one_contact);
    auto o = tag({"-"}, {{}, dir.file("my.adi"), {}});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.data, one_contact_tagged);
}

// --output=FILE and --output FILE alike; -o - is standard output.
TEST_F(Tag, outputOption_namesTheOutputOfOneLog) {
    write_file(dir.file("my.adi"), one_contact);
    for (const std::vector<std::string>& named :
         {std::vector<std::string>{dir.file("my.adi"), "--output", dir.file("chosen.adi")},
          std::vector<std::string>{"--output=" + dir.file("chosen.adi"), dir.file("my.adi")},
          std::vector<std::string>{"-o=" + dir.file("chosen.adi"), dir.file("my.adi")}}) {
        write_file(dir.file("chosen.adi"), "an older, longer file that must go away entirely\r\n");
        auto o = tag(named);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(dir.file("chosen.adi")), one_contact_tagged);
        EXPECT_FALSE(testsupport::exists(dir.file("my_RDA.adi")));
        EXPECT_TRUE(o.out.starts_with(shown(dir.file("chosen.adi")) + ": ")) << o.out;
    }

    auto to_stdout = tag({"-o", "-", dir.file("my.adi")});
    EXPECT_EQ(to_stdout.status, 0) << to_stdout.err;
    EXPECT_EQ(to_stdout.data, one_contact_tagged);
    EXPECT_TRUE(to_stdout.err.starts_with("standard output: ")) << to_stdout.err;
}

// An output that is the log being read (or the table) is refused with exit
// status 4, and the file keeps its contents.
TEST_F(Tag, outputThatIsAnInput_isRefused) {
    write_file(dir.file("my.adi"), one_contact);
    std::filesystem::create_hard_link(testsupport::utf8_path(dir.file("my.adi")),
                                      testsupport::utf8_path(dir.file("link.adi")));
    struct refusal {
        std::vector<std::string> args;
        in_process::streams in;
        const char* reason;
    };
    const std::vector<refusal> cases = {
        {{"-o", dir.file("my.adi"), dir.file("my.adi")}, {}, "the log itself"},
        {{"-o", dir.folder() + "." + dir.folder().back() + "my.adi", dir.file("my.adi")},
         {},
         "the log itself"},
        {{"-o", dir.file("link.adi"), dir.file("my.adi")}, {}, "the log itself"},
        {{"-o", dir.file("my.adi"), "-"}, {{}, dir.file("my.adi"), {}}, "the log itself"},
        {{"-"}, {{}, dir.file("my.adi"), dir.file("my.adi")}, "the log itself"},
        {{"-o", "-", dir.file("my.adi")}, {{}, {}, dir.file("my.adi")}, "the log itself"},
        {{"-o", table, dir.file("my.adi")}, {}, "the district table"},
    };
    for (const refusal& c : cases) {
        auto o = tag(c.args, c.in);
        EXPECT_EQ(o.status, 4) << c.args[0] << " " << c.args[1];
        EXPECT_TRUE(contains(o.err, c.reason)) << o.err;
        EXPECT_EQ(read_file(dir.file("my.adi")), one_contact);
        EXPECT_EQ(read_file(table), "UA9XYZ=NS-12\r\n");
    }
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())),
              (std::vector<std::string>{"link.adi", "my.adi", "rda.txt"}));
}

TEST_F(Tag, quiet_printsNothingButErrors) {
    write_file(dir.file("my.adi"), one_contact);
    auto o = tag({"--quiet", dir.file("my.adi")});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir.file("my_RDA.adi")), one_contact_tagged);

    auto failed = tag({"-q", dir.file("none.adi")});
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.out, "");
    EXPECT_TRUE(contains(failed.err, "cannot open " + shown(dir.file("none.adi")))) << failed.err;

    // An explicit --missing list is still printed.
    write_file(dir.file("miss.adi"), "<CALL:6>UA1BBB <EOR>\r\n");
    auto listed = tag({"-q", "--missing", dir.file("miss.adi")});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "UA1BBB 1\n");
}

// Contacts that carry another district than the table's are left alone,
// counted on the log's line and, with --conflicts, listed like --missing.
const std::string conflicting_log =
    "<CALL:6>UA9XYZ <CNTY:5>NS-12 <EOR>\r\n"             // agrees
    "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <EOR>\r\n" // another district
    "<CALL:6>UA9XYZ <CNTY:4>NS12 <EOR>\r\n"              // written otherwise: agrees
    "<CALL:6>UA9XYZ <STATE:2>MO <CNTY:5>NS-12 <EOR>\r\n" // STATE disagrees
    "<CALL:6>UA9XYZ <STATE:2>ns <CNTY:5>ns-13 <EOR>\r\n" // another district, any case
    "<CALL:6>RA3ZZZ <STATE:2>MO <CNTY:5>NS-12 <EOR>\r\n" // not in the table
    "<CALL:6>UA9XYZ <CNTY:6>NS\x1b[1m <EOR>\r\n" +
    one_contact; // shown escaped

TEST_F(Tag, conflicts_countedOnTheLineAndListedMostFrequentFirst) {
    write_file(dir.file("a.adi"), conflicting_log);
    auto o = tag({"--conflicts", "--missing", dir.file("a.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file("a_RDA.adi")),
              conflicting_log.substr(0, conflicting_log.size() - one_contact.size()) +
                  one_contact_tagged);
    auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 6u) << o.out;
    EXPECT_TRUE(lines[0].starts_with(shown(dir.file("a_RDA.adi")) +
                                     ": 8 CALL fields examined, 1 contacts tagged, 6 already "
                                     "tagged, 1 calls not found, 4 conflicts, "))
        << lines[0];
    EXPECT_EQ(lines[1], "RA3ZZZ 1");
    // Equal counts in byte order of the log's bytes; the carried value as the
    // log has it.
    EXPECT_EQ(lines[2], "UA9XYZ MO/NS-12 NS-12 1");
    EXPECT_EQ(lines[3], "UA9XYZ NS\\x1b[1m NS-12 1");
    EXPECT_EQ(lines[4], "UA9XYZ NS-13 NS-12 1");
    EXPECT_EQ(lines[5], "UA9XYZ ns-13 NS-12 1");
    EXPECT_EQ(o.err, "");

    write_file(dir.file("b.adi"), conflicting_log + "<CALL:6>UA9XYZ <CNTY:5>ns-13 <EOR>\r\n");
    auto b = tag({"-q", "--conflicts", dir.file("b.adi")});
    EXPECT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(b.out.starts_with("UA9XYZ ns-13 NS-12 2\n")) << b.out;

    auto plain = tag({dir.file("a.adi")});
    EXPECT_EQ(lines_of(plain.out).size(), 1u) << plain.out;
    EXPECT_TRUE(contains(plain.out, ", 1 calls not found, 4 conflicts, ")) << plain.out;
}

// Zabaykalsky Kraj end to end: its districts pass the check, are tagged with
// ADIF's STATE CT and count in their oblast.
TEST_F(Tag, zabaykalsky_checkedTaggedWithCtAndCounted) {
    write_file(table, "RA0UAA=ZK-05\r\nRA0UAB=ZK-41\r\n");
    auto checked = run({"--check-table", table});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_EQ(checked.out, shown(table) +
                               ": 2 entries: 2 current RDA districts, 0 deleted RDA districts, 0 "
                               "not in the list of RDA districts, 0 other spellings of RDA "
                               "districts, 0 not RDA districts\n");
    write_file(dir.file("a.adi"), "<CALL:6>RA0UAA <EOR>\r\n<CALL:6>RA0UAB <QSL_RCVD:1>Y <EOR>\r\n");
    auto tagged = tag({"-q", dir.file("a.adi")});
    EXPECT_EQ(tagged.status, 0) << tagged.err;
    EXPECT_EQ(read_file(dir.file("a_RDA.adi")),
              "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <EOR>\r\n"
              "<CALL:6>RA0UAB <STATE:2>CT <CNTY:5>ZK-41 <QSL_RCVD:1>Y <EOR>\r\n");
    auto counted = tag({"--districts", dir.file("a_RDA.adi")});
    EXPECT_EQ(counted.status, 0) << counted.err;
    EXPECT_TRUE(contains(counted.out, "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 2 of 41 "
                                      "districts, 1 confirmed, 2 contacts"))
        << counted.out;
    // The districts still needed: the other 39 under ZK, by their names; in
    // CSV with ADIF's STATE CT beside the ZK code.
    auto needed = tag({"--districts", "--needed", dir.file("a_RDA.adi")});
    EXPECT_EQ(needed.status, 0) << needed.err;
    EXPECT_TRUE(contains(needed.out, "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 39 of 41 "
                                     "districts needed\n  ZK-01 "))
        << needed.out;
    EXPECT_TRUE(contains(needed.out, "\n  ZK-04 Chernovsky District of Chita\n  ZK-06 Borzja\n"))
        << needed.out;
    EXPECT_TRUE(contains(needed.out, "\n  ZK-40 Aginskoe\n")) << needed.out;
    EXPECT_FALSE(contains(needed.out, "ZK-05")) << needed.out;
    EXPECT_FALSE(contains(needed.out, "ZK-41")) << needed.out;
    auto needed_csv = tag({"--districts=csv", "--needed", dir.file("a_RDA.adi")});
    EXPECT_EQ(needed_csv.status, 0) << needed_csv.err;
    EXPECT_TRUE(contains(needed_csv.out, "\r\nZK-04,CT,\"Zabaykalsky Kraj (Chita before "
                                         "2008-03-01)\",\"Chernovsky District of Chita\"\r\n"))
        << needed_csv.out;
    EXPECT_FALSE(contains(needed_csv.out, "ZK-05")) << needed_csv.out;
}

// --from-exchange: the district of SRX_STRING ahead of the table's, its
// disagreement with the table listed; without it the exchange is no source.
TEST_F(Tag, fromExchange_tagsFromExchangeAndListsConflicts) {
    write_file(table, "RA0UAA=ZK-05\r\n");
    const std::string log = "<CALL:6>RA0UAA <SRX_STRING:4>TB02 <EOR>\r\n"
                            "<CALL:6>RA9NEW <SRX_STRING:5>tb-03 <EOR>\r\n"
                            "<CALL:6>RA0UAA <SRX_STRING:3>599 <EOR>\r\n";
    write_file(dir.file("c.adi"), log);
    auto o = tag({"--from-exchange", "--conflicts", dir.file("c.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file("c_RDA.adi")),
              "<CALL:6>RA0UAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:4>TB02 <EOR>\r\n"
              "<CALL:6>RA9NEW <STATE:2>TB <CNTY:5>TB-03 <SRX_STRING:5>tb-03 <EOR>\r\n"
              "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <SRX_STRING:3>599 <EOR>\r\n");
    auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 2u) << o.out;
    EXPECT_TRUE(contains(lines[0], ": 3 CALL fields examined, 3 contacts tagged, 0 already "
                                   "tagged, 1 calls not found, 1 conflicts, "))
        << lines[0];
    EXPECT_EQ(lines[1], "RA0UAA TB-02 ZK-05 1");
    auto plain = tag({"-q", "-o", dir.file("plain.adi"), dir.file("c.adi")});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(read_file(dir.file("plain.adi")),
              "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <SRX_STRING:4>TB02 <EOR>\r\n"
              "<CALL:6>RA9NEW <SRX_STRING:5>tb-03 <EOR>\r\n"
              "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <SRX_STRING:3>599 <EOR>\r\n");
}

// --districts --from-exchange counts each contact by the district it would
// be tagged with: the exchange's where it holds one (confirmed or not), else
// the table's; without the option the exchange is no source.
TEST_F(Tag, districtsFromExchange_countedAsTaggedWithTheirSource) {
    write_file(table, "RA0UAA=ZK-05\r\n");
    write_file(dir.file("c.adi"), "<CALL:6>RA0UAA <SRX_STRING:4>TB02 <QSL_RCVD:1>Y <EOR>\r\n"
                                  "<CALL:6>RA9NEW <SRX_STRING:5>tb-03 <EOR>\r\n"
                                  "<CALL:6>RA0UAA <SRX_STRING:3>599 <EOR>\r\n");
    auto exchange = tag({"--districts", "--from-exchange", dir.file("c.adi")});
    EXPECT_EQ(exchange.status, 0) << exchange.err;
    EXPECT_EQ(exchange.out,
              "3 of 2685 RDA districts worked, 1 confirmed, in 3 contacts\n"
              "TB Tambov: 2 of 32 districts, 1 confirmed, 2 contacts\n"
              "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 1 of 41 districts, 0 confirmed, 1 "
              "contacts\n"
              "Contacts by the source of their district: 0 from the log's CNTY, 1 from the table, "
              "2 from the contest exchange\n");
    auto csv = tag({"--districts=csv", "--from-exchange", dir.file("c.adi")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(contains(csv.out, "\r\noblast,TB,TB,\"Tambov\",2,32,1,2\r\n")) << csv.out;
    EXPECT_TRUE(contains(csv.out, "\r\nsource,exchange,,\"the contest exchange\",,,,2\r\n"))
        << csv.out;
    auto plain = tag({"--districts", dir.file("c.adi")});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out,
              "1 of 2685 RDA districts worked, 1 confirmed, in 2 contacts\n"
              "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 1 of 41 districts, 1 confirmed, 2 "
              "contacts\n"
              "Contacts by the source of their district: 0 from the log's CNTY, 2 from the table, "
              "0 from the contest exchange\n");
}

// A blank inside a value, the log's or the table's, is escaped, and an
// empty one shows as "": every line of the list keeps its columns.
TEST_F(Tag, conflicts_blanksInValues_keepTheColumns) {
    write_file(table, "UA9XYZ=NS 12\r\nUA3AAA=MO-13\r\n");
    write_file(dir.file("a.adi"), "<CALL:6>UA3AAA <CNTY:8>MO 13 X1 <EOR>\r\n"
                                  "<CALL:6>UA9XYZ <CNTY:5>NS-12 <EOR>\r\n"
                                  "<CALL:6>UA3AAA <CNTY:0> <EOR>\r\n");
    auto o = tag({"-q", "--conflicts", dir.file("a.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_EQ(lines[0], "UA3AAA \"\" MO-13 1");
    EXPECT_EQ(lines[1], "UA3AAA MO\\x2013\\x20X1 MO-13 1");
    EXPECT_EQ(lines[2], "UA9XYZ NS-12 NS\\x2012 1");
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ' '), 3) << lines[i];
}

// --conflicts keeps at most its bound of pairs however many distinct values
// a log carries, and names what it leaves out; a pair met often stays
// listed with its count.
TEST_F(Tag, conflicts_manyDistinctValues_boundedListAndTheRestNamed) {
    constexpr int distinct = 200000;
    std::string log;
    log.reserve(static_cast<std::size_t>(distinct) * 40);
    char record[64];
    for (int i = 0; i < distinct; ++i) {
        if (i % 6667 == 0) // 30 times in all
            log += "<CALL:6>UA9XYZ <CNTY:5>NS-99 <EOR>\r\n";
        std::snprintf(record, sizeof record, "<CALL:6>UA9XYZ <CNTY:9>X%08d <EOR>\r\n", i);
        log += record;
    }
    write_file(dir.file("big.adi"), log);
    auto o = tag({"-q", "--conflicts", dir.file("big.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    const auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[0], "UA9XYZ NS-99 NS-12 30");
    EXPECT_TRUE(lines[1].starts_with("UA9XYZ X")) << lines[1];
    EXPECT_TRUE(lines[9999].ends_with(" NS-12 1")) << lines[9999];
    // 200,030 conflicts: 30 + 9,999 listed.
    EXPECT_EQ(lines.back(), "190001 more conflicts, not listed (the list keeps the 10000 most "
                            "frequent)");
}

// --districts over several logs together: nothing is written, and each
// contact counts with the district it carries, else the table's.
TEST_F(Tag, districts_countsLogsTogetherAndWritesNothing) {
    write_file(table, "UA9XYZ=NS-12\r\nUA3AAA=MO-01\r\n");
    write_file(dir.file("a.adi"), one_contact + "<CALL:6>UA3AAA <EOR>\r\n");
    write_file(dir.file("b.adi"),
               "<CALL:6>RA3ZZZ <CNTY:4>TB02 <EOR>\r\n<CALL:6>UA9XYZ <CNTY:5>NS-13 <EOR>\r\n");
    auto o = tag({"--districts", dir.file("a.adi"), dir.file("b.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "4 of 2685 RDA districts worked, 0 confirmed, in 4 contacts\n"
                     "MO Moscowskaya oblast: 1 of 68 districts, 0 confirmed, 1 contacts\n"
                     "NS Novosibirsk: 2 of 47 districts, 0 confirmed, 2 contacts\n"
                     "TB Tambov: 1 of 32 districts, 0 confirmed, 1 contacts\n"
                     "Contacts by the source of their district: 2 from the log's CNTY, 2 "
                     "from the table, 0 from the contest exchange\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())),
              (std::vector<std::string>{"a.adi", "b.adi", "rda.txt"}));

    auto csv = tag({"--districts=csv", "-"}, {one_contact, {}, {}});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "kind,code,STATE,name,districts,of,confirmed,contacts\r\n"
                       "oblast,NS,NS,\"Novosibirsk\",1,47,0,1\r\n"
                       "total,,,\"all oblasts\",1,2685,0,1\r\n"
                       "source,log,,\"the log's CNTY\",,,,0\r\n"
                       "source,table,,\"the table\",,,,1\r\n"
                       "source,exchange,,\"the contest exchange\",,,,0\r\n");

    // A log that cannot be read is reported; the others still count.
    auto missing = tag({"--districts", dir.file("none.adi"), dir.file("a.adi")});
    EXPECT_EQ(missing.status, 3);
    EXPECT_TRUE(contains(missing.err, "cannot open " + shown(dir.file("none.adi")))) << missing.err;
    EXPECT_TRUE(
        missing.out.starts_with("2 of 2685 RDA districts worked, 0 confirmed, in 2 contacts\n"))
        << missing.out;
}

// The contacts that count for no district end the text and the CSV alike.
TEST_F(Tag, districts_notCounted_inTextAndCsv) {
    write_file(dir.file("a.adi"), one_contact + "<CALL:6>RA3ZZZ <CNTY:5>XY-01 <EOR>\r\n" +
                                      "<CALL:6>RA3ZZY <CNTY:3>??? <EOR>\r\n");
    auto text = tag({"--districts", dir.file("a.adi")});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "1 of 2685 RDA districts worked, 0 confirmed, in 1 contacts\n"
                        "NS Novosibirsk: 1 of 47 districts, 0 confirmed, 1 contacts\n"
                        "Contacts by the source of their district: 2 from the log's CNTY, 1 "
                        "from the table, 0 from the contest exchange\n"
                        "2 contacts with a district that is not an RDA district, not counted\n"
                        "  ???: 1 contacts\n"
                        "  XY-01: 1 contacts\n");
    auto csv = tag({"--districts=csv", dir.file("a.adi")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "kind,code,STATE,name,districts,of,confirmed,contacts\r\n"
                       "oblast,NS,NS,\"Novosibirsk\",1,47,0,1\r\n"
                       "total,,,\"all oblasts\",1,2685,0,1\r\n"
                       "source,log,,\"the log's CNTY\",,,,2\r\n"
                       "source,table,,\"the table\",,,,1\r\n"
                       "source,exchange,,\"the contest exchange\",,,,0\r\n"
                       "not counted,\"???\",,,,,,1\r\n"
                       "not counted,\"XY-01\",,,,,,1\r\n");
}

TEST_F(Tag, districts_ofTheExamples) {
    auto o = run({"--table", example("rda.txt"), "--districts", example("sample.adi"),
                  example("tagged.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("10 of 2685 RDA districts worked, 0 confirmed, in 15 contacts\n"
                                  "KR Krasnodar: 1 of 64 districts, 0 confirmed, 2 contacts\n"))
        << o.out;
}

// --check-table lists what is not an RDA district, with the district meant
// where it is plain; the table stays as it was.
TEST_F(Tag, checkTable_listsEntriesAndExitsSix) {
    const std::string draft = example("rda-draft.txt");
    const std::string before = read_file(draft);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--check-table", draft},
                                                 {"--check-table=" + draft},
                                                 {"--table", draft, "--check-table"},
                                                 {"--table=" + draft, "--check-table"}}) {
        auto o = run(args);
        EXPECT_EQ(o.status, 6) << args[0];
        EXPECT_EQ(o.out, "line 3: RA6ZZD=KR21: another spelling of an RDA district (meant KR-21)\n"
                         "line 4: RK3ZZJ=TB-2: not an RDA district\n"
                         "line 5: UA9ZZK=XY-01: not in the list of RDA districts\n"
                         "line 6: RW9ZZC=ns-03: another spelling of an RDA district (meant NS-03)\n"
                         "line 8: UA2ZZL=KA-01: a deleted RDA district (Baltijsky)\n"
                         "line 9: UA3ZZM=MO-99: not in the list of RDA districts\n" +
                             shown(draft) +
                             ": 9 entries: 3 current RDA districts, 1 deleted RDA districts, 2 "
                             "not in the list of RDA districts, 2 other spellings of RDA "
                             "districts, 1 not RDA districts\n")
            << args[0];
        EXPECT_EQ(o.err, "");
    }
    EXPECT_EQ(read_file(draft), before);

    auto good = run({"--check-table", example("rda.txt")});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, shown(example("rda.txt")) +
                            ": 8 entries: 8 current RDA districts, 0 deleted RDA districts, 0 not "
                            "in the list of RDA districts, 0 other spellings of RDA districts, 0 "
                            "not RDA districts\n");
    EXPECT_EQ(run({"-q", "--check-table", example("rda.txt")}).out, "");

    write_file(dir.file("odd.txt"), "UA9XYZ=NS\x1b[1m\r\n");
    EXPECT_EQ(run({"-q", "--check-table", dir.file("odd.txt")}).out,
              "line 1: UA9XYZ=NS\\x1b[1m: not an RDA district\n");

    auto none = run({"--check-table", dir.file("none.txt")});
    EXPECT_EQ(none.status, 5);
    EXPECT_TRUE(contains(none.err, "district table " + shown(dir.file("none.txt")))) << none.err;

    // Without a FILE, the program's own table.
    write_file(dir.file("rda.txt"), "UA9XYZ=XY-01\r\n");
    auto own = run({"--check-table"});
    EXPECT_EQ(own.status, 6) << own.err;
    EXPECT_TRUE(own.out.starts_with("line 1: UA9XYZ=XY-01: not in the list of RDA districts\n"))
        << own.out;
}

// Each kind of value --check-table tells apart, on a table of one entry: a
// current district passes (Zabaykalsky Kraj's ZK-nn among them); every
// other kind is named on its line, counted as its kind, and fails the check.
struct CheckCase {
    const char* name;
    const char* value;
    int status;
    const char* what;   // the line's end, null when the entry is not listed
    const char* counts; // the summary's count of its kind
};

const CheckCase check_cases[] = {
    {"current", "MO-13", 0, nullptr, "1 current RDA districts, 0 deleted"},
    {"zabaykalsky", "ZK-41", 0, nullptr, "1 current RDA districts, 0 deleted"},
    {"deletedDistrict", "KA-04", 6, "a deleted RDA district (Oktjabr`Sky)",
     "0 current RDA districts, 1 deleted RDA districts"},
    {"deletedOblast", "KP-03", 6,
     "a district of a deleted oblast (KP Komi-Permyatsky Autonomous Okrug)",
     "0 current RDA districts, 1 deleted RDA districts"},
    {"noSuchNumber", "MO-99", 6, "not in the list of RDA districts",
     "0 deleted RDA districts, 1 not in the list"},
    {"adifStateOfZabaykalsky", "CT-01", 6,
     "not in the list of RDA districts (CT is the STATE of Zabaykalsky Kraj (Chita before "
     "2008-03-01), whose districts are ZK-nn)",
     "0 deleted RDA districts, 1 not in the list"},
    {"contestForm", "TB02", 6, "another spelling of an RDA district (meant TB-02)",
     "1 other spellings"},
    {"lowerCase", "zk-05", 6, "another spelling of an RDA district (meant ZK-05)",
     "1 other spellings"},
    {"deletedInContestForm", "ka04", 6, "another spelling of a deleted RDA district (meant KA-04)",
     "1 other spellings"},
    {"name", "Moscow", 6, "not an RDA district", "0 other spellings of RDA districts, 1 not RDA"},
    {"oneDigit", "TB-2", 6, "not an RDA district", "0 other spellings of RDA districts, 1 not RDA"},
};

class CheckKind : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckKind, namedCountedAndExitStatus) {
    const CheckCase& k = GetParam();
    tempdir dir;
    in_process program(dir.folder());
    write_file(dir.file("t.txt"), "Title\r\nUA0AAA=" + std::string(k.value) + "\r\n");
    auto o = program.run({"--check-table", dir.file("t.txt")});
    EXPECT_EQ(o.status, k.status) << o.err;
    const std::string line = "line 2: UA0AAA=" + std::string(k.value) + ": ";
    const std::string counts = shown(dir.file("t.txt")) + ": 1 entries: ";
    if (k.what)
        EXPECT_TRUE(o.out.starts_with(line + k.what + "\n" + counts)) << o.out;
    else
        EXPECT_TRUE(o.out.starts_with(counts)) << o.out;
    EXPECT_TRUE(contains(o.out, k.counts)) << o.out;
    EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(Values, CheckKind, ::testing::ValuesIn(check_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --districts --needed lists the current districts not worked, oblast by
// oblast, as text and as CSV; a complete oblast is left out.
TEST_F(Tag, districtsNeeded_listsTheDistrictsNotWorked) {
    write_file(dir.file("a.adi"), one_contact + "<CALL:6>RA1ZZA <CNTY:5>NO-01 <EOR>\r\n" +
                                      "<CALL:6>RA1ZZB <CNTY:4>NO02 <EOR>\r\n" +
                                      "<CALL:6>RA1ZZC <CNTY:5>no-03 <EOR>\r\n");
    auto text = tag({"--districts", "--needed", dir.file("a.adi")});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_TRUE(text.out.starts_with("2681 of 2685 RDA districts needed\n"
                                     "AD Republic of Adygeya: 9 of 9 districts needed\n"
                                     "  AD-01 Maikop\n"))
        << text.out.substr(0, 200);
    EXPECT_TRUE(contains(text.out, "NS Novosibirsk: 46 of 47 districts needed\n"
                                   "  NS-01 "))
        << text.out;
    EXPECT_TRUE(contains(text.out, "  NS-11 Bagansky Area\n"
                                   "  NS-13 Bolotninsky Area / incl. Bolotnoe\n"));
    EXPECT_FALSE(contains(text.out, "NS-12"));
    EXPECT_FALSE(contains(text.out, "NO Nenetsky"));
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())),
              (std::vector<std::string>{"a.adi", "rda.txt"}));

    auto csv = tag({"--needed", "--districts=csv", dir.file("a.adi")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(csv.out.starts_with("code,STATE,oblast,name\r\n"
                                    "AD-01,AD,\"Republic of Adygeya\",\"Maikop\"\r\n"));
    EXPECT_TRUE(contains(csv.out, "\r\nNS-11,NS,\"Novosibirsk\",\"Bagansky Area\"\r\n"
                                  "NS-13,NS,"));
    EXPECT_TRUE(contains(csv.out, "\r\nZK-41,CT,\"Zabaykalsky Kraj (Chita before 2008-03-01)\","));
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 2681);

    // It lists what --districts counts: without it, it is bad usage.
    auto alone = tag({"--needed", dir.file("a.adi")});
    EXPECT_EQ(alone.status, 2);
    EXPECT_TRUE(contains(alone.err, "--needed goes only with --districts")) << alone.err;
}

// Dated lines that never apply, or overlap an earlier range of their call.
TEST_F(Tag, checkTable_listsFaultyDatedLines) {
    write_file(dir.file("dated.txt"), "UA9XYZ=NS-12\r\n"
                                      "UA9XYZ<20200101,20201231>=NS-13\r\n"
                                      "UA9XYZ<20201201,>=NS-14\r\n"
                                      "UA9XYZ<20201231,20200101>=NS-15\r\n"
                                      "UA9XYZ<2020-01-01,>=NS-16\r\n");
    auto o = run({"--check-table", dir.file("dated.txt")});
    EXPECT_EQ(o.status, 6) << o.err;
    EXPECT_EQ(o.out, "line 3: UA9XYZ<20201201,>=NS-14: its range overlaps that of line 2, which "
                     "wins where they overlap\n"
                     "line 4: UA9XYZ<20201231,20200101>=NS-15: its range ends before it begins, "
                     "never applied\n"
                     "line 5: UA9XYZ<2020-01-01,>=NS-16: not a range of ADIF dates "
                     "CALL<YYYYMMDD,YYYYMMDD>, never applied\n" +
                         shown(dir.file("dated.txt")) +
                         ": 5 entries: 5 current RDA districts, 0 deleted RDA districts, 0 not "
                         "in the list of RDA districts, 0 other spellings of RDA districts, 0 not "
                         "RDA districts, 3 dated lines with faults\n");
    write_file(dir.file("good.txt"), "UA9XYZ=NS-12\r\nUA9XYZ<20200101,20201231>=NS-13\r\n");
    EXPECT_EQ(run({"--check-table", dir.file("good.txt")}).status, 0);
}

// A plain run with such a table still tags, and warns once.
TEST_F(Tag, tableWithEntriesNotDistricts_warnsOnceAndTags) {
    write_file(table, "UA9XYZ=NS-12\r\nUA1AAA=XY-01\r\nUA1BBB=TB02\r\nUA2CCC=KA-01\r\n"
                      "UA0DDD=ZK-01\r\n");
    write_file(dir.file("a.adi"), one_contact);
    write_file(dir.file("b.adi"), one_contact);
    auto o = tag({"-q", dir.file("a.adi"), dir.file("b.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "zelmora-tag: warning: 3 entries of the district table " + shown(table) +
                         " are not current RDA districts (zelmora-tag --check-table " +
                         shown(table) + " lists them)\n");
    EXPECT_EQ(read_file(dir.file("a_RDA.adi")), one_contact_tagged);
    EXPECT_EQ(read_file(dir.file("b_RDA.adi")), one_contact_tagged);
}

// The output names through the command line, on real files.
class TagNames : public ::testing::TestWithParam<testsupport::name_case> {};

TEST_P(TagNames, outputBesideTheLogUnderItsName) {
    tempdir dir;
    in_process program(dir.folder());
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    write_file(dir.file(GetParam().input), one_contact);
    auto o = program.run({"--table", dir.file("rda.txt"), dir.file(GetParam().input)});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file(GetParam().expected)), one_contact_tagged);
    EXPECT_TRUE(o.out.starts_with(shown(dir.file(GetParam().expected)) + ": ")) << o.out;
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Table, TagNames, ::testing::ValuesIn(testsupport::bare_output_names),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// POSIX only: control bytes in file names, FIFOs, symbolic links (which
// need a privilege on Windows) and a second user.

using testsupport::raw_controls;

// Escape sequences in a log's callsigns and in file names reach the
// terminal escaped, on standard output and standard error alike; the tagged
// log keeps its bytes, and Cyrillic names stay readable.
TEST_F(Tag, controlBytesInNamesAndCallsigns_printedEscaped) {
    const std::string title = "\x1b]0;owned\a";
    const std::string log = dir.file("log" + title + ".adi");
    const std::string call = "UA\x1b[2J\xc2\x9b"
                             "1m";
    const std::string contacts = one_contact + "<CALL:10>" + call + " <EOR>\r\n";
    write_file(log, contacts);
    write_file(dir.file("журнал.adi"), one_contact);

    auto o = tag({"--missing", log, dir.file("журнал.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(raw_controls(o.out), "") << o.out;
    auto lines = lines_of(o.out);
    ASSERT_EQ(lines.size(), 3u) << o.out;
    EXPECT_TRUE(lines[0].starts_with(dir.file("log\\x1b]0;owned\\x07_RDA.adi: 2 CALL fields")))
        << lines[0];
    EXPECT_EQ(lines[1], "UA\\x1b[2J\\xc2\\x9b1m 1");
    EXPECT_TRUE(lines[2].starts_with(dir.file("журнал_RDA.adi: "))) << lines[2];
    std::string tagged = contacts;
    tagged.replace(0, one_contact.size(), one_contact_tagged);
    EXPECT_EQ(read_file(dir.file("log" + title + "_RDA.adi")), tagged);

    const std::string other_table = dir.file("none" + title + ".txt");
    write_file(dir.file("sub" + title), "not a folder");
    const std::vector<std::vector<std::string>> failures = {
        {"--table", table, dir.file("none" + title + ".adi")},         // cannot open
        {"--table", other_table, log},                                 // no table
        {"--table", table, "--frobnicate" + title, log},               // unknown option
        {"--table", table, "-o", log, log},                            // the log itself
        {"--table", table, log, dir.file("log" + title + "_RDA.adi")}, // another log's output
        {"--update", "--frobnicate" + title},                          // unknown with --update
        {"--update", log},                                             // no LOG with --update
        {"--table", table, "--districts", dir.file("none" + title + ".adi")},  // cannot open
        {"--table", table, "--districts", dir.file("sub" + title + "/a.adi")}, // no folder
        {"--check-table", other_table},                                        // no table
    };
    for (const auto& args : failures) {
        auto failed = run(args);
        EXPECT_NE(failed.status, 0) << args.back();
        EXPECT_NE(failed.err.find("\\x1b"), std::string::npos) << failed.err;
        EXPECT_EQ(raw_controls(failed.err), "") << failed.err;
        EXPECT_EQ(raw_controls(failed.out), "") << failed.out;
    }
}

// The progress bar names the log escaped, for tagging and --districts alike.
TEST_F(Tag, progressBar_namesTheLogEscaped) {
    const std::string log = dir.file("big\x1b]0;owned\a.adi");
    write_file(log, one_contact);
    ASSERT_EQ(::truncate(log.c_str(), off_t(32) << 20), 0);
    program.base.err_terminal = true;
    for (const char* command : {"--missing", "--districts"}) {
        auto o = tag({command, log});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_NE(o.err.find("big\\x1b]0;owned\\x07.adi ["), std::string::npos) << command;
        EXPECT_NE(o.err.find("] 100%"), std::string::npos) << command;
        EXPECT_EQ(o.err.find("\x1b]0;"), std::string::npos) << command;
        EXPECT_EQ(o.err.find('\a'), std::string::npos) << command;
    }
}

// -o naming a FIFO or a device writes into it, and naming a link writes
// the file it leads to: neither is replaced by a file of the output's name.
TEST_F(Tag, outputOption_writesIntoFifosAndThroughLinks) {
    write_file(dir.file("my.adi"), one_contact);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    // Opened for reading first, so the program's open does not wait.
    int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto o = tag({"-o", dir.file("fifo"), dir.file("my.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string got(4096, '\0');
    ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    EXPECT_EQ(got, one_contact_tagged);
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));

    write_file(dir.file("target.adi"), "older");
    std::filesystem::create_symlink("target.adi", dir.file("link.adi"));
    o = tag({"-o", dir.file("link.adi"), dir.file("my.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.adi")));
    EXPECT_EQ(read_file(dir.file("target.adi")), one_contact_tagged);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"fifo", "link.adi", "my.adi", "rda.txt", "target.adi"}));

    auto null = tag({"-o", "/dev/null", dir.file("my.adi")});
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(null.out.starts_with("/dev/null: 1 CALL fields examined")) << null.out;
}

// Whatever another user may have put at a derived output name (a FIFO, a
// link to a device, to a FIFO, to a file or to a folder) is replaced by the
// tagged log through the rename: never opened, never followed, so the run
// neither waits on a FIFO nor writes into what a link leads to.
struct DerivedNameCase {
    const char* name;
    std::function<void(const tempdir& dir)> make; // puts something at h_RDA.adi
};

void PrintTo(const DerivedNameCase& c, std::ostream* os) {
    *os << c.name;
}

const DerivedNameCase derived_names[] = {
    {"fifo", [](const tempdir& d) { testsupport::make_fifo(d.file("h_RDA.adi")); }},
    {"linkToFifo",
     [](const tempdir& d) {
         testsupport::make_fifo(d.file("other/fifo"));
         std::filesystem::create_symlink(d.file("other/fifo"), d.file("h_RDA.adi"));
     }},
    {"linkToDevNull",
     [](const tempdir& d) { std::filesystem::create_symlink("/dev/null", d.file("h_RDA.adi")); }},
    {"linkToFile",
     [](const tempdir& d) {
         write_file(d.file("other/precious"), "keep me");
         std::filesystem::create_symlink(d.file("other/precious"), d.file("h_RDA.adi"));
     }},
    {"linkToFolder",
     [](const tempdir& d) {
         std::filesystem::create_symlink(d.file("other"), d.file("h_RDA.adi"));
     }},
};

class TagDerivedName : public ::testing::TestWithParam<DerivedNameCase> {};

TEST_P(TagDerivedName, whatStandsThere_isReplacedNeverOpened) {
    tempdir dir;
    in_process program(dir.folder());
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    write_file(dir.file("h.adi"), one_contact);
    std::filesystem::create_directory(dir.file("other"));
    GetParam().make(dir);
    const auto others = names_in(dir.file("other"));
    const std::string precious = dir.file("other/precious");
    testsupport::watchdog hang(30);
    auto o = program.run({"--table", dir.file("rda.txt"), dir.file("h.adi")});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with(dir.file("h_RDA.adi") + ": ")) << o.out;
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("h_RDA.adi")));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("h_RDA.adi")));
    EXPECT_EQ(read_file(dir.file("h_RDA.adi")), one_contact_tagged);
    EXPECT_EQ(names_in(dir.file("other")), others);
    if (testsupport::exists(precious)) {
        EXPECT_EQ(read_file(precious), "keep me");
    }
    if (testsupport::exists(dir.file("other/fifo"))) {
        EXPECT_TRUE(std::filesystem::is_fifo(dir.file("other/fifo")));
    }
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"h.adi", "h_RDA.adi", "other", "rda.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Table, TagDerivedName, ::testing::ValuesIn(derived_names),
                         [](const auto& info) { return std::string(info.param.name); });

// -o through another user's link in a shared sticky folder is refused with
// exit status 4 and the link named, at any point of a chain: the file or
// FIFO the link leads to is never written or opened. In a folder that is not
// sticky, where the kernel follows such a link, so does -o.
struct PlantedCase {
    const char* name;
    const char* output;  // in the test's folder
    const char* refused; // the link named in the refusal; null: followed
};

void PrintTo(const PlantedCase& c, std::ostream* os) {
    *os << c.name;
}

const PlantedCase planted_links[] = {
    {"toRootsFile", "pub/out.adi", "pub/out.adi"},
    {"toFifo", "pub/fifo.adi", "pub/fifo.adi"},
    {"behindRootsOwnLink", "pub/mine.adi", "pub/out.adi"},
    {"inFolderNotSticky", "open/out.adi", nullptr},
};

class TagPlantedLink : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(TagPlantedLink, outputOption_othersLinkInSharedFolder) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    in_process program(dir.folder());
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    write_file(dir.file("log.adi"), one_contact);
    write_file(dir.file("precious"), "root's file");
    testsupport::make_fifo(dir.file("fifo"));
    ASSERT_TRUE(testsupport::make_shared_folder(dir.file("pub")));
    ASSERT_EQ(::mkdir(dir.file("open").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.file("open").c_str(), 0777), 0);
    ASSERT_TRUE(testsupport::plant_link(dir.file("precious"), dir.file("pub/out.adi")));
    ASSERT_TRUE(testsupport::plant_link(dir.file("fifo"), dir.file("pub/fifo.adi")));
    ASSERT_TRUE(testsupport::plant_link(dir.file("precious"), dir.file("open/out.adi")));
    ASSERT_EQ(::symlink("out.adi", dir.file("pub/mine.adi").c_str()), 0);

    const PlantedCase& c = GetParam();
    testsupport::watchdog hang(30);
    auto o = program.run(
        {"--table", dir.file("rda.txt"), "-o", dir.file(c.output), dir.file("log.adi")});
    if (c.refused) {
        EXPECT_EQ(o.status, 4) << o.err;
        EXPECT_TRUE(contains(o.err, "will not write " + dir.file(c.refused) + ": ")) << o.err;
        EXPECT_EQ(read_file(dir.file("precious")), "root's file");
        EXPECT_EQ(o.out, "");
    } else {
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(read_file(dir.file("precious")), one_contact_tagged);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.output)));
    EXPECT_EQ(names_in(dir.file("pub")),
              (std::vector<std::string>{"fifo.adi", "mine.adi", "out.adi"}));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"fifo", "log.adi", "open", "precious", "pub", "rda.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Table, TagPlantedLink, ::testing::ValuesIn(planted_links),
                         [](const auto& info) { return std::string(info.param.name); });

// Two logs where one is the other's output: the one whose output would
// replace the other log is refused before anything is written, in either
// order and however the name is spelled; the other is tagged.
TEST_F(Tag, outputThatIsAnotherLog_isRefusedBeforeAnyWrite) {
    const std::string record = one_contact;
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
        auto o = tag({first, second});
        EXPECT_EQ(o.status, 4);
        EXPECT_TRUE(contains(o.err, "refusing " + dir.file("a.adi"))) << o.err;
        EXPECT_EQ(read_file(dir.file("a_RDA.adi")), "my second log " + record);
        EXPECT_EQ(read_file(dir.file("a.adi")), record);
    }
    EXPECT_TRUE(testsupport::exists(dir.file("other_RDA.adi")));
}

// A second log named through another path to the first log's output, which
// does not exist yet (a link to the folder, "./"): the first log is refused,
// so its output is neither written nor then read as a log, in either order.
TEST_F(Tag, outputNotYetThereNamedAsAnotherLog_isRefused) {
    write_file(dir.file("a.adi"), one_contact);
    ASSERT_EQ(::symlink(".", dir.file("sub").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> orders = {
        {dir.file("a.adi"), dir.file("sub/a_RDA.adi")},
        {dir.file("sub/a_RDA.adi"), dir.file("a.adi")},
        {dir.file("a.adi"), dir.folder() + "./a_RDA.adi"},
    };
    for (const auto& [first, second] : orders) {
        SCOPED_TRACE(first + " " + second);
        auto o = tag({first, second});
        EXPECT_EQ(o.status, 4);
        EXPECT_TRUE(contains(o.err, "refusing " + dir.file("a.adi") + ": its output")) << o.err;
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.adi", "rda.txt", "sub"}));
        EXPECT_EQ(read_file(dir.file("a.adi")), one_contact);
    }
}

// A log that is a link to its own output is refused, and the output (which
// is the log's data) is kept.
TEST_F(Tag, logLinkedToItsOutput_isRefused) {
    write_file(dir.file("s_RDA.adi"), one_contact);
    ASSERT_EQ(::symlink("s_RDA.adi", dir.file("s.adi").c_str()), 0);
    auto o = tag({dir.file("s.adi")});
    EXPECT_EQ(o.status, 4) << o.err;
    EXPECT_TRUE(
        contains(o.err, "will not write " + dir.file("s_RDA.adi") + ": it is the log itself"))
        << o.err;
    EXPECT_EQ(read_file(dir.file("s_RDA.adi")), one_contact);
}
#endif

#ifdef _WIN32
// Windows only: device names, letters in any case.

// CON, NUL, COM1 and the other device names reach a device in every folder,
// whatever their extension and letter case: as logs they are refused as any
// file that is no regular file is (a folder, a FIFO), before they are
// opened, so the run neither waits on the console nor tags the null device
// into an empty NUL_RDA.
struct ReservedCase {
    const char* name;
    const char* log; // in the test's folder, unless `bare`
    bool bare;       // given without a folder
};

void PrintTo(const ReservedCase& c, std::ostream* os) {
    *os << c.name;
}

const ReservedCase reserved_names[] = {
    {"nul", "NUL", true},
    {"nulInFolder", "nul", false},
    {"conWithExtension", "CON.adi", false},
    {"conBare", "con.adi", true},
    {"com1WithExtension", "COM1.adi", false},
    {"lpt1BlankBeforeDot", "LPT1 .adi", false},
};

class TagReserved : public Tag, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(TagReserved, deviceNameAsLog_cannotOpenExitThree) {
    const ReservedCase& c = GetParam();
    const std::string log = c.bare ? std::string(c.log) : dir.file(c.log);
    write_file(dir.file("good.adi"), one_contact);
    auto o = tag({log, dir.file("good.adi")});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "zelmora-tag: cannot open " + shown(log) + ": Not a regular file\n");
    EXPECT_EQ(read_file(dir.file("good_RDA.adi")), one_contact_tagged);
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())),
              (std::vector<std::string>{"good.adi", "good_RDA.adi", "rda.txt"}));

    auto counted = tag({"--districts", log});
    EXPECT_EQ(counted.status, 3);
    EXPECT_TRUE(contains(counted.err, "cannot open " + shown(log) + ": Not a regular file"))
        << counted.err;
}

INSTANTIATE_TEST_SUITE_P(Table, TagReserved, ::testing::ValuesIn(reserved_names),
                         [](const auto& info) { return std::string(info.param.name); });

// Names that differ in letter case only are one file on Windows: a log whose
// output is another log given in other letters is refused with exit status
// 4 before anything is written, whether that log is there or is still to be
// made by the run, in either order. (The log that is there is tagged; the
// one that is not cannot be opened.)
struct LetterCaseClash {
    const char* name;
    std::vector<std::string> logs; // in the test's folder, in this order
    bool other_there;              // a_rda.adi is a log of its own
};

void PrintTo(const LetterCaseClash& c, std::ostream* os) {
    *os << c.name;
}

const LetterCaseClash letter_case_clashes[] = {
    {"otherThere", {"A.ADI", "a_rda.adi"}, true},
    {"otherThere_otherOrder", {"a_rda.adi", "A.ADI"}, true},
    {"otherThereThroughParent", {"A.ADI", "sub\\..\\a_rda.adi"}, true},
    {"otherNotThere", {"A.ADI", "a_rda.adi"}, false},
    {"otherNotThere_otherOrder", {"a_rda.adi", "A.ADI"}, false},
    {"otherNotThereThroughParent", {"sub\\..\\a_rda.adi", "A.ADI"}, false},
};

class TagLetterCase : public Tag, public ::testing::WithParamInterface<LetterCaseClash> {};

TEST_P(TagLetterCase, outputThatIsAnotherLogInOtherLetters_isRefused) {
    const LetterCaseClash& c = GetParam();
    std::filesystem::create_directory(testsupport::utf8_path(dir.file("sub")));
    write_file(dir.file("A.ADI"), one_contact);
    if (c.other_there)
        write_file(dir.file("a_rda.adi"), "my second log " + one_contact);
    std::vector<std::string> logs;
    for (const std::string& log : c.logs)
        logs.push_back(dir.file(log));
    auto o = tag(logs);
    EXPECT_EQ(o.status, 4) << o.err;
    EXPECT_TRUE(contains(o.err, "zelmora-tag: refusing " + shown(dir.file("A.ADI")) +
                                    ": its output " + shown(dir.file("A_RDA.ADI")) +
                                    " is the log "))
        << o.err;
    EXPECT_EQ(read_file(dir.file("A.ADI")), one_contact);
    const auto names = names_in(testsupport::utf8_path(dir.folder()));
    if (c.other_there) {
        EXPECT_EQ(read_file(dir.file("a_rda.adi")), "my second log " + one_contact);
        EXPECT_EQ(read_file(dir.file("a_rda_RDA.adi")), "my second log " + one_contact_tagged);
        EXPECT_EQ(names, (std::vector<std::string>{"A.ADI", "a_rda.adi", "a_rda_RDA.adi", "rda.txt",
                                                   "sub"}));
    } else {
        const std::string& other = c.logs[0] == "A.ADI" ? c.logs[1] : c.logs[0];
        EXPECT_TRUE(contains(o.err, "cannot open " + shown(dir.file(other)))) << o.err;
        EXPECT_EQ(names, (std::vector<std::string>{"A.ADI", "rda.txt", "sub"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TagLetterCase, ::testing::ValuesIn(letter_case_clashes),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace
