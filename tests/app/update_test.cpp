// SPDX-License-Identifier: GPL-3.0-or-later
// The update command through the window, against a scripted loopback server:
// every outcome of a click, the size-and-day rule, the saved file and the
// reloaded table, the progress bar, a refused save and a click during a run.
#include "gui_support.h"

#include "processing/hashmapper.h"
#include "settings/config.h"

#include "http/test_server.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using http_test::connection_script;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// Registered while the program's globals are initialised, since GoogleTest wants its environments
// before the tests run. GoogleTest takes ownership of the object, so nothing here deletes it, and
// the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const qt =
    testing::AddGlobalTestEnvironment(new guitest::QtEnvironment("update_test"));

const fs::path data = fs::path(ZELMORA_TEST_DATA) / "app" / "update";

std::string fixture(const char* name) {
    return read_file((data / name).string());
}

// The copy on the server: LF lines, the last without a line end, then a zero
// byte and bytes that must not be saved. The saved form is saved.txt.
std::string servedBody() {
    // The zero byte is built as a one-character string because a literal holding \0 would be cut
    // there when converted to std::string. The junk after it is a well-formed row on purpose: if
    // it were loaded, expectInstalled would find R9JUNK in the table.
    return fixture("served.txt") + std::string(1, '\0') + "R9JUNK=ZZ-99\n";
}

std::int32_t dayOf(int year, int month, int day) {
    return settings::day_number(settings::ole_datetime(year, month, day, 12, 0, 0));
}

// The copy last downloaded, as Config.ini remembers it, and the server's new one.
constexpr std::int32_t oldSize = 77;
const char* const oldModified = "Wed, 01 May 2024 12:00:00 GMT";
const char* const newModified = "Fri, 10 May 2024 12:00:00 GMT";
// Both day numbers are computed at start-up in the order they are written. compareCases further
// down uses newDay - 1 and newDay + 1 in its rows, so these constants must stay above it.
const std::int32_t oldDay = dayOf(2024, 5, 1);
const std::int32_t newDay = dayOf(2024, 5, 10);

// Each header line passed in must bring its own CRLF, because the one added here is the blank line
// that ends the head. With empty headers the reply is just the status line and that blank line.
std::string okReply(const std::string& headers, const std::string& body = {}) {
    return "HTTP/1.1 200 OK\r\n" + headers + "\r\n" + body;
}

// The length is a parameter and not taken from a body, so a HEAD reply can announce bytes it does
// not send, and a cut-off reply can announce more than it sends.
std::string lengthAndDate(std::size_t length, const char* modified) {
    return "Content-Length: " + std::to_string(length) + "\r\nLast-Modified: " + modified + "\r\n";
}

// Each reply on a connection of its own.
connection_script once(std::string bytes) {
    return {http_test::reply_and_close(std::move(bytes))};
}

// Text is the first line of the expected message only; expectBox looks at the lines below it
// separately. Both strings are UTF-8 and are converted before the comparison with what the window
// showed.
struct Box {
    const char* text;
    const char* caption;
    shell::box_kind kind;
};

// The wording is compared character for character, so these strings have to stay exactly as the
// window shows them.
const Box cantConnect = {"Can't connect to server or file does't exists!", "Error!",
                         shell::box_kind::ok};
const Box notRequired = {"Update is not required!", "Warning!", shell::box_kind::ok};
const Box newDatabase = {"A new database is available! Download the update?", "Warning!",
                         shell::box_kind::yes_no};
const Box cantDownload = {"Can't download a file!", "Error!", shell::box_kind::ok};
const Box downloaded = {"File has been downloaded!", "Warning!", shell::box_kind::ok};
const Box cantConnectRu = {"Ошибка подключения к серверу или файл отсутствует!", "Ошибка!",
                           shell::box_kind::ok};
const Box notRequiredRu = {"Обновление не требуется!", "Внимание!", shell::box_kind::ok};
const Box newDatabaseRu = {"Обнаружена обновленная база данных! Скачать обновление?", "Внимание!",
                           shell::box_kind::yes_no};
const Box cantDownloadRu = {"Ошибка при загрузке файла!", "Ошибка!", shell::box_kind::ok};
const Box downloadedRu = {"Файл успешно закачан!", "Внимание!", shell::box_kind::ok};
// What the installation did, with the entries before and now below.
const Box updated = {"The district table was updated.", "Warning!", shell::box_kind::ok};
const Box updatedRu = {"Таблица районов обновлена.", "Внимание!", shell::box_kind::ok};
const Box closeQuestion = {"The district table update is under way. Stop it and close the window?",
                           "Warning!", shell::box_kind::yes_no};

// A test first scripts the server and writes Config.ini, then calls start(), then clicks. The
// order matters, because the tests expect LangIndex, StoredSize and StoredDate to hold the values
// from Config.ini as soon as start() returns.
class Update : public guitest::WindowTest {
protected:
    // Stays null in a test that never calls serve(), which is why methods() checks it first.
    std::unique_ptr<http_test::test_server> server;

    void SetUp() override {
        WindowTest::SetUp();
        fs::copy_file(data / "rda.txt", file("rda.txt"));
    }

    // The base class tears down first, so the server is still there while that happens.
    void TearDown() override {
        WindowTest::TearDown();
        server.reset();
    }

