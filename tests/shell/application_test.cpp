// SPDX-License-Identifier: GPL-3.0-or-later
// The application layer driven as the window drives it, through a recording
// fake port and a scripted transport: start-up, languages, the run and its
// boxes, the update's outcomes, a table from a file, and what the user may do
// while a run or a request holds the thread.
#include "layer.h"

#include "shell/application.h"
#include "shell/award.h"
#include "shell/texts.h"

#include "processing/hashmapper.h"
#include "processing/rda.h"
#include "settings/config.h"

#include "support/tempdir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <vector>

namespace fs = std::filesystem;
using shell::activity;
using shell::box_answer;
using shell::box_kind;
using testsupport::read_file;
using testsupport::write_file;

namespace {

using shelltest::data;
using shelltest::Layer;
using shelltest::served;

// --- start-up and languages ---

TEST_F(Layer, show_noFiles_russianNoTableAndLanguageWritten) {
    // No helper has written a table or a Config.ini, so what follows comes from the defaults.
    // Language 0, the Russian texts, is the one used when nothing is stored.
    start();
    EXPECT_EQ(port.texts.label, "ADIF-файл:");
    EXPECT_EQ(port.texts.open, "Вы&брать...");
    EXPECT_EQ(port.texts.table_status, "нет таблицы районов");
    EXPECT_EQ(port.texts.language, 0);
    // Without a table the mapper is an empty object and not a null pointer, so a lookup finds
    // nothing instead of failing.
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 0u);
    EXPECT_EQ(settings::read_config(file("Config.ini")).language, 0);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_EQ(app->state(), activity::idle);
}

TEST_F(Layer, show_withTable_statusNamesEntries) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    EXPECT_EQ(port.texts.start, "&Start...");
    // "rda.txt: 3 entries, " is exactly 20 characters long. What follows the comma is left out of
    // the comparison.
    EXPECT_EQ(port.texts.table_status.substr(0, 20), "rda.txt: 3 entries, ");
    // The log filter reads the same in both languages.
    EXPECT_EQ(port.texts.filter_logs, "Файл ADI");
    EXPECT_EQ(port.texts.filter_all, "All files");
}

struct LanguageCase {
    const char* name;
    // The number stored in Config.ini. Only 0 and 1 have a language of their own; any other number
    // must come through start-up unchanged, both in the window and in the file.
    std::int32_t language;
    bool boxes; // message boxes are shown at all
    const char* start;
};
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

// For numbers other than 0 and 1 the captions are the Russian ones, but no message box appears. A
// question that cannot be shown counts as answered with No, so an update stops after its check.
const LanguageCase languageCases[] = {
    {"russian", 0, true, "Ста&рт..."},
    {"english", 1, true, "&Start..."},
    {"two_designCaptionsNoBoxes", 2, false, "Ста&рт..."},
    {"negative_designCaptionsNoBoxes", -1, false, "Ста&рт..."},
    {"large_designCaptionsNoBoxes", 1000000, false, "Ста&рт..."},
};

// Layer already derives from testing::Test, so the parameter comes in through WithParamInterface.
// TestWithParam would bring in a second Test base and make its members ambiguous.
class Language : public Layer, public testing::WithParamInterface<LanguageCase> {};

