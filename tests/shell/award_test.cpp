// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells of districts and of the table: the award view and
// its CSV, the table check, the status panel's warning for entries that are
// no district, and the completion box's conflicts, in both languages.
#include "layer.h"

#include "shell/award.h"
#include "shell/table.h"
#include "shell/texts.h"

#include "processing/districts.h"
#include "processing/rda.h"
#include "settings/config.h"

#include "support/tempdir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using shell::award_row;
using shell::box_kind;
using testsupport::read_file;
using testsupport::write_file;

namespace {

using shelltest::Layer;

// Two districts of Moscow oblast (one of them twice, one confirmed), one of
// Novosibirsk, a deleted district and a value that is no district.
processing::district_summary worked() {
    // What the view and CSV tests below expect follows from these six contacts. MO-06, MO-13 and
    // NS-13 are the 3 current districts worked, in 4 contacts. By source, 4 come from the log and
    // 2 from the table, so the source counts take in the deleted district and the unknown value
    // too.
    processing::district_summary s;
    s.add({"UA3A", "MO-06", processing::district_source::table, false});
    // Lower case without the hyphen, yet it has to be counted as MO-06, which therefore has two
    // contacts. This is also the one confirmed contact.
    s.add({"UA3B", "mo06", processing::district_source::log, true});
    s.add({"UA3C", "MO-13", processing::district_source::log, false});
    s.add({"UA9A", "NS-13", processing::district_source::table, false});
    s.add({"UA0A", "AB-01", processing::district_source::log, false});
    s.add({"UA1A", "Moscow", processing::district_source::log, false});
    return s;
}

// Linear search by exact code, for oblast rows and district rows alike. The pointer refers into
// the given vector, so it holds no longer than that vector does; an unknown code gives null, which
// the callers assert against before they read the row.
const award_row* row_of(const std::vector<award_row>& rows, const std::string& code) {
    for (const award_row& r : rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// The texts expected in one language, where 1 is English and 0 is Russian. They are written out in
// full rather than built from the program's own text table, so a changed wording there shows up as
// a failure.
struct ViewCase {
    const char* name;
    std::int32_t language;
    const char* caption;
    const char* summary;
    std::vector<std::string> columns;
    const char* moscow;   // the oblast's name
    const char* worked;   // Moscow's "N of M"
    const char* needed;   // a district not worked
    const char* done;     // a district worked
    const char* save_csv; // the button
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of the struct's bytes.
void PrintTo(const ViewCase& c, std::ostream* out) {
    *out << c.name;
}

// Both cases describe the same contacts from worked(), so their numbers must agree. The languages
// differ in digit grouping as well as in words: English writes 2,685 with a comma, Russian puts a
// no-break space (U+00A0) there, which an ordinary space would not match.
const ViewCase viewCases[] = {
    {"english",
     1,
     "Districts worked",
     "3 of 2,685 RDA districts worked, 1 confirmed, in 4 contacts\r\n"
     "1 deleted RDA district worked, counted apart, in 1 contact\r\n"
     "1 contact with a district that is not an RDA district, not counted\r\n"
     "The contacts' districts: 4 from the log, 2 from the table, 0 from the exchange",
     {"Code", "Name", "Worked", "Confirmed", "Contacts"},
     "Moscowskaya oblast",
     "2 of 68",
     "needed",
     "worked",
     "Save as &CSV..."},
    {"russian",
     0,
     "Сработанные районы",
     "Сработано районов RDA: 3 из 2\u00a0685, подтверждено: 1, связей: 4\r\n"
     "Удалённых районов RDA: 1, связей: 1 (учтены отдельно)\r\n"
     "Связей с районом не из списка RDA (не учтены): 1\r\n"
     "Район связи: из журнала 4, из таблицы 2, из обмена 0",
     {"Код", "Название", "Сработано", "Подтверждено", "Связей"},
     "Московская область",
     "2 из 68",
     "нужен",
     "сработан",
     "Сохранить как &CSV..."},
};

class AwardView : public testing::TestWithParam<ViewCase> {};

TEST_P(AwardView, everyOblastARow_workedOfTheList_districtsByCodeNeededMarked) {
    const ViewCase& c = GetParam();
    const processing::district_summary summary = worked();
    const shell::award_view view = shell::award_of(c.language, summary);
    EXPECT_EQ(view.caption, c.caption);
    EXPECT_EQ(view.summary, c.summary);
    // Copied into a vector so that both sides of the comparison have the same type.
    EXPECT_EQ(std::vector<std::string>(view.columns.begin(), view.columns.end()), c.columns);
    EXPECT_EQ(view.save_csv, c.save_csv);

    // Every oblast with current districts, worked or not, by code.
    std::size_t oblasts = 0;
    // An oblast whose districts have all been deleted has no current ones and gets no row, so the
    // expected size is counted from the list instead of taking the length of rda_oblasts.
    for (const processing::rda_oblast& o : processing::rda_oblasts)
        oblasts += o.current > 0 ? 1 : 0;
    ASSERT_EQ(view.oblasts.size(), oblasts);
    // Strictly less, so a repeated oblast fails here as well as one out of order.
    for (std::size_t i = 1; i < view.oblasts.size(); ++i)
        EXPECT_LT(view.oblasts[i - 1].code, view.oblasts[i].code);

    const award_row* mo = row_of(view.oblasts, "MO");
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(mo->name, c.moscow);
    EXPECT_EQ(mo->worked, c.worked);
    EXPECT_EQ(mo->confirmed, "1");
    EXPECT_EQ(mo->contacts, "3");
    // The sort keys are the numbers behind the shown texts: districts worked, districts confirmed,
    // contacts. Here MO-06 and MO-13 make 2, MO-06 alone is confirmed, and UA3A, UA3B and UA3C
    // make 3 contacts.
    EXPECT_EQ(mo->keys, (std::array<std::uint64_t, 3>{2, 1, 3}));
    // An oblast is needed as long as some district is missing: with 2 of 68 worked, 66 are left.
    EXPECT_TRUE(mo->needed);
    // Its districts, by code, with the list's names.
    const auto mo_districts = processing::districts_of(*processing::find_oblast("MO"));
    // Asserted, not just expected, because the loop below indexes both sequences with the same i.
    ASSERT_EQ(mo->districts.size(), mo_districts.size());
    for (std::size_t i = 0; i < mo_districts.size(); ++i)
        EXPECT_EQ(mo->districts[i].code, mo_districts[i].code);
    const award_row* mo06 = row_of(mo->districts, "MO-06");
    ASSERT_NE(mo06, nullptr);
    EXPECT_EQ(mo06->name, processing::find_district("MO-06")->name);
    EXPECT_EQ(mo06->worked, c.done);
    EXPECT_FALSE(mo06->needed);
    EXPECT_EQ(mo06->confirmed, "1");
    EXPECT_EQ(mo06->contacts, "2");
    // In a district's row the first two keys are 0 or 1, while the contacts are still a count.
    // UA3A and UA3B give the 2, and UA3B's confirmation is enough to confirm the district.
    EXPECT_EQ(mo06->keys, (std::array<std::uint64_t, 3>{1, 1, 2}));
    // MO-01 is in none of the contacts, but it still has a row, with zero contacts and the word
    // for needed in the worked column.
    const award_row* mo01 = row_of(mo->districts, "MO-01");
    ASSERT_NE(mo01, nullptr);
    EXPECT_EQ(mo01->worked, c.needed);
    EXPECT_TRUE(mo01->needed);
    EXPECT_EQ(mo01->contacts, "0");

    // An oblast not worked: none of its districts, all needed.
    const award_row* tb = row_of(view.oblasts, "TB");
    ASSERT_NE(tb, nullptr);
    EXPECT_EQ(tb->keys[0], 0u);
    EXPECT_EQ(tb->contacts, "0");
    // Whether a district is needed depends on the list as well as on the contacts: a deleted
    // district can no longer be asked for, so its row must not be marked even though nobody worked
    // it.
    for (const award_row& d : tb->districts)
        EXPECT_EQ(d.needed, !processing::find_district(d.code)->deleted) << d.code;
}

// The case's name becomes part of the test's name, so it must be unique in its table and made of
// letters, digits and underscores. The same holds for the other case tables here.
INSTANTIATE_TEST_SUITE_P(Award, AwardView, testing::ValuesIn(viewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AwardCsv, headerThenEachOblastFollowedByItsDistricts) {
    const processing::district_summary summary = worked();
    const std::string csv = shell::award_csv(1, summary);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Code,Name,Worked,Listed,Confirmed,Contacts,Needed");
    // The leading CR LF ties the match to the start of a line, and the trailing MO-01 shows that
    // the oblast's districts follow it directly. Where the window says "2 of 68", the CSV has two
    // plain numbers, and the last column is their difference, 68 - 2 = 66.
    const std::size_t mo = csv.find("\r\nMO,Moscowskaya oblast,2,68,1,3,66\r\nMO-01,");
    ASSERT_NE(mo, std::string::npos) << csv;
    const std::string mo06 = "\r\nMO-06," + std::string(processing::find_district("MO-06")->name);
    const std::size_t at = csv.find(mo06, mo);
    ASSERT_NE(at, std::string::npos);
    // Takes the rest of the MO-06 line after its name. The match at `at` begins with a CR LF of
    // its own, so the search for the line's end starts two characters later; from `at` it would
    // find that same CR LF again. The fields are worked 1, listed 1, confirmed 1, contacts 2,
    // needed 0.
    EXPECT_EQ(csv.substr(at + mo06.size(), csv.find("\r\n", at + 2) - at - mo06.size()),
              ",1,1,1,2,0");
    EXPECT_NE(csv.find("\r\nMO-01,"), std::string::npos);
    // Every line ends with CR LF; no bare LF.
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    for (std::size_t i = 0; i < csv.size(); ++i) {
        if (csv[i] == '\n') {
            ASSERT_EQ(csv[i - 1], '\r') << i;
        }
    }

    // In Russian, the header and the oblasts' names in Russian.
    const std::string russian = shell::award_csv(0, summary);
    EXPECT_EQ(russian.substr(0, russian.find("\r\n")),
              "Код,Название,Сработано,Всего,Подтверждено,Связей,Нужно");
    EXPECT_NE(russian.find("\r\nMO,Московская область,2,68,1,3,66\r\n"), std::string::npos);
}

// --- the table check ---

struct CheckCase {
    const char* name;
    const char* entry;
    std::int32_t language;
    const char* count; // the line that counts its kind
    const char* line;  // the line that names it
};
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

// There are four kinds of fault: deleted, shaped like a district but unknown, written otherwise,
// and no district at all. In controlBytes_escaped the hex escape ends before the O, which is no
// hex digit, so the entry holds the byte 0x1B followed by O; the report must show that byte as the
// four visible characters \x1b.
const CheckCase checkCases[] = {
    {"deleted_english", "R1AA=AB-01", 1, "deleted districts: 1",
     "line 2: R1AA=AB-01: a deleted district"},
    {"noDistrict_english", "R1AA=MO-99", 1, "district-shaped codes that are no district: 1",
     "line 2: R1AA=MO-99: no such district"},
    {"otherSpelling_english", "R1AA=tb02", 1, "districts written otherwise: 1",
     "line 2: R1AA=tb02: meant TB-02"},
    {"notDistrict_english", "R1AA=Moscow", 1, "not districts at all: 1",
     "line 2: R1AA=Moscow: not a district"},
    {"controlBytes_escaped", "R1AA=M\x1bO", 1, "not districts at all: 1",
     "line 2: R1AA=M\\x1bO: not a district"},
    {"deleted_russian", "R1AA=AB-01", 0, "удалённых районов: 1",
     "строка 2: R1AA=AB-01: удалённый район"},
    {"otherSpelling_russian", "R1AA=TB02", 0, "районов, записанных иначе: 1",
     "строка 2: R1AA=TB02: иначе записанный TB-02"},
    {"notDistrict_russian", "R1AA=Moscow", 0, "не районов вовсе: 1",
     "строка 2: R1AA=Moscow: не район"},
};

class TableCheck : public testing::TestWithParam<CheckCase> {
protected:
    // GoogleTest builds a new fixture for each test, so no case sees the table of another.
    testsupport::tempdir temp;
};

TEST_P(TableCheck, entryOfItsKind_countedAndNamedWithItsLine) {
    const CheckCase& c = GetParam();
    const std::string path = temp.file("rda.txt");
    // The first and third entries are current districts in their normal spelling, so the report
    // counts 2 of 3 in every case. An entry such as tb02 is not among the 2, although its meaning
    // is recognised: the table check is stricter here than the award count, which takes mo06 as
    // MO-06.
    write_file(path, "UA3A=MO-06\n" + std::string(c.entry) + "\nUA9A=NS-13\n");
    std::string report;
    int error = 0;
    ASSERT_TRUE(shell::table_check_text(c.language, path, report, error));
    const std::string first = c.language == 1
                                  ? "rda.txt: 3 entries, 2 of them current RDA districts"
                                  : "rda.txt: 3 записи, из них текущих районов RDA: 2";
    // The whole report is compared, so a kind with no entries must not print a zero line, and no
    // line break may follow the last line.
    EXPECT_EQ(report, first + "\r\n" + c.count + "\r\n" + c.line);
}

INSTANTIATE_TEST_SUITE_P(Award, TableCheck, testing::ValuesIn(checkCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TableCheckText, onlyDistricts_oneLine_manyFaults_listBounded_unreadable_reason) {
    testsupport::tempdir temp;
    const std::string path = temp.file("rda.txt");
    write_file(path, "UA3A=MO-06\nUA9A=NS-13\n");
    std::string report;
    int error = 0;
    ASSERT_TRUE(shell::table_check_text(1, path, report, error));
    EXPECT_EQ(report, "rda.txt: 2 entries, 2 of them current RDA districts");

    std::string table;
    for (int i = 0; i < 5; ++i)
        table += "R" + std::to_string(i) + "AA=MO-99\n";
    write_file(path, table);
    // The last argument limits how many faulty entries are listed, not how many are counted. With
    // 5 faults and a limit of 2, the count line still says 5, two entries are named and the
    // closing line accounts for the other 3.
    ASSERT_TRUE(shell::table_check_text(1, path, report, error, 2));
    EXPECT_EQ(report, "rda.txt: 5 entries, 0 of them current RDA districts\r\n"
                      "district-shaped codes that are no district: 5\r\n"
                      "line 1: R0AA=MO-99: no such district\r\n"
                      "line 2: R1AA=MO-99: no such district\r\n"
                      "… and 3 more");

    // A table that cannot be read gives false and an error number instead of a report. For the
    // absent file the number is ENOENT; for a folder in place of a file it is only required to be
    // nonzero.
    EXPECT_FALSE(shell::table_check_text(1, temp.file("absent.txt"), report, error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(shell::table_check_text(1, temp.folder(), report, error));
    EXPECT_NE(error, 0);
}

// --- the window's boxes and panel ---

TEST(TableStatus, entriesThatAreNoDistrict_warningInsteadOfTheCount) {
    // The last argument is the number of entries that are no district. Above zero, it replaces the
    // usual line with a warning; at zero, the usual line has the number of entries and a date,
    // where a time of 0 gives 1970-01-01. In each case the path is cut down to the file name.
    EXPECT_EQ(shell::table_status(1, "/x/rda.txt", 1732, 0, 0, 1271),
              "rda.txt: 1,271 of 1,732 entries are no RDA district");
    EXPECT_EQ(shell::table_status(0, "/x/rda.txt", 1732, 0, 0, 1271),
              "rda.txt: записи не из списка RDA — 1\u00a0271 из 1\u00a0732");
    EXPECT_EQ(shell::table_status(1, "/x/rda.txt", 1732, 0, 0, 0),
              "rda.txt: 1,732 entries, 1970-01-01");
}

// Two current districts and one unknown code, MO-99. The entry for UA3ZZB also matters to the
// conflict tests, whose log gives that call other values.
const char* const mixedTable = "UA3ZZA=MO-13\nUA3ZZB=MO-06\nRA6ZZD=MO-99\n";

TEST_F(Layer, tableWithEntriesThatAreNoDistrict_panelWarnsAfterStartLoadAndUpdate) {
    // The table and the settings must be in place before start(), because the first status line is
    // judged from what is read there.
    write_file(file("rda.txt"), mixedTable);
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    const std::string tail = ": 1 of 3 entries are no RDA district";
    EXPECT_EQ(port.texts.table_status.substr(port.texts.table_status.size() - tail.size()), tail)
        << port.texts.table_status;

    // A clean table from a file: the count again.
    write_file(file("clean.txt"), "UA3ZZA=MO-13\nUA3ZZB=MO-06\n");
    // Queued as the user's answer to the file dialog that the click opens.
    port.files = {file("clean.txt")};
    app->load_table_click();
    // Compares the first 20 characters, up to the point where the date begins, since the date
    // depends on when the test runs. The line names rda.txt, not the clean.txt that was picked.
    EXPECT_EQ(port.texts.table_status.substr(0, 20), "rda.txt: 2 entries, ");

    // The update's table is judged the same way.
    net->body = std::string(mixedTable) + "R0AA=TB02\n";
    // The update asks a question first, and the fake window answers No when nothing is queued, so
    // the Yes has to be supplied.
    port.answers = {shell::box_answer::yes};
    app->update_click();
    const std::string two = ": 2 of 4 entries are no RDA district";
    EXPECT_EQ(port.texts.table_status.substr(port.texts.table_status.size() - two.size()), two)
        << port.texts.table_status;
}

struct ConflictCase {
    const char* name;
    std::int32_t language;
    const char* log;
    const char* last_line; // of the completion box
};
void PrintTo(const ConflictCase& c, std::ostream* out) {
    *out << c.name;
}

// Three records against mixedTable, with two conflicts. The first agrees with the table. The
// second has MO-08 where the table has MO-06. The third has the table's MO-06 in CNTY, but its
// STATE of TB contradicts it, and that counts as well. The number in each tag is the length of its
// value, so it must change with the value.
const char* const conflictLog = "c\r\n<EOH>\r\n"
                                "<CALL:6>UA3ZZA <CNTY:5>MO-13 <EOR>\r\n"
                                "<CALL:6>UA3ZZB <CNTY:5>MO-08 <EOR>\r\n"
                                "<CALL:6>UA3ZZB <STATE:2>TB <CNTY:5>MO-06 <EOR>\r\n";
// The first record of the log above on its own. Without a conflict the box must end with its
// ordinary last line and not with a count of zero.
const char* const agreeingLog = "c\r\n<EOH>\r\n"
                                "<CALL:6>UA3ZZA <CNTY:5>MO-13 <EOR>\r\n";

const ConflictCase conflictCases[] = {
    {"english", 1, conflictLog,
     "In conflict with the table, left as they were: 2; zelmora-tag --conflicts lists them"},
    {"russian", 0, conflictLog,
     "Расходятся с таблицей (оставлены как есть): 2; список даёт zelmora-tag --conflicts"},
    {"noConflict_noLine", 1, agreeingLog, "1 district in this log"},
};

// Layer is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in testing::Test a second time.
class Conflicts : public Layer, public testing::WithParamInterface<ConflictCase> {};

TEST_P(Conflicts, completionBox_countsTheConflictsAndNamesTheirList) {
    write_file(file("rda.txt"), mixedTable);
    write_file(file("log.adi"), GetParam().log);
    withConfig("[General]\r\nLanguage=" + std::to_string(GetParam().language) + "\r\n");
    start();
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    const std::string& text = port.boxes[0].text;
    // The text after the last CR LF is the box's last line. The lines before it are not checked
    // here, but the whole text is printed on failure.
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), GetParam().last_line) << text;
}

INSTANTIATE_TEST_SUITE_P(Award, Conflicts, testing::ValuesIn(conflictCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, checkTableClick_reportOfTheTableInUse_orWhyThereIsNone) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start(); // no table
    app->check_table_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "No district table to check: no district table");
    EXPECT_EQ(port.boxes[0].caption, "Error!");
    EXPECT_EQ(port.texts.check_table, "&Check the table...");

    // The tables as the update would save them: a table from a file takes
    // only the lines of the list's districts.
    const auto restartWith = [this](const std::string& table) {
        EXPECT_TRUE(app->close_requested());
        write_file(file("rda.txt"), table);
        start();
        port.boxes.clear();
    };
    restartWith(mixedTable);
    app->check_table_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].caption, "District table check");
    EXPECT_EQ(port.boxes[0].text, "rda.txt: 3 entries, 2 of them current RDA districts\r\n"
                                  "district-shaped codes that are no district: 1\r\n"
                                  "line 3: RA6ZZD=MO-99: no such district");

    // A long one in a report that scrolls.
    std::string table = "UA3ZZA=MO-13\n";
    // Together with the first entry these make 1 + 30 + 30 = 61 entries. The 30 with MO-06 are
    // current districts, giving 31 in all, and the 30 with TB02 are faults, enough to make the
    // report long. AA and BB keep the calls of the two groups apart.
    for (int i = 0; i < 30; ++i)
        table += "R" + std::to_string(i) + "AA=MO-06\n";
    for (int i = 0; i < 30; ++i)
        table += "R" + std::to_string(i) + "BB=TB02\n";
    restartWith(table);
    app->check_table_click();
    // The long text must go to the scrolling report instead of a box, not to both.
    EXPECT_TRUE(port.boxes.empty());
    ASSERT_EQ(port.reports.size(), 1u);
    EXPECT_EQ(port.reports[0].caption, "District table check");
    EXPECT_EQ(port.reports[0].text.substr(0, port.reports[0].text.find("\r\n")),
              "rda.txt: 61 entries, 31 of them current RDA districts");
}

// --- the award view and its CSV ---

class Award : public Layer {
protected:
    // The log's two records carry no district, so what the award view shows for them has to come
    // from the table: NS-13 for UA9XYZ and MO-06 for RK3NEW. The table is written before start(),
    // which reads it, and the log is handed over afterwards, as the running window would do.
    void SetUp() override {
        write_file(file("rda.txt"), "UA9XYZ=NS-13\nRK3NEW=MO-06\n");
        write_file(file("my log.adi"), "l\r\n<EOH>\r\n<CALL:6>UA9XYZ <EOR>\r\n"
                                       "<CALL:6>RK3NEW <EOR>\r\n");
        withConfig("[General]\r\nLanguage=1\r\n");
        start();
        app->file_given(file("my log.adi"), false);
    }
};

TEST_F(Award, districtsClick_viewOfTheLog_saveWritesItsCsvBesideTheLog) {
    port.new_files = {file("award.csv")};
    // Runs while the award view is up, in the place of a user who presses Save. The name queued in
    // new_files then answers the save dialog.
    port.in_award = [](shell::award_view& view) { view.save(); };
    app->districts_click();
    ASSERT_EQ(port.awards.size(), 1u);
    EXPECT_EQ(port.awards[0].summary.substr(0, port.awards[0].summary.find("\r\n")),
              "2 of 2,685 RDA districts worked, 0 confirmed, in 2 contacts");
    // Offered beside the log, named after it.
    EXPECT_EQ(port.save_starts, (std::vector<std::string>{file("my log_districts.csv")}));
    const std::string csv = read_file(file("award.csv"));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Code,Name,Worked,Listed,Confirmed,Contacts,Needed");
    // One of the 68 districts worked leaves 67 needed. The log holds no confirmation, hence the 0.
    EXPECT_NE(csv.find("\r\nMO,Moscowskaya oblast,1,68,0,1,67\r\n"), std::string::npos);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "Saved: " + file("award.csv"));
    // Nothing else was written: no tagged copy.
    EXPECT_FALSE(fs::exists(file("my log_RDA.adi")));
}

TEST_F(Award, save_cancelledWritesNothing_failureNamesFileAndReason) {
    // The first save takes the empty name, which stands for a cancelled dialog; the second takes a
    // path in a folder that does not exist.
    port.new_files = {"", file("no such folder/award.csv")};
    port.in_award = [](shell::award_view& view) {
        view.save();
        view.save();
    };
    app->districts_click();
    // Both saves opened their dialog, yet there is a single box: the cancelled save says nothing
    // and the failed one reports the file and the system's reason.
    EXPECT_EQ(port.save_starts.size(), 2u);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "The file could not be saved.\r\n" +
                                      file("no such folder/award.csv") +
                                      ": No such file or directory");
    EXPECT_EQ(port.boxes[0].caption, "Error!");
}

#ifndef _WIN32
// An ordinary open of a FIFO for writing waits until someone reads from it, and nobody does here,
// so the save must recognise the file's type and refuse. The last check shows that the FIFO was
// not replaced by a regular file either. mkfifo is a POSIX call, hence the platform condition.
TEST_F(Award, save_toFifo_refusedAndFifoKept) {
    ASSERT_EQ(mkfifo(file("pipe.csv").c_str(), 0600), 0);
    port.new_files = {file("pipe.csv")};
    port.in_award = [](shell::award_view& view) { view.save(); };
    app->districts_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              "The file could not be saved.\r\n" + file("pipe.csv") + ": Not a regular file");
    EXPECT_TRUE(fs::is_fifo(file("pipe.csv")));
}
#endif

} // namespace

