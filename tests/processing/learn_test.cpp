// SPDX-License-Identifier: GPL-3.0-or-later
// A table learned from logs: one district gives a plain entry, several on
// different dates give dated ones, confirmed contacts outweigh unconfirmed
// ones, the rest of the disagreements are reported and learn nothing.
#include "processing/learn.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Feeds contacts to a table learner and checks what it returns as text. Three helpers flatten a
// learned table into strings, so a case can state its expected entries, disagreements and
// outweighed contacts as literals, order included. Contacts written in the code go through one
// helper that returns the finished table. Log files go through another that returns the learner
// itself, because its counts are checked besides its result. The last tests cover inputs that
// cannot be opened and the progress and stop hooks.
struct Contact {
    const char* call;
    const char* date;
    const char* cnty;
    const char* exchange = "";
    bool confirmed = false;
};

// Joins the entries in the table's own order, one per line, so a comparison also checks the
// sorting. A table without entries gives an empty string.
std::string lines_of(const processing::learned_table& t) {
    std::string out;
    for (const auto& e : t.entries)
        out += e.line() + "\n";
    return out;
}

// Each callsign is followed by a space, the last one too, which is why the expected texts end in
// one, as in "R0ZZB ".
std::string calls_of(const processing::learned_table& t) {
    std::string out;
    for (const auto& d : t.disagreements)
        out += d.callsign + " ";
    return out;
}

// Gives one item per outweighed record, naming the district that lost and then the one that won:
// "RK3ZZD MO-13 by MO-08; ".
std::string outweighed_of(const processing::learned_table& t) {
    std::string out;
    for (const auto& o : t.outweighed)
        out += o.callsign + " " + o.unconfirmed.district + " by " + o.by + "; ";
    return out;
}

// Builds a new learner on each call, so contacts of one case cannot reach the next. The exchange
// option is off unless asked for.
processing::learned_table learn(const std::vector<Contact>& contacts, bool exchange = false) {
    processing::table_learner learner({exchange});
    for (const Contact& c : contacts)
        learner.add_contact(c.call, c.date, c.cnty, c.exchange, c.confirmed);
    return learner.result();
}

// The two reports default to empty and are compared in every case, so a row that leaves them out
// still demands that nothing was reported.
struct Case {
    const char* name;
    std::vector<Contact> contacts;
    const char* lines;
    const char* disagreements = "";
    const char* outweighed = "";
};

