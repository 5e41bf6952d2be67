// SPDX-License-Identifier: GPL-3.0-or-later
// The window's ways to a table besides the update: a file in the award's
// forms or rda.txt's (what each line gave, in both languages), a table
// learned from logs and offered to the user's own additions, and those
// additions loaded with rda.txt, winning over it, after a start, a table
// from a file and an update alike.
#include "layer.h"

#include "processing/hashmapper.h"
#include "settings/config.h"
#include "shell/table.h"
#include "shell/table_reports.h"
#include "shell/texts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using shell::box_answer;
using shelltest::Layer;
using testsupport::read_file;
using testsupport::write_file;

// Looks a callsign up in the table in force at the moment of the call, since loading, updating and
// learning may each replace Mapper. "(no table)" and "(none)" keep a missing table apart from a
// missing entry, and the result is a copy that outlives the next replacement.
std::string district(const char* call) {
    if (!Mapper)
        return "(no table)";
    const processing::district_ref d = Mapper->find(call);
    return d ? std::string(*d) : std::string("(none)");
}

// A Config.ini with the language, and with FromExchange=1 when learning shall also take districts
// from the contest exchange. Without that line the exchange is not used.
std::string config(std::int32_t language, bool exchange = false) {
    return "[General]\r\nLanguage=" + std::to_string(language) + "\r\n" +
           (exchange ? "FromExchange=1\r\n" : "");
}

// --- Table > Load: the award's forms and rda.txt's ---

const char* const awardList = "# the award's list\n"
                              "R0AA KK-08\n"
                              "EK1SK <1991-01-01, 1992-01-31> VO-29\n"
                              "ua3aaa=mo13\n"
                              "R0AB XX-99\n"
                              "R0AC <1991-02-30, 1992-01-31> VO-29\n";

// The box field starts after the path, because the path lies in a temporary folder that differs
// from run to run.
struct LoadCase {
    const char* name;
    std::int32_t language;
    const char* box; // after the path
};
void PrintTo(const LoadCase& c, std::ostream* out) {
    *out << c.name;
}

const LoadCase loadCases[] = {
    {"english", 1,
     ", 3 entries.\r\n"
     "Lines taken: 1 CALL DISTRICT, 1 CALL <YYYY-MM-DD, YYYY-MM-DD> DISTRICT, 1 CALL=DISTRICT, 0 "
     "CALL<YYYYMMDD,YYYYMMDD>=DISTRICT.\r\n"
     "Refused: 2, repeated: 0, with another district: 0, spelling put right: 1, naming a deleted "
     "district: 0.\r\n"
     "line 5 refused, no district of the list of RDA districts: R0AB XX-99\r\n"
     "line 6 refused, a date that is no day (YYYY-MM-DD): R0AC <1991-02-30, 1992-01-31> VO-29"},
    {"russian", 0,
     ", 3 записи.\r\n"
     "Взято строк: CALL DISTRICT — 1, CALL <ГГГГ-ММ-ДД, ГГГГ-ММ-ДД> DISTRICT — 1, CALL=DISTRICT — "
     "1, CALL<ГГГГММДД,ГГГГММДД>=DISTRICT — 0.\r\n"
     "Отклонено: 2, повторов: 0, с другим районом: 0, исправлено написание: 1, удалённых районов: "
     "0.\r\n"
     "строка 5 отклонена, такого района нет в списке районов RDA: R0AB XX-99\r\n"
     "строка 6 отклонена, дата — не день (ГГГГ-ММ-ДД): R0AC <1991-02-30, 1992-01-31> VO-29"},
};

class LoadForms : public Layer, public testing::WithParamInterface<LoadCase> {};

