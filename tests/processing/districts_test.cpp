// SPDX-License-Identifier: GPL-3.0-or-later
// Award progress against the list of districts: which contacts count with
// which district, worked and confirmed, what is counted apart or not at
// all, one log and several together, the text and CSV shown, the districts
// still needed; and the check of a table's entries by kind.
#include "processing/districts.h"

#include "processing/hashmapper.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>

using processing::contact_district;
using processing::district_source;
using processing::district_summary;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

enum class counted { current, deleted, not_counted };

struct AddCase {
    const char* name;
    std::string value;
    const char* counted_as; // the district, nullptr when not counted
    counted how;
};

const AddCase add_cases[] = {
    {"district", "MO-13", "MO-13", counted::current},
    {"contestForm", "TB02", "TB-02", counted::current},
    {"lowerCase", "tb-02", "TB-02", counted::current},
    {"zabaykalsky", "ZK-01", "ZK-01", counted::current},
    {"deletedOblast", "AB-01", "AB-01", counted::deleted},
    {"deletedDistrict", "KA-01", "KA-01", counted::deleted},
    {"deletedDistrictContestForm", "ka01", "KA-01", counted::deleted},
    {"noSuchNumber", "MO-99", nullptr, counted::not_counted},
    {"adifStateOfZabaykalsky", "CT-01", nullptr, counted::not_counted},
    {"noSuchOblast", "XY-01", nullptr, counted::not_counted},
    {"regionOnly", "MO", nullptr, counted::not_counted},
    {"empty", "", nullptr, counted::not_counted},
    {"overThirtyTwoBytes", std::string(40, 'M'), nullptr, counted::not_counted},
};

class Add : public ::testing::TestWithParam<AddCase> {};

TEST_P(Add, countedAsItsDistrictApartOrNot) {
    const AddCase& c = GetParam();
    district_summary s;
    s.add(c.value);
    s.add(c.value);
    switch (c.how) {
    case counted::not_counted:
        EXPECT_EQ(s.districts(), 0u);
        EXPECT_EQ(s.deleted_districts(), 0u);
        EXPECT_EQ(s.not_counted(), 2u);
        if (c.value.size() > district_summary::value_bytes) {
            EXPECT_EQ(s.long_values(), 2u);
            EXPECT_TRUE(s.not_counted_values().empty());
        } else {
            ASSERT_EQ(s.not_counted_values().size(), 1u);
            EXPECT_EQ(s.not_counted_values()[0].value, c.value);
            EXPECT_EQ(s.not_counted_values()[0].contacts, 2u);
        }
        return;
    case counted::deleted:
        EXPECT_EQ(s.districts(), 0u);
        EXPECT_EQ(s.contacts(), 0u);
        EXPECT_TRUE(s.oblasts().empty());
        EXPECT_EQ(s.deleted_districts(), 1u);
        EXPECT_EQ(s.deleted_contacts(), 2u);
        ASSERT_EQ(s.deleted().size(), 1u);
        EXPECT_EQ(s.deleted()[0].code.view(), c.counted_as);
        EXPECT_TRUE(s.deleted()[0].deleted);
        break;
    case counted::current:
        ASSERT_EQ(s.oblasts().size(), 1u);
        EXPECT_EQ(s.oblasts()[0].code, std::string(c.counted_as, 2));
        EXPECT_EQ(s.districts(), 1u);
        EXPECT_EQ(s.contacts(), 2u);
        EXPECT_EQ(s.deleted_districts(), 0u);
        break;
    }
    EXPECT_EQ(s.not_counted(), 0u);
    // Its normal form is the same district.
    s.add(c.counted_as);
    EXPECT_EQ(s.districts() + s.deleted_districts(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Values, Add, ::testing::ValuesIn(add_cases),
                         [](const auto& info) { return std::string(info.param.name); });

contact_district contact(std::string_view district, district_source source = district_source::log,
                         bool confirmed = false) {
    return {"UA3AAA", district, source, confirmed};
}

// A district is confirmed once one of its contacts is; confirmed districts
// are counted per oblast and in all; deleted ones stay apart.
TEST(Progress, confirmedDistricts_countedOncePerDistrict) {
    district_summary s;
    s.add(contact("TB-02"));
    s.add(contact("TB-02", district_source::table, true));
    s.add(contact("TB02", district_source::table, true));
    s.add(contact("TB-03"));
    s.add(contact("MO-13", district_source::exchange, true));
    s.add(contact("KA-01", district_source::log, true));
    EXPECT_EQ(s.districts(), 3u);
    EXPECT_EQ(s.confirmed(), 2u);
    EXPECT_EQ(s.contacts(), 5u);
    const auto rows = s.oblasts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].code, "MO");
    EXPECT_EQ(rows[0].confirmed, 1u);
    EXPECT_EQ(rows[1].code, "TB");
    EXPECT_EQ(rows[1].districts, 2u);
    EXPECT_EQ(rows[1].listed, 32u);
    EXPECT_EQ(rows[1].confirmed, 1u);
    EXPECT_EQ(rows[1].contacts, 4u);
    EXPECT_EQ(rows[1].needed(), 30u);
    EXPECT_EQ(s.from(district_source::log), 3u);
    EXPECT_EQ(s.from(district_source::table), 2u);
    EXPECT_EQ(s.from(district_source::exchange), 1u);
    ASSERT_EQ(s.deleted().size(), 1u);
    EXPECT_EQ(s.deleted()[0].confirmed, 1u);
}