    // Config.ini with a language and the copy last downloaded; no [Version]
    // section when both are 0, as before the first download.
    void config(std::int32_t language, std::int32_t size = oldSize, std::int32_t date = oldDay) {
        std::string text = "[General]\r\nLanguage=" + std::to_string(language) + "\r\n";
        // One non-zero value is enough to write the section: config(1, 100, 0) stores Size=100 and
        // Date=0, while config(1, 0, 0) leaves only [General].
        if (size != 0 || date != 0)
            text += "[Version]\r\nSize=" + std::to_string(size) +
                    "\r\nDate=" + std::to_string(date) + "\r\n";
        write_file(file("Config.ini"), text);
    }

    // The address can only be read once the server exists, and it replaces whatever
    // env.database_url held. A test that wants another address must set it after this call.
    void serve(std::vector<connection_script> connections) {
        server = std::make_unique<http_test::test_server>(std::move(connections));
        env.database_url = server->url();
    }

    // The methods of every request the server got, in order.
    std::vector<std::string> methods() const {
        // The method is the text before the first space, so a request starting with "GET /" gives
        // "GET". The list covers the server's whole life and is not cleared between clicks; some
        // tests also read it while a request is still running.
        std::vector<std::string> seen;
        if (server)
            for (const auto& connection : server->requests())
                for (const std::string& request : connection)
                    seen.push_back(request.substr(0, request.find(' ')));
        return seen;
    }

    // The answers are queued before the click because the click returns only when the whole update
    // is over, boxes included. They are used in the order the boxes appear.
    void click(std::initializer_list<shell::box_answer> answers) {
        for (shell::box_answer answer : answers)
            Dialogs::setNextAnswer(answer);
        form->UpdateBtn->click();
    }

    // The ASSERT leaves only this function, not the test that called it; it is here so that the
    // index is valid before the box is read.
    static void expectBox(std::size_t index, const Box& expected) {
        ASSERT_LT(index, Dialogs::shown().size());
        const ShownBox& shown = Dialogs::shown()[index];
        // The first line; a failure names the address and the reason below it.
        EXPECT_EQ(shown.text.section(QStringLiteral("\r\n"), 0, 0),
                  QString::fromUtf8(expected.text))
            << "box " << index;
        // The std::string on the right makes this a comparison of characters; two plain const char
        // pointers would be compared by address. An error caption in either language then also
        // requires a further line that begins with the http address.
        const bool failure =
            expected.caption == std::string("Error!") || expected.caption == std::string("Ошибка!");
        if (failure) {
            EXPECT_TRUE(shown.text.contains(QStringLiteral("\r\nhttp://"))) << "box " << index;
        }
        EXPECT_EQ(shown.caption, QString::fromUtf8(expected.caption)) << "box " << index;
        EXPECT_EQ(shown.kind, expected.kind) << "box " << index;
    }

