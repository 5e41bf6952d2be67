// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --learn and --install-table in the table's forms, run in
// process: the table learned on standard output, in a file or added to the
// user's own additions, what is reported, and what is never written; and
// tagging with the additions ahead of the program's table.
#include "in_process.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::command_outcome;
using testsupport::in_process;
using testsupport::read_file;
using testsupport::shown;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Runs the program in process in a temporary folder and compares its exit status, its captured
// streams and the files it leaves behind. The Learn fixture writes two logs into that folder, and
// the parameterised suites derive from it, so they start from the same state. Their case tables
// hold the input files and the expected results, which one test body per suite turns into files,
// arguments and checks. Tables and additions have to be in the folder before run is called. The
// data stream carries a learned table, while reports go to out or err.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Two stations, one of them activated elsewhere for two days and one
// whose districts disagree on the same day.
const std::string home_log = "Log\n<EOH>\n"
                             "<CALL:5>R0ZZB <QSO_DATE:8>20180110 <CNTY:5>KK-08 <EOR>\n"
                             "<CALL:5>R0ZZB <QSO_DATE:8>20210703 <CNTY:5>KK-10 <EOR>\n"
                             "<CALL:5>R0ZZB <QSO_DATE:8>20210704 <CNTY:5>KK-10 <EOR>\n"
                             "<CALL:5>R0ZZB <QSO_DATE:8>20230501 <CNTY:5>KK-08 <EOR>\n"
                             "<CALL:6>UB3ZZE <QSO_DATE:8>20200101 <CNTY:5>MO-08 <EOR>\n"
                             "<CALL:6>UB3ZZE <QSO_DATE:8>20200101 <CNTY:5>MO-13 <EOR>\n"
                             "<CALL:6>UA1ZZC <QSO_DATE:8>20150301 <CNTY:4>vo29 <EOR>\n";
// What home_log teaches. R0ZZB has KK-08 in 2018 and 2023 around two days of KK-10, so it gets a
// plain entry and a dated one from 20210703 to 20210704. UB3ZZE has two districts on one day and
// gets no entry, and vo29 comes out as VO-29. Lines are sorted by callsign and end in CR LF.
const std::string home_table = "R0ZZB=KK-08\r\n"
                               "R0ZZB<20210703,20210704>=KK-10\r\n"
                               "UA1ZZC=VO-29\r\n";
// A contest log: the district only in the exchange.
const std::string contest_log = "<CALL:6>RZ3ZZK <QSO_DATE:8>20240815 <SRX_STRING:4>TB02 <EOR>\n";

// GoogleTest builds a new fixture object for each test, so tests share no folder and no files.
class Learn : public ::testing::Test {
protected:
    // Has to stay the first member: members are initialised in the order of declaration, and the
    // ones below call dir.folder() and dir.file().
    tempdir dir;
    in_process program{dir.folder()};
    std::string home = dir.file("home.adi");
    std::string contest = dir.file("contest.adi");
    // Only the name is set here. SetUp does not create the file, so a test decides by writing it
    // whether the user has additions.
    std::string local = dir.file("rda-local.txt");
    void SetUp() override {
        write_file(home, home_log);
        write_file(contest, contest_log);
    }
    // Streams may be left out; a test passes them only when the program is to read standard input.
    command_outcome run(const std::vector<std::string>& args, const in_process::streams& s = {}) {
        return program.run(args, s);
    }
};

// Table and report must come out on different streams, so that a redirected table holds nothing
// but entries.
TEST_F(Learn, toStandardOutput_tableSortedReportOnStandardError) {
    const auto o = run({"--learn", home});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.data, home_table);
    EXPECT_EQ(o.out, "");
    // Seven contacts are four of R0ZZB, two of UB3ZZE and one of UA1ZZC.
    EXPECT_TRUE(contains(o.err, "learned from 1 log: 7 contacts, 7 with a district")) << o.err;
    // The plain entries are R0ZZB=KK-08 and UA1ZZC=VO-29, the dated one is that of R0ZZB, and
    // UB3ZZE is counted only as disagreeing.
    EXPECT_TRUE(contains(o.err, "3 callsigns: 2 plain entries, 1 dated entries, 1 callsigns "
                                "whose districts disagree"))
        << o.err;
    EXPECT_TRUE(contains(o.err, "disagree: UB3ZZE MO-08 (1 contact, 2020-01-01), MO-13 (1 "
                                "contact, 2020-01-01)"))
        << o.err;
}

