// SPDX-License-Identifier: GPL-3.0-or-later
// What leads a new user on and what long work tells, through the fake port:
// the refusal without a table and its two ways out, the settings dialog, the
// start-up table under the download's rule, the update's own report (its
// counts, the question before a far smaller table, a refused save), the one
// language of every reason and exception, the line by the bar, the question
// before closing, and what the user may open while work is under way.
#include "layer.h"

#include "shell/application.h"
#include "shell/table.h"
#include "shell/texts.h"

#include "fileio/file.h"
#include "processing/hashmapper.h"
#include "settings/config.h"
#include "settings/inifile.h"

#include "support/tempdir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using shell::box_answer;
using shell::box_kind;
using shell::text;
using shelltest::Layer;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// A page of the manual's folder as the program names it: the system's
// separator between the folder and the page.
std::string page(const std::string& folder, const char* name) {
    // The separator is wchar_t on Windows and char elsewhere, so the cast keeps the sum a
    // std::string on either system. The expected paths must use the system's own separator,
    // because the tests compare them whole with what the program names.
    return folder + static_cast<char>(fs::path::preferred_separator) + name;
}

// Names each parameterised test after its case's name field instead of a running index. GoogleTest
// accepts letters, digits and underscores here and needs the names within one suite to differ, so
// a new case with a blank, a dash or a repeated name breaks the suite.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

// --- numbers, counts and reasons in the language ---

TEST(Numbers, groupedCountedAndTimes_inEachLanguagesForm) {
    // The first argument is the language as Config.ini stores it: 0 is Russian, 1 English. Russian
    // groups thousands with a no-break space, so a number is not torn apart at a line's end, and
    // writes a decimal comma; English takes a comma for groups and a point for decimals. Three
    // digits, as in 999, get no separator.
    EXPECT_EQ(shell::grouped(0, 1662), "1\u00a0662");
    EXPECT_EQ(shell::grouped(1, 1662), "1,662");
    EXPECT_EQ(shell::grouped(0, 37385123), "37\u00a0385\u00a0123");
    EXPECT_EQ(shell::grouped(0, 999), "999");
    EXPECT_EQ(shell::completion_time(0, 0, 16), "0,016 сек");
    EXPECT_EQ(shell::completion_time(1, 0, 16), "0.016 sec");
    EXPECT_EQ(shell::seconds_text(0, 12), "12 сек");
    EXPECT_EQ(shell::seconds_text(1, 1200), "1,200 sec");
    EXPECT_EQ(shell::percent_text(0, 45), "45\u00a0%");
    EXPECT_EQ(shell::percent_text(1, 45), "45%");
}

// One number with the whole phrase expected in each language, so that grouping, noun form and the
// blank between them are checked together.
struct PluralCase {
    const char* name;
    std::uint64_t number;
    const char* russian;
    const char* english;
};
// GoogleTest finds this by argument-dependent lookup and prints a failing case by its name;
// without it the struct would be shown as raw bytes. It must stay in the namespace of the struct
// it prints.
void PrintTo(const PluralCase& c, std::ostream* out) {
    *out << c.name;
}

// The Russian form follows the last two digits first: 11 to 14 take the "many" form. Otherwise the
// last digit decides: 1 gives "запись", 2 to 4 give "записи", the rest "записей". So 111 ends in
// 11 and is "записей", while 1662 ends in 62, its last digit is 2, and it is "записи". English has
// one split: 1 against everything else, zero included.
const PluralCase pluralCases[] = {
    {"zero", 0, "0 записей", "0 entries"},
    {"one", 1, "1 запись", "1 entry"},
    {"two", 2, "2 записи", "2 entries"},
    {"four", 4, "4 записи", "4 entries"},
    {"five", 5, "5 записей", "5 entries"},
    {"eleven_manyNotOne", 11, "11 записей", "11 entries"},
    {"twelve_manyNotFew", 12, "12 записей", "12 entries"},
    {"fourteen", 14, "14 записей", "14 entries"},
    {"twentyOne_one", 21, "21 запись", "21 entries"},
    {"twentyTwo_few", 22, "22 записи", "22 entries"},
    {"hundredEleven_many", 111, "111 записей", "111 entries"},
    {"thousands_grouped", 1662, "1\u00a0662 записи", "1,662 entries"},
    {"large", 37385, "37\u00a0385 записей", "37,385 entries"},
};

