// SPDX-License-Identifier: GPL-3.0-or-later
// The engine sees the whole contact: dated districts by QSO_DATE, the
// district of the contest exchange, the most a contact holds, and what the
// district hook hears of each contact. Every case runs with buffers of 1, 7,
// 64 and 65536 bytes, which must agree.
#include "engine_support.h"

#include <gtest/gtest.h>

#include <vector>

using processing::hashmapper;
using testsupport::engine_report;
using testsupport::run_reporting;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

const std::string tail =
    " <MODE:2>CW <RST_SENT:3>599 <RST_RCVD:3>599 <COMMENT:20>nothing to see here <EOR>\r\n";

const std::string dated_table = "UA9XYZ=NS-12\r\n"
                                "UA9XYZ<20200101,20201231>=NS-13\r\n"
                                "UA9XYZ<20210101,>=NS-14\r\n"
                                "UA9XYZ<20200601,20200630>=NS-15\r\n"
                                "RA1DAT<,20191231>=MO-01\r\n"
                                "RA3AAA=TB-02\r\n"
                                "RA0UAA=ZK-05\r\n";

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

class Contacts : public ::testing::Test {
protected:
    tempdir dir;
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), dated_table);
        return dir.file("rda.txt");
    }()};

    // The run's report, the same with every buffer size.
    template <std::size_t Hold = (std::size_t(1) << 20)>
    engine_report run(const std::string& input, bool from_exchange = false) {
        write_file(dir.file("in.adi"), input);
        const std::string path = dir.file("in.adi");
        const engine_report whole = run_reporting<65536, Hold>(path, table, from_exchange);
        EXPECT_TRUE((run_reporting<1, Hold>(path, table, from_exchange) == whole)) << "1 byte";
        EXPECT_TRUE((run_reporting<7, Hold>(path, table, from_exchange) == whole)) << "7 bytes";
        EXPECT_TRUE((run_reporting<64, Hold>(path, table, from_exchange) == whole)) << "64 bytes";
        return whole;
    }
};