TEST_P(Language, storedLanguage_captionsBoxesAndTheQuestion) {
    const LanguageCase& c = GetParam();
    withConfig("[General]\r\nLanguage=" + std::to_string(c.language) + "\r\n");
    start();
    EXPECT_EQ(port.texts.start, c.start);
    EXPECT_EQ(port.texts.language, c.language);
    EXPECT_EQ(settings::read_config(file("Config.ini")).language, c.language);

    app->start_click(); // no log chosen
    EXPECT_EQ(port.boxes.size(), c.boxes ? 1u : 0u);

    // A newer table on the server: without a box the question is No.
    port.boxes.clear();
    // The Yes is queued in every case. Where no box is shown nothing asks for it, and the download
    // must still not start.
    port.answers = {box_answer::yes};
    app->update_click();
    if (c.boxes) {
        // The question, "downloaded", and what was installed.
        ASSERT_EQ(port.boxes.size(), 3u);
        EXPECT_EQ(port.boxes[0].kind, box_kind::yes_no);
        // One HEAD for the check and one GET for the download.
        EXPECT_EQ(net->requests.size(), 2u);
    } else {
        EXPECT_TRUE(port.boxes.empty());
        // The check itself is made without any box; the unanswered question is what ends the
        // update here.
        EXPECT_EQ(net->requests, std::vector<std::string>{"HEAD http://publisher.example/rda.txt"});
        EXPECT_FALSE(fs::exists(file("rda.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, Language, testing::ValuesIn(languageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, languageClick_switchesCaptionsAndWritesEveryTime) {
    withConfig("[General]\r\nLanguage=2\r\n");
    start();
    app->language_click(1);
    EXPECT_EQ(port.texts.update, "Check for &updates");
    EXPECT_EQ(port.texts.button_yes, "&Yes");
    EXPECT_EQ(settings::read_config(file("Config.ini")).language, 1);
    // With the file gone, the second click on the same language has to write it again. A click
    // skipped because nothing changed would leave no file to read 1 from.
    fs::remove(file("Config.ini"));
    app->language_click(1);
    EXPECT_EQ(settings::read_config(file("Config.ini")).language, 1);
    app->language_click(0);
    EXPECT_EQ(port.texts.update, "&Проверить обновление");
    EXPECT_EQ(port.texts.button_no, "&Нет");
}

// --- the run ---

TEST_F(Layer, start_log_outputCompletionWithNameAndCounts) {
    withTable();
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // The fake port's answers to the file dialog, handed out one for each time it is opened.
    port.files = {file("log.adi")};
    app->open_click();
    EXPECT_EQ(port.file_box, file("log.adi"));
    app->start_click();

    // The copy is compared byte for byte with a prepared file, so untouched parts of the log are
    // checked as much as the added fields.
    EXPECT_EQ(read_file(file("log_RDA.adi")), read_file((data / "log_tagged.adi").string()));
    ASSERT_EQ(port.boxes.size(), 1u);
    const std::string& text = port.boxes[0].text;
    // The 28 characters are "Operation completed!" (20), the line end (2) and "Time: " (6). The
    // seconds differ from run to run, so the next search starts behind them, at " sec".
    EXPECT_EQ(text.substr(0, 28), "Operation completed!\r\nTime: ");
    EXPECT_NE(text.find(" sec\r\nOutput: " + file("log_RDA.adi") +
                        "\r\nTagged: 3, already tagged: 0, calls not in the table: 0"),
              std::string::npos)
        << text;
    EXPECT_EQ(port.boxes[0].caption, "Warning!");
    // The bar ran over the log's length, stood full while the box was up,
    // and is back at 0.
    EXPECT_EQ(port.range, static_cast<int>(fs::file_size(file("log.adi"))));
    // The last entry is the reset to 0 and the one before it the full bar. Two entries must exist
    // before size() - 2 is used as an index, hence the assertion.
    ASSERT_GE(port.positions.size(), 2u);
    EXPECT_EQ(port.positions[port.positions.size() - 2], port.range);
    EXPECT_EQ(port.position, 0);
    // One switch to busy and one back, with nothing in between.
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(Layer, start_noLog_errorAndNothingTouched) {
    withTable();
    start();
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "Не выбран ADIF-файл!");
    EXPECT_EQ(port.boxes[0].caption, "Ошибка!");
    // The refusal comes before the window is set busy.
    EXPECT_TRUE(port.busy_changes.empty());
}

// The copy's name is decided by the output policy zelmora-tag uses, the
// table in use among the files it must not overwrite: an output that is
// the table or the log under another name is refused, and both stay whole.
struct OutputClashCase {
    const char* name;
    const char* linked; // the file log_RDA.adi is a hard link of
    const char* box_russian;
    const char* box_english;
};
void PrintTo(const OutputClashCase& c, std::ostream* out) {
    *out << c.name;
}

const OutputClashCase outputClashCases[] = {
    {"outputIsTheTable", "rda.txt", "выходной файл — это таблица районов",
     "The output is the district table"},
    {"outputIsTheLog", "log.adi", "выходной файл — это сам журнал", "The output is the log itself"},
};

class OutputClash : public Layer, public testing::WithParamInterface<OutputClashCase> {};

TEST_P(OutputClash, start_outputIsTheTableOrTheLog_refusedAndBothKept) {
    const OutputClashCase& c = GetParam();
    withTable();
    withLog();
    const std::string table = read_file(file("rda.txt"));
    const std::string log = read_file(file("log.adi"));
    // A hard link is the same file under another name, so comparing paths would not reveal the
    // clash; the files themselves have to be compared. Opening the output for writing would
    // otherwise empty the table or the log through the link.
    fs::create_hard_link(testsupport::utf8_path(file(c.linked)),
                         testsupport::utf8_path(file("log_RDA.adi")));
    start();
    app->file_given(file("log.adi"), false);
    app->start_click();
    // The language is switched between two identical attempts, so one set-up gives the refusal in
    // both translations.
    app->language_click(1);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[0].text,
              "Ошибка записи выходного файла!\r\n" + file("log_RDA.adi") + ": " + c.box_russian);
    EXPECT_EQ(port.boxes[1].text,
              "Can't write the output file!\r\n" + file("log_RDA.adi") + ": " + c.box_english);
    EXPECT_EQ(read_file(file("rda.txt")), table);
    EXPECT_EQ(read_file(file("log.adi")), log);
    // One side is made a std::string because comparing two const char pointers would compare
    // addresses and not texts.
    EXPECT_EQ(read_file(file("log_RDA.adi")), c.linked == std::string("rda.txt") ? table : log);
    // Refused before the run: the window was never busy.
    EXPECT_TRUE(port.busy_changes.empty());
}

INSTANTIATE_TEST_SUITE_P(Layer, OutputClash, testing::ValuesIn(outputClashCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NoTableCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table may not capture anything. It receives
    // the test's folder as an argument instead.
    void (*prepare)(const fs::path& folder);
    // Expected after the table's path in the box. The panel shows it too, except for a missing
    // file, where it only says that there is no table.
    const char* reason;
};
void PrintTo(const NoTableCase& c, std::ostream* out) {
    *out << c.name;
}

// A file of zero bytes and one whose lines hold no entry end with the same reason. A folder in the
// table's place gets a reason of its own.
const NoTableCase noTableCases[] = {
    {"missing", [](const fs::path&) {}, "No such file or directory"},
    {"empty", [](const fs::path& f) { write_file((f / "rda.txt").string(), ""); },
     "the file holds no callsigns"},
    {"noEntries", [](const fs::path& f) { write_file((f / "rda.txt").string(), "title\r\n\r\n"); },
     "the file holds no callsigns"},
    {"folder", [](const fs::path& f) { fs::create_directory(f / "rda.txt"); },
     "Not a regular file"},
};

class NoTable : public Layer, public testing::WithParamInterface<NoTableCase> {};

TEST_P(NoTable, start_noUsableTable_errorNamesTableAndNothingWritten) {
    // Must come before start(), which loads the table.
    GetParam().prepare(temp.path());
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // The panel names why a file that is there is no table.
    EXPECT_EQ(port.texts.table_status,
              GetParam().reason == std::string("No such file or directory")
                  ? "no district table"
                  : "no district table (rda.txt: " + std::string(GetParam().reason) + ")");
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    const std::string& text = port.boxes[0].text;
    // Only the first line is fixed text. The path with its reason and the advice to check for
    // updates are searched for separately below.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "No district table: nothing was tagged.");
    EXPECT_NE(text.find(file("rda.txt") + ": " + GetParam().reason), std::string::npos) << text;
    EXPECT_NE(text.find("Check for updates"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
    EXPECT_TRUE(port.busy_changes.empty());
}

INSTANTIATE_TEST_SUITE_P(Layer, NoTable, testing::ValuesIn(noTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The address space this process uses now, in bytes (VmSize).
[[maybe_unused]] std::size_t address_space_in_use() {
    // Gives 0 when the status file cannot be opened or has no such line. On Windows and under the
    // address sanitizer its one caller is compiled out, hence the maybe_unused mark.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    std::size_t kilobytes = 0;
    // sscanf gives 1 only for a line that starts with "VmSize:" and has a number behind it, so the
    // other lines are passed over. The value is in units of 1024 bytes.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %zu kB", &kilobytes) == 1)
            break;
    std::fclose(status);
    return kilobytes * 1024;
}

// Out of memory while the table loads: an empty table, and Start refused
// with the reason instead of a crash. In a child process whose address
// space is capped below what the table needs.
TEST_F(Layer, show_outOfMemoryForTable_emptyTableAndRunRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not fit under a cap";
#elif defined(_WIN32)
    GTEST_SKIP() << "a capped address space needs fork and setrlimit";
#else
    std::string table;
    // The numbers run from 1000000 to 1999999, so each line, such as "UA1000000=NS-12" with its
    // LF, has 16 bytes and the file 16,000,000. That is less than the room left under the cap, but
    // the entries made from it need far more.
    for (int i = 0; i < 1000000; ++i)
        table += "UA" + std::to_string(1000000 + i) + "=NS-12\n";
    write_file(file("rda.txt"), table);
    // Assigning a new string gives the memory back, which clear() would not do. The text is then
    // no longer part of the address space the child measures.
    table = std::string();
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    // The limit applies to a whole process, so it is set in a child. In this process it would also
    // hold for the tests that run later.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 24u << 20 is 25,165,824 bytes, or 24 MiB, on top of what the child already uses. The
        // soft and the hard limit get the same amount.
        const rlimit cap{address_space_in_use() + (24u << 20),
                         address_space_in_use() + (24u << 20)};
        ::setrlimit(RLIMIT_AS, &cap);
        start();
        app->file_given(file("log.adi"), false);
        app->start_click();
        // Failures recorded by GoogleTest in the child would not reach the parent, so the checks
        // are joined into one flag that becomes the exit code. Their order matters: Mapper is
        // tested before it is used, and the number of boxes before boxes[0] is read.
        const bool refused =
            Mapper && Mapper->size() == 0 && port.boxes.size() == 1 &&
            port.boxes[0].text.find(": Cannot allocate memory") != std::string::npos &&
            !fs::exists(file("log_RDA.adi"));
        if (!refused)
            std::fprintf(stderr, "table of %zu entries, %zu boxes: %s\n",
                         Mapper ? Mapper->size() : 0, port.boxes.size(),
                         port.boxes.empty() ? "" : port.boxes[0].text.c_str());
        // _exit runs no destructors, so the child does not remove the temporary folder the parent
        // still uses, and it does not go on with the remaining tests. It does not write out
        // buffered output either, which is why that is done here.
        std::fflush(nullptr);
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit, so this comes first. A crash would
    // show up here as a signal.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST_F(Layer, start_failures_nameTheFileAndTheReason) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->file_given(file("missing.adi"), false);
    app->start_click();
    withLog();
    // A folder under the output's name cannot be written as a file whatever rights the user has,
    // so the failure also happens for root.
    fs::create_directory(file("log_RDA.adi"));
    app->file_given(file("log.adi"), false);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[0].text, "Can't open the ADIF file!\r\n" + file("missing.adi") +
                                      ": No such file or directory");
    // Compared only up to the first ": ", which leaves out the reason that follows the path.
    EXPECT_EQ(port.boxes[1].text.substr(0, port.boxes[1].text.find(": ")),
              "Can't write the output file!\r\n" + file("log_RDA.adi"));
    EXPECT_EQ(port.boxes[1].caption, "Error!");
    EXPECT_EQ(port.position, 0);
}

// --- while a run holds the thread ---

class DuringRun : public Layer {
protected:
    void SetUp() override {
        withTable();
        std::string log = "big\r\n<EOH>\r\n";
        // Each record is 34 bytes, so with the 12 bytes of header the log has 680,012 bytes. A run
        // over it lets the window handle events several times, which gives port.during its chance
        // to act.
        for (int i = 0; i < 20000; ++i)
            log += "<CALL:6>UA9XYZ <BAND:3>20M <EOR>\r\n";
        write_file(file("big.adi"), log); // several reads of the engine
        start();
        app->file_given(file("big.adi"), false);
    }
};

TEST_F(DuringRun, otherCommands_refusedAndLanguageTakesEffect) {
    // This runs inside start_click, when the run lets the window handle its events. The commands
    // therefore arrive on the same thread with the run still on the stack, and starting a second
    // one would nest it in the first.
    port.during = [this] {
        EXPECT_EQ(app->state(), activity::running);
        app->start_click();
        app->update_click();
        app->open_click();
        app->load_table_click();
        app->file_given(file("rda.txt"), true);
        // The one command here that is accepted. The run began in Russian, as no language is
        // stored, yet its completion box and the captions afterwards are in English.
        app->language_click(1);
    };
    app->start_click();
    EXPECT_TRUE(net->requests.empty());
    EXPECT_TRUE(port.starts.empty());
    // The single box is the completion of the first run; the refused commands show none of their
    // own.
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text.substr(0, 20), "Operation completed!");
    EXPECT_EQ(port.texts.start, "&Start...");
    // Shows that the run let the window handle events more than twice and not just once around the
    // whole work.
    EXPECT_GT(port.event_rounds, 2);
    EXPECT_EQ(app->state(), activity::idle);
}

TEST_F(DuringRun, close_runStopsOutputGoneThenWindowCloses) {
    // Starts as true so that the test also fails if the lambda is never called.
    bool closedAtOnce = true;
    port.answers = {box_answer::yes};
    port.during = [&] {
        // The call returns false although the user agreed: the run below it on the stack has to
        // end first. The window is then closed through the port, which closes counts.
        closedAtOnce = app->close_requested();
        EXPECT_NE(Mapper, nullptr);
    };
    app->start_click();
    EXPECT_FALSE(closedAtOnce);
    EXPECT_EQ(port.closes, 1);
    // Only the question before closing.
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, box_kind::yes_no);
    // What the run had written so far must not stay behind as a finished-looking copy.
    EXPECT_FALSE(fs::exists(file("big_RDA.adi")));
    EXPECT_EQ(port.position, 0);
    EXPECT_EQ(app->state(), activity::idle);
}

TEST_F(DuringRun, cancel_runStopsWithoutOutputAndWindowStays) {
    // Unlike closing, a cancel asks no question, so no answer is queued and no box is expected.
    port.during = [this] { app->cancel(); };
    app->start_click();
    EXPECT_EQ(port.closes, 0);
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_FALSE(fs::exists(file("big_RDA.adi")));
    // A cancelled run releases the window just as a finished one does. The cancel holds for the
    // run it stopped and must not be carried over to the next.
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));
    // The next run is a whole one.
    app->start_click();
    EXPECT_TRUE(fs::exists(file("big_RDA.adi")));
}

// --- the update ---

struct OutcomeCase {
    const char* name;
    bool head_fails;
    // The size put into Config.ini before start. With 0 the update is offered; 26 is also what a
    // successful install stores, so it stands for a table that is up to date.
    std::int32_t stored_size;
    box_answer answer;
    bool get_fails;
    // The first line of each expected box, in order. Further lines with addresses, reasons or
    // counts are left out of the comparison.
    std::vector<std::string> boxes;
    bool installed;
};
void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// The two texts must stand above outcomeCases. Objects in one source file are initialized in the
// order of their definition, and the table copies question while it is being built.
const std::string question = "A new database is available! Download the update?";
const std::string closeQuestion =
    "The district table update is under way. Stop it and close the window?";
// Each case gets one step further than the one before: the check fails, the sizes agree, the user
// says No, the download fails, the table is installed.
const OutcomeCase outcomeCases[] = {
    {"checkFailed",
     true,
     0,
     box_answer::yes,
     false,
     {"Can't connect to server or file does't exists!"},
     false},
    {"notRequired", false, 26, box_answer::yes, false, {"Update is not required!"}, false},
    {"declined", false, 0, box_answer::no, false, {question}, false},
    {"downloadFailed",
     false,
     0,
     box_answer::yes,
     true,
     {question, "Can't download a file!"},
     false},
    {"installed",
     false,
     0,
     box_answer::yes,
     false,
     {question, "File has been downloaded!", "The district table was updated."},
     true},
};

class Outcome : public Layer, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcome, updateClick_outcome_boxesAndState) {
    const OutcomeCase& c = GetParam();
    withTable();
    // The stored date is the same in every case, so the stored size alone separates "not required"
    // from an offer.
    withConfig("[General]\r\nLanguage=1\r\n[Version]\r\nSize=" + std::to_string(c.stored_size) +
               "\r\nDate=99999\r\n");
    start();
    net->head_fails = c.head_fails;
    net->get_fails = c.get_fails;
    port.answers = {c.answer};
    // Kept only to compare addresses. After an install the old table may be gone, so this pointer
    // must not be used to read from it.
    const processing::hashmapper* before = Mapper;
    app->update_click();
    EXPECT_EQ(firstLines(), c.boxes);
    EXPECT_EQ(app->state(), activity::idle);
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));
    if (c.installed) {
        EXPECT_NE(Mapper, before);
        ASSERT_NE(Mapper->find("RK3NEW"), nullptr);
        EXPECT_EQ(read_file(file("rda.txt")), "UA9XYZ=NS-13\r\nRK3NEW=MO-05\r\n");
        // Not the size of the file on disk: its two lines of 12 characters take 28 bytes with
        // CRLF. With a single LF each they would take 26, so what is stored need not match the
        // local file.
        EXPECT_EQ(StoredSize, 26);
        EXPECT_EQ(settings::read_config(file("Config.ini")).size, 26);
        // MO-05 is no district of the list: the panel says so.
        const std::string& status = port.texts.table_status;
        // "RK3NEW=MO-05" is the one entry of the two. The count of doubtful entries takes the
        // place of the text a sound table shows.
        EXPECT_EQ(status, "rda.txt: 1 of 2 entries are no RDA district");
        EXPECT_EQ(port.position, 0);
    } else {
        // An update that was not installed leaves the same table object in use and the stored size
        // as it was, so a later check can offer the update again.
        EXPECT_EQ(Mapper, before);
        EXPECT_EQ(Mapper->size(), 3u);
        EXPECT_EQ(StoredSize, c.stored_size);
    }
}

