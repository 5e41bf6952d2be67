// SPDX-License-Identifier: GPL-3.0-or-later
// The update sequence without a window: every outcome through a scripted
// transport, the order of its callbacks against what is on disk, and hostile
// servers through the real client.
#include "update/http_transport.h"
#include "update/update.h"

#include "fileio/replacement.h"
#include "processing/hashmapper.h"
#include "settings/config.h"

#include "http/test_server.h"
#ifndef _WIN32
#include "support/other_user.h"
#endif
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testsupport::read_file;
using testsupport::write_file;

namespace {

// 10 May 2024 12:00 UTC; the tests run with TZ=UTC.
constexpr std::int64_t may10 = 19853LL * 86400 + 12 * 3600;
// The same midnight-to-day conversion the settings use, so it can be compared with what
// update::run derives from the Last-Modified time. may10 is noon UTC, so with TZ=UTC its local day
// is this day.
const std::int32_t may10Day = settings::day_number(settings::ole_datetime(2024, 5, 10, 0, 0, 0));

// Its one callsign is missing from the served table, so finding RA3OLD later tells whether the old
// or the new table is loaded.
const std::string oldTable = "RA3OLD=MA-01\r\n";
// update::run takes the stored size and day from its target, not from this text. The values here
// matter only as bytes that must stay the same until [Version] is written.
const std::string oldConfig = "[General]\r\nLanguage=1\r\n[Version]\r\nSize=77\r\nDate=45000\r\n";
// 25 bytes: two entries of 12 and one line feed, with none after the last entry. This length is
// what the scripted HEAD reply announces.
const std::string served = "RK3NEW=MO-05\nUA9XYZ=NS-13";
// The same entries as they land on disk: each line ends in CR LF, the last one included, so the
// file has 28 bytes. [Version] still records the announced 25, since a later check compares
// against the server's size.
const std::string saved = "RK3NEW=MO-05\r\nUA9XYZ=NS-13\r\n";

// Plays one HEAD and one GET and notes what happened, in order.
struct ScriptedTransport : update::transport {
    // error and cancel lead to different outcomes: http::error gives the outcome of the step that
    // failed, http::cancelled gives cancelled in either step.
    enum class fail { none, error, cancel };
    fail headFails = fail::none;
    fail getFails = fail::none;
    // Stays as it is when a case replaces the body, so the hooks see 25 bytes and 10 May whatever
    // is then downloaded.
    http::head_reply reply{static_cast<std::int32_t>(served.size()), may10};
    std::string body = served;
    // Not owned. It must point at a vector before the first request, because head and get write to
    // it without a check.
    std::vector<std::string>* log = nullptr;
    std::size_t maxBodySeen = 0;