// Three lines taken against two refused is enough to install the list;
// loadTable_moreRefusedThanTaken below shows the other side.
TEST_P(LoadForms, awardList_installedInRdaFormWithCountsAndRefusals) {
    withTable();
    withConfig(config(GetParam().language));
    start();
    write_file(file("award.txt"), awardList);
    port.files = {file("award.txt")};
    app->load_table_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    // The text up to its first placeholder comes from the program's own table of texts, so the
    // case need not repeat it; path and counts are joined to it here.
    const std::string head(shell::tr(GetParam().language, shell::text::table_installed));
    EXPECT_EQ(port.boxes[0].text,
              head.substr(0, head.find('%')) + file("rda.txt") + GetParam().box);
    // Whatever form a line came in, it is saved in rda.txt's: capitals, the dash in the district,
    // dates without dashes, CR LF at the end, in the order of the list. The refused lines and the
    // comment are not carried over.
    EXPECT_EQ(read_file(file("rda.txt")),
              "R0AA=KK-08\r\nEK1SK<19910101,19920131>=VO-29\r\nUA3AAA=MO-13\r\n");
    EXPECT_EQ(district("R0AA"), "KK-08");
    EXPECT_EQ(district("UA3AAA"), "MO-13");
    // The old table is gone whole.
    EXPECT_EQ(district("UA9XYZ"), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Layer, LoadForms, testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, loadTable_manyRefusedLines_namedBoundedEscapedInAReport) {
    withTable();
    withConfig(config(1));
    start();
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += "R" + std::to_string(i) + "AA KK-08\n";
    // A terminal's escape and a line far longer than a report quotes.
    list += "R0ZZ\x1b[2J KK-08\n";
    list += "R1ZZ " + std::string(300, 'x') + "\n";
    for (int i = 0; i < 58; ++i)
        list += "no table line " + std::to_string(i) + "\n";
    write_file(file("award.txt"), list);
    port.files = {file("award.txt")};
    app->load_table_click();
    // A text this long goes to the port as a report instead of a box; the short ones in the other
    // tests come as boxes.
    ASSERT_TRUE(port.boxes.empty());
    ASSERT_EQ(port.reports.size(), 1u);
    const std::string& text = port.reports[0].text;
    EXPECT_NE(text.find("Refused: 60,"), std::string::npos) << text;
    EXPECT_NE(text.find("line 101 refused, no callsign: R0ZZ\\x1b[2J KK-08\r\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // A quoted line is cut at 80 bytes: "R1ZZ " takes 5 and leaves 75 of the 300 letters, then the
    // dots show that more was there.
    EXPECT_NE(text.find("line 102 refused, not a district: R1ZZ " + std::string(75, 'x') + "…\r\n"),
              std::string::npos)
        << text;
    // 50 lines named, the other 10 counted.
    EXPECT_NE(text.find("line 150 refused"), std::string::npos);
    EXPECT_EQ(text.find("line 151 refused"), std::string::npos);
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "… and 10 more");
    EXPECT_EQ(district("R99AA"), "KK-08");
}

TEST_F(Layer, loadTable_moreRefusedThanTaken_notInstalledAndLinesNamed) {
    withTable();
    withConfig(config(1));
    start();
    // One line is taken and three are refused. The heading has no # before it, so it is read as an
    // entry and refused as no callsign.
    write_file(file("list.txt"), "Call District\nR0AA KK-08\nR0AB Achinsk\nR0AC KK-99\n");
    port.files = {file("list.txt")};
    app->load_table_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              "The district table was not installed.\r\n" + file("list.txt") +
                  ": the file is no district table\r\n"
                  "Lines taken: 1 CALL DISTRICT, 0 CALL <YYYY-MM-DD, YYYY-MM-DD> DISTRICT, 0 "
                  "CALL=DISTRICT, 0 CALL<YYYYMMDD,YYYYMMDD>=DISTRICT.\r\n"
                  "Refused: 3, repeated: 0, with another district: 0, spelling put right: 0, "
                  "naming a deleted district: 0.\r\n"
                  "line 1 refused, no callsign: Call District\r\n"
                  "line 3 refused, not a district: R0AB Achinsk\r\n"
                  "line 4 refused, no district of the list of RDA districts: R0AC KK-99");
    EXPECT_EQ(port.boxes[0].caption, "Error!");
    // A list that is not installed must leave both sides alone: rda.txt byte for byte, and the
    // table in memory with its old entry.
    EXPECT_EQ(read_file(file("rda.txt")), read_file((shelltest::data / "rda.txt").string()));
    EXPECT_EQ(district("UA9XYZ"), "NS-12");
}

// --- the user's additions beside rda.txt ---

TEST_F(Layer, additions_winOverTableAtStartAndPanelNamesBoth) {
    withTable();
    withConfig(config(1));
    // One line contradicts rda.txt, which has UA9XYZ in NS-12, and one is new. R0AAA, which the
    // additions do not name, must still come from rda.txt.
    write_file(file("rda-local.txt"), "UA9XYZ=NS-13\nRA9NEW=TB-02\n");
    start();
    EXPECT_EQ(district("UA9XYZ"), "NS-13");
    EXPECT_EQ(district("RA9NEW"), "TB-02");
    EXPECT_EQ(district("R0AAA"), "PK-07");
    // The panel leaves out the table's date to make room for both.
    EXPECT_EQ(port.texts.table_status, "rda.txt: 3 entries; rda-local.txt: 2 entries");

    app->about_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_NE(port.boxes[0].text.find("rda-local.txt: " + file("rda-local.txt")), std::string::npos)
        << port.boxes[0].text;
    const std::string& about = port.boxes[0].text;
    const std::size_t table = about.find("(rda.txt: 3 entries, ");
    ASSERT_NE(table, std::string::npos) << about;
    // With the table's date: 2026-12-18, say.
    EXPECT_EQ(about.substr(table + 31, 28), "; rda-local.txt: 2 entries)\r") << about;
}

TEST_F(Layer, additions_noFile_panelAsWithoutThem) {
    withTable();
    withConfig(config(0));
    start();
    EXPECT_EQ(port.texts.table_status.find("rda-local.txt"), std::string::npos)
        << port.texts.table_status;
    app->about_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    // The file's place is named; no count of a file that is not there.
    EXPECT_NE(port.boxes[0].text.find("rda-local.txt: " + file("rda-local.txt")),
              std::string::npos);
    EXPECT_EQ(port.boxes[0].text.find("; rda-local.txt"), std::string::npos);
}

TEST_F(Layer, additions_winAgainAfterTableFromFileAndAfterUpdate) {
    withTable();
    withConfig(config(1));
    // NS-14 stands in none of the other sources: rda.txt and the club's list say NS-12, the server
    // says NS-13. Finding it after each change proves that the additions were laid over the new
    // table again.
    write_file(file("rda-local.txt"), "UA9XYZ=NS-14\n");
    start();
    write_file(file("club.txt"), "UA9XYZ NS-12\nR0AA KK-08\n");
    port.files = {file("club.txt")};
    app->load_table_click();
    EXPECT_EQ(district("UA9XYZ"), "NS-14");
    EXPECT_EQ(district("R0AA"), "KK-08");

    // The update replaces rda.txt; the additions stay and still win.
    port.answers = {box_answer::yes};
    app->update_click();
    EXPECT_EQ(read_file(file("rda.txt")), "UA9XYZ=NS-13\r\nRK3NEW=MO-05\r\n");
    EXPECT_EQ(read_file(file("rda-local.txt")), "UA9XYZ=NS-14\n");
    EXPECT_EQ(district("UA9XYZ"), "NS-14");
    EXPECT_EQ(district("RK3NEW"), "MO-05");
    // MO-05 is no district of the list.
    EXPECT_EQ(port.texts.table_status,
              "rda.txt: 1 of 2 entries are no RDA district; rda-local.txt: 1 entry");
}

TEST_F(Layer, additions_alone_makeATable) {
    withConfig(config(1));
    // There is no rda.txt at all. The additions still make a working table, and the panel says for
    // each file what became of it.
    write_file(file("rda-local.txt"), "UA9XYZ=NS-14\n");
    start();
    EXPECT_EQ(district("UA9XYZ"), "NS-14");
    EXPECT_EQ(port.texts.table_status, "rda.txt: no file; rda-local.txt: 1 entry");
}

TEST_F(Layer, additions_refusedTable_additionsAloneAndPanelSaysWhy) {
    // A refused rda.txt does not drag the additions down with it. The reason stays in the panel,
    // or the user would take the one entry for the whole table.
    write_file(file("rda.txt"), "<html><body>Log in</body></html>");
    withConfig(config(1));
    write_file(file("rda-local.txt"), "UA9XYZ=NS-14\n");
    start();
    EXPECT_EQ(district("UA9XYZ"), "NS-14");
    EXPECT_EQ(port.texts.table_status,
              "rda.txt: not used (the file is no district table); rda-local.txt: 1 entry");
}

TEST_F(Layer, additions_unreadable_noTableAndStartNamesThem) {
    withTable();
    withLog();
    withConfig(config(1));
    // The other way round is stricter. With additions that are there but cannot be read, the good
    // rda.txt is not used either, since a log would be tagged without the user's corrections and
    // nobody would notice. Start then names the additions' file, not rda.txt.
    fs::create_directory(file("rda-local.txt"));
    start();
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 0u);
    EXPECT_EQ(port.texts.table_status, "no district table (rda-local.txt: Not a regular file)");
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_NE(port.boxes[0].text.find(file("rda-local.txt") + ": Not a regular file"),
              std::string::npos)
        << port.boxes[0].text;
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
}