INSTANTIATE_TEST_SUITE_P(Layer, Outcome, testing::ValuesIn(outcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, updateClick_failure_namesAddressAndReason) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    net->head_fails = true;
    app->update_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "Can't connect to server or file does't exists!\r\n"
                                  "http://publisher.example/rda.txt: cannot connect to the server");
}

TEST_F(Layer, updateClick_urlSetting_usedForBothRequests) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n[Update]\r\nUrl=http://club.example:8080/rda.txt\r\n");
    start();
    port.answers = {box_answer::yes};
    app->update_click();
    // Both requests must follow the setting. Checking one server and downloading from another
    // would compare the size of the wrong file.
    EXPECT_EQ(net->requests, (std::vector<std::string>{"HEAD http://club.example:8080/rda.txt",
                                                       "GET http://club.example:8080/rda.txt"}));
}

TEST_F(Layer, updateClick_badUrlSetting_refusedInTheLanguageWithoutRequest) {
    withConfig("[Update]\r\nUrl=https://club.example/rda.txt\r\n");
    start();
    // The bad setting must be answered with a box inside the click and not leave it as an
    // exception.
    EXPECT_NO_THROW(app->update_click());
    EXPECT_TRUE(net->requests.empty());
    EXPECT_TRUE(port.busy_changes.empty());
    ASSERT_EQ(port.boxes.size(), 1u);
    // The setting is refused because only plain http is accepted. The box names both the file that
    // holds it and the value found, in Russian since no language is stored.
    EXPECT_EQ(port.boxes[0].text, "Адрес обновления в " + file("Config.ini") +
                                      " — не простой http-адрес: https://club.example/rda.txt");
    EXPECT_EQ(port.boxes[0].caption, "Ошибка!");
    // The way out: the settings, then the update.
    ASSERT_EQ(port.choices.size(), 1u);
    EXPECT_EQ(port.choices[0], (std::vector<std::string>{"&Адрес и обновление...", "&Отмена"}));
}