class Plural : public testing::TestWithParam<PluralCase> {};

TEST_P(Plural, counted_formOfTheNumber) {
    EXPECT_EQ(shell::counted(0, text::noun_entries, GetParam().number), GetParam().russian);
    EXPECT_EQ(shell::counted(1, text::noun_entries, GetParam().number), GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(Texts, Plural, testing::ValuesIn(pluralCases), caseName);

// The same rule with nouns of other endings: 3 takes the "few" form and 25, by its 5, the "many"
// form. The English pair guards the singular of a noun made of two words.
TEST(Numbers, counted_otherNouns) {
    EXPECT_EQ(shell::counted(0, text::noun_districts, 3), "3 района");
    EXPECT_EQ(shell::counted(0, text::noun_contacts, 25), "25 связей");
    EXPECT_EQ(shell::counted(1, text::noun_rda_districts, 1), "1 RDA district");
    EXPECT_EQ(shell::counted(1, text::noun_contacts, 2), "2 contacts");
}

// The error is a plain int because one number carries both errno values and the program's own
// codes, such as fileio::in_use or shell::table_refused. A new code of the program's own must not
// equal one that already has a text, or one reason would be told for two failures.
struct ReasonCase {
    const char* name;
    int error;
    const char* russian;
    const char* english;
};
void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

// The system's errors users meet, with texts of their own in both
// languages, whatever the system's locale says; others by number.
const ReasonCase reasonCases[] = {
    {"missing", ENOENT, "нет такого файла или папки", "No such file or directory"},
    {"noAccess", EACCES, "нет доступа", "No access (permission denied)"},
    {"notPermitted", EPERM, "нет доступа", "No access (permission denied)"},
    {"noSpace", ENOSPC, "на диске нет места", "No space left on the disk"},
    {"readOnly", EROFS, "диск только для чтения", "The disk is read-only"},
    {"locked", fileio::in_use, "файл занят другой программой",
     "The file is in use by another program"},
    {"busy", EBUSY, "файл занят другой программой", "The file is in use by another program"},
    {"tooLarge", fileio::too_large, "файл слишком велик", "File too large"},
    {"tooLargeForTheSystem", EFBIG, "файл слишком велик", "File too large"},
    {"memory", ENOMEM, "не хватает памяти", "Cannot allocate memory"},
    {"notRegular", fileio::not_regular_file, "это не обычный файл", "Not a regular file"},
    {"noTable", shell::table_refused, "файл не является таблицей районов",
     "the file is no district table"},
    {"notRda", shell::table_not_rda, "большая часть записей — не районы RDA",
     "most of its entries are not RDA districts"},
    {"other_byNumber", 12345, "системная ошибка 12345", "System error 12345"},
};

class Reason : public testing::TestWithParam<ReasonCase> {};

// Each error is asked for in both languages with no application running, so the text hangs on the
// two arguments alone. An error without a text of its own, 12345 here, must still give a readable
// line with its number.
TEST_P(Reason, reasonText_ownTextInBothLanguages) {
    EXPECT_EQ(shell::reason_text(0, GetParam().error), GetParam().russian);
    EXPECT_EQ(shell::reason_text(1, GetParam().error), GetParam().english);
}

INSTANTIATE_TEST_SUITE_P(Texts, Reason, testing::ValuesIn(reasonCases), caseName);

// --- the start-up table, judged as a download is ---

struct StartTableCase {
    // The contents are passed as a C string, so a case ends at its first zero byte and cannot hold
    // one in its middle. The reason is the English text, as the test sets Language=1.
    const char* name;
    const char* contents;
    const char* reason;
};
void PrintTo(const StartTableCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case is refused on other grounds. In the last one the lines are well formed, but XY-12 and
// QW-07 are no RDA districts, which makes 2 of 3 entries and so more than half. One bad entry of
// two is still accepted, as the update in table_menu_test.cpp shows.
const StartTableCase startTables[] = {
    {"htmlPage", "<html><head><title>Log in</title></head>\n<body>a=b</body></html>\n",
     "the file is no district table"},
    {"randomBytes", "\x01\x9f\xff=\x02\n\x10\xfe=y\n\x80\x81=\x82\n",
     "the file holds no callsigns"},
    {"mostlyNoRdaDistricts", "UA9XYZ=XY-12\nR0AAA=QW-07\nRA3AA=MA-01\n",
     "most of its entries are not RDA districts"},
};

// Layer already derives from testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base along.
class StartTable : public Layer, public testing::WithParamInterface<StartTableCase> {};

TEST_P(StartTable, refusedTable_notUsedAndReasonInPanelAndRefusal) {
    write_file(file("rda.txt"), GetParam().contents);
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // A refused table leaves an empty mapper, not a null one. Code that runs after the start may
    // therefore ask for its size, and must take zero entries, not a null pointer, as the sign that
    // there is no table.
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 0u);
    EXPECT_EQ(port.texts.table_status,
              "no district table (rda.txt: " + std::string(GetParam().reason) + ")");
    // Start is refused before any work begins: the port never hears of a busy state and no output
    // file appears. The box gives the table's full path with the reason, where the panel has room
    // for the bare file name.
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_NE(port.boxes[0].text.find(file("rda.txt") + ": " + GetParam().reason),
              std::string::npos)
        << port.boxes[0].text;
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
    EXPECT_TRUE(port.busy_changes.empty());
}

INSTANTIATE_TEST_SUITE_P(Layer, StartTable, testing::ValuesIn(startTables), caseName);

// --- the refusal without a table and its two ways out ---

TEST_F(Layer, noTable_refusalOffersFileOrAddress_fileWayInstallsTable) {
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->file_given(file("log.adi"), false);
    write_file(file("club.txt"), "UA9XYZ=NS-12\nRA3AA=MA-01\n");
    // The pick is an index into the buttons of the choice box, so 0 is "Load from a file". The
    // file in port.files then answers the dialog which that button opens. Both must be set before
    // start_click, which runs through all of it in one call.
    port.picks = {0};
    port.files = {file("club.txt")};
    app->start_click();
    ASSERT_EQ(port.choices.size(), 1u);
    EXPECT_EQ(port.choices[0],
              (std::vector<std::string>{"&Load from a file...", "Set the &address and update...",
                                        "&Cancel"}));
    // A box that offers choices is recorded twice: its text in port.boxes, its buttons in
    // port.choices. That makes the refusal box 0 and the report of the installed table box 1.
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[1].text, "District table installed: " + file("rda.txt") +
                                      ", 2 entries.\r\nLines taken: 0 CALL DISTRICT, 0 CALL "
                                      "<YYYY-MM-DD, YYYY-MM-DD> DISTRICT, 2 CALL=DISTRICT, 0 "
                                      "CALL<YYYYMMDD,YYYYMMDD>=DISTRICT.");
    // Both lines of club.txt have the form CALL=DISTRICT, which is why the report counts 2 there
    // and 0 for the other three forms, and why the mapper holds two entries.
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 2u);
    // Nothing tagged yet: the next Start does it.
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
    app->start_click();
    EXPECT_TRUE(fs::exists(file("log_RDA.adi")));
}