const Case dated_cases[] = {
    {"dateAfterCall_firstDayOfRange", "<CALL:6>UA9XYZ <QSO_DATE:8>20200101" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <QSO_DATE:8>20200101" + tail},
    {"dateBeforeCall_lastDayOfRange", "<QSO_DATE:8>20201231 <CALL:6>UA9XYZ <BAND:3>20M" + tail,
     "<QSO_DATE:8>20201231 <CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <BAND:3>20M" + tail},
    {"dayBeforeRange_plainEntry", "<CALL:6>UA9XYZ <QSO_DATE:8>20191231" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <QSO_DATE:8>20191231" + tail},
    {"firstDayOfOpenEnd", "<CALL:6>UA9XYZ <QSO_DATE:8>20210101" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-14 <QSO_DATE:8>20210101" + tail},
    {"farIntoOpenEnd", "<CALL:6>UA9XYZ <QSO_DATE:8>20991231" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-14 <QSO_DATE:8>20991231" + tail},
    {"overlap_firstInLoadOrderWins", "<CALL:6>UA9XYZ <QSO_DATE:8>20200615" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <QSO_DATE:8>20200615" + tail},
    {"noDate_plainEntry", "<CALL:6>UA9XYZ <BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M" + tail},
    {"dateNoAdifDate_plainEntry", "<CALL:6>UA9XYZ <QSO_DATE:10>2020-06-15" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <QSO_DATE:10>2020-06-15" + tail},
    {"dateOfContactBefore_plainEntry",
     "<QSO_DATE:8>20200615 <EOR>\r\n<CALL:6>UA9XYZ <BAND:3>20M" + tail,
     "<QSO_DATE:8>20200615 <EOR>\r\n<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M" + tail},
    {"dateOnLaterLineOfContact",
     "<CALL:6>UA9XYZ\r\n<BAND:3>20M\r\n<qso_date:8>20200301\r\n<EOR>\r\n",
     "<CALL:6>UA9XYZ\r\n<STATE:2>NS <CNTY:5>NS-13 "
     "<BAND:3>20M\r\n<qso_date:8>20200301\r\n<EOR>\r\n"},
    {"openStart_noPlain", "<CALL:6>RA1DAT <QSO_DATE:8>19991231" + tail,
     "<CALL:6>RA1DAT <STATE:2>MO <CNTY:5>MO-01 <QSO_DATE:8>19991231" + tail},
    {"noRangeHolds_noPlain_untouched", "<CALL:6>RA1DAT <QSO_DATE:8>20200101" + tail,
     "<CALL:6>RA1DAT <QSO_DATE:8>20200101" + tail},
    {"noDate_noPlain_untouched", "<CALL:6>RA1DAT <BAND:3>20M" + tail,
     "<CALL:6>RA1DAT <BAND:3>20M" + tail},
    {"dateAtEndOfLog", "<CALL:6>UA9XYZ <QSO_DATE:8>20200101",
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <QSO_DATE:8>20200101"},
    {"dateCutByEndOfLog", "<CALL:6>UA9XYZ <QSO_DATE:8>2020010",
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <QSO_DATE:8>2020010"},
    {"twoContactsTwoDates",
     "<CALL:6>UA9XYZ <QSO_DATE:8>20200101 <EOR><CALL:6>UA9XYZ <QSO_DATE:8>20210101" + tail,
     "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 <QSO_DATE:8>20200101 <EOR><CALL:6>UA9XYZ "
     "<STATE:2>NS <CNTY:5>NS-14 <QSO_DATE:8>20210101" +
         tail},
};

class DatedTagging : public Contacts, public ::testing::WithParamInterface<Case> {};

TEST_P(DatedTagging, output_isExpected) {
    EXPECT_EQ(run(GetParam().input).output, GetParam().expected);
}

auto case_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Contacts, DatedTagging, ::testing::ValuesIn(dated_cases), case_name);

// A long contact whose date comes late: held whole until its end.
TEST_F(Contacts, dateFarBehindCall_contactHeldAcrossReads) {
    const std::string padding = "<COMMENT:300>" + std::string(300, 'c') + " ";
    const std::string input =
        "<CALL:6>UA9XYZ " + padding + padding + "<QSO_DATE:8>20200101 <EOR>\r\n";
    const engine_report r = run(input);
    EXPECT_EQ(r.output, "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-13 " + padding + padding +
                            "<QSO_DATE:8>20200101 <EOR>\r\n");
    EXPECT_EQ(r.tagged, 1u);
    EXPECT_EQ(r.too_long, 0u);
}

// A contact holds at most Hold bytes from the field behind its callsign:
// one that is longer is decided with what those held, and counted.
TEST_F(Contacts, contactLongerThanHold_decidedWithWhatItHeld) {
    const std::string near =
        "<CALL:6>UA9XYZ <BAND:3>20M" + std::string(150, ' ') + "<CNTY:5>NS-12 <EOR>\r\n";
    const std::string far = "<CALL:6>UA9XYZ <BAND:3>20M" + std::string(300, ' ') +
                            "<QSO_DATE:8>20200101 <CNTY:5>NS-12 <EOR>\r\n";
    const engine_report held = run<256>(near);
    EXPECT_EQ(held.output, near);
    EXPECT_EQ(held.already_tagged, 1u);
    EXPECT_EQ(held.too_long, 0u);
    const engine_report cut = run<256>(far + near);
    EXPECT_EQ(cut.output, "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M" +
                              std::string(300, ' ') +
                              "<QSO_DATE:8>20200101 <CNTY:5>NS-12 <EOR>\r\n" + near);
    EXPECT_EQ(cut.too_long, 1u);
    EXPECT_EQ(cut.tagged, 1u);
    EXPECT_EQ(cut.already_tagged, 1u);
    // With room for it, the same contact is whole.
    EXPECT_EQ(run(far).output, far);
}

// The district sent in the exchange, on request, ahead of the table.
struct ExchangeCase {
    const char* name;
    std::string input;
    std::string expected;
    std::vector<std::string> conflicts;
};

const ExchangeCase exchange_cases[] = {
    {"contestForm",
     "<CALL:6>RA3AAA <SRX_STRING:4>TB02" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:4>TB02" + tail,
     {}},
    {"dashedForm",
     "<CALL:6>RA3AAA <SRX_STRING:5>TB-02" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:5>TB-02" + tail,
     {}},
    {"lowerCase_otherThanTable",
     "<CALL:6>RA3AAA <SRX_STRING:5>tb-03" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-03 <SRX_STRING:5>tb-03" + tail,
     {"RA3AAA TB-03 TB-02"}},
    {"beforeCall",
     "<srx_string:4>KR21 <CALL:6>RA3AAA <BAND:3>20M" + tail,
     "<srx_string:4>KR21 <CALL:6>RA3AAA <STATE:2>KR <CNTY:5>KR-21 <BAND:3>20M" + tail,
     {"RA3AAA KR-21 TB-02"}},
    {"callNotInTable",
     "<CALL:6>RA9NEW <SRX_STRING:4>NS12" + tail,
     "<CALL:6>RA9NEW <STATE:2>NS <CNTY:5>NS-12 <SRX_STRING:4>NS12" + tail,
     {}},
    {"zabaykalsky_stateCt",
     "<CALL:6>RA9NEW <SRX_STRING:4>ZK05" + tail,
     "<CALL:6>RA9NEW <STATE:2>CT <CNTY:5>ZK-05 <SRX_STRING:4>ZK05" + tail,
     {}},
    {"noDistrict_tableInstead",
     "<CALL:6>RA3AAA <SRX_STRING:4>MO99" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:4>MO99" + tail,
     {}},
    {"serialNumber_tableInstead",
     "<CALL:6>RA3AAA <SRX_STRING:3>599" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:3>599" + tail,
     {}},
    {"moreThanDistrict_tableInstead",
     "<CALL:6>RA3AAA <SRX_STRING:8>599 TB03" + tail,
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:8>599 TB03" + tail,
     {}},
    {"carriedCntyStays",
     "<CALL:6>RA3AAA <CNTY:5>TB-02 <SRX_STRING:4>TB03" + tail,
     "<CALL:6>RA3AAA <CNTY:5>TB-02 <SRX_STRING:4>TB03" + tail,
     {"RA3AAA TB-02 TB-03"}},
    {"exchangeOfContactBefore",
     "<SRX_STRING:4>TB03 <EOR> <CALL:6>RA3AAA <BAND:3>20M" + tail,
     "<SRX_STRING:4>TB03 <EOR> <CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <BAND:3>20M" + tail,
     {}},
};

class ExchangeTagging : public Contacts, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(ExchangeTagging, output_isExpected_conflictsListed) {
    const engine_report r = run(GetParam().input, true);
    EXPECT_EQ(r.output, GetParam().expected);
    EXPECT_EQ(r.conflicts, GetParam().conflicts);
    EXPECT_EQ(r.conflicted, GetParam().conflicts.size());
}

INSTANTIATE_TEST_SUITE_P(Contacts, ExchangeTagging, ::testing::ValuesIn(exchange_cases), case_name);

// Without the option the exchange is no source.
TEST_F(Contacts, exchangeWithoutOption_tableAsToday) {
    const std::string input = "<CALL:6>RA3AAA <SRX_STRING:4>TB03" + tail;
    EXPECT_EQ(run(input).output,
              "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:4>TB03" + tail);
}

// The district hook hears each contact's district, where it came from and
// whether the contact is confirmed (QSL_RCVD or LOTW_QSL_RCVD of Y or V,
// anywhere in the contact).
TEST_F(Contacts, districtHook_hearsSourceAndConfirmation) {
    const std::string input = "<CALL:6>UA9XYZ <QSL_RCVD:1>Y <EOR>\r\n"
                              "<LOTW_QSL_RCVD:1>V <CALL:6>RA3AAA <CNTY:5>TB-02 <EOR>\r\n"
                              "<CALL:6>RA3AAA <QSL_RCVD:1>N <LOTW_QSL_RCVD:1>y <EOR>\r\n"
                              "<CALL:6>RA3AAA <QSL_RCVD:1>R <SRX_STRING:4>TB03 <EOR>\r\n"
                              "<CALL:6>RA9NEW <CNTY:4>tb02 <qsl_rcvd:1>v <EOR>\r\n"
                              "<CALL:6>RA0UAA <QSL_RCVD:3>Yes <EOR>\r\n"
                              "<QSL_RCVD:1>Y <EOR><CALL:6>UA9XYZ <EOR>\r\n";
    EXPECT_EQ(
        run(input, true).sources,
        (std::vector<std::string>{"UA9XYZ NS-12 table+", "RA3AAA TB-02 log+", "RA3AAA TB-02 table+",
                                  "RA3AAA TB-03 exchange", "RA9NEW tb02 log+", "RA0UAA ZK-05 table",
                                  "UA9XYZ NS-12 table"}));
}

// The Zabaykalsky Kraj's districts get ADIF's STATE, CT, and a contact
// that carries ZK (as older copies wrote) or CT agrees with them.
TEST_F(Contacts, zabaykalsky_stateCtAndCarriedZkAgrees) {
    const engine_report r = run("<CALL:6>RA0UAA <EOR>\r\n"
                                "<CALL:6>RA0UAA <STATE:2>ZK <CNTY:5>ZK-05 <EOR>\r\n"
                                "<CALL:6>RA0UAA <STATE:2>CT <EOR>\r\n" +
                                tail);
    EXPECT_EQ(r.output, "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <EOR>\r\n"
                        "<CALL:6>RA0UAA <STATE:2>ZK <CNTY:5>ZK-05 <EOR>\r\n"
                        "<CALL:6>RA0UAA <CNTY:5>ZK-05 <STATE:2>CT <EOR>\r\n" +
                            tail);
    EXPECT_EQ(r.conflicted, 0u);
    EXPECT_EQ(r.tagged, 2u);
    EXPECT_EQ(r.already_tagged, 1u);
}

// KR21 for KR-21 is the same district written otherwise: counted, no
// conflict.
TEST_F(Contacts, sameDistrictWrittenOtherwise_countedNotConflict) {
    const engine_report r = run("<CALL:6>RA3AAA <CNTY:4>TB02 <EOR>\r\n"
                                "<CALL:6>RA3AAA <CNTY:5>tb-02 <EOR>\r\n"
                                "<CALL:6>RA3AAA <CNTY:5>TB-02 <EOR>\r\n");
    EXPECT_EQ(r.conflicted, 0u);
    EXPECT_EQ(r.written_otherwise, 1u);
    EXPECT_EQ(r.already_tagged, 3u);
}

} // namespace