TEST_F(Layer, closeDuringRequest_cancelledNothingWrittenWindowCloses) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    const std::string old = read_file(file("rda.txt"));
    // The first Yes accepts the download, the second agrees to stop it and close the window.
    port.answers = {box_answer::yes, box_answer::yes};
    // The HEAD's wait handles the first events; the close comes in the GET's.
    port.during = [this] { port.during = [this] { EXPECT_FALSE(app->close_requested()); }; };
    app->update_click();
    EXPECT_EQ(net->requests.size(), 2u);
    EXPECT_EQ(firstLines(), (std::vector<std::string>{question, closeQuestion}));
    EXPECT_EQ(port.closes, 1);
    // A download stopped half-way leaves the table file and the stored size untouched, so the
    // update is still due at the next check.
    EXPECT_EQ(read_file(file("rda.txt")), old);
    EXPECT_EQ(StoredSize, 0);
}

// --- a table from a file, a dropped file, the Open dialog ---

TEST_F(Layer, loadTable_goodFile_installedAndInUse) {
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    write_file(file("club.txt"), "UA9XYZ=NS-12\nRA3AA=MA-01\n");
    port.files = {file("club.txt")};
    app->load_table_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    // Counts the lines taken for each of the four accepted spellings. Both lines here are of the
    // CALL=DISTRICT form.
    EXPECT_EQ(port.boxes[0].text, "District table installed: " + file("rda.txt") +
                                      ", 2 entries.\r\nLines taken: 0 CALL DISTRICT, 0 CALL "
                                      "<YYYY-MM-DD, YYYY-MM-DD> DISTRICT, 2 CALL=DISTRICT, 0 "
                                      "CALL<YYYYMMDD,YYYYMMDD>=DISTRICT.");
    // The source file has LF line ends and the installed table CRLF, so the table is written anew
    // from its entries and is not a plain copy of the file.
    EXPECT_EQ(read_file(file("rda.txt")), "UA9XYZ=NS-12\r\nRA3AA=MA-01\r\n");
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 2u);
    EXPECT_EQ(port.texts.table_status.substr(0, 20), "rda.txt: 2 entries, ");
}

