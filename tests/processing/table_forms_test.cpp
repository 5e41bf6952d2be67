// SPDX-License-Identifier: GPL-3.0-or-later
// Table files in the award's forms and rda.txt's: each line form, each
// refusal, the counts of a whole file, and the user's additions merged.
#include "processing/hashmapper.h"
#include "processing/table_forms.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

using namespace std::string_literals;
using processing::line_form;
using processing::read_table_lines;
using processing::refusal;

namespace {

// One line of input with the entry, form and count expected of it. The start of the name tells the
// form.
struct LineCase {
    const char* name;
    // A string rather than a pointer, because the reader takes the text with its length.
    std::string line;
    // The entry as rda.txt holds it; empty when the line gives none.
    const char* entry;
    // Blanks between callsign and district make the award's forms, an equals sign rda.txt's; a
    // range in angle brackets makes either one dated. How the dates are spelled does not matter:
    // 1991-01-01 ahead of "=" is still the dated form.
    line_form form;
    // True when the callsign or district had to be respelled, as kk-08 or KK08 into KK-08.
    // Dropping blanks or the dashes of dates does not count.
    bool normalized;
};

// Each accepted form with its loose spellings. Either end of a range may be open, and one day may
// be both ends: <1991-01-01, 1991-01-01> becomes <19910101,19910101>. A new case needs a name not
// used in this list.
const LineCase lineCases[] = {
    {"award_plain", "R0AA KK-08", "R0AA=KK-08", line_form::award, false},
    {"award_blanksAndTabs", "  R0AA \t KK-08\t ", "R0AA=KK-08", line_form::award, false},
    {"award_dated", "EK1SK <1991-01-01, 1992-01-31> VO-29", "EK1SK<19910101,19920131>=VO-29",
     line_form::award_dated, false},
    {"award_datedWithoutBlanks", "EK1SK<1991-01-01,1992-01-31>VO-29",
     "EK1SK<19910101,19920131>=VO-29", line_form::award_dated, false},
    {"award_datedOpenStart", "EK1SK <, 1992-01-31> VO-29", "EK1SK<,19920131>=VO-29",
     line_form::award_dated, false},
    {"award_datedOpenEnd", "EK1SK <1991-01-01, > VO-29", "EK1SK<19910101,>=VO-29",
     line_form::award_dated, false},
    {"award_datedCompactDates", "EK1SK <19910101, 19920131> VO-29",
     "EK1SK<19910101,19920131>=VO-29", line_form::award_dated, false},
    {"award_oneDay", "EK1SK <1991-01-01, 1991-01-01> VO-29", "EK1SK<19910101,19910101>=VO-29",
     line_form::award_dated, false},
    {"award_leapDay", "EK1SK <2024-02-29, 2024-03-01> VO-29", "EK1SK<20240229,20240301>=VO-29",
     line_form::award_dated, false},
    {"award_lowerCase_normalized", "r0aa kk-08", "R0AA=KK-08", line_form::award, true},
    {"award_dashless_normalized", "R0AA KK08", "R0AA=KK-08", line_form::award, true},
    {"award_portableCall", "R0AA/P KK-08", "R0AA/P=KK-08", line_form::award, false},
    {"plain", "R0AA=KK-08", "R0AA=KK-08", line_form::plain, false},
    {"plain_blanksAroundEquals", " R0AA = KK-08 ", "R0AA=KK-08", line_form::plain, false},
    {"plain_dashless_normalized", "R0AA=tb02", "R0AA=TB-02", line_form::plain, true},
    {"dated", "EK1SK<19910101,19920131>=VO-29", "EK1SK<19910101,19920131>=VO-29", line_form::dated,
     false},
    {"dated_openEnd", "EK1SK<19910101,>=VO-29", "EK1SK<19910101,>=VO-29", line_form::dated, false},
    {"dated_awardDates", "EK1SK<1991-01-01,1992-01-31>=VO-29", "EK1SK<19910101,19920131>=VO-29",
     line_form::dated, false},
};

class LineForm : public ::testing::TestWithParam<LineCase> {};

// Reads a single line without a line end, so this also covers a last line that lacks one.
TEST_P(LineForm, line_givesEntryInTableForm) {
    const LineCase& c = GetParam();
    const auto table = read_table_lines(c.line);
    // On failure the message shows the number of the refusal's reason; the test for an empty list
    // keeps the message from indexing into nothing.
    ASSERT_EQ(table.entries.size(), 1u) << (table.refused.empty() ? 0 : int(table.refused[0].why));
    EXPECT_EQ(table.entries[0].line(), c.entry);
    // The counts are indexed by form. With the total of one checked next, no other form can have
    // counted the line as well.
    EXPECT_EQ(table.taken[static_cast<std::size_t>(c.form)], 1u);
    EXPECT_EQ(table.lines_taken(), 1u);
    EXPECT_EQ(table.normalized, c.normalized ? 1u : 0u);
    EXPECT_TRUE(table.refused.empty());
}

INSTANTIATE_TEST_SUITE_P(TableForms, LineForm, ::testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A line that must give no entry, with the one reason it must be refused for.
struct RefusalCase {
    const char* name;
    // Must be a string: one case holds a zero byte, at which a plain C string would end.
    std::string line;
    refusal why;
};

// Many lines here break more than one rule, so the table also fixes which reason is told. CALL
// DISTRICT has a bad callsign and no district, and the callsign is named. XY-01 and mo99 have the
// shape of a district but are not in the list, while TB-2 and Moscow lack the shape. R2ZZZ=TB-02=X
// is cut at its first equals sign, so the value is at fault and not the key. A range may start and
// end on one day but not run backwards.
const RefusalCase refusalCases[] = {
    {"callsignAlone", "R0AA", refusal::no_form},
    {"thirdColumn", "R0AA KK-08 Achinsk", refusal::no_form},
    {"title", "Callsign list", refusal::bad_callsign},
    {"titleWithDistrictWord", "CALL DISTRICT", refusal::bad_callsign},
    {"callsignOfSigns", "R0-AA KK-08", refusal::bad_callsign},
    {"callsignTooLong", "R0AAAAAAAAAAAAAAAAAAA KK-08", refusal::bad_callsign},
    {"emptyKey", "=KK-08", refusal::bad_callsign},
    {"noOblast", "R0AA XY-01", refusal::unknown_district},
    {"noSuchDistrict", "R0AA MO-99", refusal::unknown_district},
    {"noSuchDistrictOtherSpelling", "R0AA mo99", refusal::unknown_district},
    {"nameOfPlace", "R0AA Moscow", refusal::not_a_district},
    {"oneDigit", "R0AA TB-2", refusal::not_a_district},
    {"emptyValue", "R0AA=", refusal::no_form},
    {"valueWithEquals", "R2ZZZ=TB-02=X", refusal::not_a_district},
    {"noSuchDay", "EK1SK <1991-02-30, 1992-01-31> VO-29", refusal::bad_date},
    {"noLeapDay", "EK1SK <1991-02-29, 1992-01-31> VO-29", refusal::bad_date},
    {"beforeAdifDates", "EK1SK <1929-12-31, 1992-01-31> VO-29", refusal::bad_date},
    {"dayOfOtherForm", "EK1SK <01.01.1991, 1992-01-31> VO-29", refusal::bad_date},
    {"noComma", "EK1SK <1991-01-01 1992-01-31> VO-29", refusal::bad_date},
    {"twoCommas", "EK1SK <1991-01-01, 1992-01-31,> VO-29", refusal::bad_date},
    {"reversed", "EK1SK <1992-01-31, 1991-01-01> VO-29", refusal::reversed_dates},
    {"reversedInTableForm", "EK1SK<19920131,19910101>=VO-29", refusal::reversed_dates},
    {"neitherDate", "EK1SK <, > VO-29", refusal::no_dates},
    {"unclosedBracket", "EK1SK <1991-01-01, 1992-01-31 VO-29", refusal::no_form},
    {"unclosedKey", "EK1SK<19910101,19920131=VO-29", refusal::no_form},
    {"zeroByte", "R0AA\0=KK-08"s, refusal::no_form},
    {"datesWithoutDistrict", "EK1SK <1991-01-01, 1992-01-31>", refusal::no_form},
};

class LineRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LineRefusal, line_refusedAndNamed) {
    const RefusalCase& c = GetParam();
    // A good line goes first. It shows that lines are numbered from 1, so the refused one is 2,
    // and that a refusal does not cost the entries around it.
    const auto table = read_table_lines("R1ZZZ=TB-02\n" + c.line + "\n");
    ASSERT_EQ(table.refused.size(), 1u);
    EXPECT_EQ(table.refused[0].line, 2u);
    // The text is kept as written, without its line end; comparing strings covers the zero byte
    // and what follows it too.
    EXPECT_EQ(table.refused[0].text, c.line);
    EXPECT_EQ(table.refused[0].why, c.why);
    EXPECT_EQ(table.entries.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TableForms, LineRefusal, ::testing::ValuesIn(refusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, mixedForms_countedByFormWithBlankLinesAndRemarksSkipped) {
    // The text opens with a UTF-8 byte order mark. It has to be skipped before the line is judged,
    // or the first character would not be '#' and the remark would not be counted as one.
    const std::string text = "\xEF\xBB\xBF# The award's list, 2026\r\n"
                             "R0AA KK-08\r\n"
                             "\r\n"
                             "EK1SK <1991-01-01, 1992-01-31> VO-29\r\n"
                             "   \t\r\n"
                             "; copied from the club's table\r\n"
                             "UA9ZZA=NS-03\r\n"
                             "UA1ZZB<20200101,20201231>=SP-01\r\n"
                             "UA1ZZC SP-01\r\n"
                             "not a line of any table\r\n";
    const auto table = read_table_lines(text);
    EXPECT_EQ(table.taken[std::size_t(line_form::award)], 2u);
    EXPECT_EQ(table.taken[std::size_t(line_form::award_dated)], 1u);
    EXPECT_EQ(table.taken[std::size_t(line_form::plain)], 1u);
    EXPECT_EQ(table.taken[std::size_t(line_form::dated)], 1u);
    EXPECT_EQ(table.blank, 2u);
    EXPECT_EQ(table.remarks, 2u);
    ASSERT_EQ(table.refused.size(), 1u);
    EXPECT_EQ(table.refused[0].line, 10u);
    EXPECT_EQ(table.refused[0].text, "not a line of any table");
    EXPECT_EQ(table.entry_lines, (std::vector<std::size_t>{2, 4, 7, 8, 9}));
    // The entries come out in file order, all in rda.txt's form with CR LF ends, whichever form
    // they were read from.
    EXPECT_EQ(processing::table_file_text(table.entries),
              "R0AA=KK-08\r\nEK1SK<19910101,19920131>=VO-29\r\nUA9ZZA=NS-03\r\n"
              "UA1ZZB<20200101,20201231>=SP-01\r\nUA1ZZC=SP-01\r\n");
    EXPECT_TRUE(processing::is_district_table(table));
}

// The same two entries under different line ends; the test expects one result for all of them.
struct EndsCase {
    const char* name;
    std::string text;
};

// A lone CR ends a line just as LF does. Ctrl-Z ends the text, so the entry for UA1ZZD behind it
// must not show up. The letter after \x1a must not be a hex digit, or the compiler would read it
// into the escape.
const EndsCase endsCases[] = {
    {"lf", "R0AA KK-08\nUA1ZZC SP-01\n"},
    {"crLf", "R0AA KK-08\r\nUA1ZZC SP-01\r\n"},
    {"loneCr", "R0AA KK-08\rUA1ZZC SP-01\r"},
    {"noLastLineEnd", "R0AA KK-08\nUA1ZZC SP-01"},
    {"ctrlZEndsText", "R0AA KK-08\nUA1ZZC SP-01\n\x1aUA1ZZD SP-01\n"},
};

class TableFileEnds : public ::testing::TestWithParam<EndsCase> {};

TEST_P(TableFileEnds, lineEnds_sameEntriesWithTheirLineNumbers) {
    const auto table = read_table_lines(GetParam().text);
    EXPECT_EQ(processing::table_file_text(table.entries), "R0AA=KK-08\r\nUA1ZZC=SP-01\r\n");
    EXPECT_EQ(table.entry_lines, (std::vector<std::size_t>{1, 2}));
    // What stands behind Ctrl-Z is not reported as refused either.
    EXPECT_TRUE(table.refused.empty());
}

INSTANTIATE_TEST_SUITE_P(TableForms, TableFileEnds, ::testing::ValuesIn(endsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, deletedDistricts_takenAndCounted) {
    // KA-01 is marked deleted in the list; AB-01 is of an oblast that is
    // no more. Either stands for contacts of its time.
    const auto table = read_table_lines("RA2ZZA <1995-01-01, 2004-12-31> KA-01\n"
                                        "RA0ZZB <1990-01-01, 2008-02-29> ab01\n"
                                        "R0AA KK-08\n");
    EXPECT_EQ(processing::table_file_text(table.entries),
              "RA2ZZA<19950101,20041231>=KA-01\r\nRA0ZZB<19900101,20080229>=AB-01\r\n"
              "R0AA=KK-08\r\n");
    // The count is only a note beside the entries: both districts stay in the table's text above.
    EXPECT_EQ(table.deleted, 2u);
    // Only ab01 was respelled; the dashes taken out of the dates do not count.
    EXPECT_EQ(table.normalized, 1u);
    EXPECT_TRUE(table.refused.empty());
}

// A key is the callsign together with its date range, so a plain entry and a dated one of the same
// call live side by side. The first line of a key wins, whatever district follows.
TEST(TableFile, repeatedKey_firstKeptSameDistrictDroppedOtherNamed) {
    const auto table = read_table_lines("R0AA KK-08\n"
                                        "R0AA=KK-08\n"
                                        "r0aa kk08\n"
                                        "R0AA KK-10\n"
                                        "R0AA <2021-07-03, 2021-07-04> KK-10\n"
                                        "R0AA<20210703,20210704>=KK-08\n"
                                        "R0AA <2021-07-03, 2021-07-05> KK-10\n");
    EXPECT_EQ(processing::table_file_text(table.entries),
              "R0AA=KK-08\r\nR0AA<20210703,20210704>=KK-10\r\nR0AA<20210703,20210705>=KK-10\r\n");
    EXPECT_EQ(table.repeated, 2u);
    ASSERT_EQ(table.clashes.size(), 2u);
    // A clash names the line turned down, the line that holds the key, the entry refused and the
    // district kept.
    EXPECT_EQ(table.clashes[0].line, 4u);
    EXPECT_EQ(table.clashes[0].first_line, 1u);
    EXPECT_EQ(table.clashes[0].entry.line(), "R0AA=KK-10");
    EXPECT_EQ(table.clashes[0].kept, "KK-08");
    EXPECT_EQ(table.clashes[1].line, 6u);
    EXPECT_EQ(table.clashes[1].first_line, 5u);
    EXPECT_EQ(table.clashes[1].kept, "KK-10");
    // Lines taken count only the first of each key.
    EXPECT_EQ(table.lines_taken(), 3u);
    // Three taken, two repeated and two clashing make the seven.
    EXPECT_EQ(table.candidates(), 7u);
}

// A whole text and whether it should pass for a district table at all.
struct JudgeCase {
    const char* name;
    std::string text;
    bool table;
};

// The rule has two halves: at least one line taken, and no more lines refused than taken. One
// against one still passes, one against two does not. Remarks and blank lines do not help, since
// they give no entry.
const JudgeCase judgeCases[] = {
    {"oneEntry", "R0AA KK-08\n", true},
    {"asManyRefusedAsTaken", "R0AA KK-08\nhello world\n", true},
    {"moreRefusedThanTaken", "R0AA KK-08\nhello world\nhow are you\n", false},
    {"remarksOnly", "# nothing\n\n", false},
    {"empty", "", false},
    {"onlyNonDistricts", "UA3ZZZ=QX-14\nRW9ZZZ=ZN-03\n", false},
};

class TableFileJudged : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(TableFileJudged, mostlyOtherLines_noDistrictTable) {
    EXPECT_EQ(processing::is_district_table(read_table_lines(GetParam().text)), GetParam().table);
}

INSTANTIATE_TEST_SUITE_P(TableForms, TableFileJudged, ::testing::ValuesIn(judgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes the text from one reader to the other: what table_file_text writes must be what the
// hashmapper loads. The lower case input checks that the respelled key is the one found.
TEST(TableFile, installedText_loadsAsTable) {
    testsupport::tempdir dir;
    const std::string path = dir.file("rda.txt");
    const auto table = read_table_lines("r0aa kk08\nUA1ZZC SP-01\nEK1SK <1991-01-01, > VO-29\n");
    testsupport::write_file(path, processing::table_file_text(table.entries));
    processing::hashmapper loaded(path);
    // Stops the test on null, since the next line follows the pointer.
    ASSERT_NE(loaded.find("R0AA"), nullptr);
    EXPECT_EQ(*loaded.find("R0AA"), "KK-08");
    ASSERT_NE(loaded.find("UA1ZZC"), nullptr);
    EXPECT_EQ(*loaded.find("UA1ZZC"), "SP-01");
    // A lookup without a date does not fall back on a dated entry, even one with an open end.
    EXPECT_EQ(loaded.find("EK1SK"), nullptr); // only dated
}

// Builds an entry straight from its parts, without checking or respelling them, so callers give
// upper case, the dash and dates of eight digits.
processing::table_entry entry(const char* call, const char* district, const char* from = nullptr,
                              const char* to = nullptr) {
    processing::table_entry e;
    e.callsign = call;
    e.district = district;
    // A null start means a plain entry; an open start would be passed as "", which still makes the
    // entry dated.
    e.dated = from != nullptr;
    e.from = from ? from : "";
    e.to = to ? to : "";
    return e;
}

// The user's file has the first say: its lines stay, in their order, and a new entry comes in only
// under a key the file does not hold.
TEST(MergeAdditions, existingLinesKept_newKeysAdded_clashesNamed) {
    const std::string existing = "# my corrections\n"
                                 "R0AA=KK-10\n"
                                 "UA1ZZC<20200101,20201231>=SP-01\n";
    // R0AA clashes with the KK-10 on file, the first UA1ZZC range is there already, its second
    // range is a new key, and RW9ZZF is a new call. That gives one kept, one present and two
    // added.
    const auto merged = processing::merge_additions(
        existing, {entry("R0AA", "KK-08"), entry("UA1ZZC", "SP-01", "20200101", "20201231"),
                   entry("UA1ZZC", "VO-29", "20210101", "20211231"), entry("RW9ZZF", "NS-03")});
    // The remark survives, and the LF ends of the old lines turn into CR LF.
    EXPECT_EQ(merged.text, "# my corrections\r\n"
                           "R0AA=KK-10\r\n"
                           "UA1ZZC<20200101,20201231>=SP-01\r\n"
                           "UA1ZZC<20210101,20211231>=VO-29\r\n"
                           "RW9ZZF=NS-03\r\n");
    EXPECT_EQ(merged.added, 2u);
    EXPECT_EQ(merged.present, 1u);
    ASSERT_EQ(merged.kept.size(), 1u);
    EXPECT_EQ(merged.kept[0].line, 1u);
    EXPECT_EQ(merged.kept[0].first_line, 2u);
    EXPECT_EQ(merged.kept[0].entry.line(), "R0AA=KK-08");
    EXPECT_EQ(merged.kept[0].kept, "KK-10");
}

// The user's text before and after the same single entry is merged in.
struct MergeTextCase {
    const char* name;
    std::string existing;
    std::string merged;
};

// A last line without an end gets one first, or the new entry would run into it as KK-10RW9ZZF.
// Entries go ahead of Ctrl-Z because what follows it is not read as table text; that tail keeps
// its bytes, its LF included. The zero byte case needs the string suffix on both sides.
const MergeTextCase mergeTextCases[] = {
    {"noFile", "", "RW9ZZF=NS-03\r\n"},
    {"lastLineWithoutEnd", "R0AA=KK-10", "R0AA=KK-10\r\nRW9ZZF=NS-03\r\n"},
    {"crLfStays", "R0AA=KK-10\r\n", "R0AA=KK-10\r\nRW9ZZF=NS-03\r\n"},
    // The loader drops a lone CR, so the line it is in stays one line.
    {"loneCrStays", "R0AA=KK-10\rX\n", "R0AA=KK-10\rX\r\nRW9ZZF=NS-03\r\n"},
    {"ctrlZ_newEntriesAheadOfIt", "R0AA=KK-10\n\x1aold notes\n",
     "R0AA=KK-10\r\nRW9ZZF=NS-03\r\n\x1aold notes\n"},
    {"zeroByteKept", "R0AA=KK-10 \0 note\n"s, "R0AA=KK-10 \0 note\r\nRW9ZZF=NS-03\r\n"s},
    // A key the loader reads in another case is another key.
    {"lowerCaseKeyIsOtherKey", "rw9zzf=NS-03\n", "rw9zzf=NS-03\r\nRW9ZZF=NS-03\r\n"},
};

// Each case adds the one entry RW9ZZF=NS-03, so the cases differ only in the text that was there
// before.
class MergeText : public ::testing::TestWithParam<MergeTextCase> {};

TEST_P(MergeText, existingBytesKept_entryAddedBehindThem) {
    EXPECT_EQ(processing::merge_additions(GetParam().existing, {entry("RW9ZZF", "NS-03")}).text,
              GetParam().merged);
}

INSTANTIATE_TEST_SUITE_P(TableForms, MergeText, ::testing::ValuesIn(mergeTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Merging a second time must change nothing, or the user's file would grow with each repeat.
TEST(MergeAdditions, sameEntriesTwice_nothingAdded) {
    // The second entry has a start and an open end, so its key also has to survive being written
    // out and read back.
    const std::vector<processing::table_entry> entries{entry("R0AA", "KK-08"),
                                                       entry("EK1SK", "VO-29", "19910101", "")};
    const auto first = processing::merge_additions("", entries);
    const auto second = processing::merge_additions(first.text, entries);
    EXPECT_EQ(second.text, first.text);
    EXPECT_EQ(second.added, 0u);
    // Both entries are recognized as already there, with the same district, and so do not count as
    // clashes.
    EXPECT_EQ(second.present, 2u);
}

} // namespace