// --- Table > Learn from logs ---

const char* const logA = "a\r\n<EOH>\r\n"
                         "<CALL:6>UA1AAA <QSO_DATE:8>20240101 <CNTY:5>MO-13 <QSL_RCVD:1>Y <EOR>\r\n"
                         "<CALL:6>UA1AAA <QSO_DATE:8>20240301 <CNTY:5>MO-13 <EOR>\r\n"
                         "<CALL:6>UA1CCC <QSO_DATE:8>20240110 <CNTY:5>MO-14 <EOR>\r\n"
                         "<CALL:6>UA1CCC <QSO_DATE:8>20240110 <CNTY:5>MO-15 <EOR>\r\n"
                         "<CALL:6>DL1ABC <QSO_DATE:8>20240110 <CNTY:6>Bayern <EOR>\r\n";
// UA1BBB shows that small letters are put right to TB-02. UA1DDD has its district in the exchange
// alone, so it counts only with FromExchange=1. UA1EEE changes district between two dates that do
// not overlap, which gives two dated entries, not a disagreement like UA1CCC's, whose two
// districts fall on the same day.
const char* const logB = "b\r\n<EOH>\r\n"
                         "<CALL:6>UA1BBB <QSO_DATE:8>20240601 <CNTY:5>tb-02 <EOR>\r\n"
                         "<CALL:6>UA1DDD <QSO_DATE:8>20240601 <SRX_STRING:4>TB03 <EOR>\r\n"
                         "<CALL:6>UA1EEE <QSO_DATE:8>20200101 <CNTY:5>SP-01 <EOR>\r\n"
                         "<CALL:6>UA1EEE <QSO_DATE:8>20220101 <CNTY:5>SP-02 <EOR>\r\n";