    // The number of boxes is compared first, so one box too many fails the test even if the
    // expected ones all match.
    static void expectBoxes(const std::vector<Box>& expected) {
        ASSERT_EQ(Dialogs::shown().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            expectBox(i, expected[i]);
    }

    // What a click may change.
    struct State {
        std::string table;
        std::string settings;
        // Kept only to be compared by address: the same pointer afterwards means the table object
        // was not replaced. It is not owned here.
        const processing::hashmapper* mapper;
        std::int32_t size;
        std::int32_t date;
    };

    // The folder must end with a separator, because the file names are appended directly. The last
    // three values come from the running program's memory, so they do not depend on the folder.
    State state(const std::string& folder) const {
        return {read_file(folder + "rda.txt"), read_file(folder + "Config.ini"), Mapper, StoredSize,
                StoredDate};
    }
    State state() const { return state(temp.folder()); }

    // Compares files and memory with the earlier state, then looks into the table itself: RA3OLD
    // is an entry of the old copy only and RK3NEW of the served one only. The ASSERTs stop before
    // a null pointer would be dereferenced.
    void expectUnchanged(const State& before, const std::string& folder) const {
        const State after = state(folder);
        EXPECT_EQ(after.table, before.table);
        EXPECT_EQ(after.settings, before.settings);
        EXPECT_EQ(after.mapper, before.mapper);
        EXPECT_EQ(after.size, before.size);
        EXPECT_EQ(after.date, before.date);
        ASSERT_NE(Mapper, nullptr);
        ASSERT_NE(Mapper->find("RA3OLD"), nullptr);
        EXPECT_EQ(*Mapper->find("RA3OLD"), "MA-01");
        EXPECT_EQ(Mapper->find("RK3NEW"), nullptr);
    }
    void expectUnchanged(const State& before) const { expectUnchanged(before, temp.folder()); }

    // The served copy is in use and remembered with `size` and `day`.
    void expectInstalled(std::int32_t size, std::int32_t day) const {
        // The file must equal saved.txt and not the bytes as served, which also covers the cut at
        // the zero byte.
        EXPECT_EQ(read_file(file("rda.txt")), fixture("saved.txt"));
        ASSERT_NE(Mapper, nullptr);
        ASSERT_NE(Mapper->find("RK3NEW"), nullptr);
        EXPECT_EQ(*Mapper->find("RK3NEW"), "MO-05");
        EXPECT_EQ(*Mapper->find("UA9XYZ"), "NS-13");
        // An old entry that is gone shows that the table was replaced and not merged with the new
        // rows.
        EXPECT_EQ(Mapper->find("RA3OLD"), nullptr);
        EXPECT_EQ(Mapper->find("R9JUNK"), nullptr);
        EXPECT_EQ(StoredSize, size);
        EXPECT_EQ(StoredDate, day);
        // The settings are checked in three places: in memory, read back with the program's own
        // reader, and below as raw text. The language must survive the rewrite of Config.ini.
        const settings::stored_values stored = settings::read_config(file("Config.ini"));
        EXPECT_EQ(stored.size, size);
        EXPECT_EQ(stored.date, day);
        EXPECT_EQ(stored.language, LangIndex);
        const std::string text = read_file(file("Config.ini"));
        // If the section is missing, find returns npos and the two searches starting there also
        // return npos, so the ASSERTs can safely follow all three. The last check fixes the order
        // of the keys, Size before Date.
        const std::size_t section = text.find("[Version]");
        const std::size_t sizeKey = text.find("Size=" + std::to_string(size), section);
        const std::size_t dateKey = text.find("Date=" + std::to_string(day), section);
        ASSERT_NE(section, std::string::npos) << text;
        ASSERT_NE(sizeKey, std::string::npos) << text;
        ASSERT_NE(dateKey, std::string::npos) << text;
        EXPECT_LT(sizeKey, dateKey) << text;
    }
};

// --- every outcome of one click ---

enum class Head { nothingListening, notFound, redirect, sameCopy, newCopy };
// Rows that expect no download mostly still use ok, so that an unwanted GET would get a good reply
// and show up in the methods, the boxes and the table. Only the row with no server listening uses
// none.
enum class Get { none, ok, serverError, cutOff, html, empty, noContent };

struct OutcomeCase {
    const char* name;
    std::int32_t language;
    Head head;
    Get get;
    shell::box_answer answer; // to the question, if it is asked
    std::vector<Box> boxes;
    std::vector<std::string> methods;
    bool installed;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failure would print the raw bytes of the row.
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// Language 1 expects the English boxes and 0 the Russian ones. Language 2 has no text for the
// question: the HEAD is sent, but no box appears and nothing is downloaded, even though the queued
// answer is Yes.
const OutcomeCase outcomeCases[] = {
    {"checkFailed_nothingListening",
     1,
     Head::nothingListening,
     Get::none,
     shell::box_answer::yes,
     {cantConnect},
     {},
     false},
    {"checkFailed_notFound",
     1,
     Head::notFound,
     Get::ok,
     shell::box_answer::yes,
     {cantConnect},
     {"HEAD"},
     false},
    {"checkFailed_redirect",
     1,
     Head::redirect,
     Get::ok,
     shell::box_answer::yes,
     {cantConnect},
     {"HEAD"},
     false},
    {"checkFailed_russian",
     0,
     Head::notFound,
     Get::ok,
     shell::box_answer::yes,
     {cantConnectRu},
     {"HEAD"},
     false},
    {"upToDate",
     1,
     Head::sameCopy,
     Get::ok,
     shell::box_answer::yes,
     {notRequired},
     {"HEAD"},
     false},
    {"upToDate_russian",
     0,
     Head::sameCopy,
     Get::ok,
     shell::box_answer::yes,
     {notRequiredRu},
     {"HEAD"},
     false},
    {"declined_answerNo",
     1,
     Head::newCopy,
     Get::ok,
     shell::box_answer::no,
     {newDatabase},
     {"HEAD"},
     false},
    {"declined_otherLanguage_noBoxNoDownload",
     2,
     Head::newCopy,
     Get::ok,
     shell::box_answer::yes,
     {},
     {"HEAD"},
     false},
    {"downloadFailed_serverError",
     1,
     Head::newCopy,
     Get::serverError,
     shell::box_answer::yes,
     {newDatabase, cantDownload},
     {"HEAD", "GET"},
     false},
    {"downloadFailed_cutOffBody",
     1,
     Head::newCopy,
     Get::cutOff,
     shell::box_answer::yes,
     {newDatabase, cantDownload},
     {"HEAD", "GET"},
     false},
    {"refused_captivePortalHtml",
     1,
     Head::newCopy,
     Get::html,
     shell::box_answer::yes,
     {newDatabase, cantDownload},
     {"HEAD", "GET"},
     false},
    {"refused_emptyBody",
     1,
     Head::newCopy,
     Get::empty,
     shell::box_answer::yes,
     {newDatabase, cantDownload},
     {"HEAD", "GET"},
     false},
    {"refused_noContent204",
     0,
     Head::newCopy,
     Get::noContent,
     shell::box_answer::yes,
     {newDatabaseRu, cantDownloadRu},
     {"HEAD", "GET"},
     false},
    {"downloadFailed_russian",
     0,
     Head::newCopy,
     Get::serverError,
     shell::box_answer::yes,
     {newDatabaseRu, cantDownloadRu},
     {"HEAD", "GET"},
     false},
    {"installed",
     1,
     Head::newCopy,
     Get::ok,
     shell::box_answer::yes,
     {newDatabase, downloaded, updated},
     {"HEAD", "GET"},
     true},
    {"installed_russian",
     0,
     Head::newCopy,
     Get::ok,
     shell::box_answer::yes,
     {newDatabaseRu, downloadedRu, updatedRu},
     {"HEAD", "GET"},
     true},
};

class Outcome : public Update, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, click_serverReply_messagesAndStoredState) {
    const OutcomeCase& c = GetParam();
    const std::string body = servedBody();
    std::vector<connection_script> connections;
    switch (c.head) {
    case Head::nothingListening:
        break;
    case Head::notFound:
        connections.push_back(once("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
        break;
    case Head::redirect:
        // A redirect counts as a failed check: the row expects the connection error after a single
        // HEAD and no GET.
        connections.push_back(once("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/rda2.txt\r\n"
                                   "Content-Length: 0\r\n\r\n"));
        break;
    case Head::sameCopy:
        connections.push_back(once(okReply(lengthAndDate(oldSize, oldModified))));
        break;
    case Head::newCopy:
        connections.push_back(once(okReply(lengthAndDate(body.size(), newModified))));
        break;
    }
    // The GET reply goes on a connection after that of the HEAD, so this switch must come second.
    switch (c.get) {
    case Get::none:
        break;
    case Get::ok:
        connections.push_back(once(okReply(lengthAndDate(body.size(), newModified), body)));
        break;
    case Get::serverError:
        connections.push_back(
            once("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"));
        break;
    // The head announces the full length but the connection closes after half the body, so the
    // announced length is what shows that the file is incomplete.
    case Get::cutOff:
        connections.push_back(once(
            okReply(lengthAndDate(body.size(), newModified), body.substr(0, body.size() / 2))));
        break;
    // A login page arrives with status 200 and no length, so neither the status nor a byte count
    // gives it away. It must still end in the download error with the old table kept.
    case Get::html:
        connections.push_back(
            once("HTTP/1.1 200 OK\r\n\r\n\n<html><body>Log in to the network</body></html>"));
        break;
    case Get::empty:
        connections.push_back(once(okReply("Content-Length: 0\r\n")));
        break;
    // 204 is a success status without a body, so a check for a successful status alone would let
    // it through.
    case Get::noContent:
        connections.push_back(once("HTTP/1.1 204 No Content\r\n\r\n"));
        break;
    }
    serve(std::move(connections));
    // Must follow serve(), which has just set the address of the scripted server. That server
    // still exists with an empty script, so methods() returns an empty list for this row.
    if (c.head == Head::nothingListening)
        env.database_url =
            "http://127.0.0.1:" + std::to_string(http_test::dead_port()) + "/rda.txt";

    config(c.language);
    start();
    // Preconditions: if Config.ini had not been read, the comparisons after the click would prove
    // nothing.
    ASSERT_EQ(LangIndex, c.language);
    ASSERT_EQ(StoredSize, oldSize);
    ASSERT_EQ(StoredDate, oldDay);
    const State before = state();

    std::vector<shell::box_answer> answers;
    // One answer for each expected box: the question gets the row's answer and a plain box gets
    // OK. The installed row, for example, queues yes, ok, ok.
    for (const Box& box : c.boxes)
        answers.push_back(box.kind == shell::box_kind::yes_no ? c.answer : shell::box_answer::ok);
    // No box is expected here, yet an answer is queued, so that a question asked by mistake would
    // be answered Yes and lead on to a GET that the method list reveals.
    if (c.boxes.empty())
        answers.push_back(c.answer);
    for (shell::box_answer answer : answers)
        Dialogs::setNextAnswer(answer);
    form->UpdateBtn->click();

    expectBoxes(c.boxes);
    EXPECT_EQ(methods(), c.methods);
    // Holds for every row: after a finished download, a failed one or none at all, the bar is at
    // zero.
    EXPECT_EQ(form->ProgressBar->value(), 0);
    if (c.installed) {
        EXPECT_NE(Mapper, before.mapper);
        // The remembered size is the announced length of the whole served body, with the zero byte
        // and the junk, and not the size of the shorter saved file. The next HEAD announces that
        // same number, so the copy is then recognised as current.
        expectInstalled(static_cast<std::int32_t>(body.size()), newDay);
    } else {
        expectUnchanged(before);
    }
}

// Shared by all the parameterised suites here. GoogleTest accepts only letters, digits and
// underscores in these names and needs them unique within a suite, which limits what the name
// field of a row may hold.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Update, Outcome, testing::ValuesIn(outcomeCases), caseName);

// --- when the server's copy counts as new ---

struct CompareCase {
    const char* name;
    std::int32_t storedSize;
    std::int32_t storedDate;
    // Complete header lines, each with its CRLF, as okReply expects them.
    const char* headers; // of the HEAD reply
    bool offered;
};
void PrintTo(const CompareCase& c, std::ostream* out) {
    *out << c.name;
}

// The server announces 100 bytes of 10 May 2024 unless a row says otherwise.
const CompareCase compareCases[] = {
    {"sameSize_laterDay_offered", 100, newDay - 1,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", true},
    {"sameSize_sameDay_notRequired", 100, newDay,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 23:59:59 GMT\r\n", false},
    {"sameSize_earlierDay_notRequired", 100, newDay + 1,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", false},
    {"otherSize_earlierDay_offered", 101, newDay + 1,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", true},
    {"otherSize_sameDay_offered", 99, newDay,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", true},
    {"firstCheck_noVersionSection_offered", 0, 0,
     "Content-Length: 100\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", true},
    {"noContentLength_offered", 100, newDay, "Last-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n",
     true},
    {"noContentLength_storedMinusOne_notRequired", -1, newDay,
     "Last-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n", false},
    {"noLastModified_storedDayZero_notRequired", 100, 0, "Content-Length: 100\r\n", false},
    {"noLastModified_storedDayLater_notRequired", 100, newDay, "Content-Length: 100\r\n", false},
    {"noLastModified_storedDayNegative_offered", 100, -1, "Content-Length: 100\r\n", true},
    {"noLastModified_otherSize_offered", 50, 0, "Content-Length: 100\r\n", true},
};

// The rows fix this rule: a copy is offered when its size differs from the stored one or its day
// is later. With 100 stored and 100 announced, a stored day of newDay - 1 gives an offer, newDay
// or newDay + 1 does not. A missing length counts as -1 and a missing date as day 0, so a stored
// day of -1 still gives an offer.
class Compare : public Update, public testing::WithParamInterface<CompareCase> {};

TEST_P(Compare, check_announcedSizeAndDay_offeredOrNotRequired) {
    const CompareCase& c = GetParam();
    serve({once(okReply(c.headers))});
    config(1, c.storedSize, c.storedDate);
    start();
    ASSERT_EQ(StoredSize, c.storedSize);
    ASSERT_EQ(StoredDate, c.storedDate);
    const State before = state();

    // An offer is answered No, so the check ends after its HEAD and the state must be untouched in
    // both kinds of row.
    click({c.offered ? shell::box_answer::no : shell::box_answer::ok});
    expectBoxes({c.offered ? newDatabase : notRequired});
    EXPECT_EQ(methods(), std::vector<std::string>{"HEAD"});
    expectUnchanged(before);
}

INSTANTIATE_TEST_SUITE_P(Update, Compare, testing::ValuesIn(compareCases), caseName);

// --- after an installation ---

struct InstallCase {
    const char* name;
    bool announced; // the HEAD reply carries Content-Length and Last-Modified
};
void PrintTo(const InstallCase& c, std::ostream* out) {
    *out << c.name;
}

const InstallCase installCases[] = {
    {"lengthAndDate_rememberedAsAnnounced", true},
    {"noLengthNoDate_minusOneAndDayZero", false},
};

class SecondClick : public Update, public testing::WithParamInterface<InstallCase> {};

TEST_P(SecondClick, secondClick_afterInstallation_notRequiredWithHeadOnly) {
    const InstallCase& c = GetParam();
    const std::string body = servedBody();
    // What is remembered comes from the HEAD reply. The GET below carries a length and a date in
    // both rows, yet without them in the HEAD the stored values must be -1 and 0.
    const std::int32_t size = c.announced ? static_cast<std::int32_t>(body.size()) : -1;
    const std::int32_t day = c.announced ? newDay : 0;
    const std::string head = okReply(c.announced ? lengthAndDate(body.size(), newModified) : "");
    // Three connections for the two clicks: check and download for the first, and a repeat of the
    // same check for the second.
    serve({once(head), once(okReply(lengthAndDate(body.size(), newModified), body)), once(head)});
    // Starts with nothing stored. In the row without headers, the -1 of the missing length differs
    // from the stored 0, which is what makes the first click offer the copy; afterwards -1 equals
    // -1 and day 0 is not later than 0.
    config(1, 0, 0);
    start();

    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok});
    expectBoxes({newDatabase, downloaded, updated});
    expectInstalled(size, day);

    // Clears the boxes recorded so far, so that the next expectBoxes counts from zero. The
    // server's request list carries on, hence HEAD, GET, HEAD below.
    Dialogs::reset();
    click({shell::box_answer::ok});
    expectBoxes({notRequired});
    EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "GET", "HEAD"}));
    expectInstalled(size, day);
}

INSTANTIATE_TEST_SUITE_P(Update, SecondClick, testing::ValuesIn(installCases), caseName);

// --- the real box, the refused save ---

TEST_F(Update, downloadedBox_open_oldFileStillInPlaceUntilOk) {
    const std::string body = servedBody();
    serve({once(okReply(lengthAndDate(body.size(), newModified))),
           once(okReply(lengthAndDate(body.size(), newModified), body))});
    config(1);
    start();
    const std::string old = read_file(file("rda.txt"));
    const processing::hashmapper* oldTable = Mapper;

    // From here a box without a queued answer is a real QMessageBox. The question still takes the
    // queued Yes; the box after it finds no answer and opens, and the driver handles it.
    realBoxes = true;
    guitest::ModalDriver driver;
    std::string whileOpen;
    const processing::hashmapper* tableWhileOpen = nullptr;
    driver.onNext<QMessageBox>([&](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
        EXPECT_EQ(box->text(), QStringLiteral("File has been downloaded!"));
        // The state is copied while the box is open and compared after the click has returned.
        // File and table must both still be the old ones, so the installation starts only once OK
        // is pressed.
        whileOpen = read_file(file("rda.txt"));
        tableWhileOpen = Mapper;
        ASSERT_EQ(box->buttons().size(), 1);
        // The box of what was installed comes next.
        Dialogs::setNextAnswer(shell::box_answer::ok);
        box->buttons().constFirst()->click();
    });
    click({shell::box_answer::yes}); // the question; the next box is the real one
    // Shows that the handler really ran; without a box, the values copied in it would mean
    // nothing.
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(whileOpen, old);
    EXPECT_EQ(tableWhileOpen, oldTable);
    expectInstalled(static_cast<std::int32_t>(body.size()), newDay);
}

TEST_F(Update, save_folderGone_oneBoxInTheLanguageAndOldStateKept) {
    // The program folder is replaced by a file once the window is up, so that
    // rda.txt cannot be created there.
    const std::string program = file("program");
    fs::create_directory(program);
    fs::copy_file(data / "rda.txt", program + "/rda.txt");
    // Has to be set before start(), so that the window works in the subfolder and not directly in
    // the temporary folder.
    env.files = settings::portable_locations(program);
    const std::string body = servedBody();
    serve({once(okReply(lengthAndDate(body.size(), newModified))),
           once(okReply(lengthAndDate(body.size(), newModified), body))});
    write_file(program + "/Config.ini", "[General]\r\nLanguage=1\r\n");
    start();
    const State before = state(program + "/");
    // The rename keeps the old files readable under the new name for the comparison at the end. A
    // plain file then takes the folder's name, so that no path below it can be opened.
    fs::rename(program, file("moved"));
    write_file(program, "a file, not a folder");

    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok});
    ASSERT_EQ(Dialogs::shown().size(), 3u);
    expectBox(0, newDatabase);
    expectBox(1, downloaded);
    // One box in the menu's language that names the file and why, not the
    // exception box.
    const ShownBox& error = Dialogs::shown()[2];
    EXPECT_EQ(error.caption, QStringLiteral("Error!"));
    EXPECT_EQ(error.kind, shell::box_kind::ok);
    EXPECT_EQ(error.text.section(QStringLiteral("\r\n"), 0, 0),
              QStringLiteral("The district table was downloaded but not saved; the old one "
                             "stays in use."));
    EXPECT_TRUE(error.text.section(QStringLiteral("\r\n"), 1)
                    .startsWith(QString::fromStdString(env.files.table_update + ": ")))
        << error.text.toStdString();