// What decides is whether the districts' spans of days meet. In the moved case VO-29 ends on
// 20161231 and SP-01 starts on 20180201, so both get dated lines and there is no plain one. In the
// home case KK-08 runs from 20180110 to 20230501 with the other spans strictly inside and apart,
// so it becomes the plain entry. An activation on the home's last day, 20210704, is a disagreement
// instead. A confirmed contact displaces an unconfirmed district on a shared day, but not one two
// years later.
const Case cases[] = {
    {"oneDistrict_plain",
     {{"R0AA", "20190101", "KK-08"}, {"R0AA", "20230101", "KK-08"}},
     "R0AA=KK-08\n"},
    {"undatedOneDistrict_plain",
     {{"R0AA", "", "KK-08"}, {"R0AA", "2023", "KK-08"}, {"R0AA", "19291231", "KK-08"}},
     "R0AA=KK-08\n"},
    {"moved_datedLinesOnly",
     {{"UA1ZZC", "20180201", "SP-01"},
      {"UA1ZZC", "20150301", "VO-29"},
      {"UA1ZZC", "20240101", "SP-01"},
      {"UA1ZZC", "20161231", "VO-29"}},
     "UA1ZZC<20150301,20161231>=VO-29\nUA1ZZC<20180201,20240101>=SP-01\n"},
    {"homeWithActivations_plainAndDated",
     {{"R0ZZB", "20180110", "KK-08"},
      {"R0ZZB", "20220105", "VO-29"},
      {"R0ZZB", "20210703", "KK-10"},
      {"R0ZZB", "20210704", "KK-10"},
      {"R0ZZB", "20230501", "KK-08"}},
     "R0ZZB=KK-08\nR0ZZB<20210703,20210704>=KK-10\nR0ZZB<20220105,20220105>=VO-29\n"},
    {"activationOnHomesLastDay_disagreement",
     {{"R0ZZB", "20180110", "KK-08"},
      {"R0ZZB", "20210704", "KK-08"},
      {"R0ZZB", "20210703", "KK-10"},
      {"R0ZZB", "20210704", "KK-10"}},
     "",
     "R0ZZB "},
    {"activationsOverlapInsideHome_disagreement",
     {{"R0ZZB", "20180110", "KK-08"},
      {"R0ZZB", "20230501", "KK-08"},
      {"R0ZZB", "20210703", "KK-10"},
      {"R0ZZB", "20210705", "KK-10"},
      {"R0ZZB", "20210704", "VO-29"}},
     "",
     "R0ZZB "},
    {"sameDays_disagreement",
     {{"UB3ZZE", "20200101", "MO-08"},
      {"UB3ZZE", "20200101", "MO-13"},
      {"UB3ZZE", "20200601", "MO-13"}},
     "",
     "UB3ZZE "},
    {"confirmedOutweighsUnconfirmed",
     {{"RK3ZZD", "20200505", "MO-08", "", true},
      {"RK3ZZD", "20200505", "MO-13"},
      {"RK3ZZD", "20200506", "MO-13"}},
     "RK3ZZD=MO-08\n",
     "",
     "RK3ZZD MO-13 by MO-08; "},
    {"confirmedOutweighsOnlyWhereTheyDisagree",
     {{"RK3ZZD", "20200505", "MO-08", "", true}, {"RK3ZZD", "20220505", "MO-13"}},
     "RK3ZZD<20200505,20200505>=MO-08\nRK3ZZD<20220505,20220505>=MO-13\n"},
    {"confirmedHomeAroundActivation_bothKept",
     {{"R0ZZB", "20180110", "KK-08", "", true},
      {"R0ZZB", "20230501", "KK-08"},
      {"R0ZZB", "20210703", "KK-10"}},
     "R0ZZB=KK-08\nR0ZZB<20210703,20210703>=KK-10\n"},
    {"confirmedActivationInsideHome_bothKept",
     {{"R0ZZB", "20180110", "KK-08"},
      {"R0ZZB", "20230501", "KK-08"},
      {"R0ZZB", "20210703", "KK-10", "", true}},
     "R0ZZB=KK-08\nR0ZZB<20210703,20210703>=KK-10\n"},
    {"confirmedOnBothSides_disagreement",
     {{"RK3ZZD", "20200505", "MO-08", "", true}, {"RK3ZZD", "20200505", "MO-13", "", true}},
     "",
     "RK3ZZD "},
    {"undatedInTwoDistricts_disagreement",
     {{"RK3ZZD", "", "MO-08"}, {"RK3ZZD", "20200505", "MO-13"}},
     "",
     "RK3ZZD "},
    {"undatedUnconfirmedOutweighed",
     {{"RK3ZZD", "", "MO-08"}, {"RK3ZZD", "20200505", "MO-13", "", true}},
     "RK3ZZD=MO-13\n",
     "",
     "RK3ZZD MO-08 by MO-13; "},
    {"formsOfCallAndDistrict_normalized",
     {{" rw9zzf ", "20220909", "ns03"}, {"RW9ZZF", "20220910", "NS-03"}},
     "RW9ZZF=NS-03\n"},
    {"noCurrentDistrict_notLearned",
     {{"DL1ZZG", "20220910", "MA,Middlesex"},
      {"RV1ZZJ", "20220912", "XY-01"},
      {"RA2ZZA", "20000101", "KA-01"},
      {"RV1ZZK", "20220912", "MO-99"},
      {"UA0ZZH", "20220911", ""}},
     ""},
    {"noCallsign_notLearned", {{"", "20220910", "KK-08"}, {"R0 AA", "20220910", "KK-08"}}, ""},
    {"exchangeWithoutOption_ignored", {{"RZ3ZZK", "20240815", "", "TB02"}}, ""},
    {"sortedByCallsign",
     {{"UA1ZZC", "20150301", "VO-29"},
      {"R0ZZB", "20180110", "KK-08"},
      {"RA9ZZA", "20180110", "KK-08"}},
     "R0ZZB=KK-08\nRA9ZZA=KK-08\nUA1ZZC=VO-29\n"},
};

// Only ties the parameter type to the suite. The plain TEST cases named Learn do not use this
// fixture; the parameterized ones run under the name Learn/Learn, so the two kinds do not clash.
class Learn : public ::testing::TestWithParam<Case> {};

TEST_P(Learn, contacts_giveEntriesAndReport) {
    const Case& c = GetParam();
    const auto t = learn(c.contacts);
    EXPECT_EQ(lines_of(t), c.lines);
    EXPECT_EQ(calls_of(t), c.disagreements);
    EXPECT_EQ(outweighed_of(t), c.outweighed);
    // Each entry counts as either plain or dated: the home with two activations gives 1 + 2 = 3
    // entries.
    EXPECT_EQ(t.plain + t.dated, t.entries.size());
}