// What a table of progress needs: a row for every oblast with districts,
// its districts by code and name with the needed ones marked, both names.
TEST(Progress, everyOblastAndItsDistricts_neededMarked) {
    district_summary s;
    s.add("ZK-05");
    s.add("AB-07");
    const auto rows = s.every_oblast();
    EXPECT_EQ(rows.size(), 83u);
    std::size_t listed = 0;
    for (const auto& row : rows)
        listed += row.listed;
    EXPECT_EQ(listed, s.listed());
    EXPECT_EQ(s.listed(), 2685u);
    const auto zk =
        std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.code == "ZK"; });
    ASSERT_NE(zk, rows.end());
    EXPECT_EQ(zk->of->adif_state, "CT");
    EXPECT_EQ(zk->of->name_ru, "Забайкальский край");
    EXPECT_EQ(zk->districts, 1u);
    EXPECT_EQ(zk->listed, 41u);
    const auto of_zk = s.districts_of(*zk->of);
    ASSERT_EQ(of_zk.size(), 41u);
    EXPECT_EQ(of_zk[4].code.view(), "ZK-05");
    EXPECT_FALSE(of_zk[4].needed());
    EXPECT_TRUE(of_zk[3].needed());
    EXPECT_EQ(of_zk[0].name, "Zheleznodorozhny District of Chita");
    // A deleted oblast has no row; its district worked is listed under it.
    const auto of_ab = s.districts_of(*processing::find_oblast("AB"));
    ASSERT_EQ(of_ab.size(), 1u);
    EXPECT_EQ(of_ab[0].code.view(), "AB-07");
    EXPECT_FALSE(of_ab[0].needed());
    EXPECT_EQ(of_ab[0].entry, nullptr);
    // The list's deleted districts are listed, never needed.
    const auto of_ka = s.districts_of(*processing::find_oblast("KA"));
    ASSERT_EQ(of_ka.size(), 26u);
    EXPECT_TRUE(of_ka[0].deleted);
    EXPECT_FALSE(of_ka[0].needed());
}

// Values that are no district are kept up to a bound, most frequent first;
// the rest are counted together.
TEST(Progress, valuesNotCounted_boundedAndMostFrequentFirst) {
    district_summary s;
    s.add("Moscow");
    for (std::size_t i = 0; i < district_summary::shown_values + 10; ++i)
        s.add("X" + std::to_string(i));
    s.add("Moscow");
    s.add("X1");
    s.add("X1");
    const auto values = s.not_counted_values();
    ASSERT_EQ(values.size(), district_summary::shown_values);
    EXPECT_EQ(values[0].value, "X1");
    EXPECT_EQ(values[0].contacts, 3u);
    EXPECT_EQ(values[1].value, "Moscow");
    EXPECT_EQ(values[1].contacts, 2u);
    EXPECT_EQ(values[2].value, "X0");
    EXPECT_EQ(s.other_values(), 11u); // X63 to X73
    EXPECT_EQ(s.not_counted(), district_summary::shown_values + 10 + 4);
}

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
                                      "<CALL:6>RA0ZZZ <cnty:5>AB-01 <EOR>\r\n"
                                      "<CALL:6>RA0ZZY <STATE:2>CT <CNTY:5>ZK-01 <EOR>\r\n");
        return dir.file("b.adi");
    }();

    processing::run_result count(const std::string& log, district_summary& s) {
        return processing::count_districts(processing::file_source(log), &table, s);
    }
};