TEST_F(Layer, noTable_addressWay_settingsSavedThenUpdateFromThatAddress) {
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->file_given(file("log.adi"), false);
    // One Start click runs the whole chain: pick 1 opens the settings, the typed address is saved,
    // the update sends its HEAD, the yes lets the GET follow, and the table is installed.
    port.picks = {1};
    port.typed = {std::string("http://club.example:8080/rda.txt")};
    port.answers = {box_answer::yes};
    app->start_click();
    ASSERT_EQ(port.forms.size(), 1u);
    EXPECT_EQ(settings::read_update_url(file("Config.ini")),
              std::optional<std::string>("http://club.example:8080/rda.txt"));
    // The fixture's built-in address is on publisher.example, so requests to club.example prove
    // that the address just saved is the one in use, port number included. HEAD comes first: it
    // gives the size and date the user is asked about before anything is downloaded.
    EXPECT_EQ(net->requests, (std::vector<std::string>{"HEAD http://club.example:8080/rda.txt",
                                                       "GET http://club.example:8080/rda.txt"}));
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 2u);
}

TEST_F(Layer, noTable_refusalClosed_nothingElseHappens) {
    withLog();
    // No Config.ini is written here, so the layer starts in Russian, and no pick is scripted,
    // which stands for closing the box. The last button is the cancel one, and after it neither a
    // form nor a request may follow.
    start();
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.choices.size(), 1u);
    EXPECT_EQ(port.choices[0].back(), "&Отмена");
    EXPECT_TRUE(port.starts.empty());
    EXPECT_TRUE(port.forms.empty());
    EXPECT_TRUE(net->requests.empty());
}