struct RefusedTableCase {
    const char* name;
    const char* contents; // null: no such file
    const char* reason;
    const char* lines; // what its lines gave, after the reason
};
void PrintTo(const RefusedTableCase& c, std::ostream* out) {
    *out << c.name;
}

// The HTML page is refused as a whole, so there are no line counts. "just words" is read line by
// line, and its box therefore tells how many lines were taken and refused and quotes the refused
// one.
const RefusedTableCase refusedTables[] = {
    {"html", "<html><body>Log in</body></html>", "the file is no district table", ""},
    {"noEntries", "just words\n", "the file holds no callsigns",
     "\r\nLines taken: 0 CALL DISTRICT, 0 CALL <YYYY-MM-DD, YYYY-MM-DD> DISTRICT, 0 CALL=DISTRICT, "
     "0 CALL<YYYYMMDD,YYYYMMDD>=DISTRICT.\r\nRefused: 1, repeated: 0, with another district: 0, "
     "spelling put right: 0, naming a deleted district: 0.\r\nline 1 refused, no callsign: just "
     "words"},
    {"missing", nullptr, "No such file or directory", ""},
};

class RefusedTable : public Layer, public testing::WithParamInterface<RefusedTableCase> {};

TEST_P(RefusedTable, droppedTable_refused_oldTableKept) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    fs::create_directory(file("club"));
    // A dropped file called rda.txt is taken as a table. It lies in a folder of its own because
    // the same name beside Config.ini is the table in use, which the test needs intact.
    const std::string dropped = file("club/rda.txt");
    if (GetParam().contents)
        write_file(dropped, GetParam().contents);
    const processing::hashmapper* before = Mapper;
    app->file_given(dropped, true);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text, "The district table was not installed.\r\n" + dropped + ": " +
                                      GetParam().reason + GetParam().lines);
    EXPECT_EQ(Mapper, before);
    EXPECT_EQ(read_file(file("rda.txt")), read_file((data / "rda.txt").string()));
    // The dropped file was tried as a table only and did not end up as the chosen log.
    EXPECT_TRUE(port.file_box.empty());
}

INSTANTIATE_TEST_SUITE_P(Layer, RefusedTable, testing::ValuesIn(refusedTables),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, open_startsInLastFolderAndCancelKeepsChoice) {
    fs::create_directory(file("logs"));
    withConfig("[General]\r\nLanguage=0\r\nLogFolder=" + file("logs") + "/\r\n");
    start();
    // The empty second answer stands for a cancelled dialog.
    port.files = {file("logs/a.adi"), ""};
    app->open_click();
    app->open_click();
    // The first dialog starts in the stored folder, the second at the file just chosen. The cancel
    // after that leaves the choice as it was.
    EXPECT_EQ(port.starts, (std::vector<std::string>{file("logs") + "/", file("logs/a.adi")}));
    EXPECT_EQ(port.file_box, file("logs/a.adi"));
    EXPECT_EQ(app->log(), file("logs/a.adi"));

    // The next start begins where this one chose.
    fs::create_directory(file("other"));
    port.files = {file("other/b.adi")};
    app->open_click();
    // Only the folder is stored, with its final slash, and not the name of the log.
    EXPECT_EQ(settings::read_log_folder(file("Config.ini")), file("other") + "/");
}

TEST_F(Layer, fileGiven_commandLineOrDroppedLog_intoTheBox) {
    start();
    // true marks a dropped file and false one named on the command line. The name only begins like
    // the table's, so the file is a log.
    app->file_given("/logs/rda.txt.adi", true);
    EXPECT_EQ(port.file_box, "/logs/rda.txt.adi");
    // Named on the command line, even rda.txt is a log to tag.
    app->file_given("/logs/rda.txt", false);
    EXPECT_EQ(port.file_box, "/logs/rda.txt");
    EXPECT_TRUE(port.boxes.empty());
}