// The contest log has its district only in SRX_STRING. Without --from-exchange that teaches
// nothing, which is still success with an empty table.
TEST_F(Learn, fromExchange_takesTheContestDistrict) {
    auto o = run({"--learn", contest});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.data, "");
    // Two logs are learned into one table: TB02 of the exchange becomes TB-02, and RZ3ZZK is
    // sorted in between the stations of the other log.
    o = run({"--learn", "--from-exchange", home, contest});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.data, "R0ZZB=KK-08\r\nR0ZZB<20210703,20210704>=KK-10\r\nRZ3ZZK=TB-02\r\n"
                      "UA1ZZC=VO-29\r\n");
    EXPECT_TRUE(contains(o.err, "(1 by the contest exchange)")) << o.err;
}

// With -o the table leaves the data stream empty, and the report moves from standard error to
// standard output.
TEST_F(Learn, outputFile_writtenWithReportOnStandardOutput) {
    const std::string table = dir.file("learned.txt");
    const auto o = run({"--learn", "-o", table, home});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(table), home_table);
    EXPECT_EQ(o.data, "");
    EXPECT_TRUE(contains(o.out, "wrote " + shown(table) + ": 3 entries")) << o.out;
}

TEST_F(Learn, outputThatIsALogOrTheTable_refusedNothingWritten) {
    // The output is the second of the two logs, so comparing it with the first log alone would not
    // be enough to refuse it.
    auto o = run({"--learn", "-o", contest, home, contest});
    EXPECT_EQ(o.status, 4);
    EXPECT_EQ(read_file(contest), contest_log);
    // The name rda.txt in the test's folder makes this the program's own table, although no option
    // names it as such.
    const std::string table = dir.file("rda.txt");
    write_file(table, "UA9XYZ=NS-12\r\n");
    o = run({"--learn", "-o", table, home});
    EXPECT_EQ(o.status, 4);
    EXPECT_TRUE(contains(o.err, "the district table")) << o.err;
    EXPECT_EQ(read_file(table), "UA9XYZ=NS-12\r\n");
}

// The readable log comes first, so this also shows that entries already learned from it are not
// written when a later log fails.
TEST_F(Learn, logThatCannotBeRead_nothingWrittenExitsThree) {
    const std::string table = dir.file("learned.txt");
    const auto o = run({"--learn", "-o", table, home, dir.file("missing.adi")});
    EXPECT_EQ(o.status, 3);
    EXPECT_TRUE(contains(o.err, "cannot open " + shown(dir.file("missing.adi")))) << o.err;
    EXPECT_FALSE(testsupport::exists(table));
}

TEST_F(Learn, add_entriesAddedYoursKept) {
    // The user's plain entry differs from the learned KK-08 and wins. The dated entry of the same
    // callsign is a separate entry and is added. The file starts with bare LF line ends and is
    // written back with CR LF.
    write_file(local, "# mine\nR0ZZB=KK-09\n");
    auto o = run({"--learn", "--add", home});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(local), "# mine\r\nR0ZZB=KK-09\r\nR0ZZB<20210703,20210704>=KK-10\r\n"
                                "UA1ZZC=VO-29\r\n");
    EXPECT_TRUE(contains(o.out, "line 2 kept: R0ZZB=KK-09, not KK-08")) << o.out;
    // Three entries were learned: the dated one and UA1ZZC are added, and the plain one of R0ZZB
    // is kept as the user has it.
    EXPECT_TRUE(contains(o.out, "added to " + shown(local) +
                                    ": 2 entries, 0 there already, 1 "
                                    "kept as you have them"))
        << o.out;
    EXPECT_EQ(o.data, "");
    // Learned again, nothing is new.
    o = run({"--learn", "--add", home});
    EXPECT_EQ(o.status, 0) << o.err;
    // The same three entries again: the two added before are now there already, and the conflict
    // with KK-09 is still reported as kept.
    EXPECT_TRUE(contains(o.out, ": 0 entries, 2 there already, 1 kept")) << o.out;
}