// --- the settings dialog ---

TEST_F(Layer, settings_showsAddressChecksItAndSavesToConfig) {
    withConfig("[General]\r\nLanguage=1\r\n[Update]\r\nUrl=http://old.example/rda.txt\r\n");
    start();
    // One dialog takes these in turn: https is refused, then a host with a blank in it, and the
    // third is accepted. So there is one form but two refusals; a refused address must leave the
    // dialog open with nothing saved.
    port.typed = {std::string("https://club.example/rda.txt"), std::string("http://a b/"),
                  std::string("http://club.example/rda.txt")};
    EXPECT_TRUE(app->settings_click());
    ASSERT_EQ(port.forms.size(), 1u);
    const shell::settings_form& form = port.forms[0];
    EXPECT_EQ(form.caption, "Settings");
    EXPECT_EQ(form.url, "http://old.example/rda.txt");
    EXPECT_NE(form.hint.find("http://publisher.example/rda.txt"), std::string::npos) << form.hint;
    EXPECT_NE(form.hint.find(file("Config.ini")), std::string::npos) << form.hint;
    EXPECT_EQ(form.save, "&Save");
    EXPECT_EQ(form.cancel, "&Cancel");
    // Refused as Config.ini's [Update] Url is: the dialog stays open.
    ASSERT_EQ(port.refusals.size(), 2u);
    EXPECT_EQ(port.refusals[0],
              "This is no plain http address: http://host[:port]/path, without blanks.");
    EXPECT_EQ(settings::read_update_url(file("Config.ini")),
              std::optional<std::string>("http://club.example/rda.txt"));
    // Saving the address must leave the rest of Config.ini as it was, the language above all.
    EXPECT_NE(read_file(file("Config.ini")).find("[General]\r\nLanguage=1\r\n"), std::string::npos);
}

TEST_F(Layer, settings_cancelledWritesNothing_emptyMeansBuiltIn) {
    start();
    // Read after start(), not before: with no Config.ini at hand the start itself writes the
    // language there, and that write is not what the test is about.
    const std::string before = read_file(file("Config.ini"));
    port.typed = {std::nullopt};
    EXPECT_FALSE(app->settings_click());
    EXPECT_EQ(read_file(file("Config.ini")), before);
    EXPECT_EQ(port.forms[0].caption, "Настройки");

    // An empty string is a saved answer, unlike the nullopt above, which is Cancel. It takes the
    // user's address away, so read_update_url gives nothing and the next check goes to the
    // built-in address. The no then stops the update after its HEAD.
    port.typed = {std::string()};
    EXPECT_TRUE(app->settings_click());
    EXPECT_EQ(settings::read_update_url(file("Config.ini")), std::nullopt);
    port.answers = {box_answer::no};
    app->update_click();
    EXPECT_EQ(net->requests, std::vector<std::string>{"HEAD http://publisher.example/rda.txt"});
}

TEST_F(Layer, settings_refusedWrite_exceptionBoxInTheLanguage) {
    start();
    // The start has just written Config.ini, so it is removed before a folder takes its name. A
    // folder there makes the write fail on each system and for each user, which withdrawn
    // permissions would not do for an administrator.
    fs::remove(file("Config.ini"));
    fs::create_directory(file("Config.ini"));
    port.typed = {std::string("http://club.example/rda.txt")};
    EXPECT_FALSE(app->settings_click());
    EXPECT_EQ(port.exceptions, std::vector<std::string>{"zelmora: ошибка: Не удалось записать " +
                                                        file("Config.ini") + "."});
}

// --- the update's address ---