    // The files are compared where they were moved to, while the mapper and the stored values are
    // those of the running program, which must go on using the old table.
    expectUnchanged(before, file("moved") + "/");
    EXPECT_EQ(read_file(program), "a file, not a folder");
    EXPECT_TRUE(form->isVisible());
}

// --- the progress bar ---

TEST_F(Update, progress_duringGet_maximumIsLengthPositionFollowsBytesThenZero) {
    std::string body;
    // A row is 12 bytes long, so the loop ends at exactly 3000 after 250 rows. The pieces of 1000
    // and the expected maximum of 3000 depend on that.
    while (body.size() < 3000)
        body += "R0AAA=PK-07\n";
    const std::string head = okReply(lengthAndDate(body.size(), newModified));
    using std::chrono::milliseconds;
    // Pieces further apart than the bar's repaint interval each show: each
    // is sent once the bar shows the one before, then after a pause longer
    // than that interval, however late a loaded machine reads them. (What the
    // bar shows is shared with the server's thread, which may outlive this
    // test's body.)
    const auto shown = std::make_shared<std::atomic<int>>(0);
    // Makes a condition for a piece of the reply: it holds once the bar has shown at least the
    // given value. The shared pointer is captured by value, so the counter lives as long as any
    // copy of the condition.
    auto showing = [shown](int value) { return [shown, value] { return *shown >= value; }; };
    http_test::exchange get{{{head + body.substr(0, 1000)},
                             {body.substr(1000, 1000), milliseconds(60), showing(1000)},
                             {body.substr(2000), milliseconds(60), showing(2000)}},
                            true};
    serve({once(head), {get}});
    config(1);
    start();
    // The bar gets a known range and value before the signal is connected, so these two calls are
    // not recorded.
    form->ProgressBar->setRange(0, 100);
    form->ProgressBar->setValue(0);
    std::vector<int> maxima;
    std::vector<int> values;
    QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, [&](int value) {
        maxima.push_back(form->ProgressBar->maximum());
        values.push_back(value);
        *shown = value;
    });

    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok});
    expectBoxes({newDatabase, downloaded, updated});
    // Every recorded maximum is 3000, which means that the range was set before the first change
    // of value and was not touched between the changes.
    EXPECT_EQ(maxima, std::vector<int>(values.size(), 3000));
    EXPECT_EQ(form->ProgressBar->maximum(), 3000);
    EXPECT_EQ(form->ProgressBar->minimum(), 0);
    // At least 1000, 2000, 3000 and the return to 0.
    ASSERT_GE(values.size(), 4u);
    EXPECT_EQ(values.back(), 0);
    EXPECT_EQ(values[values.size() - 2], 3000);
    // The closing 0 is left out of the range; all values before it must never go backwards.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end() - 1));
    EXPECT_NE(std::find(values.begin(), values.end(), 1000), values.end());
    EXPECT_NE(std::find(values.begin(), values.end(), 2000), values.end());
}