TEST_F(Learn, standardInput_learnedFrom) {
    // The first stream member is the text of standard input. The contest contact put ahead of the
    // home log has no district field, so without --from-exchange the table stays the same as for
    // the home log alone.
    const auto o = run({"--learn", "-"}, {contest_log + home_log, "", ""});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.data, home_table);
}

struct InstallCase {
    const char* name;
    // The text of the file to install, not its name.
    std::string file;
    // Adds --local, which sends the entries to rda-local.txt and must leave rda.txt as it was.
    bool local;
    int status;
    const char* table; // rda.txt or rda-local.txt afterwards
    // Each part is looked for in standard output and standard error joined, so a row does not fix
    // the stream.
    std::vector<std::string> says;
};

// Put in rda.txt before each install, so a table left alone can be told from one replaced.
const char* const old_table = "UA9XYZ=NS-12\r\n";

// Dates such as 1991-01-01 are expected as 19910101 afterwards. Two refused lines of four still
// let the rest be installed, but where most lines are refused the status is 5 and the old table
// stays.
const InstallCase installCases[] = {
    {"awardForms_installed",
     "R0AA KK-08\nEK1SK <1991-01-01, 1992-01-31> VO-29\n",
     false,
     0,
     "R0AA=KK-08\r\nEK1SK<19910101,19920131>=VO-29\r\n",
     {"2 lines taken (1 CALL DISTRICT, 1 CALL <FROM, TO> DISTRICT, 0 CALL=DISTRICT, 0 "
      "CALL<FROM,TO>=DISTRICT), 0 refused",
      "installed "}},
    {"refusedLines_namedTheRestInstalled",
     "R0AA KK-08\nR0AB KK-99\nR0AC <1991-02-30, > KK-08\nUA3AAA MO-13\n",
     false,
     0,
     "R0AA=KK-08\r\nUA3AAA=MO-13\r\n",
     {"line 2 refused, no district of the list of RDA districts: R0AB KK-99",
      "line 3 refused, a date that is no day (YYYY-MM-DD): R0AC <1991-02-30, > KK-08",
      "2 lines taken"}},
    {"sameCallTwice_firstKeptSecondNamed",
     "R0AA KK-08\nR0AA KK-10\n",
     false,
     0,
     "R0AA=KK-08\r\n",
     {"line 2 not taken, line 1 gives R0AA another district: R0AA=KK-10"}},
    {"mostlyRefused_nothingInstalled",
     "Call District Name\nR0AA KK-08 Achinsk\nR0AB KK-08\n",
     false,
     5,
     old_table,
     {"will not install", "no district table"}},
    {"local_addedBesideRdaTxt",
     "R0AA KK-08\n",
     true,
     0,
     "R0AA=KK-08\r\n",
     {"added to ", ": 1 entries, 0 there already, 0 kept"}},
};

// Learn is already a GoogleTest Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LearnInstall : public Learn, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(LearnInstall, fileOfTableForms_installedInTableFormWithReport) {
    const InstallCase& c = GetParam();
    const std::string table = dir.file("rda.txt");
    write_file(table, old_table);
    const std::string from = dir.file("award.txt");
    write_file(from, c.file);
    std::vector<std::string> args{"--install-table", from};
    if (c.local)
        args.push_back("--local");
    const auto o = run(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // The row's table is expected in whichever file the install was aimed at.
    EXPECT_EQ(read_file(c.local ? local : table), c.table);
    if (c.local) {
        EXPECT_EQ(read_file(table), old_table);
    }
    for (const std::string& part : c.says)
        EXPECT_TRUE(contains(o.out + o.err, part)) << part << "\n" << o.out << o.err;
}