TEST_F(Summary, untaggedLog_countsTheTablesDistrictsOnce) {
    district_summary s;
    EXPECT_EQ(count(untagged, s).status, processing::run_status::done);
    EXPECT_EQ(s.text(), "3 of 2685 RDA districts worked, 0 confirmed, in 4 contacts\n"
                        "MO Moscowskaya oblast: 2 of 68 districts, 0 confirmed, 3 contacts\n"
                        "NS Novosibirsk: 1 of 47 districts, 0 confirmed, 1 contacts\n"
                        "Contacts by the source of their district: 0 from the log's CNTY, 5 "
                        "from the table, 0 from the contest exchange\n"
                        "1 contacts with a district that is not an RDA district, not counted\n"
                        "  XY-01: 1 contacts\n");
}

TEST_F(Summary, taggedLog_countsCarriedDistrictsByTheirOwnOblast) {
    district_summary s;
    const auto r = count(tagged, s);
    EXPECT_EQ(r.status, processing::run_status::done);
    EXPECT_EQ(r.conflicts, 2u);
    EXPECT_EQ(s.text(),
              "4 of 2685 RDA districts worked, 0 confirmed, in 4 contacts\n"
              "MO Moscowskaya oblast: 1 of 68 districts, 0 confirmed, 1 contacts\n"
              "SP City of St. Petersburg: 1 of 18 districts, 0 confirmed, 1 contacts\n"
              "TB Tambov: 1 of 32 districts, 0 confirmed, 1 contacts\n"
              "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 1 of 41 districts, 0 confirmed, 1 "
              "contacts\n"
              "1 deleted RDA districts worked, counted apart, in 1 contacts\n"
              "  AB-01 (AB Aginsky Buryatsky Autonomous Okrug): a district of a deleted oblast, 1 "
              "contacts\n"
              "Contacts by the source of their district: 5 from the log's CNTY, 0 from the "
              "table, 0 from the contest exchange\n");
}

TEST_F(Summary, twoLogsTogether_textAndCsv) {
    district_summary s;
    count(untagged, s);
    count(tagged, s);
    s.add("KA-04");
    s.add(std::string(40, 'x'));
    s.add("Moscow \"centre\"");
    EXPECT_EQ(s.districts(), 7u);
    EXPECT_EQ(s.text(),
              "7 of 2685 RDA districts worked, 0 confirmed, in 8 contacts\n"
              "MO Moscowskaya oblast: 3 of 68 districts, 0 confirmed, 4 contacts\n"
              "NS Novosibirsk: 1 of 47 districts, 0 confirmed, 1 contacts\n"
              "SP City of St. Petersburg: 1 of 18 districts, 0 confirmed, 1 contacts\n"
              "TB Tambov: 1 of 32 districts, 0 confirmed, 1 contacts\n"
              "ZK Zabaykalsky Kraj (Chita before 2008-03-01): 1 of 41 districts, 0 confirmed, 1 "
              "contacts\n"
              "2 deleted RDA districts worked, counted apart, in 2 contacts\n"
              "  AB-01 (AB Aginsky Buryatsky Autonomous Okrug): a district of a deleted oblast, 1 "
              "contacts\n"
              "  KA-04 Oktjabr`Sky (KA Kalingrad): a deleted district, 1 contacts\n"
              "Contacts by the source of their district: 8 from the log's CNTY, 5 from the "
              "table, 0 from the contest exchange\n"
              "3 contacts with a district that is not an RDA district, not counted\n"
              "  Moscow \"centre\": 1 contacts\n"
              "  XY-01: 1 contacts\n"
              "  values over 32 bytes: 1 contacts\n");
    EXPECT_EQ(s.csv(), "kind,code,STATE,name,districts,of,confirmed,contacts\r\n"
                       "oblast,MO,MO,\"Moscowskaya oblast\",3,68,0,4\r\n"
                       "oblast,NS,NS,\"Novosibirsk\",1,47,0,1\r\n"
                       "oblast,SP,SP,\"City of St. Petersburg\",1,18,0,1\r\n"
                       "oblast,TB,TB,\"Tambov\",1,32,0,1\r\n"
                       "oblast,ZK,CT,\"Zabaykalsky Kraj (Chita before 2008-03-01)\",1,41,0,1\r\n"
                       "total,,,\"all oblasts\",7,2685,0,8\r\n"
                       "deleted oblast,AB-01,AB,\"\",1,,0,1\r\n"
                       "deleted district,KA-04,KA,\"Oktjabr`Sky\",1,,0,1\r\n"
                       "source,log,,\"the log's CNTY\",,,,8\r\n"
                       "source,table,,\"the table\",,,,5\r\n"
                       "source,exchange,,\"the contest exchange\",,,,0\r\n"
                       "not counted,\"Moscow \"\"centre\"\"\",,,,,,1\r\n"
                       "not counted,\"XY-01\",,,,,,1\r\n"
                       "not counted,,,\"values over 32 bytes\",,,,1\r\n");
}