TEST_F(Layer, exception_captionAfterProgramAndStopAdded) {
    start();
    // Only the last part of the program's path goes into the text, and a full stop is added to the
    // message, which has none.
    app->exception("Unable to write to /x/Config.ini", "/usr/bin/zelmora");
    EXPECT_EQ(port.exceptions,
              std::vector<std::string>{"zelmora: ошибка: Unable to write to /x/Config.ini."});
}

TEST_F(Layer, about_versionLicenceFoldersTableAndAddress) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->about_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    const std::string& text = port.boxes[0].text;
    EXPECT_NE(text.find("GNU GPL version 3 or later"), std::string::npos) << text;
    // The box is searched piece by piece, so the wording around the facts can change without
    // breaking the test.
    EXPECT_NE(text.find(temp.folder()), std::string::npos) << text;
    EXPECT_NE(text.find("rda.txt: 3 entries"), std::string::npos) << text;
    EXPECT_NE(text.find("http://publisher.example/rda.txt"), std::string::npos) << text;
}

// --- award progress ---

// Contacts of every kind: untagged ones the table knows (one worked twice),
// one that carries its district, one the table does not know, one unknown
// with a district of its own, one with a district that is no RDA district.
const char* const districtTable = "UA9XYZ=NS-13\nRK3NEW=MO-06\n";
// The table gives NS-13 to both UA9XYZ contacts and MO-06 to RK3NEW; RA3AA and R1ABC bring SP-01
// and MO-06 themselves. That makes 5 counted contacts in 3 distinct districts. DL1A has no
// district, and ZZ-99 is not counted as worked. The line about sources still has 3 from the log,
// because ZZ-99 came from there, and 3 from the table.
const char* const districtLog = "districts\r\n<EOH>\r\n"
                                "<CALL:6>UA9XYZ <BAND:3>20M <EOR>\r\n"
                                "<CALL:6>RK3NEW <BAND:3>40M <EOR>\r\n"
                                "<CALL:5>RA3AA <STATE:2>SP <CNTY:5>SP-01 <BAND:3>80M <EOR>\r\n"
                                "<CALL:4>DL1A <BAND:3>20M <EOR>\r\n"
                                "<CALL:6>UA9XYZ <BAND:3>15M <EOR>\r\n"
                                "<CALL:5>R1ABC <STATE:2>MO <CNTY:5>MO-06 <EOR>\r\n"
                                "<CALL:5>R2ABC <CNTY:5>ZZ-99 <EOR>\r\n";

struct DistrictsCase {
    const char* name;
    std::int32_t language;
    // Compared with the last line of the completion box.
    const char* completion_line;
    const char* caption;
    const char* summary;
    // The rows of the oblasts worked: code, name, worked of the list,
    // contacts.
    std::vector<std::vector<std::string>> worked;
};
void PrintTo(const DistrictsCase& c, std::ostream* out) {
    *out << c.name;
}

const DistrictsCase districtsCases[] = {
    {"english",
     1,
     "3 districts in this log",
     "Districts worked",
     "3 of 2,685 RDA districts worked, 0 confirmed, in 5 contacts\r\n"
     "1 contact with a district that is not an RDA district, not counted\r\n"
     "The contacts' districts: 3 from the log, 3 from the table, 0 from the exchange",
     {{"MO", "Moscowskaya oblast", "1 of 68", "2"},
      {"NS", "Novosibirsk", "1 of 47", "2"},
      {"SP", "City of St. Petersburg", "1 of 18", "1"}}},
    {"russian",
     0,
     "Районов в этом логе: 3",
     "Сработанные районы",
     // The oblasts under their Russian names.
     "Сработано районов RDA: 3 из 2\u00a0685, подтверждено: 0, связей: 5\r\n"
     "Связей с районом не из списка RDA (не учтены): 1\r\n"
     "Район связи: из журнала 3, из таблицы 3, из обмена 0",
     {{"MO", "Московская область", "1 из 68", "2"},
      {"NS", "Новосибирская область", "1 из 47", "2"},
      {"SP", "Санкт-Петербург", "1 из 18", "1"}}},
};

class Districts : public Layer, public testing::WithParamInterface<DistrictsCase> {
protected:
    // Table and settings must be on disk before start(), which reads them. The log is given
    // afterwards, as a user would do it.
    void SetUp() override {
        write_file(file("rda.txt"), districtTable);
        write_file(file("log.adi"), districtLog);
        withConfig("[General]\r\nLanguage=" + std::to_string(GetParam().language) + "\r\n");
        start();
        app->file_given(file("log.adi"), false);
    }
};

TEST_P(Districts, start_completionCountsDistinctDistrictsOfTheRun) {
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    const std::string& text = port.boxes[0].text;
    // The last line end marks where the final line begins, and + 2 steps over its CR and LF.
    const std::size_t last = text.rfind("\r\n");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last + 2), GetParam().completion_line) << text;
    EXPECT_TRUE(fs::exists(file("log_RDA.adi")));
}

TEST_P(Districts, districtsClick_awardViewOfTheLogAndNothingWritten) {
    // Taken before the click and compared after it, so rewriting the log with the same bytes would
    // be noticed too.
    const auto before = fs::last_write_time(file("log.adi"));
    app->districts_click();
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.reports.empty());
    ASSERT_EQ(port.awards.size(), 1u);
    const shell::award_view& view = port.awards[0];
    EXPECT_EQ(view.summary, GetParam().summary);
    EXPECT_EQ(view.caption, GetParam().caption);
    // The oblasts worked, under their names in the language; every other
    // oblast has its row with none worked.
    std::vector<std::vector<std::string>> worked;
    // keys[0] is the number of districts worked, the value behind texts such as "1 of 68". Rows
    // with 0 are skipped, the others keep the view's order, and so the comparison covers the order
    // as well.
    for (const shell::award_row& row : view.oblasts)
        if (row.keys[0] > 0)
            worked.push_back({row.code, row.name, row.worked, row.contacts});
    EXPECT_EQ(worked, GetParam().worked);
    EXPECT_EQ(port.texts.districts,
              GetParam().language == 1 ? "&Districts worked..." : "&Сработанные районы...");
    // Read only: the folder holds what it held.
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
    EXPECT_EQ(fs::last_write_time(file("log.adi")), before);
    EXPECT_EQ(read_file(file("log.adi")), districtLog);
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));
    EXPECT_EQ(port.position, 0);
}