// The row's name becomes the end of the test's name, so it has to be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cli, LearnInstall, ::testing::ValuesIn(installCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tagging with the program's table reads the user's additions ahead of it;
// a table given by --table is read as it is.
struct AdditionsCase {
    const char* name;
    const char* table;     // rda.txt; null: none
    const char* additions; // rda-local.txt; null: none; "/": a folder
    bool given_table;      // --table rda.txt given by name elsewhere
    int status;
    const char* district; // of UA3AAA in the tagged log; null: untagged
    const char* says;     // on standard error; "" for nothing asked
};

// Where both files name UA3AAA they give it different districts, MO-13 in the table and MO-08 in
// the additions, so the district in the tagged log tells which file was used.
const AdditionsCase additions_cases[] = {
    {"additionsEntry_wins", "UA3AAA=MO-13\r\n", "UA3AAA=MO-08\r\n", false, 0, "MO-08", ""},
    {"additionsAlone_tag", nullptr, "UA3AAA=MO-08\r\n", false, 0, "MO-08", ""},
    {"noAdditions_tableAlone", "UA3AAA=MO-13\r\n", nullptr, false, 0, "MO-13", ""},
    {"tableGivenByName_additionsNotRead", "UA3AAA=MO-13\r\n", "UA3AAA=MO-08\r\n", true, 0, "MO-13",
     ""},
    {"additionsAFolder_nothingWritten", "UA3AAA=MO-13\r\n", "/", false, 5, nullptr,
     "cannot read your additions"},
    {"neither_nothingWritten", nullptr, nullptr, false, 5, nullptr,
     "cannot read the district table"},
};

class TagWithAdditions : public Learn, public ::testing::WithParamInterface<AdditionsCase> {};

