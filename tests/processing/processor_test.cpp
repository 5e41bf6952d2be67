// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging engine: what is inserted where, what is left alone, and that
// the output never depends on how the reads split the input.
#include "engine_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using processing::hashmapper;
using testsupport::engine_report;
using testsupport::read_file;
using testsupport::run_engine;
using testsupport::run_reporting;
using testsupport::string_writer;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

const std::string table_text =
    "UA9XYZ=XY-12\r\nR0AAA=QW-07\r\nUA1ONE=Q\r\nUA2SIX=AB-123\r\nRA3AAA=TB-02\r\n"
    "RA0UAA=ZK-05\r\n"
    "RA3LONG=" +
    std::string(33, 'L') + "\r\n";
// What follows a record in the examples: more than 63 bytes of log.
const std::string tail =
    " <MODE:2>CW <RST_SENT:3>599 <RST_RCVD:3>599 <COMMENT:20>nothing to see here <EOR>\r\n";

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

const Case cases[] = {
    {"spaced", "<CALL:6>UA9XYZ <BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M" + tail},
    {"unspaced", "<CALL:6>UA9XYZ<BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ<STATE:2>XY<CNTY:5>XY-12<BAND:3>20M" + tail},
    {"nextFieldOnNextLine", "<CALL:6>UA9XYZ\r\n<BAND:3>20M\r\n" + tail,
     "<CALL:6>UA9XYZ\r\n<STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M\r\n" + tail},
    {"existingState", "<CALL:6>UA9XYZ <STATE:2>XY <BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <STATE:2>XY <BAND:3>20M" + tail},
    {"existingStateLowerCase", "<CALL:6>UA9XYZ <state:2>XY <BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <state:2>XY <BAND:3>20M" + tail},
    {"fiveByteCall", "<CALL:5>R0AAA <BAND:3>20M" + tail,
     "<CALL:5>R0AAA <STATE:2>QW <CNTY:5>QW-07 <BAND:3>20M" + tail},
    {"leadingZeroLength", "<CALL:006>UA9XYZ <BAND:3>20M" + tail,
     "<CALL:006>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M" + tail},
    {"lowerCaseFieldName", "<call:6>UA9XYZ <band:3>20M" + tail,
     "<call:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <band:3>20M" + tail},
    {"typeIndicator", "<CALL:6:S>UA9XYZ <BAND:3>20M" + tail,
     "<CALL:6:S>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M" + tail},
    {"doubledAngle", "<<CALL:6>UA9XYZ <BAND:3>20M" + tail,
     "<<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M" + tail},
    {"twoRecordsOnOneLine", "<CALL:6>UA9XYZ <EOR> <CALL:5>R0AAA <BAND:3>20M" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR> <CALL:5>R0AAA <STATE:2>QW <CNTY:5>QW-07 "
     "<BAND:3>20M" +
         tail},
    {"nextFieldIsCall", "<CALL:6>UA9XYZ <CALL:5>R0AAA <EOR>" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <CALL:5>R0AAA <STATE:2>QW <CNTY:5>QW-07 <EOR>" +
         tail},
    {"shortRecordAtEndOfFile", "<CALL:6>UA9XYZ <EOR>\r\n",
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n"},
    {"cntyLengthIsValueLength", "<CALL:6>UA2SIX <BAND:3>20M" + tail,
     "<CALL:6>UA2SIX <STATE:2>AB <CNTY:6>AB-123 <BAND:3>20M" + tail},
    {"rejectedTagEndsAtAngle", "<CALL:<CALL:6>UA9XYZ <EOR>" + tail,
     "<CALL:<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>" + tail},
    {"rejectedCallsignEndsAtAngle", "<CALL:7>UA9XYZ<CALL:6>UA9XYZ <EOR>" + tail,
     "<CALL:7>UA9XYZ<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>" + tail},
    {"headerCallIsExamined", "ADIF export <CALL:6>UA9XYZ <EOH>\r\n",
     "ADIF export <CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOH>\r\n"},
    // A STATE field anywhere in the contact is its own: only CNTY goes in.
    {"stateFarBehind_onlyCntyGoesIn", "<CALL:6>UA9XYZ <BAND:3>20M <STATE:2>XY <EOR>" + tail,
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <BAND:3>20M <STATE:2>XY <EOR>" + tail},
    {"stateBeforeCall_onlyCntyGoesIn", "<STATE:2>XY <CALL:6>UA9XYZ <BAND:3>20M <EOR>" + tail,
     "<STATE:2>XY <CALL:6>UA9XYZ <CNTY:5>XY-12 <BAND:3>20M <EOR>" + tail},
    {"stateOfContactBeforeIsNotThisOnes",
     "<STATE:2>QW <EOR> <CALL:6>UA9XYZ <BAND:3>20M <EOR>" + tail,
     "<STATE:2>QW <EOR> <CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M <EOR>" + tail},
    {"stateInHeaderIsNoContactsField", "<STATE:2>QW <EOH> <CALL:6>UA9XYZ <BAND:3>20M <EOR>" + tail,
     "<STATE:2>QW <EOH> <CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M <EOR>" + tail},
    {"nameLikeStateIsNotState", "<CALL:6>UA9XYZ <STATES:2>XY <EOR>" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <STATES:2>XY <EOR>" + tail},
    {"nameLikeCntyIsNotCnty", "<CALL:6>UA9XYZ <CNTYX:5>XY-12 <EOR>" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <CNTYX:5>XY-12 <EOR>" + tail},
    {"endInsideLookaheadAfterState", "<CALL:6>UA9XYZ <STATE:2>XY <CN",
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <STATE:2>XY <CN"},
    {"endRightAfterStateField", "<CALL:6>UA9XYZ <STATE:2>XY",
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <STATE:2>XY"},
    // Scanning goes on at the field behind the callsign, so a second CALL
    // field of a contact is examined too, with the contact's fields: its
    // STATE names another oblast than the second callsign's district.
    {"secondCallOfContact", "<CALL:6>UA9XYZ <STATE:2>XY <CALL:5>R0AAA <EOR>" + tail,
     "<CALL:6>UA9XYZ <CNTY:5>XY-12 <STATE:2>XY <CALL:5>R0AAA <EOR>" + tail},
    {"secondCallOfContactWithoutState", "<CALL:6>UA9XYZ <BAND:3>20M <CALL:5>R0AAA <EOR>" + tail,
     "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <BAND:3>20M <CALL:5>R0AAA <STATE:2>QW "
     "<CNTY:5>QW-07 <EOR>" +
         tail},
    // The data of a field is scanned too: a CALL field inside STATE data is
    // examined; neither callsign's oblast is that STATE, so nothing goes in.
    {"callFieldInsideStateData", "<CALL:6>UA9XYZ <STATE:15><CALL:5>R0AAA  <EOR>" + tail,
     "<CALL:6>UA9XYZ <STATE:15><CALL:5>R0AAA  <EOR>" + tail},
    // ADIF's STATE of Zabaykalsky Kraj is CT.
    {"zabaykalskyStateIsCt", "<CALL:6>RA0UAA <BAND:3>20M" + tail,
     "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <BAND:3>20M" + tail},
    {"zabaykalskyStateCtCarried", "<CALL:6>RA0UAA <STATE:2>CT <BAND:3>20M" + tail,
     "<CALL:6>RA0UAA <CNTY:5>ZK-05 <STATE:2>CT <BAND:3>20M" + tail},
};

// Contacts that already carry their district: left as they are.
const Case already_tagged[] = {
    {"cntyBehindCall", "<CALL:6>UA9XYZ <CNTY:5>XY-12 <EOR>" + tail, ""},
    {"cntyBehindCallLowerCase", "<call:6>UA9XYZ <cnty:5>XY-12 <EOR>" + tail, ""},
    {"cntyBehindCallUnspaced", "<CALL:6>UA9XYZ<CNTY:5>XY-12<EOR>" + tail, ""},
    {"cntyWithOtherValue", "<CALL:6>UA9XYZ <CNTY:5>ZZ-99 <EOR>" + tail, ""},
    {"stateThenCnty", "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateThenCntyCrLf", "<CALL:6>UA9XYZ\r\n<STATE:2>XY\r\n<CNTY:5>XY-12\r\n<EOR>" + tail, ""},
    {"stateThenCntyAnyCase", "<CALL:6>UA9XYZ <State:2>XY <cNtY:5>XY-12 <EOR>" + tail, ""},
    {"stateWithTypeIndicator", "<CALL:6>UA9XYZ <STATE:2:E>XY <CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateLengthWithLeadingZero", "<CALL:6>UA9XYZ <STATE:02>XY <CNTY:5>XY-12 <EOR>" + tail, ""},
    {"thirtyBlanksBeforeState",
     "<CALL:6>UA9XYZ" + std::string(30, ' ') + "<STATE:2>XY <CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateThenCntyEndingAtLimit",
     "<CALL:6>UA9XYZ <STATE:2>XY" + std::string(15, ' ') + "<CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateThenCntyAtEndOfFile", "<CALL:6>UA9XYZ <STATE:2>XY <CNTY:", ""},
    // A CNTY field anywhere in the contact: no second one goes in.
    {"stateThenCntyJustPastLimit",
     "<CALL:6>UA9XYZ <STATE:2>XY" + std::string(16, ' ') + "<CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateThenThirtyBlanksThenCnty",
     "<CALL:6>UA9XYZ <STATE:2>XY" + std::string(30, ' ') + "<CNTY:5>XY-12 <EOR>" + tail, ""},
    {"stateThenOtherFieldThenCnty", "<CALL:6>UA9XYZ <STATE:2>XY <BAND:3>20M <CNTY:5>XY-12" + tail,
     ""},
    {"stateWithoutLength", "<CALL:6>UA9XYZ <STATE:>XY <CNTY:5>XY-12" + tail, ""},
    {"cntyFarBehind",
     "<CALL:6>UA9XYZ <BAND:3>20M" + std::string(500, ' ') + "<COMMENT:4>long <CNTY:5>XY-12 <EOR>" +
         tail,
     ""},
    {"cntyBeforeCall", "<CNTY:5>XY-12 <QSO_DATE:8>20200101 <CALL:6>UA9XYZ <BAND:3>20M <EOR>" + tail,
     ""},
    {"cntyOnNextLineOfContact",
     "<CALL:6>UA9XYZ <BAND:3>20M\r\n<MODE:2>CW\r\n<CNTY:5>XY-12\r\n<EOR>" + tail, ""},
    {"cntyAtEndOfFile", "<CALL:6>UA9XYZ <CNTY:", ""},
};

const Case unchanged[] = {
    {"tooLongDeclared", "<CALL:7>UA9XYZ <BAND:3>20M" + tail, ""},
    {"tooShortDeclared", "<CALL:5>UA9XYZ <BAND:3>20M" + tail, ""},
    {"lowerCaseCallsign", "<CALL:6>ua9xyz <BAND:3>20M" + tail, ""},
    {"notInTable", "<CALL:6>UA9XYA <BAND:3>20M" + tail, ""},
    {"blankBeforeLength", "<CALL: 6>UA9XYZ <BAND:3>20M" + tail, ""},
    {"noLength", "<CALL:>UA9XYZ <BAND:3>20M" + tail, ""},
    {"typeIndicatorTooLong", "<CALL:6:SS>UA9XYZ <BAND:3>20M" + tail, ""},
    {"typeIndicatorNotLetter", "<CALL:6:1>UA9XYZ <BAND:3>20M" + tail, ""},
    {"declaredLengthThree", "<CALL:3>UA9 <BAND:3>20M" + tail, ""},
    {"notUorR", "<CALL:6>DL1ABC <BAND:3>20M" + tail, ""},
    {"lastFieldOfFile", "<CALL:6>UA9XYZ \r\n", ""},
    {"valueShorterThanTwo", "<CALL:6>UA1ONE <BAND:3>20M" + tail, ""},
    {"hugeDeclaredLength", "<CALL:99999999999>UA9XYZ <BAND:3>20M" + tail, ""},
    {"nextFieldCutOffByEnd", "<CALL:6>UA9XYZ <STA", ""},
    {"nextFieldCutOffByEndCouldBeCnty", "<CALL:6>UA9XYZ <CN", ""},
    {"noTagAtAll", std::string("binary \0\x1A\xFF\r\n bytes <CALX:6>UA9XYZ <", 35) + tail, ""},
    {"emptyFile", "", ""},
};

// Contacts that carry a district, left as they are: whether each is in
// conflict with the table, as "CALLSIGN CARRIED TABLE".
struct ConflictCase {
    const char* name;
    std::string input;
    std::vector<std::string> conflicts;
};

const ConflictCase conflict_cases[] = {
    {"sameDistrict", "<CALL:6>RA3AAA <CNTY:5>TB-02 <EOR>" + tail, {}},
    {"sameDistrictOtherCase", "<CALL:6>RA3AAA <STATE:2>tb <CNTY:5>tb-02 <EOR>" + tail, {}},
    {"stateAndCntyAgree", "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-02 <EOR>" + tail, {}},
    {"otherDistrict", "<CALL:6>RA3AAA <CNTY:5>TB-03 <EOR>" + tail, {"RA3AAA TB-03 TB-02"}},
    {"otherDistrictWithState",
     "<CALL:6>RA3AAA <STATE:2>TB <CNTY:5>TB-03 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    // The same district written otherwise is no conflict.
    {"contestForm", "<CALL:6>RA3AAA <CNTY:4>TB02 <EOR>" + tail, {}},
    {"contestFormLowerCase", "<CALL:6>RA3AAA <CNTY:5>tb-02 <EOR>" + tail, {}},
    {"contestFormOtherDistrict", "<CALL:6>RA3AAA <CNTY:4>TB03 <EOR>" + tail, {"RA3AAA TB03 TB-02"}},
    {"stateDataLongerThanDeclared",
     "<CALL:6>UA9XYZ <STATE:1>XY <CNTY:5>XY-12" + tail,
     {"UA9XYZ X/XY-12 XY-12"}},
    // A STATE that names another oblast than the table's district, and no
    // CNTY: nothing goes in, rather than a record that disagrees with itself.
    {"stateOtherOblastWithoutCnty",
     "<CALL:6>RA3AAA <STATE:2>MO <BAND:3>20M <EOR>" + tail,
     {"RA3AAA MO/ TB-02"}},
    {"stateOtherOblastFarBehind",
     "<CALL:6>RA3AAA <BAND:3>20M <STATE:2>MO <EOR>" + tail,
     {"RA3AAA MO/ TB-02"}},
    {"cntyFarBehindOtherDistrict",
     "<CALL:6>RA3AAA <BAND:3>20M" + std::string(300, ' ') + "<CNTY:5>TB-03 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    // Zabaykalsky Kraj: STATE CT, or ZK as an older copy wrote it.
    {"zabaykalskyCt", "<CALL:6>RA0UAA <STATE:2>CT <CNTY:5>ZK-05 <EOR>" + tail, {}},
    {"zabaykalskyZk", "<CALL:6>RA0UAA <STATE:2>ZK <CNTY:5>ZK-05 <EOR>" + tail, {}},
    {"stateDisagreesWithCnty",
     "<CALL:6>RA3AAA <STATE:2>MO <CNTY:5>TB-02 <EOR>" + tail,
     {"RA3AAA MO/TB-02 TB-02"}},
    {"stateDisagreesOtherDistrict",
     "<CALL:6>RA3AAA <STATE:2>MO <CNTY:5>MO-12 <EOR>" + tail,
     {"RA3AAA MO-12 TB-02"}},
    {"bothDisagree",
     "<CALL:6>RA3AAA <STATE:2>MO <CNTY:5>SP-01 <EOR>" + tail,
     {"RA3AAA MO/SP-01 TB-02"}},
    {"lowerCaseNames",
     "<call:6>RA3AAA <state:2>TB <cnty:5>TB-03 <eor>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    {"typeIndicators",
     "<CALL:6:S>RA3AAA <STATE:2:E>TB <CNTY:5:E>TB-03 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    {"lineEndsBetweenFields",
     "<CALL:6>RA3AAA\r\n<STATE:2>TB\r\n<CNTY:5>TB-03\r\n<EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    // "<CNTY:" ends on the 32nd byte from the STATE field's '<': its value
    // lies beyond the bytes that tell whether the contact is tagged.
    {"cntyValueBeyondLookahead",
     "<CALL:6>RA3AAA <STATE:2>TB" + std::string(15, ' ') + "<CNTY:005>TB-03 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    {"emptyStateIsNoState",
     "<CALL:6>RA3AAA <STATE:0> <CNTY:5>TB-03 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02"}},
    {"longestComparedValue",
     "<CALL:6>RA3AAA <CNTY:32>" + std::string(32, 'V') + " <EOR>" + tail,
     {"RA3AAA " + std::string(32, 'V') + " TB-02"}},
    {"valueTooLongToCompare",
     "<CALL:6>RA3AAA <CNTY:33>" + std::string(33, 'V') + " <EOR>" + tail,
     {}},
    {"tableDistrictTooLongToCompare", "<CALL:7>RA3LONG <CNTY:5>TB-03 <EOR>" + tail, {}},
    {"cntyWithoutLength", "<CALL:6>RA3AAA <CNTY:>TB-03 <EOR>" + tail, {}},
    {"valueCutByEndOfFile", "<CALL:6>RA3AAA <CNTY:5>TB-0", {}},
    {"valueEndsWithFile", "<CALL:6>RA3AAA <CNTY:5>TB-03", {"RA3AAA TB-03 TB-02"}},
    // The carried district is read only for callsigns of the table.
    {"notInTable", "<CALL:6>RA3ZZZ <STATE:2>MO <CNTY:5>TB-02 <EOR>" + tail, {}},
    {"twoOnOneLine",
     "<CALL:6>RA3AAA <CNTY:5>TB-03 <EOR><CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-13 <EOR>" + tail,
     {"RA3AAA TB-03 TB-02", "UA9XYZ XY-13 XY-12"}},
};

class Engine : public ::testing::Test {
protected:
    tempdir dir;
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), table_text);
        return dir.file("rda.txt");
    }()};

    std::string run(const std::string& input) {
        write_file(dir.file("in.adi"), input);
        return run_engine<65536>(dir.file("in.adi"), table);
    }
};

class Tagging : public Engine, public ::testing::WithParamInterface<Case> {};
class Untouched : public Engine, public ::testing::WithParamInterface<Case> {};
class AlreadyTagged : public Engine, public ::testing::WithParamInterface<Case> {};

TEST_P(Tagging, output_isExpected) {
    EXPECT_EQ(run(GetParam().input), GetParam().expected);
}
TEST_P(Untouched, output_equalsInput) {
    EXPECT_EQ(run(GetParam().input), GetParam().input);
}

auto case_name = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Examples, Tagging, ::testing::ValuesIn(cases), case_name);
INSTANTIATE_TEST_SUITE_P(Examples, Untouched, ::testing::ValuesIn(unchanged), case_name);

TEST_P(AlreadyTagged, outputEqualsInput_countedAsAlreadyTagged) {
    write_file(dir.file("in.adi"), GetParam().input);
    string_writer out;
    processing::processor<65536, hashmapper, string_writer> engine(dir.file("in.adi"), &table,
                                                                   &out);
    engine.process();
    EXPECT_EQ(out.bytes, GetParam().input);
    EXPECT_EQ(engine.already_tagged(), 1u);
    EXPECT_EQ(engine.tagged(), 0u);
}
INSTANTIATE_TEST_SUITE_P(Examples, AlreadyTagged, ::testing::ValuesIn(already_tagged), case_name);

class Conflicts : public Engine, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(Conflicts, outputEqualsInput_conflictsReportedAndCounted) {
    write_file(dir.file("in.adi"), GetParam().input);
    const engine_report r = run_reporting<65536>(dir.file("in.adi"), table);
    EXPECT_EQ(r.output, GetParam().input);
    EXPECT_EQ(r.conflicts, GetParam().conflicts);
    EXPECT_EQ(r.conflicted, GetParam().conflicts.size());
    EXPECT_EQ(r.tagged, 0u);
    // Counted without the hooks as with them.
    string_writer out;
    processing::processor<65536, hashmapper, string_writer> engine(dir.file("in.adi"), &table,
                                                                   &out);
    engine.process();
    EXPECT_EQ(engine.conflicts(), GetParam().conflicts.size());
    EXPECT_EQ(engine.already_tagged(), r.already_tagged);
}
INSTANTIATE_TEST_SUITE_P(Examples, Conflicts, ::testing::ValuesIn(conflict_cases), case_name);

// The district of each contact: the one it carries, whether or not its
// callsign is in the table, else the one it receives from the table.
TEST_F(Engine, districtHook_carriedElseTable) {
    write_file(dir.file("in.adi"),
               "<CALL:6>UA9XYZ <BAND:3>20M <EOR>\r\n"               // from the table
               "<CALL:6>RA3AAA <STATE:2>MO <CNTY:5>MO-12 <EOR>\r\n" // carried, in conflict
               "<CALL:6>RA3ZZZ <CNTY:4>tb02 <EOR>\r\n"              // carried, not in the table
               "<CALL:6>RA3ZZY <BAND:3>20M <EOR>\r\n"               // no district at all
               "<CALL:6>DL1ABC <CNTY:5>MO-12 <EOR>\r\n"             // never looked up
               "<CALL:6>UA1ONE <CNTY:5>MO-13 <EOR>\r\n"             // table value too short
               "<CALL:6>RA3ZZX <CNTY:33>" +
                   std::string(33, 'V') +
                   " <EOR>\r\n" // carried, too long to read
                   "<CALL:6>UA9XYZ <STATE:2>XY <BAND:3>20M <EOR>\r\n" +
                   tail);
    const engine_report r = run_reporting<65536>(dir.file("in.adi"), table);
    EXPECT_EQ(r.districts, (std::vector<std::string>{"UA9XYZ XY-12", "RA3AAA MO-12", "RA3ZZZ tb02",
                                                     "UA1ONE MO-13", "UA9XYZ XY-12"}));
    EXPECT_EQ(r.conflicts, std::vector<std::string>{"RA3AAA MO-12 TB-02"});
    EXPECT_EQ(r.tagged, 2u);
    EXPECT_EQ(r.already_tagged, 1u);
    EXPECT_EQ(r.output, run_engine<65536>(dir.file("in.adi"), table));
}

// Every callsign looked up and not found, each time, in input order, and
// the same counts whatever the reads' sizes.
template <std::size_t N> void expect_counts(const std::string& path, const hashmapper& table) {
    SCOPED_TRACE("buffer of " + std::to_string(N) + " bytes");
    string_writer out;
    std::vector<std::string> missing;
    processing::progress hooks;
    hooks.missing = [&](std::string_view call) { missing.emplace_back(call); };
    processing::processor<N, hashmapper, string_writer> engine(path, &table, &out, hooks);
    engine.process();
    EXPECT_EQ(engine.examined(), 9u);
    EXPECT_EQ(engine.tagged(), 2u);
    EXPECT_EQ(engine.already_tagged(), 2u);
    EXPECT_EQ(engine.not_found(), 3u);
    EXPECT_EQ(missing, (std::vector<std::string>{"UA9XYA", "RK3ABC", "UA9XYA"}));
}

TEST_F(Engine, counts_notFoundAndAlreadyTagged) {
    write_file(dir.file("in.adi"),
               "<CALL:6>UA9XYA <EOR>\r\n"                      // not found
               "<CALL:6>UA9XYZ <CNTY:5>XY-12 <EOR>\r\n"        // already tagged
               "<CALL:6>RK3ABC <EOR> <CALL:6>DL1ABC <EOR>\r\n" // not found, not looked up
               "<CALL:5>R0AAA <STATE:2>QW <CNTY:5>QW-07\r\n"   // already tagged
               "<CALL:6>UA9XYA<EOR>\r\n"                       // not found again
               "<CALL:6>UA9XYZ <EOR> <CALL:6>UA1ONE <EOR>\r\n" // tagged, value too short
               "<CALL:5>R0AAA <EOR>\r\n");                     // tagged
    expect_counts<65536>(dir.file("in.adi"), table);
    expect_counts<1>(dir.file("in.adi"), table);
    expect_counts<7>(dir.file("in.adi"), table);
    expect_counts<64>(dir.file("in.adi"), table);
}

TEST_F(Engine, counts_examinedAndTagged) {
    write_file(dir.file("in.adi"),
               "<CALL:6>UA9XYZ <EOR> <CALL:6>DL1ABC <EOR> <call:5>R0AAA <EOR>\r\n");
    string_writer out;
    processing::processor<65536, hashmapper, string_writer> engine(dir.file("in.adi"), &table,
                                                                   &out);
    engine.process();
    EXPECT_TRUE(engine.opened());
    EXPECT_FALSE(engine.read_failed());
    EXPECT_EQ(engine.examined(), 3u);
    EXPECT_EQ(engine.tagged(), 2u);
}

TEST_F(Engine, progress_reportsLengthAndEveryRead) {
    const std::string input(10000, 'x');
    write_file(dir.file("in.adi"), input);
    string_writer out;
    std::int64_t length = 0;
    std::vector<std::int64_t> totals;
    processing::progress hooks;
    hooks.begin = [&](std::int64_t n) { length = n; };
    hooks.advance = [&](std::int64_t total) { totals.push_back(total); };
    processing::processor<4096, hashmapper, string_writer> engine(dir.file("in.adi"), &table, &out,
                                                                  hooks);
    engine.process();
    EXPECT_EQ(length, 10000);
    EXPECT_EQ(totals, (std::vector<std::int64_t>{4096, 8192, 10000}));
    EXPECT_EQ(out.bytes, input);
}

TEST_F(Engine, stopPoint_endsRunAfterThatRead) {
    write_file(dir.file("in.adi"), std::string(10000, 'x'));
    string_writer out;
    processing::progress hooks;
    int asked = 0;
    hooks.stop = [&] { return ++asked == 2; };
    processing::processor<4096, hashmapper, string_writer> engine(dir.file("in.adi"), &table, &out,
                                                                  hooks);
    engine.process();
    EXPECT_TRUE(engine.stopped());
    EXPECT_EQ(out.bytes.size(), 8192u);
}

TEST_F(Engine, missingInput_isReportedAndWritesNothing) {
    string_writer out;
    std::int64_t length = 0;
    processing::progress hooks;
    hooks.begin = [&](std::int64_t n) { length = n; };
    processing::processor<65536, hashmapper, string_writer> engine(dir.file("absent.adi"), &table,
                                                                   &out, hooks);
    engine.process();
    EXPECT_FALSE(engine.opened());
    EXPECT_EQ(length, -1);
    EXPECT_TRUE(out.bytes.empty());
}

// Only a regular file opens as a log: a folder is refused at the open.
TEST_F(Engine, folderAsInput_isNotOpened) {
    string_writer out;
    processing::processor<65536, hashmapper, string_writer> engine(dir.path().string(), &table,
                                                                   &out);
    engine.process();
    EXPECT_FALSE(engine.opened());
    EXPECT_EQ(engine.open_error_code(), fileio::not_regular_file);
    EXPECT_TRUE(out.bytes.empty());
}

// The buffer-size property: whatever the reads' sizes, the same output.
std::vector<std::string> corpus() {
    std::vector<std::string> logs;
    for (const auto& c : cases)
        logs.push_back(c.input);
    for (const auto& c : unchanged)
        logs.push_back(c.input);
    for (const auto& c : already_tagged)
        logs.push_back(c.input);
    for (const auto& c : conflict_cases)
        logs.push_back(c.input);
    std::string all;
    for (const auto& l : logs)
        all += l;
    logs.push_back(all);
    for (const char* folder : {ZELMORA_TEST_DATA "/processing/corpus", ZELMORA_EXAMPLES})
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".adi")
                logs.push_back(read_file(entry.path().string()));
    return logs;
}

// The same output, and the same reports and counts, as with the real buffer;
// and the hooks change nothing of the output.
template <std::size_t N> void expect_same_as_large(const std::string& path, const hashmapper& t) {
    const std::string large = run_engine<65536>(path, t);
    EXPECT_EQ(run_engine<N>(path, t), large) << "buffer of " << N << " bytes";
    const engine_report reported = run_reporting<65536>(path, t);
    EXPECT_EQ(reported.output, large);
    EXPECT_TRUE(run_reporting<N>(path, t) == reported) << "reports, buffer of " << N << " bytes";
}

TEST_F(Engine, anyBufferSize_givesSameOutput) {
    int i = 0;
    for (const std::string& log : corpus()) {
        SCOPED_TRACE("corpus entry " + std::to_string(i++));
        const std::string path = dir.file("in.adi");
        write_file(path, log);
        expect_same_as_large<1>(path, table);
        expect_same_as_large<2>(path, table);
        expect_same_as_large<3>(path, table);
        expect_same_as_large<5>(path, table);
        expect_same_as_large<7>(path, table);
        expect_same_as_large<13>(path, table);
        expect_same_as_large<64>(path, table);
        expect_same_as_large<100>(path, table);
        expect_same_as_large<4096>(path, table);
    }
}

// Every record of the examples, shifted so that a read boundary falls at
// each of its bytes in turn, the look-ahead behind the callsign included.
TEST_F(Engine, readBoundaryAtEveryOffset_givesSameOutput) {
    constexpr std::size_t buffer = 64;
    std::vector<const Case*> records;
    for (const auto& c : cases)
        records.push_back(&c);
    for (const auto& c : already_tagged)
        records.push_back(&c);
    for (const Case* c : records) {
        SCOPED_TRACE(c->name);
        for (std::size_t shift = 0; shift < buffer; ++shift) {
            const std::string log = std::string(shift, 'x') + "\r\n" + c->input;
            const std::string path = dir.file("in.adi");
            write_file(path, log);
            const std::string whole = run_engine<65536>(path, table);
            ASSERT_EQ(run_engine<buffer>(path, table), whole) << "shift " << shift;
        }
    }
}

// The same for the contacts that carry a district: the conflicts and the
// districts reported do not depend on where the reads end, the carried
// value cut by a read included.
TEST_F(Engine, readBoundaryAtEveryOffset_givesSameReports) {
    constexpr std::size_t buffer = 64;
    for (const ConflictCase& c : conflict_cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t shift = 0; shift < 2 * buffer; ++shift) {
            const std::string log = std::string(shift, 'x') + "\r\n" + c.input;
            const std::string path = dir.file("in.adi");
            write_file(path, log);
            const engine_report whole = run_reporting<65536>(path, table);
            ASSERT_EQ(whole.conflicts, c.conflicts) << "shift " << shift;
            ASSERT_TRUE(run_reporting<buffer>(path, table) == whole) << "shift " << shift;
            ASSERT_TRUE(run_reporting<7>(path, table) == whole) << "shift " << shift;
        }
    }
}

// Tagging an output again changes nothing.
TEST_F(Engine, taggingOutputAgain_changesNothing) {
    int i = 0;
    for (const std::string& log : corpus()) {
        SCOPED_TRACE("corpus entry " + std::to_string(i++));
        write_file(dir.file("in.adi"), log);
        const std::string once = run_engine<65536>(dir.file("in.adi"), table);
        write_file(dir.file("once.adi"), once);
        EXPECT_EQ(run_engine<65536>(dir.file("once.adi"), table), once);
        EXPECT_EQ(run_engine<7>(dir.file("once.adi"), table), once);
    }
}

// A writer that keeps input bytes and inserted fields apart.
struct split_writer {
    std::string input;
    std::vector<std::string> inserted;
    bool write(const void* data, std::size_t count) {
        input.append(static_cast<const char*>(data), count);
        return true;
    }
    bool write_inserted(const void* data, std::size_t count) {
        inserted.emplace_back(static_cast<const char*>(data), count);
        return true;
    }
};

// Taking the inserted fields out again gives the input back byte for byte.
TEST_F(Engine, everyInputByte_passesOnceInOrder) {
    std::string log;
    for (const std::string& entry : corpus())
        log += entry;
    write_file(dir.file("in.adi"), log);
    split_writer out;
    processing::processor<7, hashmapper, split_writer> engine(dir.file("in.adi"), &table, &out);
    engine.process();
    EXPECT_EQ(out.input, log);
    EXPECT_EQ(out.inserted.size(), engine.tagged());
    EXPECT_GT(engine.tagged(), 100u);
}

} // namespace