// The entries are all that the logs give, the one the user has already included; the test takes
// that one off.
struct LearnCase {
    const char* name;
    std::int32_t language;
    bool exchange;
    const char* report;
    const char* entries; // rda-local.txt once added
};
void PrintTo(const LearnCase& c, std::ostream* out) {
    *out << c.name;
}

// Both logs hold 5 and 4 contacts, 9 in all. UA1AAA gives 2 with a district, UA1CCC 2, UA1BBB 1
// and UA1EEE 2, which makes 7; the Bayern contact is not learned from. With the exchange on,
// UA1DDD adds one, so the second case has 8 contacts, 5 callsigns and 3 plain entries.
const LearnCase learnCases[] = {
    {"english", 1, false,
     "Learned from 2 logs: 9 contacts, 7 with a district (0 by the contest exchange).\r\n"
     "4 callsigns: 2 plain entries, 2 dated entries; 1 callsign whose districts disagree (no "
     "entry).\r\n"
     "Not learned from: 1 with a CNTY that is no current RDA district, 0 with a CALL that is no "
     "callsign; 0 whose exchange names another district than their CNTY (the exchange's taken).\r\n"
     "disagree: UA1CCC MO-14 (1 contact, 2024-01-10), MO-15 (1 contact, 2024-01-10)",
     "UA1AAA=MO-13\r\nUA1BBB=TB-02\r\nUA1EEE<20200101,20200101>=SP-01\r\n"
     "UA1EEE<20220101,20220101>=SP-02\r\n"},
    {"russianExchange", 0, true,
     "Журналов: 2, связей: 9, из них с районом: 8 (по обмену: 1).\r\n"
     "Позывных: 5; записей без дат: 3, с датами: 2; позывных, чьи районы расходятся (без записи): "
     "1.\r\n"
     "Не учтены связи с CNTY не из текущих районов RDA: 1, с CALL не позывным: 0. Обмен назвал "
     "иной "
     "район, чем CNTY (взят обмен): 0.\r\n"
     "расходятся: UA1CCC MO-14 (1 связь, 2024-01-10), MO-15 (1 связь, 2024-01-10)",
     "UA1AAA=MO-13\r\nUA1BBB=TB-02\r\nUA1DDD=TB-03\r\nUA1EEE<20200101,20200101>=SP-01\r\n"
     "UA1EEE<20220101,20220101>=SP-02\r\n"},
};