INSTANTIATE_TEST_SUITE_P(Layer, Districts, testing::ValuesIn(districtsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The Table menu's checked item "District from the exchange": the district
// a contact's SRX_STRING holds goes ahead of the table's, in the tagged copy
// and in the award view; how it came to be checked does not matter.
const char* const exchangeLog = "exchange\r\n<EOH>\r\n"
                                "<CALL:6>UA9XYZ <SRX_STRING:4>TB02 <EOR>\r\n"
                                "<CALL:5>R0AAA <SRX_STRING:3>599 <EOR>\r\n"
                                "<CALL:6>RK3NEW <SRX_STRING:5>tb-03 <EOR>\r\n";

struct ExchangeCase {
    const char* name;
    const char* config; // [General] of Config.ini at start
    // The clicks on the menu item made after start(), in order, each with the state it asks for.
    std::vector<bool> clicks;
    bool checked;
    const char* tagged;
    const char* sources; // the award view's last line
};
void PrintTo(const ExchangeCase& c, std::ostream* out) {
    *out << c.name;
}

// "TB02" without its hyphen and "tb-03" in small letters are both recognised and written in the
// usual form, TB-02 and TB-03. "599" names no district, so R0AAA gets PK-07 from the table. The
// new fields go in ahead of SRX_STRING, which itself stays as it was.
const char* const exchangeTagged = "exchange\r\n<EOH>\r\n"
                                   "<CALL:6>UA9XYZ <STATE:2>TB <CNTY:5>TB-02 <SRX_STRING:4>TB02 "
                                   "<EOR>\r\n"
                                   "<CALL:5>R0AAA <STATE:2>PK <CNTY:5>PK-07 <SRX_STRING:3>599 "
                                   "<EOR>\r\n"
                                   "<CALL:6>RK3NEW <STATE:2>TB <CNTY:5>TB-03 <SRX_STRING:5>tb-03 "
                                   "<EOR>\r\n";
// With the item off, UA9XYZ gets the table's NS-12 although its exchange says TB02. RK3NEW is not
// in this table, so its record is copied without any district.
const char* const tableTagged = "exchange\r\n<EOH>\r\n"
                                "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <SRX_STRING:4>TB02 "
                                "<EOR>\r\n"
                                "<CALL:5>R0AAA <STATE:2>PK <CNTY:5>PK-07 <SRX_STRING:3>599 "
                                "<EOR>\r\n"
                                "<CALL:6>RK3NEW <SRX_STRING:5>tb-03 <EOR>\r\n";
// UA9XYZ and RK3NEW take theirs from the exchange and R0AAA from the table, which accounts for all
// three contacts.
const char* const exchangeSources =
    "The contacts' districts: 0 from the log, 1 from the table, 2 from the exchange";
// The sum is 2 and not 3, since RK3NEW is left without a district when the exchange is not used.
const char* const tableSources =
    "The contacts' districts: 0 from the log, 2 from the table, 0 from the exchange";

// The two ways to check the item, by menu and by Config.ini, must lead to the same result, and so
// must the ways to uncheck it. In the settings 1 turns it on, while "yes" leaves it off.
const ExchangeCase exchangeCases[] = {
    {"unchecked_tableOnly", "", {}, false, tableTagged, tableSources},
    {"checkedByItem_exchangeFirst", "", {true}, true, exchangeTagged, exchangeSources},
    {"storedInConfig_exchangeFirst",
     "FromExchange=1\r\n",
     {},
     true,
     exchangeTagged,
     exchangeSources},
    {"checkedThenUnchecked_tableOnly", "", {true, false}, false, tableTagged, tableSources},
    {"storedThenUnchecked_tableOnly",
     "FromExchange=1\r\n",
     {false},
     false,
     tableTagged,
     tableSources},
    {"storedOtherValue_tableOnly", "FromExchange=yes\r\n", {}, false, tableTagged, tableSources},
};

class Exchange : public Layer, public testing::WithParamInterface<ExchangeCase> {
protected:
    void SetUp() override {
        withTable();
        write_file(file("log.adi"), exchangeLog);
        // The case's line follows Language without a new header, so it still belongs to [General].
        withConfig(std::string("[General]\r\nLanguage=1\r\n") + GetParam().config);
        start();
        // The clicks come after the settings were read, so the last one decides: a stored 1
        // followed by a click with false ends unchecked.
        for (const bool on : GetParam().clicks)
            app->exchange_click(on);
        app->file_given(file("log.adi"), false);
    }
};

TEST_P(Exchange, start_itemDecidesTheTaggedCopy) {
    EXPECT_EQ(app->from_exchange(), GetParam().checked);
    EXPECT_EQ(port.texts.exchange_on, GetParam().checked);
    app->start_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_NE(port.boxes[0].text.find("Operation completed!"), std::string::npos)
        << port.boxes[0].text;
    EXPECT_EQ(read_file(file("log_RDA.adi")), GetParam().tagged);
}

TEST_P(Exchange, districtsClick_itemDecidesTheSourceOfEachDistrict) {
    app->districts_click();
    ASSERT_EQ(port.awards.size(), 1u);
    const std::string& summary = port.awards[0].summary;
    const std::size_t last = summary.rfind("\r\n");
    ASSERT_NE(last, std::string::npos) << summary;
    // The summary's last line tells the sources, so the award view is held to the same rule as the
    // tagged copy.
    EXPECT_EQ(summary.substr(last + 2), GetParam().sources);
}

INSTANTIATE_TEST_SUITE_P(Layer, Exchange, testing::ValuesIn(exchangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layer, districtsClick_refusals_sameBoxesAsStart) {
    withLog();
    withConfig("[General]\r\nLanguage=1\r\n");
    start(); // no table
    // Neither a log nor a table is there at this point, and only the missing log is named: it is
    // checked first.
    app->districts_click();
    app->file_given(file("log.adi"), false);
    app->districts_click();
    // Giving a file that does not exist shows no box by itself, so the count below stays at 2.
    app->file_given(file("absent.adi"), false);
    ASSERT_EQ(port.boxes.size(), 2u);
    EXPECT_EQ(port.boxes[0].text, "No ADIF file selected!");
    EXPECT_EQ(port.boxes[0].caption, "Error!");
    EXPECT_EQ(firstLines()[1], "No district table: nothing was tagged.");
    EXPECT_NE(port.boxes[1].text.find(file("rda.txt") + ": No such file or directory"),
              std::string::npos)
        << port.boxes[1].text;
    EXPECT_TRUE(port.busy_changes.empty());
}

TEST_F(Layer, districtsClick_unopenableLog_namesTheFileAndTheReason) {
    withTable();
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    // The folder exists under a log's name, so the reason must be that it is no regular file and
    // not that it is missing.
    fs::create_directory(file("folder.adi"));
    app->file_given(file("folder.adi"), false);
    app->districts_click();
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].text,
              "Can't open the ADIF file!\r\n" + file("folder.adi") + ": Not a regular file");
    EXPECT_TRUE(port.reports.empty());
}

TEST_F(Layer, districtsClick_manyOblasts_eachWorkedInItsRowOfTheView) {
    // One district in each of thirty oblasts: thirty-one lines.
    write_file(file("rda.txt"), districtTable);
    std::string log = "many\r\n<EOH>\r\n";
    std::size_t i = 0;
    for (const processing::rda_oblast& o : processing::rda_oblasts) {
        // Oblasts without a current district are passed over, as nothing in them could count. Once
        // thirty have been used, the rest are skipped too.
        if (o.current == 0 || i == 30)
            continue;
        // The oblast's last district: the list marks none of those deleted.
        const std::string district(processing::districts_of(o).back().code);
        // i runs from 0 to 29, so the calls are R10A to R39A. They are all different, and all have
        // the four characters that CALL:4 announces; starting at 0 would give shorter calls.
        log += "<CALL:4>R" + std::to_string(10 + i++) + "A <CNTY:5>" + district + " <EOR>\r\n";
    }
    write_file(file("many.adi"), log);
    withConfig("[General]\r\nLanguage=1\r\n");
    start();
    app->file_given(file("many.adi"), false);
    app->districts_click();
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.reports.empty());
    ASSERT_EQ(port.awards.size(), 1u);
    EXPECT_EQ(port.awards[0].caption, "Districts worked");
    EXPECT_EQ(port.awards[0].summary,
              "30 of 2,685 RDA districts worked, 0 confirmed, in 30 contacts\r\n"
              "The contacts' districts: 30 from the log, 0 from the table, 0 from the exchange");
    // Thirty oblasts with one district worked each, that district the
    // oblast's last.
    std::size_t rows = 0;
    for (const shell::award_row& row : port.awards[0].oblasts) {
        if (row.keys[0] == 0)
            continue;
        ++rows;
        // One district worked, none confirmed, one contact.
        EXPECT_EQ(row.keys, (std::array<std::uint64_t, 3>{1, 0, 1})) << row.code;
        // back() on an empty list is undefined, so the test stops here if a row has no districts.
        ASSERT_FALSE(row.districts.empty());
        // The contact was made with the oblast's last district, so that one is no longer needed.
        EXPECT_FALSE(row.districts.back().needed) << row.code;
        EXPECT_EQ(row.districts.back().contacts, "1") << row.code;
    }
    EXPECT_EQ(rows, 30u);
}