TEST_F(Update, progress_headOnly_barLeftAlone) {
    const std::string body = servedBody();
    serve({once(okReply(lengthAndDate(oldSize, oldModified))),
           once(okReply(lengthAndDate(body.size(), newModified)))});
    config(1);
    start();
    // A value of 7 in a range of 50 would not come from a request, so any use of the bar during
    // the two checks would show.
    form->ProgressBar->setRange(0, 50);
    form->ProgressBar->setValue(7);
    int changes = 0;
    QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, [&] { ++changes; });

    click({shell::box_answer::ok});
    click({shell::box_answer::no});
    expectBoxes({notRequired, newDatabase});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(form->ProgressBar->maximum(), 50);
    EXPECT_EQ(form->ProgressBar->value(), 7);
}

TEST_F(Update, progress_sendingEvents_changeNothing) {
    start();
    form->ProgressBar->setRange(0, 50);
    form->ProgressBar->setValue(7);
    // Calls the handlers directly in the order of a transfer, but with wmWrite, the sending
    // direction. If they were taken for a download, the maximum would become 1000.
    form->IdHTTPWorkBegin(form.get(), wmWrite, 1000);
    form->IdHTTPWork(form.get(), wmWrite, 500);
    form->IdHTTPWorkEnd(form.get(), wmWrite);
    EXPECT_EQ(form->ProgressBar->maximum(), 50);
    EXPECT_EQ(form->ProgressBar->value(), 7);
}