class Learn : public Layer, public testing::WithParamInterface<LearnCase> {
protected:
    // Only the logs are written here; each test sets up table, Config.ini and additions itself, as
    // these must be there before start().
    void SetUp() override {
        write_file(file("a.adi"), logA);
        write_file(file("b.adi"), logB);
    }
};

TEST_P(Learn, twoLogs_reportThenAddedToAdditionsWhichWin) {
    const LearnCase& c = GetParam();
    withTable();
    withConfig(config(c.language, c.exchange));
    // The logs say MO-13 for this callsign, so the user's own entry and a learned one clash.
    write_file(file("rda-local.txt"), "UA1AAA=MO-16\n");
    start();
    // The outer list has one element for each dialog that opens, the inner one the files chosen
    // together in it.
    port.file_sets = {{file("a.adi"), file("b.adi")}};
    port.picks = {0};
    app->learn_click();
    ASSERT_EQ(port.choices.size(), 1u);
    EXPECT_EQ(
        port.choices[0],
        (std::vector<std::string>{std::string(shell::tr(c.language, shell::text::learn_add)),
                                  std::string(shell::tr(c.language, shell::text::button_cancel))}));
    ASSERT_GE(port.boxes.size(), 1u);
    const std::string& asked = port.boxes[0].text;
    // The report ends at the first blank line; what the box asks after it is left out of the
    // comparison.
    EXPECT_EQ(asked.substr(0, asked.find("\r\n\r\n")), c.report);
    EXPECT_EQ(port.boxes[0].caption,
              std::string(shell::tr(c.language, shell::text::caption_learn)));
    // Learning is a run: busy, then idle again.
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));

    // The user's own entry stays and wins; the rest are added at the end.
    const std::string entries = c.entries;
    // The first learned line, UA1AAA=MO-13, is cut off, since the user's MO-16 is kept in its
    // place. The file comes out with CR LF throughout, though the test wrote it with a bare LF.
    EXPECT_EQ(read_file(file("rda-local.txt")),
              "UA1AAA=MO-16\r\n" + entries.substr(entries.find('\n') + 1));
    EXPECT_EQ(district("UA1AAA"), "MO-16");
    EXPECT_EQ(district("UA1BBB"), "TB-02");
    EXPECT_EQ(district("UA9XYZ"), "NS-12");
    ASSERT_EQ(port.boxes.size(), 2u);
    // UA1BBB and the two dated lines of UA1EEE make 3 new entries; with the exchange UA1DDD is the
    // fourth.
    if (c.language == 1)
        EXPECT_EQ(port.boxes[1].text, "Added to " + file("rda-local.txt") +
                                          ": 3 entries, 0 there already, 1 kept as you have "
                                          "them.\r\nline 1 kept: UA1AAA=MO-16, not MO-13");
    else
        EXPECT_EQ(port.boxes[1].text, "Добавлено в " + file("rda-local.txt") +
                                          ": 4 записи; уже были: 0; оставлены как у вас: "
                                          "1.\r\nстрока 1 оставлена: UA1AAA=MO-16, не MO-13");
    EXPECT_NE(port.texts.table_status.find("rda-local.txt: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Layer, Learn, testing::ValuesIn(learnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, learn_offerCancelledOrEscaped_nothingWritten) {
    write_file(file("a.adi"), logA);
    withTable();
    withConfig(config(1));
    start();
    // One set of files for each of the two clicks. The report is shown both times, but leaving the
    // offer by either way must create no file and change no table.
    port.file_sets = {{file("a.adi")}, {file("a.adi")}};
    port.picks = {1, -1}; // Cancel, then Escape
    app->learn_click();
    app->learn_click();
    EXPECT_EQ(port.choices.size(), 2u);
    EXPECT_FALSE(fs::exists(file("rda-local.txt")));
    EXPECT_EQ(district("UA1AAA"), "(none)");
    EXPECT_EQ(port.boxes.size(), 2u);
}

TEST_F(Layer, learn_dialogCancelled_nothingHappens) {
    withConfig(config(1));
    start();
    // No files are scripted, so the dialog comes back empty. Learning ends there, before the busy
    // state begins.
    app->learn_click();
    EXPECT_EQ(port.starts.size(), 1u);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.busy_changes.empty());
}