TEST_F(DuringRun, districtsClick_commandsRefusedMeanwhile) {
    port.during = [this] {
        EXPECT_EQ(app->state(), activity::running);
        app->start_click();
        app->districts_click();
        app->load_table_click();
        app->check_table_click();
        // Refused, unlike a change of language: it would change which district the remaining
        // contacts get, and one view would mix two rules.
        app->exchange_click(true);
    };
    app->districts_click();
    // A run keeps the rule it started with: the item is not taken.
    EXPECT_FALSE(app->from_exchange());
    EXPECT_TRUE(port.starts.empty());
    EXPECT_FALSE(fs::exists(file("big_RDA.adi")));
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.reports.empty());
    ASSERT_EQ(port.awards.size(), 1u);
    // All 20,000 contacts are with UA9XYZ, whose district comes from the table, so they add up to
    // a single district. The text is Russian because no language is stored.
    EXPECT_EQ(port.awards[0].summary,
              "Сработано районов RDA: 1 из 2\u00a0685, подтверждено: 0, связей: 20\u00a0000\r\n"
              "Район связи: из журнала 0, из таблицы 20\u00a0000, из обмена 0");
    EXPECT_EQ(port.busy_changes, (std::vector<bool>{true, false}));
}

TEST_F(DuringRun, districtsClick_cancel_noBoxAndNextRunWhole) {
    port.during = [this] { app->cancel(); };
    app->districts_click();
    EXPECT_TRUE(port.boxes.empty());
    EXPECT_TRUE(port.reports.empty());
    // A cancelled count shows no award view at all, not one with the contacts read so far.
    EXPECT_TRUE(port.awards.empty());
    EXPECT_EQ(port.closes, 0);
    EXPECT_EQ(port.position, 0);
    // Started again on the same log, the count must reach the full 20,000, with nothing kept from
    // the cancelled one.
    app->districts_click();
    ASSERT_EQ(port.awards.size(), 1u);
    EXPECT_EQ(port.awards[0].summary,
              "Сработано районов RDA: 1 из 2\u00a0685, подтверждено: 0, связей: 20\u00a0000\r\n"
              "Район связи: из журнала 0, из таблицы 20\u00a0000, из обмена 0");
}

TEST_F(DuringRun, districtsClick_close_stopsThenWindowCloses) {
    port.answers = {box_answer::yes};
    // As with a tagging run, the close is put off until the count on the stack has ended, even
    // after a Yes.
    port.during = [this] { EXPECT_FALSE(app->close_requested()); };
    app->districts_click();
    EXPECT_EQ(port.closes, 1);
    ASSERT_EQ(port.boxes.size(), 1u);
    EXPECT_EQ(port.boxes[0].kind, box_kind::yes_no);
    EXPECT_EQ(app->state(), activity::idle);
}

} // namespace