// The case's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Learn, Learn, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Learn, contactsInAnyOrder_sameTable) {
    std::vector<Contact> contacts;
    for (const Case& c : cases)
        contacts.insert(contacts.end(), c.contacts.begin(), c.contacts.end());
    // Calls of several cases repeat; renamed apart by their case they would
    // test less, so the whole mix is what must not depend on order.
    const auto first = learn(contacts);
    // A fixed seed makes the random numbers the same in each run, so a failing round can be
    // repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(contacts.begin(), contacts.end(), random);
        const auto again = learn(contacts);
        EXPECT_EQ(lines_of(again), lines_of(first));
        EXPECT_EQ(calls_of(again), calls_of(first));
        EXPECT_EQ(outweighed_of(again), outweighed_of(first));
    }
}

// Both districts have a confirmed contact, so neither gives way and the callsign is reported with
// the figures of each.
TEST(Learn, disagreement_listsEachDistrictWithItsContactsAndDays) {
    const auto t = learn({{"UB3ZZE", "20200101", "MO-08", "", true},
                          {"UB3ZZE", "20200601", "MO-13", "", true},
                          {"UB3ZZE", "20200101", "MO-13"},
                          {"UB3ZZE", "", "MO-13"}});
    // Stops the test here if the count is wrong, since the next line indexes the first element.
    ASSERT_EQ(t.disagreements.size(), 1u);
    const auto& d = t.disagreements[0].districts;
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].district, "MO-08");
    EXPECT_EQ(d[0].contacts, 1u);
    EXPECT_EQ(d[0].confirmed, 1u);
    EXPECT_EQ(d[0].first, 20200101u);
    EXPECT_EQ(d[0].last, 20200101u);
    EXPECT_EQ(d[1].district, "MO-13");
    EXPECT_EQ(d[1].contacts, 3u);
    EXPECT_EQ(d[1].confirmed, 1u);
    // The undated contact is one of the three counted, yet first and last come from the two dated
    // ones, 20200101 and 20200601.
    EXPECT_EQ(d[1].undated, 1u);
    EXPECT_EQ(d[1].first, 20200101u);
    EXPECT_EQ(d[1].last, 20200601u);
}

struct ExchangeCase {
    const char* name;
    Contact contact;
    const char* lines;
    std::uint64_t by_exchange;
    std::uint64_t differs;
};

// A district in the exchange wins over CNTY: "tb-03" against TB-02 gives TB-03, one taken by
// exchange and one differing. An empty CNTY is no difference. "001" is no district, so CNTY is
// used and nothing is counted. "599 TB02" yields nothing, since the exchange must be a district as
// a whole.
const ExchangeCase exchangeCases[] = {
    {"compact", {"RZ3ZZK", "20240815", "", "TB02"}, "RZ3ZZK=TB-02\n", 1, 0},
    {"withDash", {"RZ3ZZK", "20240815", "", "TB-02"}, "RZ3ZZK=TB-02\n", 1, 0},
    {"lowerCase", {"RZ3ZZK", "20240815", "", " tb-02 "}, "RZ3ZZK=TB-02\n", 1, 0},
    {"aheadOfCnty", {"RZ3ZZL", "20240815", "TB-02", "tb-03"}, "RZ3ZZL=TB-03\n", 1, 1},
    {"serialNumber_cntyTaken", {"RZ3ZZL", "20240815", "TB-02", "001"}, "RZ3ZZL=TB-02\n", 0, 0},
    {"notADistrict_nothing", {"RZ3ZZL", "20240815", "", "599 TB02"}, "", 0, 0},
};

class LearnExchange : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(LearnExchange, fromExchange_districtOfSrxString) {
    const ExchangeCase& c = GetParam();
    // Kept in a variable because the counts are read from the learner after the table is taken.
    processing::table_learner learner({true});
    learner.add_contact(c.contact.call, c.contact.date, c.contact.cnty, c.contact.exchange, false);
    EXPECT_EQ(lines_of(learner.result()), c.lines);
    EXPECT_EQ(learner.counts().by_exchange, c.by_exchange);
    EXPECT_EQ(learner.counts().exchange_differs, c.differs);
}