TEST_F(Layer, update_builtInPlaceholder_asksForAnAddressInsteadOfTryingIt) {
    // start() calls adjust after it has set the fixture's own address, so the placeholder wins. No
    // request may go to it: the box comes first, and the one request in the list is the HEAD to
    // the address typed in the settings.
    adjust = [](shell::environment& env) { env.database_url = update::placeholder_url; };
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    port.picks = {0};
    port.typed = {std::string("http://club.example/rda.txt")};
    port.answers = {box_answer::no};
    app->update_click();
    EXPECT_EQ(port.boxes[0].text.substr(0, port.boxes[0].text.find("\r\n")),
              "No update address is set: the built-in address " +
                  std::string(update::placeholder_url) + " reaches no one.");
    // With a table already loaded there is no way through a file to offer, so the address button
    // moves up to index 0. In the refusal without a table the same button has index 1.
    EXPECT_EQ(port.choices[0],
              (std::vector<std::string>{"Set the &address and update...", "&Cancel"}));
    // Saved, then checked at once.
    EXPECT_EQ(net->requests, std::vector<std::string>{"HEAD http://club.example/rda.txt"});
}

TEST_F(Layer, update_unknownHost_saysWhereTheAddressIsSet) {
    withTable();
    start();
    // The transport records the HEAD and then throws http::error with this failure. An unknown
    // host most likely means a wrong address, so this box gets a third line saying where the
    // address is set; the failures in requestCases end after the reason.
    net->head_fails = true;
    net->head_failure = http::failure::no_host;
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              "Ошибка подключения к серверу или файл отсутствует!\r\n"
              "http://publisher.example/rda.txt: узел publisher.example не найден (нет такого "
              "имени или нет сети)\r\n"
              "Адрес задаётся в меню «Таблица» → «Настройки...» (" +
                  file("Config.ini") + ", [Update] Url).");
}

// What the code means depends on the failure. With failure::status it is the server's answer: 404
// has wording of its own, 503 is told by number. With failure::other the number is shown as it is,
// 35 here, while the 7 of a refused connection stays out of the text.
struct RequestCase {
    const char* name;
    http::failure failure;
    long long code;
    const char* reason;
};
void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.name;
}

const RequestCase requestCases[] = {
    {"notFound", http::failure::status, 404, "the file is not on the server (404)"},
    {"serverError", http::failure::status, 503, "the server answered with status 503"},
    {"timeLimit", http::failure::time_limit, 0, "the server did not answer in time"},
    {"refused", http::failure::no_connection, 7, "cannot connect to the server"},
    {"redirected", http::failure::redirected, 0,
     "the server redirects the request; redirects are not followed"},
    {"otherByNumber", http::failure::other, 35, "network error 35"},
};

class RequestFailure : public Layer, public testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFailure, check_failed_reasonInTheLanguage) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    net->head_fails = true;
    net->head_failure = GetParam().failure;
    net->head_code = GetParam().code;
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    // The whole text is compared, so the box must hold the first line, the address and the reason
    // and nothing more.
    EXPECT_EQ(port.boxes[0].text, "Can't connect to server or file does't exists!\r\n"
                                  "http://publisher.example/rda.txt: " +
                                      std::string(GetParam().reason));
}

INSTANTIATE_TEST_SUITE_P(Layer, RequestFailure, testing::ValuesIn(requestCases), caseName);

// --- what the update did ---

std::string tableOf(int entries) {
    // Numbering from 1000 gives each entry a callsign of its own, so no line repeats another and
    // the table has as many entries as asked for. NS-12 is a real district; a made-up one would
    // have the table refused at the start.
    std::string table;
    for (int i = 0; i < entries; ++i)
        table += "UA" + std::to_string(1000 + i) + "=NS-12\r\n";
    return table;
}

TEST_F(Layer, update_installed_successBoxHasEntriesBeforeAndNow) {
    write_file(file("rda.txt"), tableOf(3));
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    port.answers = {box_answer::yes};
    app->update_click();
    // The three boxes of a plain update: the question after the HEAD, the notice that the file is
    // downloaded, the report. Two new entries against three are more than half, so no further
    // question comes between the last two.
    ASSERT_EQ(port.boxes.size(), 3u);
    EXPECT_EQ(port.boxes[2].text, "The district table was updated.\r\n" + file("rda.txt") +
                                      "\r\nEntries before: 3, now: 2.");
    EXPECT_EQ(port.boxes[2].caption, "Warning!");
}