    static void raise(fail how) {
        if (how == fail::error)
            throw http::error("scripted failure");
        if (how == fail::cancel)
            throw http::cancelled();
    }
    // The call is noted before the scripted failure is thrown, so a failed request still shows up
    // in the expected calls.
    http::head_reply head(const std::string&) override {
        log->push_back("head");
        raise(headFails);
        return reply;
    }
    void get(const std::string&, std::string& out, const http::work_events& events,
             std::size_t maxBody) override {
        log->push_back("get");
        // Kept before the failure can be thrown, so that the limit can be checked for failed
        // downloads too.
        maxBodySeen = maxBody;
        raise(getFails);
        if (events.begin)
            events.begin(http::work_mode::read, static_cast<std::int32_t>(body.size()));
        // Appended to the caller's string, as update::run passes an empty one and reads the whole
        // body from it afterwards.
        out += body;
        if (events.end)
            events.end(http::work_mode::read);
    }
};

// Where the files stand decides which write fails: a missing table folder stops the save, while a
// folder in place of Config.ini lets the save pass and stops the write of [Version].
enum class Place { fine, tableFolderGone, configIsFolder };

struct Case {
    const char* name;
    // A stored size of 0 differs from the announced 25, so the cases that use it are offered the
    // copy whatever their stored day is.
    std::int32_t storedSize;
    std::int32_t storedDate;
    ScriptedTransport::fail headFails;
    ScriptedTransport::fail getFails;
    // No value and an empty string differ: without a value the transport serves the table, with ""
    // it serves a body of no bytes.
    std::optional<std::string> body; // served instead of the table
    bool answer;
    Place place;
    update::outcome expected;
    // Hooks and requests share one list, so the comparison checks their order as well as which of
    // them ran.
    std::vector<std::string> calls;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

using update::outcome;
using F = ScriptedTransport::fail;
// These lists must be defined above the cases: objects at namespace scope in one source file are
// initialized in order of definition, and the cases copy them.
const std::vector<std::string> upToAsk{"head", "ask"};
const std::vector<std::string> upToGet{"head", "ask", "get"};
const std::vector<std::string> all{"head", "ask", "get", "downloaded", "installed"};

// The two offered cases take is_new apart. With size 25 on both sides, a stored day one earlier is
// enough to offer; with a stored size of 1, the copy is offered although the stored day is one
// later than the server's. Both answer no, so they end as declined before any GET.
const Case cases[] = {
    {"checkFailed",
     0,
     0,
     F::error,
     F::none,
     {},
     true,
     Place::fine,
     outcome::check_failed,
     {"head"}},
    {"checkCancelled",
     0,
     0,
     F::cancel,
     F::none,
     {},
     true,
     Place::fine,
     outcome::cancelled,
     {"head"}},
    {"sameSizeSameDay_notRequired",
     static_cast<std::int32_t>(served.size()),
     may10Day,
     F::none,
     F::none,
     {},
     true,
     Place::fine,
     outcome::not_required,
     {"head"}},
    {"sameSizeLaterDay_offered",
     static_cast<std::int32_t>(served.size()),
     may10Day - 1,
     F::none,
     F::none,
     {},
     false,
     Place::fine,
     outcome::declined,
     upToAsk},
    {"otherSizeEarlierDay_offered",
     1,
     may10Day + 1,
     F::none,
     F::none,
     {},
     false,
     Place::fine,
     outcome::declined,
     upToAsk},
    {"downloadFailed",
     0,
     0,
     F::none,
     F::error,
     {},
     true,
     Place::fine,
     outcome::download_failed,
     upToGet},
    {"downloadCancelled",
     0,
     0,
     F::none,
     F::cancel,
     {},
     true,
     Place::fine,
     outcome::cancelled,
     upToGet},
    {"emptyBody_refused", 0, 0, F::none, F::none, "", true, Place::fine, outcome::refused, upToGet},
    {"htmlPage_refused", 0, 0, F::none, F::none, "\r\n <html><body>RK3NEW=MO-05</body></html>",
     true, Place::fine, outcome::refused, upToGet},
    {"noCallsignKey_refused", 0, 0, F::none, F::none, "Sorry, no table today.\n", true, Place::fine,
     outcome::refused, upToGet},
    {"mostlyNoRdaDistricts_refused", 0, 0, F::none, F::none, "RK3NEW=NE-05\nUA9XYZ=XY-13\n", true,
     Place::fine, outcome::refused, upToGet},
    {"installed", 0, 0, F::none, F::none, {}, true, Place::fine, outcome::installed, all},
    {"saveFailed_nothingChanged",
     0,
     0,
     F::none,
     F::none,
     {},
     true,
     Place::tableFolderGone,
     outcome::save_failed,
     {"head", "ask", "get", "downloaded"}},
    {"settingsRefused_tableAlreadyInUse",
     0,
     0,
     F::none,
     F::none,
     {},
     true,
     Place::configIsFolder,
     outcome::settings_refused,
     all},
};

class Sequence : public testing::TestWithParam<Case> {};

TEST_P(Sequence, run_scriptedServer_outcomeCallsAndFiles) {
    const Case& c = GetParam();
    testsupport::tempdir dir;
    // The hooks below capture this by reference and read its paths while the update runs, so it
    // must outlive the call.
    update::target where{"http://example.invalid/rda.txt", dir.file("rda.txt"),
                         dir.file("Config.ini"), c.storedSize, c.storedDate};
    write_file(where.table_path, oldTable);
    if (c.place == Place::configIsFolder)
        fs::create_directory(where.config_path);
    else
        write_file(where.config_path, oldConfig);
    // Changed only after the old table was written, so rda.txt in the existing folder is still
    // there to be compared at the end, while the save aims at a folder that does not exist.
    if (c.place == Place::tableFolderGone)
        where.table_path = dir.file("gone/rda.txt");

    std::vector<std::string> calls;
    ScriptedTransport net;
    net.log = &calls;
    net.headFails = c.headFails;
    net.getFails = c.getFails;
    if (c.body)
        net.body = *c.body;

    std::string tableWhenDownloaded;
    std::string configWhenInstalled;
    std::unique_ptr<processing::hashmapper> table;
    update::callbacks hooks;
    hooks.ask = [&](std::int32_t size, std::int32_t day) {
        EXPECT_EQ(size, static_cast<std::int32_t>(served.size()));
        EXPECT_EQ(day, may10Day);
        calls.push_back("ask");
        return c.answer;
    };
    // Reads the file in the middle of the run. If the save ever moved ahead of this hook, the new
    // table would be seen here instead of the old one.
    hooks.downloaded = [&] {
        calls.push_back("downloaded");
        tableWhenDownloaded = read_file(dir.file("rda.txt"));
    };
    // Takes ownership of the loaded table and keeps it past the run, so its lookups can be checked
    // below. The settings are read here as well, to show they are not yet written.
    hooks.installed = [&](std::unique_ptr<processing::hashmapper> fresh, std::int32_t size,
                          std::int32_t day) {
        calls.push_back("installed");
        EXPECT_EQ(size, static_cast<std::int32_t>(served.size()));
        EXPECT_EQ(day, may10Day);
        if (c.place != Place::configIsFolder)
            configWhenInstalled = read_file(where.config_path);
        table = std::move(fresh);
    };

    const update::result r = update::run(net, where, hooks);
    EXPECT_EQ(r.what, c.expected) << r.detail;
    EXPECT_EQ(calls, c.calls);
    // A last call of get means the download failed, was cancelled or its body was refused.
    if (!c.calls.empty() && c.calls.back() == "get") {
        EXPECT_EQ(net.maxBodySeen, update::max_body_bytes);
    }

    // A refused settings write still counts as saved: the table is replaced and handed over before
    // Config.ini is touched, and nothing is rolled back.
    const bool saved_ = c.expected == outcome::installed || c.expected == outcome::settings_refused;
    EXPECT_EQ(read_file(dir.file("rda.txt")), saved_ ? saved : oldTable);
    if (c.place != Place::configIsFolder) {
        const std::string config = read_file(where.config_path);
        if (c.expected == outcome::installed) {
            // The hook saw the old settings and the file now holds the new ones, so the table is
            // handed over before [Version] is written. A stop in between leads to another offer,
            // not to a table wrongly taken for current.
            EXPECT_EQ(configWhenInstalled, oldConfig);
            EXPECT_EQ(settings::read_config(where.config_path).size,
                      static_cast<std::int32_t>(served.size()));
            EXPECT_EQ(settings::read_config(where.config_path).date, may10Day);
        } else {
            EXPECT_EQ(config, oldConfig);
        }
    }
    // Empty when the run ended before the downloaded hook, so there is nothing to compare.
    if (!tableWhenDownloaded.empty()) {
        EXPECT_EQ(tableWhenDownloaded, oldTable);
    }
    if (saved_) {
        ASSERT_NE(table, nullptr);
        ASSERT_NE(table->find("RK3NEW"), nullptr);
        EXPECT_EQ(*table->find("RK3NEW"), "MO-05");
        EXPECT_EQ(table->find("RA3OLD"), nullptr);
    }
    if (c.expected == outcome::save_failed || c.expected == outcome::settings_refused) {
        EXPECT_FALSE(r.detail.empty());
    }
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Update, Sequence, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty ask counts as a no. update::run tests it before calling, since calling an empty
// std::function throws; the list therefore ends at head and no file appears.
TEST(Update, noQuestionHandler_declines) {
    testsupport::tempdir dir;
    std::vector<std::string> calls;
    ScriptedTransport net;
    net.log = &calls;
    const update::result r = update::run(
        net, {"http://example.invalid/rda.txt", dir.file("rda.txt"), dir.file("Config.ini"), 0, 0},
        {});
    EXPECT_EQ(r.what, outcome::declined);
    EXPECT_EQ(calls, std::vector<std::string>{"head"});
    EXPECT_FALSE(fs::exists(dir.file("rda.txt")));
}

#ifndef _WIN32
// An rda.txt that is a loop of links, or another user's link in a shared
// sticky folder, is not written through: the save fails, no new table is
// handed over, [Version] is not written and the link stays.
TEST(Update, tableLinkLoopOrPlantedLink_saveFailsLinkKept) {
    testsupport::tempdir dir;
    // Opened to other users so that the second user can reach the folder made inside it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    write_file(dir.file("Config.ini"), oldConfig);
    write_file(dir.file("precious"), oldTable);
    // A relative link target is resolved from the link's own folder, so this link names itself and
    // can never be followed to a file.
    fs::create_symlink("rda.txt", dir.file("rda.txt"));
    std::vector<std::string> tables{dir.file("rda.txt")};
    // The planted link needs a second user; where the test cannot switch to one, only the loop is
    // tried.
    if (testsupport::can_switch_user()) {
        ASSERT_TRUE(testsupport::make_shared_folder(dir.file("pub")));
        ASSERT_TRUE(testsupport::plant_link(dir.file("precious"), dir.file("pub/rda.txt")));
        tables.push_back(dir.file("pub/rda.txt"));
    }
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        std::vector<std::string> calls;
        ScriptedTransport net;
        net.log = &calls;
        update::callbacks hooks;
        hooks.ask = [](std::int32_t, std::int32_t) { return true; };
        hooks.installed = [&](std::unique_ptr<processing::hashmapper>, std::int32_t, std::int32_t) {
            calls.push_back("installed");
        };
        const update::result r = update::run(
            net, {"http://example.invalid/rda.txt", table, dir.file("Config.ini"), 0, 0}, hooks);
        EXPECT_EQ(r.what, outcome::save_failed);
        EXPECT_NE(r.detail.find(table), std::string::npos) << r.detail;
        // ask leaves no entry here because this test's hook does not log. The absence of installed
        // is the point: no table is handed over after a failed save.
        EXPECT_EQ(calls, (std::vector<std::string>{"head", "get"}));
        // is_symlink looks at the link itself, so it works for the loop too, where following the
        // link would fail.
        EXPECT_TRUE(fs::is_symlink(table));
        // The planted link points at this file, so a save that followed the link would show up
        // here as changed bytes.
        EXPECT_EQ(read_file(dir.file("precious")), oldTable);
        EXPECT_EQ(read_file(dir.file("Config.ini")), oldConfig);
    }
}

// Ctrl-C (or SIGTERM, SIGHUP, SIGPIPE) between the save of rda.txt and the
// write of [Version] would leave the new table with the old [Version], and
// the next check would offer it again: the signal acts only once [Version]
// is written, and still ends the program with 128 + its number.
TEST(Update, signalBetweenSaveAndVersion_versionStillWrittenThenEnds) {
    testsupport::tempdir dir;
    write_file(dir.file("rda.txt"), oldTable);
    write_file(dir.file("Config.ini"), oldConfig);
    // The update runs in a child because the signal ends the process. The parent judges it by the
    // exit status and the files left behind.
    pid_t child = ::fork();
    if (child == 0) {
        fileio::remove_temp_files_on_signals();
        std::vector<std::string> calls;
        ScriptedTransport net;
        net.log = &calls;
        update::callbacks hooks;
        hooks.ask = [](std::int32_t, std::int32_t) { return true; };
        // This hook runs after the save and before the write of [Version], so the signal arrives
        // exactly in the gap that must not be split.
        hooks.installed = [](std::unique_ptr<processing::hashmapper>, std::int32_t, std::int32_t) {
            ::raise(SIGINT);
        };
        update::run(
            net,
            {"http://example.invalid/rda.txt", dir.file("rda.txt"), dir.file("Config.ini"), 0, 0},
            hooks);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // 128 + 2, the number of SIGINT. The child's own _exit(0) is reached only if the signal did
    // not end it, and would show as 0.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(read_file(dir.file("rda.txt")), saved);
    const settings::stored_values stored = settings::read_config(dir.file("Config.ini"));
    EXPECT_EQ(stored.size, static_cast<std::int32_t>(served.size()));
    EXPECT_EQ(stored.date, may10Day);
    // Just the two files: no temporary file of either write stays behind.
    EXPECT_EQ(testsupport::names_in(dir.path()),
              (std::vector<std::string>{"Config.ini", "rda.txt"}));
}
#endif

// --- hostile servers through the real client ---

struct ServerCase {
    const char* name;
    std::string getReply; // bytes of the GET reply, sent whole, then closed
    outcome expected;
};
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.name;
}

// The reply to every HEAD below. Its 40 differs from the stored 0, so the copy is offered; the
// body that follows need not have 40 bytes, as update::run does not compare the two.
const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n";

// The limits are met from just outside: 67108865 is one byte more than max_body_bytes (64 << 20),
// and 2147483648 is one more than a signed 32-bit size can hold.
const ServerCase serverCases[] = {
    {"noContent204", "HTTP/1.1 204 No Content\r\n\r\n", outcome::refused},
    {"emptyBody", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", outcome::refused},
    {"captivePortal",
     "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<!DOCTYPE html>\n<title>Log in</title>",
     outcome::refused},
    {"noLength_toTheClose", "HTTP/1.1 200 OK\r\n\r\n" + served, outcome::installed},
    {"chunked",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nRK3NE\r\n15\r\nW=MO-05\nUA9XYZ="
     "NS-13\r\n0\r\n\r\n",
     outcome::installed},
    {"announcedBeyondLimit", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nRK3NEW=MO-05\n",
     outcome::download_failed},
    // A table whose length cannot be read would be taken up to the close,
    // and a cut-off table installed.
    {"lengthUnreadable", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n" + served,
     outcome::download_failed},
    {"lengthBeyond63Bits",
     "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775813\r\n\r\n" + served,
     outcome::download_failed},
    {"lengthTwoToThe31", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + served,
     outcome::download_failed},
};

class Server : public testing::TestWithParam<ServerCase> {};

TEST_P(Server, realClient_hostileReply_refusedOrInstalled) {
    const ServerCase& c = GetParam();
    // The replies are in the order of the requests, HEAD first and then GET, and each closes its
    // connection.
    http_test::test_server server(
        {{http_test::reply_and_close(head)}, {http_test::reply_and_close(c.getReply)}});
    testsupport::tempdir dir;
    write_file(dir.file("rda.txt"), oldTable);
    http::client client;
    // Short limits, so that a stalled exchange fails within seconds instead of holding up the test
    // run.
    client.set_time_limits(std::chrono::seconds(2), std::chrono::seconds(2));
    update::http_transport net(client);
    update::callbacks hooks;
    hooks.ask = [](std::int32_t, std::int32_t) { return true; };
    const update::result r =
        update::run(net, {server.url(), dir.file("rda.txt"), dir.file("Config.ini"), 0, 0}, hooks);
    EXPECT_EQ(r.what, c.expected) << r.detail;
    EXPECT_EQ(read_file(dir.file("rda.txt")), c.expected == outcome::installed ? saved : oldTable);
    // Config.ini is not created beforehand, so its mere existence shows that [Version] was
    // written, which must happen for an installed table only.
    EXPECT_EQ(fs::exists(dir.file("Config.ini")), c.expected == outcome::installed);
}

INSTANTIATE_TEST_SUITE_P(Update, Server, testing::ValuesIn(serverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the user's own additions beside the table ---

// The update replaces rda.txt and nothing else: rda-local.txt beside it
// keeps its bytes, and its entries still win over the new table's when both
// are loaded, the additions first.
TEST(Update, realServer_additionsBesideTheTable_keptAndStillWin) {
    // Gives RK3NEW another district than the additions do, and R7ZZF one without dates, so each
    // lookup below shows which file answered.
    const std::string newTable = "RK3NEW=MO-10\nUA9XYZ=NS-13\nR7ZZF=VG-14";
    http_test::test_server server(
        {{http_test::reply_and_close(
             "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(newTable.size()) + "\r\n\r\n")},
         {http_test::reply_and_close("HTTP/1.1 200 OK\r\n\r\n" + newTable)}});
    testsupport::tempdir dir;
    write_file(dir.file("rda.txt"), oldTable);
    // A correction of the user's, a station the table lacks, an activation.
    const std::string additions =
        "# mine\nRK3NEW=MO-13\nUA0ZZE=PK-05\nR7ZZF<20261203,20261203>=VG-21\n";
    write_file(dir.file("rda-local.txt"), additions);
    http::client client;
    client.set_time_limits(std::chrono::seconds(2), std::chrono::seconds(2));
    update::http_transport net(client);
    update::callbacks hooks;
    hooks.ask = [](std::int32_t, std::int32_t) { return true; };
    const update::result r =
        update::run(net, {server.url(), dir.file("rda.txt"), dir.file("Config.ini"), 0, 0}, hooks);
    ASSERT_EQ(r.what, outcome::installed) << r.detail;
    EXPECT_EQ(read_file(dir.file("rda.txt")), "RK3NEW=MO-10\r\nUA9XYZ=NS-13\r\nR7ZZF=VG-14\r\n");
    EXPECT_EQ(read_file(dir.file("rda-local.txt")), additions);

    // The order of the paths decides: for a callsign in both files the entry of the first one
    // wins, so RK3NEW gives MO-13 and not the new table's MO-10.
    const processing::hashmapper table({dir.file("rda-local.txt"), dir.file("rda.txt")});
    EXPECT_EQ(*table.find("RK3NEW"), "MO-13");
    EXPECT_EQ(*table.find("UA0ZZE"), "PK-05");
    EXPECT_EQ(*table.find("UA9XYZ"), "NS-13");
    const auto h = processing::hashmapper::hash("R7ZZF");
    // The dated entry covers 3 December 2026 alone, both ends included. One day later it no longer
    // applies and the lookup falls back to the undated VG-14 of the downloaded table.
    EXPECT_EQ(*table.find("R7ZZF", h, processing::adif_date(20261203)), "VG-21");
    EXPECT_EQ(*table.find("R7ZZF", h, processing::adif_date(20261204)), "VG-14");
    EXPECT_FALSE(table.find("RA3OLD"));
}

} // namespace
