// SPDX-License-Identifier: GPL-3.0-or-later
// Award progress: which contacts count with which district, one log and
// several together, and the text and CSV shown.
#include "processing/districts.h"

#include "processing/hashmapper.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

using processing::district_summary;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

struct AddCase {
    const char* name;
    const char* value;
    const char* counted_as; // nullptr: not counted
};

const AddCase add_cases[] = {
    {"district", "MO-13", "MO-13"},
    {"contestForm", "TB02", "TB-02"},
    {"lowerCase", "tb-02", "TB-02"},
    {"deletedOblast", "AB-01", "AB-01"},
    {"noSuchOblast", "XY-01", nullptr},
    {"regionOnly", "MO", nullptr},
    {"empty", "", nullptr},
};

class Add : public ::testing::TestWithParam<AddCase> {};

TEST_P(Add, countedAsItsDistrictOrNot) {
    district_summary s;
    s.add(GetParam().value);
    s.add(GetParam().value);
    if (!GetParam().counted_as) {
        EXPECT_EQ(s.districts(), 0u);
        EXPECT_EQ(s.not_counted(), 2u);
        return;
    }
    ASSERT_EQ(s.oblasts().size(), 1u);
    EXPECT_EQ(s.oblasts()[0].code, std::string(GetParam().counted_as, 2));
    EXPECT_EQ(s.districts(), 1u);
    EXPECT_EQ(s.contacts(), 2u);
    s.add(GetParam().counted_as);
    EXPECT_EQ(s.districts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, Add, ::testing::ValuesIn(add_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class Summary : public ::testing::Test {
protected:
    tempdir dir;
    processing::hashmapper table{[this] {
        write_file(dir.file("rda.txt"), "UA3AAA=MO-13\r\nUA3BBB=MO-06\r\nRA3CCC=TB-02\r\n"
                                        "RW9DDD=NS-03\r\nUA9EEE=XY-01\r\n");
        return dir.file("rda.txt");
    }()};

    // An untagged log: every district comes from the table.
    std::string untagged = [this] {
        write_file(dir.file("a.adi"), "<CALL:6>UA3AAA <BAND:3>20M <EOR>\r\n"
                                      "<CALL:6>UA3AAA <BAND:3>40M <EOR>\r\n"
                                      "<CALL:6>UA3BBB <BAND:3>20M <EOR>\r\n"
                                      "<CALL:6>RW9DDD <BAND:3>20M <EOR>\r\n"
                                      "<CALL:6>UA9EEE <BAND:3>20M <EOR>\r\n"
                                      "<CALL:6>DL1ABC <BAND:3>20M <EOR>\r\n");
        return dir.file("a.adi");
    }();
    // A log tagged by hand: each contact counts with what it carries.
    std::string tagged = [this] {
        write_file(dir.file("b.adi"), "<CALL:6>RA3CCC <STATE:2>MO <CNTY:4>TB02 <EOR>\r\n"
                                      "<CALL:6>RA3ZZZ <CNTY:5>SP-01 <EOR>\r\n"
                                      "<CALL:6>UA3AAA <CNTY:5>MO-01 <EOR>\r\n"
                                      "<CALL:6>RA0ZZZ <cnty:5>AB-01 <EOR>\r\n");
        return dir.file("b.adi");
    }();

    processing::run_result count(const std::string& log, district_summary& s) {
        return processing::count_districts(processing::file_source(log), &table, s);
    }
};

TEST_F(Summary, untaggedLog_countsTheTablesDistrictsOnce) {
    district_summary s;
    EXPECT_EQ(count(untagged, s).status, processing::run_status::done);
    EXPECT_EQ(s.text(), "3 RDA districts worked in 4 contacts\n"
                        "MO Moscowskaya oblast: 2 districts, 3 contacts\n"
                        "NS Novosibirsk: 1 districts, 1 contacts\n"
                        "1 contacts with a district that is not an RDA district, not counted\n");
}

TEST_F(Summary, taggedLog_countsCarriedDistrictsByTheirOwnOblast) {
    district_summary s;
    const auto r = count(tagged, s);
    EXPECT_EQ(r.status, processing::run_status::done);
    EXPECT_EQ(r.conflicts, 2u);
    EXPECT_EQ(s.text(), "4 RDA districts worked in 4 contacts\n"
                        "AB Aginsky Buryatsky Autonomous Okrug: 1 districts, 1 contacts\n"
                        "MO Moscowskaya oblast: 1 districts, 1 contacts\n"
                        "SP City of St. Petersburg: 1 districts, 1 contacts\n"
                        "TB Tambov: 1 districts, 1 contacts\n");
}

TEST_F(Summary, twoLogsTogether_textAndCsv) {
    district_summary s;
    count(untagged, s);
    count(tagged, s);
    EXPECT_EQ(s.districts(), 7u);
    EXPECT_EQ(s.text(), "7 RDA districts worked in 8 contacts\n"
                        "AB Aginsky Buryatsky Autonomous Okrug: 1 districts, 1 contacts\n"
                        "MO Moscowskaya oblast: 3 districts, 4 contacts\n"
                        "NS Novosibirsk: 1 districts, 1 contacts\n"
                        "SP City of St. Petersburg: 1 districts, 1 contacts\n"
                        "TB Tambov: 1 districts, 1 contacts\n"
                        "1 contacts with a district that is not an RDA district, not counted\n");
    EXPECT_EQ(s.csv(), "STATE,name,districts,contacts\r\n"
                       "AB,\"Aginsky Buryatsky Autonomous Okrug\",1,1\r\n"
                       "MO,\"Moscowskaya oblast\",3,4\r\n"
                       "NS,\"Novosibirsk\",1,1\r\n"
                       "SP,\"City of St. Petersburg\",1,1\r\n"
                       "TB,\"Tambov\",1,1\r\n"
                       ",\"total\",7,8\r\n");
}

TEST_F(Summary, nothingIsWritten_andAMissingLogIsReported) {
    district_summary s;
    EXPECT_EQ(count(dir.file("none.adi"), s).status, processing::run_status::input_unopenable);
    count(untagged, s);
    EXPECT_EQ(testsupport::names_in(dir.path()),
              (std::vector<std::string>{"a.adi", "b.adi", "rda.txt"}));
    EXPECT_EQ(district_summary().text(), "0 RDA districts worked in 0 contacts\n");
    EXPECT_EQ(district_summary().csv(), "STATE,name,districts,contacts\r\n,\"total\",0,0\r\n");
}

} // namespace