TEST_F(Layer, update_farSmallerTable_askedFirst_noKeepsOldTableAndNothingWritten) {
    write_file(file("rda.txt"), tableOf(5));
    start();
    const std::string config = read_file(file("Config.ini"));
    const processing::hashmapper* before = Mapper;
    // Boxes take the scripted answers in turn, so the notice of the finished download needs its ok
    // here, or the no would go to the wrong box. Twice the 2 new entries is 4, less than the 5 old
    // ones, hence the third box.
    port.answers = {box_answer::yes, box_answer::ok, box_answer::no};
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 3u);
    EXPECT_EQ(port.boxes[2].text, "В новой таблице 2 записи, в прежней 5 записей: меньше "
                                  "половины.\r\nЗаменить прежнюю таблицу новой?");
    EXPECT_EQ(port.boxes[2].kind, box_kind::yes_no);
    // The same pointer shows that the old table was never replaced, not even by an equal one.
    // File, Config.ini and StoredSize must agree with it: all are left as they were before the
    // question.
    EXPECT_EQ(Mapper, before);
    EXPECT_EQ(read_file(file("rda.txt")), tableOf(5));
    EXPECT_EQ(read_file(file("Config.ini")), config);
    EXPECT_EQ(StoredSize, 0);
}

TEST_F(Layer, update_farSmallerTable_yesInstallsIt) {
    write_file(file("rda.txt"), tableOf(5));
    start();
    port.answers = {box_answer::yes, box_answer::ok, box_answer::yes};
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 4u);
    EXPECT_EQ(port.boxes[3].text, "Таблица районов обновлена.\r\n" + file("rda.txt") +
                                      "\r\nЗаписей было: 5, стало: 2.");
    EXPECT_EQ(Mapper->size(), 2u);
    // 26 is the size the server told in its HEAD reply, two lines of 13 bytes. It is not the size
    // of the saved file, which has CR LF line ends and takes 28 bytes.
    EXPECT_EQ(StoredSize, 26);
}

TEST_F(Layer, update_halfAsLarge_notAsked) {
    // The limit itself: 2 new entries are exactly half of 4, and the question is for less than
    // half. Three boxes instead of four show that it was not asked.
    write_file(file("rda.txt"), tableOf(4));
    start();
    port.answers = {box_answer::yes};
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 3u);
    EXPECT_EQ(port.boxes[2].text.substr(0, port.boxes[2].text.find("\r\n")),
              "Таблица районов обновлена.");
}

TEST_F(Layer, update_saveRefused_oneBoxInTheLanguageAndOldTableKept) {
    // rda.txt is a folder: the new table cannot take its place.
    fs::create_directory(file("rda.txt"));
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    port.answers = {box_answer::yes};
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 3u);
    EXPECT_EQ(port.boxes[1].text, "File has been downloaded!");
    const std::string& failure = port.boxes[2].text;
    EXPECT_EQ(failure.substr(0, failure.find("\r\n")),
              "The district table was downloaded but not saved; the old one stays in use.");
    // The path and the colon after it are checked and the reason behind them is not, since systems
    // report a folder in the way of a file differently.
    EXPECT_EQ(failure.substr(failure.find("\r\n") + 2, file("rda.txt").size() + 2),
              file("rda.txt") + ": ");
    EXPECT_EQ(port.boxes[2].caption, "Error!");
    EXPECT_TRUE(port.exceptions.empty());
    EXPECT_TRUE(fs::is_directory(file("rda.txt")));
    // The size is noted once the table is saved, not once it is downloaded. After a refused save
    // neither memory nor Config.ini may hold it, or they would describe a table the user does not
    // have.
    EXPECT_EQ(StoredSize, 0);
    EXPECT_EQ(settings::read_config(file("Config.ini")).size, 0);
}

// --- exceptions in the language ---

TEST_F(Layer, exceptions_programsOwnFailuresInTheLanguage) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // The handler takes an exception_ptr, so one entry serves exceptions of any type. It tells the
    // program's own by type and gives each a text in the language; an unknown one is shown with
    // its what() as an internal error. Of the program's path the last part alone is shown.
    app->exception(std::make_exception_ptr(settings::write_error("/x/Config.ini")),
                   "/usr/bin/zelmora");
    app->exception(std::make_exception_ptr(shell::bad_update_url("/x/Config.ini", "ftp://a/")),
                   "/usr/bin/zelmora");
    app->exception(std::make_exception_ptr(std::bad_alloc()), "/usr/bin/zelmora");
    app->exception(std::make_exception_ptr(std::runtime_error("odd")), "/usr/bin/zelmora");
    EXPECT_EQ(port.exceptions,
              (std::vector<std::string>{
                  "zelmora: error: Unable to write to /x/Config.ini.",
                  "zelmora: error: The update address in /x/Config.ini is no plain http "
                  "address: ftp://a/.",
                  "zelmora: error: Out of memory.", "zelmora: error: Internal error: odd."}));
    // The language is looked up when the box is made, so the same exception is Russian right after
    // the switch.
    app->language_click(0);
    app->exception(std::make_exception_ptr(settings::write_error("/x/Config.ini")),
                   "/usr/bin/zelmora");
    EXPECT_EQ(port.exceptions.back(), "zelmora: ошибка: Не удалось записать /x/Config.ini.");
}