// --- the district from the exchange ---

namespace {

TEST_F(Layer, exchangeItem_checkedStateKeptInConfigAndReadAtStart) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    EXPECT_FALSE(app->from_exchange());
    EXPECT_FALSE(port.texts.exchange_on);
    EXPECT_EQ(port.texts.from_exchange, "District from the &exchange (SRX_STRING)");
    app->exchange_click(true);
    EXPECT_TRUE(app->from_exchange());
    EXPECT_TRUE(port.texts.exchange_on);
    // Checked while the application is still running: the click itself must write the setting, not
    // the closing of the window.
    EXPECT_NE(read_file(file("Config.ini")).find("FromExchange=1"), std::string::npos);
    EXPECT_TRUE(settings::read_from_exchange(file("Config.ini")));

    // The next start reads it back.
    EXPECT_TRUE(app->close_requested());
    // The old application object is destroyed first, so the state found after the next start can
    // have come only from the settings file.
    app.reset();
    start();
    EXPECT_TRUE(app->from_exchange());
    EXPECT_TRUE(port.texts.exchange_on);
    app->exchange_click(false);
    EXPECT_FALSE(settings::read_from_exchange(file("Config.ini")));
    EXPECT_FALSE(port.texts.exchange_on);
}

TEST_F(Layer, exchangeItem_refusedWrite_exceptionBoxInTheLanguage) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    fs::remove(file("Config.ini"));
    // A folder under the settings file's name makes the write fail even for a user who may write
    // anywhere, which removing permissions would not. The file has to be removed first, because a
    // folder cannot be created over it.
    fs::create_directory(file("Config.ini"));
    app->exchange_click(true);
    ASSERT_EQ(port.exceptions.size(), 1u);
    // The fake window stores the caption and the text as one string, so the message is searched
    // for inside it.
    EXPECT_NE(port.exceptions[0].find("Unable to write to " + file("Config.ini")),
              std::string::npos)
        << port.exceptions[0];
}

} // namespace