// A body of one-byte chunks, or one with no announced length: the bar keeps
// a range (never the busy indicator) and repaints about thirty times a
// second at most.
struct BarCase {
    const char* name;
    bool chunked;
};
void PrintTo(const BarCase& c, std::ostream* out) {
    *out << c.name;
}
const BarCase barCases[] = {{"oneByteChunks", true}, {"toTheClose", false}};

class Bar : public Update, public testing::WithParamInterface<BarCase> {};

TEST_P(Bar, progress_noAnnouncedLength_rangeKeptRepaintsBounded) {
    std::string table;
    // Ends at 20004 bytes, the first multiple of 12 that is not below 20000.
    while (table.size() < 20000)
        table += "R0AAA=PK-07\n";
    using std::chrono::milliseconds;
    std::vector<http_test::piece> pieces;
    if (GetParam().chunked) {
        pieces.push_back({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"});
        // Twenty groups of one-byte chunks, 10 ms apart: some 200 ms of body.
        const std::size_t group = table.size() / 20 + 1;
        for (std::size_t at = 0; at < table.size(); at += group) {
            std::string bytes;
            // Each byte becomes a chunk of its own, a size line "1" followed by the byte; the
            // inner limit keeps the last group inside the table.
            for (std::size_t i = at; i < std::min(table.size(), at + group); ++i)
                bytes += std::string("1\r\n") + table[i] + "\r\n";
            pieces.push_back({bytes, milliseconds(10)});
        }
        // The chunk of size zero marks the end of a chunked body.
        pieces.push_back({"0\r\n\r\n"});
    } else {
        // With neither a length nor chunks, the end of the body is the closing of the connection.
        pieces.push_back({"HTTP/1.1 200 OK\r\n\r\n"});
        for (std::size_t at = 0; at < table.size(); at += 1000)
            pieces.push_back({table.substr(at, 1000), milliseconds(10)});
    }
    serve({once(okReply(lengthAndDate(table.size(), newModified))),
           {http_test::exchange{pieces, true}}});
    config(1);
    start();
    int values = 0;
    bool empty = false;
    auto check = [&] {
        // Qt draws the busy indicator when minimum and maximum are both 0; this catches any range
        // without width.
        if (form->ProgressBar->maximum() <= form->ProgressBar->minimum())
            empty = true;
    };
    QObject::connect(form->ProgressBar, &QProgressBar::valueChanged, [&] {
        ++values;
        check();
    });
    // The range has no signal of its own: look at it while the window
    // handles its events during the request.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, check);
    poll.start(5);

    QElapsedTimer took;
    took.start();
    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok});
    const qint64 elapsed = took.elapsed();
    poll.stop();
    expectBoxes({newDatabase, downloaded, updated});
    EXPECT_FALSE(empty);
    EXPECT_GE(form->ProgressBar->maximum(), 1);
    EXPECT_EQ(form->ProgressBar->value(), 0);
    // valueChanged is emitted only on a change and the bar ends at 0, so two is the least that
    // shows it moved and came back.
    EXPECT_GE(values, 2);
    // One repaint for each 33 ms plus three to spare: 200 ms allow 200 / 33 + 3 = 9 changes,
    // against the 20004 chunks of the chunked row.
    EXPECT_LE(values, elapsed / 33 + 3) << elapsed << " ms";
    ASSERT_NE(Mapper, nullptr);
    EXPECT_NE(Mapper->find("R0AAA"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Update, Bar, testing::ValuesIn(barCases), caseName);

// --- the window during a request ---

TEST_F(Update, duringRequest_eventsHandledWaitCursorStartAndUpdateIgnored) {
    const std::string body = servedBody();
    using std::chrono::milliseconds;
    const std::string head = okReply(lengthAndDate(body.size(), newModified));
    // Each request ends only once the window has handled timer events during
    // it (ten in the first, twenty in all), however slowly a loaded machine
    // runs it. (The count is shared with the server's thread, which may
    // outlive this test's body.)
    int ticks = 0;
    const auto busyTicks = std::make_shared<std::atomic<int>>(0);
    // Both requests add to the same count, so the 20 for the GET includes the ticks of the HEAD.
    auto busyFor = [busyTicks](int count) {
        return [busyTicks, count] { return *busyTicks >= count; };
    };
    http_test::exchange slowHead{
        {{"HTTP/1.1 200 OK\r\n"},
         {lengthAndDate(body.size(), newModified) + "\r\n", milliseconds(400), busyFor(10)}},
        true};
    http_test::exchange slowGet{{{head}, {body, milliseconds(400), busyFor(20)}}, true};
    serve({{slowHead}, {slowGet}});
    config(1);
    start();
    const std::string oldTable = read_file(file("rda.txt"));

    bool waitCursor = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // Ticks outside a request are counted for the failure message only; the clicks below must
        // fall inside one.
        if (!form->requesting())
            return;
        ++*busyTicks;
        const QCursor* cursor = QApplication::overrideCursor();
        // Stays true once the busy cursor has been seen, so a single sighting during the requests
        // is enough.
        waitCursor = waitCursor || (cursor && cursor->shape() == Qt::BusyCursor);
        // Ignored while the request runs: no box for the empty file box, no
        // second request, and the table stays where it is.
        form->StartBtn->click();
        form->UpdateBtn->click();
        EXPECT_EQ(read_file(file("rda.txt")), oldTable);
    });
    timer.start(20);
    click({shell::box_answer::yes, shell::box_answer::ok, shell::box_answer::ok});
    timer.stop();

    expectBoxes({newDatabase, downloaded, updated});
    EXPECT_GE(busyTicks->load(), 20) << ticks;
    EXPECT_TRUE(waitCursor);
    // The override must be gone again, or the window would keep the busy cursor after the update.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(form->requesting());
    EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "GET"}));
    expectInstalled(static_cast<std::int32_t>(body.size()), newDay);
}