TEST_F(Layer, show_refusedLanguageWrite_exceptionBoxInTheLanguageAndWindowGoesOn) {
    // With a folder in place of Config.ini the language cannot be written at the first show. That
    // is told once, and the rest of the start must still happen: the table's 3 entries are loaded
    // and the buttons get their captions.
    fs::create_directory(file("Config.ini"));
    withTable();
    start();
    EXPECT_EQ(port.exceptions, std::vector<std::string>{"zelmora: ошибка: Не удалось записать " +
                                                        file("Config.ini") + "."});
    EXPECT_EQ(Mapper->size(), 3u);
    EXPECT_EQ(port.texts.start, "Ста&рт...");
}

// --- while a run or a request holds the thread ---

class Busy : public Layer {
protected:
    using environment_clock = shell::environment::clock;

    // A clock that moves only when a test moves it.
    environment_clock::time_point clock{};

    // 20,000 records make the run long enough to reach its idle calls, in which the tests act
    // through port.during. Time comes from the member clock, so no result hangs on the machine's
    // speed. The hook captures this, which holds because TearDown drops the application before the
    // fixture goes.
    void SetUp() override {
        withTable();
        std::string log = "big\r\n<EOH>\r\n";
        for (int i = 0; i < 20000; ++i)
            log += "<CALL:6>UA9XYZ <BAND:3>20M <EOR>\r\n";
        write_file(file("big.adi"), log);
        adjust = [this](shell::environment& env) { env.now = [this] { return clock; }; };
    }
    // Kept apart from SetUp so that a test can still write Config.ini or replace adjust; both are
    // read in start() and have no effect later.
    void startWithLog() {
        start();
        app->file_given(file("big.adi"), false);
    }
};

TEST_F(Busy, run_lineByTheBarNamesFileAndHowFarThenCleared) {
    startWithLog();
    app->start_click();
    // Three is the least that shows the whole course: the first line, with dots while no share is
    // known yet, the line at 100 %, and the empty one that clears the place. The steps between are
    // left open.
    ASSERT_GE(port.activities.size(), 3u);
    EXPECT_EQ(port.activities.front(), "Разметка big.adi: … (Esc — отмена)");
    EXPECT_NE(std::find(port.activities.begin(), port.activities.end(),
                        "Разметка big.adi: 100\u00a0% (Esc — отмена)"),
              port.activities.end());
    EXPECT_EQ(port.activities.back(), "");
}

TEST_F(Busy, request_lineByTheBarNamesServerAndHowLong) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // The failing HEAD ends the update after its one wait, so neither a question nor a GET adds
    // lines of its own.
    net->head_fails = true;
    // Each round of the request's waiting is three seconds.
    port.during = [this] {
        // The clock is moved before request_idle, which draws the line anew: the first line was
        // made at 0 seconds and this one reads 3.
        clock += std::chrono::seconds(3);
        app->request_idle();
    };
    app->update_click();
    EXPECT_EQ(port.activities.front(), "Waiting for publisher.example: 0 sec (Esc cancels)");
    EXPECT_NE(std::find(port.activities.begin(), port.activities.end(),
                        "Waiting for publisher.example: 3 sec (Esc cancels)"),
              port.activities.end());
    EXPECT_EQ(port.activities.back(), "");
}