TEST_F(Summary, nothingIsWritten_andAMissingLogIsReported) {
    district_summary s;
    EXPECT_EQ(count(dir.file("none.adi"), s).status, processing::run_status::input_unopenable);
    count(untagged, s);
    EXPECT_EQ(testsupport::names_in(dir.path()),
              (std::vector<std::string>{"a.adi", "b.adi", "rda.txt"}));
    EXPECT_EQ(district_summary().text(),
              "0 of 2685 RDA districts worked, 0 confirmed, in 0 contacts\n");
    EXPECT_EQ(district_summary().csv(), "kind,code,STATE,name,districts,of,confirmed,contacts\r\n"
                                        "total,,,\"all oblasts\",0,2685,0,0\r\n"
                                        "source,log,,\"the log's CNTY\",,,,0\r\n"
                                        "source,table,,\"the table\",,,,0\r\n"
                                        "source,exchange,,\"the contest exchange\",,,,0\r\n");
}

// Values from a log print escaped, in the text and the CSV alike.
TEST(Progress, valueWithControlBytes_printsEscaped) {
    district_summary s;
    s.add("MO\x1b[1m");
    EXPECT_NE(s.text().find("  MO\\x1b[1m: 1 contacts\n"), std::string::npos) << s.text();
    EXPECT_NE(s.csv().find("not counted,\"MO\\x1b[1m\",,,,,,1\r\n"), std::string::npos);
}

// The districts still needed, by oblast: a complete oblast is left out,
// a deleted district is never needed.
TEST(Needed, listsEachOblastsDistrictsNotWorked) {
    district_summary s;
    for (const char* d : {"NO-01", "NO-02", "NO-03", "TB-02", "KA-05"})
        s.add(d);
    const std::string text = s.needed_text();
    EXPECT_TRUE(text.starts_with("2680 of 2685 RDA districts needed\n"
                                 "AD Republic of Adygeya: 9 of 9 districts needed\n"
                                 "  AD-01 Maikop\n"))
        << text.substr(0, 200);
    EXPECT_EQ(text.find("NO Nenetsky"), std::string::npos);
    EXPECT_NE(text.find("TB Tambov: 31 of 32 districts needed\n  TB-01 "), std::string::npos);
    EXPECT_EQ(text.find("TB-02"), std::string::npos);
    EXPECT_NE(text.find("KA Kalingrad: 23 of 24 districts needed\n  KA-02 "), std::string::npos);
    EXPECT_EQ(text.find("KA-01"), std::string::npos);
    EXPECT_NE(text.find("ZK Zabaykalsky Kraj (Chita before 2008-03-01): 41 of 41 districts "
                        "needed\n  ZK-01 Zheleznodorozhny District of Chita\n"),
              std::string::npos);
    const std::string csv = s.needed_csv();
    EXPECT_TRUE(csv.starts_with("code,STATE,oblast,name\r\n"
                                "AD-01,AD,\"Republic of Adygeya\",\"Maikop\"\r\n"));
    EXPECT_NE(csv.find("\r\nZK-41,CT,\"Zabaykalsky Kraj (Chita before 2008-03-01)\","),
              std::string::npos);
    std::size_t rows = 0;
    for (char c : csv)
        rows += c == '\n';
    EXPECT_EQ(rows, 1u + 2680u);
}