TEST_F(Update, closeDuringDownload_requestCancelledNothingWritten) {
    const std::string body = servedBody();
    using std::chrono::milliseconds;
    const std::string head = okReply(lengthAndDate(body.size(), newModified));
    // The body would come 20 s after the head; the window is closed as soon
    // as the server has the GET, and must not wait for the body.
    http_test::exchange slowGet{{{head}, {body, milliseconds(20000)}}, true};
    serve({once(head), {slowGet}});
    config(1);
    start();
    const std::string oldTable = read_file(file("rda.txt"));
    const std::string oldConfig = read_file(file("Config.ini"));

    bool wasRequesting = false;
    QElapsedTimer took;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, form.get(), [&] {
        // Waits until the server has seen two requests, the HEAD and the GET, so the close falls
        // into the download and not into the check.
        if (methods().size() < 2)
            return;
        // Stopped before close(), because the question may let further timer events through, and a
        // second pass would close the window again and restart the clock.
        poll.stop();
        wasRequesting = form->requesting();
        took.start();
        form->close();
    });
    poll.start(10);
    // The download, then the question before closing: both Yes.
    click({shell::box_answer::yes, shell::box_answer::yes});
    poll.stop();
    // The clock is valid only if the poll reached the close; otherwise the limit below would be
    // tested on a clock that never started.
    ASSERT_TRUE(took.isValid());
    // Well under the 20 s the server holds the body back, so the click can return in time only if
    // the request was cancelled.
    EXPECT_LT(took.elapsed(), 10000);
    EXPECT_TRUE(wasRequesting);
    expectBoxes({newDatabase, closeQuestion});
    EXPECT_FALSE(form->isVisible());
    // Closing also releases the table, while the files and the stored values below stay as they
    // were.
    EXPECT_EQ(Mapper, nullptr);
    EXPECT_EQ(read_file(file("rda.txt")), oldTable);
    EXPECT_EQ(read_file(file("Config.ini")), oldConfig);
    EXPECT_EQ(StoredSize, oldSize);
    EXPECT_EQ(StoredDate, oldDay);
}