TEST_F(Busy, closeQuestionAnsweredNo_runGoesOnAndItsTimeLeavesThePauseOut) {
    startWithLog();
    // The question stays open for five seconds.
    port.while_open = [this] {
        port.while_open = nullptr;
        clock += std::chrono::seconds(5);
    };
    port.answers = {box_answer::no};
    // False tells the window to stay open. The question is asked from inside the run, which waits
    // on the stack until it is answered and then goes on to its end, so the output file is
    // complete.
    port.during = [this] { EXPECT_FALSE(app->close_requested()); };
    app->start_click();
    EXPECT_EQ(port.closes, 0);
    EXPECT_TRUE(fs::exists(file("big_RDA.adi")));
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[0].text, "Журнал ещё размечается. Остановить разметку и закрыть окно?\r\n"
                                  "Неготовый выходной файл будет удалён.");
    EXPECT_EQ(port.boxes[0].kind, box_kind::yes_no);
    // The clock moves nowhere but in the open question, by five seconds. A time of 0,000 therefore
    // shows that the whole pause was taken off; without that the box would say 5,000.
    EXPECT_EQ(port.boxes[1].text.substr(0, port.boxes[1].text.find(" сек")),
              "Операция завершена!\r\nВремя операции: 0,000");
}

TEST_F(Busy, closeWithoutBoxes_stopsAtOnce) {
    withConfig("[General]\r\nLanguage=2\r\n");
    startWithLog();
    // With Language=2 there are no boxes, so closing stops the run unasked. Even so the answer is
    // false: the run is still on the stack and the window may not go under it. Once the run has
    // unwound and its unfinished output is removed, the layer closes the window itself, which
    // port.closes counts.
    port.during = [this] { EXPECT_FALSE(app->close_requested()); };
    app->start_click();
    EXPECT_EQ(port.closes, 1);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_FALSE(fs::exists(file("big_RDA.adi")));
}

TEST_F(Busy, aboutAndSettingsRefused_languageAndManualHoldNothing) {
    fs::create_directory(file("manual"));
    write_file(file("manual/zelmora.ru.html"), "<html></html>");
    // This replaces the adjust that SetUp made, so the still clock has to be set again beside the
    // manual's folder.
    adjust = [this](shell::environment& env) {
        env.now = [this] { return clock; };
        env.manual = file("manual");
    };
    startWithLog();
    // All of this happens inside the run. About and the settings would hold it up with a dialog,
    // so they are refused without a word; the manual opens outside the program, and the language
    // changes at once. The failed write of the language must be kept until the run is over.
    port.during = [this] {
        app->about_click();
        EXPECT_FALSE(app->settings_click());
        app->manual_click();
        // Config.ini refuses the language's write: told after the run.
        fs::remove(file("Config.ini"));
        fs::create_directory(file("Config.ini"));
        app->language_click(1);
        EXPECT_TRUE(port.boxes.empty());
        EXPECT_TRUE(port.exceptions.empty());
    };
    app->start_click();
    EXPECT_TRUE(port.forms.empty());
    EXPECT_EQ(port.documents, std::vector<std::string>{page(file("manual"), "zelmora.ru.html")});
    ASSERT_EQ(port.boxes.size(), 1u);
    // The language was switched in the middle of the run, so the closing box and the delayed
    // exception are both in English, while the manual opened before the switch is the Russian
    // page.
    EXPECT_EQ(port.boxes[0].text.substr(0, 20), "Operation completed!");
    EXPECT_EQ(port.exceptions, std::vector<std::string>{"zelmora: error: Unable to write to " +
                                                        file("Config.ini") + "."});
}

// --- the manual ---

TEST_F(Layer, manual_opensThePageOfTheLanguage_orSaysWhereItIsMissing) {
    fs::create_directory(file("manual"));
    write_file(file("manual/zelmora.en.html"), "<html></html>");
    adjust = [this](shell::environment& env) { env.manual = file("manual"); };
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->manual_click();
    EXPECT_EQ(port.documents, std::vector<std::string>{page(file("manual"), "zelmora.en.html")});
    EXPECT_TRUE(port.boxes.empty());

    // The page is there but the system fails to open it. The box then gives its path, so that the
    // user can open it by hand.
    port.documents_open = false;
    app->manual_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "The manual could not be opened in a browser: " +
                                      page(file("manual"), "zelmora.en.html"));

    // Only the English page was written, so in Russian the file is missing. This is found before
    // any browser is tried and gets a text of its own; the English page is not opened in its
    // place.
    app->language_click(0);
    app->manual_click();
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[1].text,
              "Руководство не найдено: " + page(file("manual"), "zelmora.ru.html"));
}

} // namespace