// --check-table's classes, on a table through its load report: each entry
// that is not a current district gets its line, and the kinds are counted.
TEST(TableCheck, eachKindNamedAndCounted) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "Draft\r\nUA3AAA=MO-13\r\nUA3BBB=KA-01\r\nUA3CCC=AB-01\r\n"
                                    "UA3DDD=MO-99\r\nUA0EEE=CT-01\r\nUA3FFF=TB02\r\n"
                                    "UA3GGG=tb-02\r\nUA3HHH=ka01\r\nUA3III=TB-2\r\n"
                                    "UA3JJJ=Mo\x1b\r\nUA0KKK=ZK-41\r\n");
    processing::table_check check;
    std::vector<std::string> lines;
    processing::load_report report;
    report.each = [&](const processing::table_problem& p) {
        lines.push_back(check.add(p.line, p.key, p.value));
    };
    const processing::hashmapper table(dir.file("rda.txt"), &report);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "line 3: UA3BBB=KA-01: a deleted RDA district (Baltijsky)",
                  "line 4: UA3CCC=AB-01: a district of a deleted oblast (AB Aginsky Buryatsky "
                  "Autonomous Okrug)",
                  "line 5: UA3DDD=MO-99: not in the list of RDA districts",
                  "line 6: UA0EEE=CT-01: not in the list of RDA districts (CT is the STATE of "
                  "Zabaykalsky Kraj (Chita before 2008-03-01), whose districts are ZK-nn)",
                  "line 7: UA3FFF=TB02: another spelling of an RDA district (meant TB-02)",
                  "line 8: UA3GGG=tb-02: another spelling of an RDA district (meant TB-02)",
                  "line 9: UA3HHH=ka01: another spelling of a deleted RDA district (meant KA-01)",
                  "line 10: UA3III=TB-2: not an RDA district",
                  "line 11: UA3JJJ=Mo\\x1b: not an RDA district",
              }));
    EXPECT_EQ(check.faults(), report.entries_not_rda);
    EXPECT_EQ(check.count(processing::district_kind::deleted), 2u);
    EXPECT_EQ(check.count(processing::district_kind::no_district), 2u);
    EXPECT_EQ(check.count(processing::district_kind::other_spelling), 3u);
    EXPECT_EQ(check.count(processing::district_kind::not_district), 2u);
    EXPECT_EQ(check.summary("rda.txt", table.size()),
              "rda.txt: 11 entries: 2 current RDA districts, 2 deleted RDA districts, 2 not in "
              "the list of RDA districts, 3 other spellings of RDA districts, 2 not RDA "
              "districts");
}

// Dated lines with a fault are named and counted beside the entries; a
// table whose every entry is a current district and whose dated lines all
// apply passes.
TEST(TableCheck, datedLinesWithFaults_namedCountedAndFailTheCheck) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n"
                                    "UA9XYZ<20200101,20201231>=NS-13\r\n"
                                    "UA9XYZ<20201201,>=NS-14\r\n"
                                    "UA9XYZ<20201231,20200101>=NS-15\r\n"
                                    "UA9XYZ<2020-01-01,>=NS-16\r\n"
                                    "UA9AAA<20210101,>=NS99\r\n");
    processing::table_check check;
    std::vector<std::string> lines;
    processing::load_report report;
    report.each = [&](const processing::table_problem& p) {
        lines.push_back(check.add(p.line, p.key, p.value));
    };
    report.each_dated = [&](const processing::dated_problem& p) { lines.push_back(check.add(p)); };
    const processing::hashmapper table(dir.file("rda.txt"), &report);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "line 6: UA9AAA<20210101,>=NS99: not in the list of RDA districts",
                         "line 3: UA9XYZ<20201201,>=NS-14: its range overlaps that of line 2, "
                         "which wins where they overlap",
                         "line 4: UA9XYZ<20201231,20200101>=NS-15: its range ends before it "
                         "begins, never applied",
                         "line 5: UA9XYZ<2020-01-01,>=NS-16: not a range of ADIF dates "
                         "CALL<YYYYMMDD,YYYYMMDD>, never applied",
                     }));
    EXPECT_EQ(check.dated_faults(), 3u);
    EXPECT_EQ(check.faults(), 1u);
    EXPECT_FALSE(check.passed());
    EXPECT_TRUE(check.summary("rda.txt", table.size())
                    .ends_with(", 1 not in the list of RDA districts, 0 other spellings of RDA "
                               "districts, 0 not RDA "
                               "districts, 3 dated lines with faults"))
        << check.summary("rda.txt", table.size());

    processing::table_check clean;
    EXPECT_TRUE(clean.passed());
    EXPECT_EQ(clean.summary("rda.txt", 2),
              "rda.txt: 2 entries: 2 current RDA districts, 0 deleted RDA districts, 0 not in the "
              "list of RDA districts, 0 other spellings of RDA districts, 0 not RDA districts");
}

// The bundled examples, as --districts shows them: "N of M" per oblast
// from the list.
TEST(Progress, examples_nOfMPerOblast) {
    const processing::hashmapper table(ZELMORA_EXAMPLES "/rda.txt");
    district_summary s;
    for (const char* log : {"/sample.adi", "/tagged.adi"})
        EXPECT_EQ(processing::count_districts(
                      processing::file_source(std::string(ZELMORA_EXAMPLES) + log), &table, s)
                      .status,
                  processing::run_status::done);
    EXPECT_TRUE(s.text().starts_with(
        "10 of 2685 RDA districts worked, 0 confirmed, in 15 contacts\n"
        "KR Krasnodar: 1 of 64 districts, 0 confirmed, 2 contacts\n"
        "LO Leningradskaya oblast: 1 of 18 districts, 0 confirmed, 1 contacts\n"
        "MO Moscowskaya oblast: 3 of 68 districts, 0 confirmed, 5 contacts\n"))
        << s.text();
}

} // namespace