// --- during a tagging run ---

using guitest::bigLog;

TEST_F(Update, duringRun_click_refusedWithoutRequestAndTableKept) {
    constexpr int records = 100000; // about 3.5 MB, some fifty reads
    const std::string body = servedBody();
    const std::string head = okReply(lengthAndDate(body.size(), newModified));
    // Replies for a full update are ready, so a click wrongly accepted during the run would
    // succeed and be noticed.
    serve({once(head), once(okReply(lengthAndDate(body.size(), newModified), body)), once(head)});
    config(1);
    write_file(file("big.adi"), bigLog(records, false));
    start();
    Dialogs::setNextFileName(QString::fromStdString(file("big.adi")));
    form->Open1Btn->click();
    const State before = state();

    bool ran = false;
    // Starts with a value no request can give, so the comparison with an empty list fails if the
    // timer never fired.
    std::vector<std::string> seenDuringRun{"?"};
    // Queued before the run starts and fired when the run first handles events, which puts the
    // click on the update button in the middle of tagging.
    QTimer::singleShot(0, form.get(), [&] {
        ran = form->running();
        form->UpdateBtn->click();
        seenDuringRun = methods();
    });
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->StartBtn->click();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seenDuringRun, std::vector<std::string>{});
    // The run itself must not be disturbed by the refused click: the output has to match the fully
    // tagged log.
    EXPECT_EQ(read_file(file("big_RDA.adi")), bigLog(records, true));
    // Only the box at the end of the run appears, so the refused click is silent.
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_TRUE(Dialogs::shown()[0].text.startsWith(QStringLiteral("Operation completed!")));
    expectUnchanged(before);

    // Once the run is over the same click reaches the server.
    Dialogs::reset();
    // This HEAD takes the first scripted connection, still unused, which confirms that nothing
    // reached the server before.
    click({shell::box_answer::no});
    expectBoxes({newDatabase});
    EXPECT_EQ(methods(), std::vector<std::string>{"HEAD"});
}

} // namespace