INSTANTIATE_TEST_SUITE_P(Learn, LearnExchange, ::testing::ValuesIn(exchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a lone Y or V confirms, with surrounding spaces ignored; "YES" shows that a matching first
// letter is not enough.
TEST(Learn, confirmedValues_yAndVInEitherCase) {
    for (const char* yes : {"Y", "y", "V", "v", " Y "})
        EXPECT_TRUE(processing::table_learner::confirms(yes)) << yes;
    for (const char* no : {"N", "R", "I", "", "YES", "Q"})
        EXPECT_FALSE(processing::table_learner::confirms(no)) << no;
}

// The macro must expand to a string literal, as it is joined to the next one at compile time. The
// closing slash lets file names be appended directly.
const std::string learnData = ZELMORA_TEST_DATA "/processing/learn/";

// One learner reads the logs in turn, so contacts add up across files. The status is checked with
// EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
processing::table_learner learn_logs(std::vector<std::string> logs, bool exchange) {
    processing::table_learner learner({exchange});
    for (const std::string& log : logs) {
        const auto r = learner.read_log(processing::file_source(learnData + log));
        EXPECT_EQ(r.status, processing::run_status::done) << log;
    }
    return learner;
}

TEST(LearnLogs, ownLog_agreeingDatedAndConfirmedContacts) {
    const auto learner = learn_logs({"home.adi"}, false);
    const auto t = learner.result();
    EXPECT_EQ(lines_of(t), "R0ZZB=KK-08\n"
                           "R0ZZB<20210703,20210704>=KK-10\n"
                           "RA9ZZA=KK-08\n"
                           "RK3ZZD=MO-08\n"
                           "RW9ZZF=NS-03\n"
                           "UA1ZZC<20150301,20161231>=VO-29\n"
                           "UA1ZZC<20180201,20240101>=SP-01\n");
    EXPECT_EQ(calls_of(t), "UB3ZZE ");
    EXPECT_EQ(outweighed_of(t), "RK3ZZD MO-13 by MO-08; ");
    EXPECT_EQ(learner.counts().contacts, 21u);
    EXPECT_EQ(learner.counts().with_district, 18u);
    EXPECT_EQ(learner.counts().not_current, 2u);
    // Counts the callsign in disagreement too: five have entries and UB3ZZE is the sixth. The
    // seven lines above are the 4 plain and 3 dated entries.
    EXPECT_EQ(t.callsigns, 6u);
    EXPECT_EQ(t.plain, 4u);
    EXPECT_EQ(t.dated, 3u);
}

// Spans grow across logs: the second file moves the last day of UA1ZZC in SP-01 from 20240101 to
// 20240816. It also brings five more contacts, 26 against 21.
TEST(LearnLogs, withContestLog_fromExchange) {
    const auto learner = learn_logs({"home.adi", "contest.adi"}, true);
    EXPECT_EQ(lines_of(learner.result()), "R0ZZB=KK-08\n"
                                          "R0ZZB<20210703,20210704>=KK-10\n"
                                          "RA9ZZA=KK-08\n"
                                          "RK3ZZD=MO-08\n"
                                          "RW9ZZF=NS-03\n"
                                          "RZ3ZZK=TB-02\n"
                                          "RZ3ZZL=TB-03\n"
                                          "UA1ZZC<20150301,20161231>=VO-29\n"
                                          "UA1ZZC<20180201,20240816>=SP-01\n");
    EXPECT_EQ(learner.counts().contacts, 26u);
    EXPECT_EQ(learner.counts().by_exchange, 4u);
    EXPECT_EQ(learner.counts().exchange_differs, 1u);
}

// With the option off, RZ3ZZL keeps the TB-02 of its CNTY instead of TB-03, and RZ3ZZK, known only
// by its exchange, is not learned.
TEST(LearnLogs, withContestLog_withoutExchangeOnlyCnty) {
    const auto learner = learn_logs({"contest.adi"}, false);
    EXPECT_EQ(lines_of(learner.result()), "RZ3ZZL=TB-02\n");
}

// A failed read must leave the learner empty. For the folder only the status is checked, not the
// error number.
TEST(LearnLogs, missingOrNoRegularFile_unopenable) {
    testsupport::tempdir dir;
    processing::table_learner learner;
    auto r = learner.read_log(processing::file_source(dir.file("missing.adi")));
    EXPECT_EQ(r.status, processing::run_status::input_unopenable);
    EXPECT_EQ(r.error, ENOENT);
    r = learner.read_log(processing::file_source(dir.folder()));
    EXPECT_EQ(r.status, processing::run_status::input_unopenable);
    EXPECT_EQ(learner.callsigns(), 0u);
}

TEST(LearnLogs, progressAndStop_fromTheHooks) {
    processing::table_learner learner;
    std::int64_t length = 0, last = 0;
    processing::progress hooks;
    hooks.begin = [&](std::int64_t n) { length = n; };
    hooks.advance = [&](std::int64_t n) { last = n; };
    auto r = learner.read_log(processing::file_source(learnData + "home.adi"), hooks);
    EXPECT_EQ(r.status, processing::run_status::done);
    EXPECT_GT(length, 0);
    // The hook receives the position reached, not a step, so its last call must equal the length
    // announced at the start.
    EXPECT_EQ(last, length);
    // Asks to stop from the first check on, so the same file that was read to its end above must
    // now report stopped.
    hooks.stop = [] { return true; };
    r = learner.read_log(processing::file_source(learnData + "home.adi"), hooks);
    EXPECT_EQ(r.status, processing::run_status::stopped);
}

} // namespace