TEST_P(TagWithAdditions, programsTable_additionsAheadOfIt) {
    const AdditionsCase& c = GetParam();
    // A table given by name is written as given.txt and there is no rda.txt, so its MO-13 can only
    // come from the named file.
    if (c.table)
        write_file(dir.file(c.given_table ? "given.txt" : "rda.txt"), c.table);
    // A folder under the additions' name exists but cannot be read as a file. That has to stop the
    // run, unlike additions that are simply absent.
    if (c.additions && std::string(c.additions) == "/")
        std::filesystem::create_directory(std::filesystem::u8path(local));
    else if (c.additions)
        write_file(local, c.additions);
    const std::string log = dir.file("log.adi");
    write_file(log, "<CALL:6>UA3AAA <QSO_DATE:8>20240101 <EOR>\r\n");
    std::vector<std::string> args{log};
    if (c.given_table)
        args = {"--table", dir.file("given.txt"), log};
    const auto o = run(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // An empty text is found in any string, so rows with "" ask nothing of standard error.
    EXPECT_TRUE(contains(o.err, c.says)) << o.err;
    const std::string tagged = dir.file("log_RDA.adi");
    // Without a district the run must have failed before making the tagged copy, and there is
    // nothing more to compare.
    if (!c.district) {
        EXPECT_FALSE(testsupport::exists(tagged));
        return;
    }
    // STATE is the part of the district before the hyphen, MO in all the rows. Both fields go in
    // behind CALL, and the other fields keep their order.
    EXPECT_EQ(read_file(tagged), "<CALL:6>UA3AAA <STATE:2>MO <CNTY:5>" + std::string(c.district) +
                                     " <QSO_DATE:8>20240101 <EOR>\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, TagWithAdditions, ::testing::ValuesIn(additions_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --check-table without FILE checks the program's table and then the
// user's additions, their lines named with their file.
struct CheckBothCase {
    const char* name;
    const char* additions; // null: none
    bool named;            // --check-table FILE naming the program's table
    int status;
    std::vector<std::string> says; // "LOCAL" stands for the additions' name
    // Compared for equality below, so false demands that the additions are not mentioned in the
    // report.
    bool summary_of_additions;
};

// The program's table is sound in all rows, so status 6 comes from the additions alone. Additions
// with only remarks count 0 entries and are no fault, and naming rda.txt by its path still brings
// in the additions.
const CheckBothCase check_both_cases[] = {
    {"noAdditions_tableAlone", nullptr, false, 0, {}, false},
    {"additionsCurrent_bothCounted",
     "RK3ZZB=MO-08\r\n",
     false,
     0,
     {"LOCAL: 1 entries: 1 current"},
     true},
    {"additionsOfNoDistrict_namedWithTheirFile",
     "# mine\r\nRK3ZZB=MO-99\r\n",
     false,
     6,
     {"LOCAL: line 2: RK3ZZB=MO-99: ", "LOCAL: 1 entries: 0 current"},
     true},
    {"additionsOnlyRemarks_noFault", "# nothing yet\r\n", false, 0, {"LOCAL: 0 entries"}, true},
    {"programsTableNamed_additionsChecked", "RK3ZZB=MO-99\r\n", true, 6, {"LOCAL: line 1: "}, true},
};

class CheckBoth : public Learn, public ::testing::WithParamInterface<CheckBothCase> {};

TEST_P(CheckBoth, programsTable_thenTheAdditions) {
    const CheckBothCase& c = GetParam();
    const std::string table = dir.file("rda.txt");
    write_file(table, "UA3AAA=MO-13\r\n");
    if (c.additions)
        write_file(local, c.additions);
    const auto o = c.named ? run({"--check-table", table}) : run({"--check-table"});
    EXPECT_EQ(o.status, c.status) << o.err;
    // The table's summary has to come first, ahead of whatever is said of the additions.
    EXPECT_TRUE(o.out.starts_with(shown(table) + ": 1 entries: 1 current")) << o.out;
    // Taken by value because the placeholder is replaced in it.
    for (std::string part : c.says) {
        // Replaces the first five characters whatever they are, so each text in says has to begin
        // with LOCAL.
        part.replace(0, 5, shown(local));
        EXPECT_TRUE(contains(o.out, part)) << part << "\n" << o.out;
    }
    EXPECT_EQ(contains(o.out, shown(local) + ": "), c.summary_of_additions) << o.out;
    EXPECT_EQ(read_file(table), "UA3AAA=MO-13\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, CheckBoth, ::testing::ValuesIn(check_both_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Another table named by --check-table is checked alone.
TEST_F(Learn, checkTableOfAnotherFile_additionsNotChecked) {
    // A district that gives status 6 when the additions are checked, so status 0 below shows that
    // they were left out.
    write_file(local, "RK3ZZB=MO-99\r\n");
    const std::string other = dir.file("club.txt");
    write_file(other, "UA3AAA=MO-13\r\n");
    const auto o = run({"--check-table", other});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_FALSE(contains(o.out, shown(local))) << o.out;
}

// A new user without a table: one log teaches the table, a second is
// tagged with it.
TEST_F(Learn, learnedIntoAdditions_tagsTheNextLog) {
    // The folder has no rda.txt, so the additions are the only table there is. The rest of the
    // test depends on this step, hence ASSERT.
    ASSERT_EQ(run({"--learn", "--add", home}).status, 0);
    const std::string next = dir.file("next.adi");
    // The first date lies within R0ZZB's dated entry and gets KK-10. The second lies outside it
    // and gets the plain KK-08, though the first log has no contact on that day.
    write_file(next, "<CALL:5>R0ZZB <QSO_DATE:8>20210703 <EOR>\r\n"
                     "<CALL:5>R0ZZB <QSO_DATE:8>20220101 <EOR>\r\n");
    const auto o = run({next});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(read_file(dir.file("next_RDA.adi")),
              "<CALL:5>R0ZZB <STATE:2>KK <CNTY:5>KK-10 <QSO_DATE:8>20210703 <EOR>\r\n"
              "<CALL:5>R0ZZB <STATE:2>KK <CNTY:5>KK-08 <QSO_DATE:8>20220101 <EOR>\r\n");
}

} // namespace