TEST_F(Layer, learn_logUnreadable_nothingLearnedNothingWritten) {
    write_file(file("a.adi"), logA);
    withConfig(config(1));
    start();
    // The first log is good and would give entries. One unreadable log still drops the whole lot,
    // so that the user never adds half a result unawares; no offer is made.
    port.file_sets = {{file("a.adi"), file("missing.adi")}};
    app->learn_click();
    EXPECT_TRUE(port.choices.empty());
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "Can't open the ADIF file!\r\n" + file("missing.adi") +
                                      ": No such file or directory\r\nNothing was learned and "
                                      "nothing is added.");
    EXPECT_FALSE(fs::exists(file("rda-local.txt")));
}

TEST_F(Layer, learn_noDistrictInTheLogs_saysSoAndOffersNothing) {
    withLog();
    withConfig(config(1));
    start();
    port.file_sets = {{file("log.adi")}};
    app->learn_click();
    EXPECT_TRUE(port.choices.empty());
    ASSERT_EQ(port.boxes.size(), 1u);
    // With all its counts at zero the line "Not learned from" is left out, and in place of the
    // offer stands the sentence that there is nothing to add.
    EXPECT_EQ(port.boxes[0].text,
              "Learned from 1 log: 4 contacts, 0 with a district (0 by the contest exchange).\r\n"
              "0 callsigns: 0 plain entries, 0 dated entries; 0 callsigns whose districts "
              "disagree (no entry).\r\nNo entry was learned: there is nothing to add.");
    EXPECT_FALSE(fs::exists(file("rda-local.txt")));
}

TEST_F(Layer, learn_additionsUnwritable_saysWhyAndTableStays) {
    write_file(file("a.adi"), logA);
    withTable();
    withConfig(config(1));
    start();
    // A folder where the additions go: they cannot be read, nor written.
    fs::create_directory(file("rda-local.txt"));
    port.file_sets = {{file("a.adi")}};
    port.picks = {0};
    app->learn_click();
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[1].text,
              "The entries were not added.\r\n" + file("rda-local.txt") + ": Not a regular file");
    EXPECT_EQ(district("UA9XYZ"), "NS-12");
}

// --- the reports alone ---

TEST(TableReports, quotedLine_cutAtACharacterStartAndEscaped) {
    // A control byte is written out as four visible characters, so a line from a foreign file
    // cannot steer what shows or stores the report.
    EXPECT_EQ(shell::quoted_line("R0AA\x07 KK-08"), "R0AA\\x07 KK-08");
    // 79 bytes, then a two-byte letter across the cut: the letter goes.
    const std::string line = std::string(79, 'a') + "Ж" + "tail";
    // The cut at 80 bytes would fall between the two bytes of the letter and leave broken UTF-8,
    // so it moves back to the letter's start. Exactly 80 bytes, as below, fit whole and get no
    // dots.
    EXPECT_EQ(shell::quoted_line(line), std::string(79, 'a') + "…");
    EXPECT_EQ(shell::quoted_line(std::string(80, 'b')), std::string(80, 'b'));
}

TEST(TableReports, learnReport_russianPluralsAndGroups) {
    // The counts are filled in by hand, and the fields left alone are expected to read zero. With
    // nothing left out of the learning, the line about contacts not learned from is missing here
    // as well.
    processing::learn_counts counts;
    counts.contacts = 12345;
    counts.with_district = 21;
    processing::learned_table learned;
    learned.callsigns = 21;
    learned.plain = 21;
    // In Russian the nouns stand before the colon in a fixed form, so 21 does not change them; the
    // thousands still get their no-break space. English has to choose, and says "1 log" but
    // "contacts".
    EXPECT_EQ(shell::learn_report(0, counts, learned, 1),
              "Журналов: 1, связей: 12\u00a0345, из них с районом: 21 (по обмену: 0).\r\n"
              "Позывных: 21; записей без дат: 21, с датами: 0; позывных, чьи районы расходятся "
              "(без записи): 0.");
    EXPECT_EQ(shell::learn_report(1, counts, learned, 1).substr(0, 40),
              "Learned from 1 log: 12,345 contacts, 21 ");
}

} // namespace
