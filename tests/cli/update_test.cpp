// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --update and --install-table: run in process against a
// scripted server (one line on standard output, errors on standard error
// and an exit status for each kind of outcome), and a few runs of the real
// program, which loads its HTTP module only for --update.
#include "in_process.h"

#include "http/client.h"
#include "settings/config.h"
#include "update/update.h"

#include "http/test_server.h"
#include "support/child_process.h"
#include "support/tempdir.h"
#include "support/tz_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using http_test::connection_script;
using testsupport::read_file;
using testsupport::write_file;
using namespace std::chrono_literals;

namespace {

using outcome = testsupport::command_outcome;

const std::string oldTable = "RA3OLD=MA-01\r\n";
const std::string served = "RK3NEW=MO-05\nUA9XYZ=NS-13\n";
const std::string saved = "RK3NEW=MO-05\r\nUA9XYZ=NS-13\r\n";
const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(served.size()) +
                         "\r\nLast-Modified: Fri, 10 May 2024 12:00:00 GMT\r\n\r\n";
const std::string ok = head + served;

connection_script once(std::string bytes) {
    return {http_test::reply_and_close(std::move(bytes))};
}

// The program's transport over a client of its own, as its HTTP module
// makes it.
class client_transport : public update::transport {
public:
    explicit client_transport(std::chrono::milliseconds max_time) {
        if (max_time.count() > 0)
            client.set_overall_limits(max_time, max_time);
    }
    http::head_reply head(const std::string& url) override { return client.head(url); }
    void get(const std::string& url, std::string& body, const http::work_events& events,
             std::size_t max_body) override {
        client.get(url, body, events, max_body);
    }

private:
    http::client client;
};

// The program's rda.txt and Config.ini in a folder of the test's, in UTC,
// with no terminal on standard input.
class CliUpdate : public testing::Test {
protected:
    testsupport::tempdir dir;
    testsupport::tz_guard utc{"UTC"};
    testsupport::in_process program{dir.folder()};
    std::unique_ptr<http_test::test_server> server;

    void SetUp() override {
        write_file(dir.file("rda.txt"), oldTable);
        write_file(dir.file("Config.ini"), "[General]\r\nLanguage=1\r\n");
        program.base.transport = [](std::chrono::milliseconds max_time, std::string&) {
            return std::unique_ptr<update::transport>(std::make_unique<client_transport>(max_time));
        };
    }

    void serve(std::vector<connection_script> connections) {
        server = std::make_unique<http_test::test_server>(std::move(connections));
    }

    outcome run(const std::vector<std::string>& args) { return program.run(args); }

    // The same with `words` split at the blanks: arguments that hold none.
    outcome run(const std::string& words) {
        std::vector<std::string> args;
        std::istringstream in(words);
        for (std::string word; in >> word;)
            args.push_back(word);
        return run(args);
    }

    std::string url() const { return server->url(); }

    std::vector<std::string> methods() const {
        std::vector<std::string> seen;
        for (const auto& connection : server->requests())
            for (const std::string& request : connection)
                seen.push_back(request.substr(0, request.find(' ')));
        return seen;
    }
};

struct Case {
    const char* name;
    std::vector<std::string> replies; // one connection each
    const char* args;                 // behind --update --url URL
    int status;
    const char* says; // in the one line on stdout, or on stderr for a failure
    bool installed;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"installed", {head, ok}, "--yes", 0, "installed", true},
    {"noTerminal_onlyReported", {head}, "", 0, "--yes to install", false},
    {"cantConnect_notFound",
     {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"},
     "--yes",
     10,
     "can't connect",
     false},
    {"cantDownload_serverError",
     {head, "HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n"},
     "--yes",
     11,
     "can't download",
     false},
    {"refused_html",
     {head, "HTTP/1.1 200 OK\r\n\r\n<html><body>Welcome to the hotel Wi-Fi</body></html>"},
     "--yes",
     11,
     "no district table",
     false},
    {"refused_empty",
     {head, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
     "--yes",
     11,
     "empty",
     false},
    {"refused_noContent", {head, "HTTP/1.1 204 No Content\r\n\r\n"}, "--yes", 11, "empty", false},
    {"noLength_installed",
     {head, "HTTP/1.1 200 OK\r\n\r\n" + served},
     "--yes",
     0,
     "installed",
     true},
    {"cantDownload_lengthUnreadable",
     {head, "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775813\r\n\r\n" + served},
     "--yes",
     11,
     "unreadable Content-Length",
     false},
    {"cantDownload_lengthTooLarge",
     {head, "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n" + served},
     "--yes",
     11,
     "larger than",
     false},
};

class Outcomes : public CliUpdate, public testing::WithParamInterface<Case> {};

TEST_P(Outcomes, update_scriptedServer_lineAndStatus) {
    const Case& c = GetParam();
    std::vector<connection_script> connections;
    for (const std::string& reply : c.replies)
        connections.push_back(once(reply));
    serve(std::move(connections));
    const outcome o = run(std::string("--update --url ") + url() + " " + c.args);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    const std::string& where = c.status == 0 ? o.out : o.err;
    EXPECT_NE(where.find(c.says), std::string::npos) << o.out << o.err;
    if (c.status == 0) {
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
        EXPECT_EQ(o.err, "");
    } else {
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(read_file(dir.file("rda.txt")), c.installed ? saved : oldTable);
    const settings::stored_values stored = settings::read_config(dir.file("Config.ini"));
    EXPECT_EQ(stored.size, c.installed ? static_cast<std::int32_t>(served.size()) : 0);
    EXPECT_EQ(stored.language, 1);
}

INSTANTIATE_TEST_SUITE_P(Cli, Outcomes, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliUpdate, secondRun_afterInstallation_notRequired) {
    serve({once(head), once(ok), once(head)});
    EXPECT_EQ(run("--update --yes --url " + url()).status, 0);
    const outcome o = run("--update --url " + url());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("not required"), std::string::npos) << o.out;
    EXPECT_EQ(methods(), (std::vector<std::string>{"HEAD", "GET", "HEAD"}));
    EXPECT_EQ(read_file(dir.file("rda.txt")), saved);
}

TEST_F(CliUpdate, nothingListening_exitsTen) {
    const outcome o =
        run("--update --yes --url http://127.0.0.1:" + std::to_string(http_test::dead_port()) +
            "/rda.txt");
    EXPECT_EQ(o.status, 10) << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);
}

// The body drips for 13 s; with a limit of 1 s a request the program ends
// long before, with room for a slow start of the program on a loaded machine.
TEST_F(CliUpdate, drippingServer_maxTimeEndsDownload) {
    std::vector<http_test::piece> drip{{head}};
    for (char c : served)
        drip.push_back({std::string(1, c), 500ms});
    serve({once(head), {http_test::exchange{drip, true}}});
    const auto start = std::chrono::steady_clock::now();
    const outcome o = run("--update --yes --max-time 1 --url " + url());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(o.status, 11) << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);
}

TEST_F(CliUpdate, tableUnwritable_exitsTwelveConfigUntouched) {
    serve({once(head), once(ok)});
    fs::remove(dir.file("rda.txt"));
    fs::create_directory(dir.file("rda.txt"));
    fs::create_directory(dir.file("rda.txt/keep"));
    const outcome o = run("--update --yes --url " + url());
    EXPECT_EQ(o.status, 12) << o.err;
    EXPECT_NE(o.err.find("rda.txt"), std::string::npos) << o.err;
    EXPECT_EQ(read_file(dir.file("Config.ini")), "[General]\r\nLanguage=1\r\n");
}

#ifndef _WIN32
// POSIX only: a symbolic link needs a privilege on Windows.
TEST_F(CliUpdate, tableLinkLoop_exitsTwelveLinkKept) {
    serve({once(head), once(ok)});
    fs::remove(dir.file("rda.txt"));
    fs::create_symlink("rda.txt", dir.file("rda.txt"));
    const outcome o = run("--update --yes --url " + url());
    EXPECT_EQ(o.status, 12) << o.err;
    EXPECT_NE(o.err.find("rda.txt"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_symlink(dir.file("rda.txt")));
    EXPECT_EQ(read_file(dir.file("Config.ini")), "[General]\r\nLanguage=1\r\n");
}
#endif

TEST_F(CliUpdate, settingsRefused_exitsThirteenTableInPlace) {
    serve({once(head), once(ok)});
    fs::remove(dir.file("Config.ini"));
    fs::create_directory(dir.file("Config.ini"));
    const outcome o = run("--update --yes --url " + url());
    EXPECT_EQ(o.status, 13) << o.err;
    EXPECT_NE(o.err.find("Unable to write to"), std::string::npos) << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")), saved);
}

// A --url that is no plain http address with a host is bad usage, found
// before any request, and is echoed with control bytes and DEL escaped. Well-formed ones go on to
// the request (nothing listens: 10).
TEST_F(CliUpdate, malformedUrl_exitsTwoEchoedEscaped) {
    const std::string port = std::to_string(http_test::dead_port());
    struct UrlCase {
        const char* name;
        std::string url; // one argument, blanks and all
        int status;
        const char* echoed; // in the message, for a refused one
    };
    const UrlCase cases[] = {
        {"otherScheme", "ftp://127.0.0.1/rda.txt", 2, "ftp://127.0.0.1/rda.txt"},
        {"schemeOnly", "ftp:", 2, "ftp:"},
        {"https", "https://127.0.0.1/rda.txt", 2, "https://"},
        {"noHost", "http://:" + port + "/rda.txt", 2, "http://:"},
        {"nothingAfterScheme", "http://", 2, "http://"},
        {"spaceInHost", "http://rda host/rda.txt", 2, "rda host"},
        {"spaceInPath", "http://127.0.0.1/rda txt", 2, "rda txt"},
        {"lineEndsInPath", "http://127.0.0.1/rda.txt\r\nX-Evil: 1", 2,
         "rda.txt\\x0d\\x0aX-Evil: 1"},
        {"tabInPath", "http://127.0.0.1/\t", 2, "/\\x09"},
        {"nonAsciiHost", "http://\xd1\x80\xd0\xb4\xd0\xb0/rda.txt", 2, "http://\xd1\x80\xd0\xb4"},
        {"userInfo", "http://me@127.0.0.1/rda.txt", 2, "me@"},
        {"portZero", "http://127.0.0.1:0/rda.txt", 2, ":0/"},
        {"portTooLarge", "http://127.0.0.1:65536/rda.txt", 2, ":65536"},
        {"emptyPort", "http://127.0.0.1:/rda.txt", 2, ":/"},
        {"wellFormed", "http://127.0.0.1:" + port + "/rda.txt", 10, nullptr},
        {"upperCaseScheme", "HTTP://127.0.0.1:" + port + "/rda.txt", 10, nullptr},
        {"noPath", "http://127.0.0.1:" + port, 10, nullptr},
        {"ipv6", "http://[::1]:" + port + "/rda.txt", 10, nullptr},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.name);
        const outcome o = run(std::vector<std::string>{"--update", "--yes", "--url", c.url});
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(o.out, "");
        if (c.echoed) {
            EXPECT_NE(o.err.find("--url needs an http address"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(c.echoed), std::string::npos) << o.err;
            EXPECT_EQ(std::count_if(o.err.begin(), o.err.end(),
                                    [](char ch) {
                                        return static_cast<unsigned char>(ch) < 0x20 ||
                                               static_cast<unsigned char>(ch) == 0x7f;
                                    }),
                      1) // the final line end only
                << o.err;
        }
        EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);
    }
}

// An address that holds an escape sequence is echoed escaped in the error,
// and nothing is written.
TEST_F(CliUpdate, urlWithControlBytes_echoedEscaped) {
    const outcome o = run(std::vector<std::string>{
        "--update", "--yes", "--url",
        "http://127.0.0.1:" + std::to_string(http_test::dead_port()) + "/rda\x1b]0;owned\a.txt"});
    EXPECT_NE(o.status, 0);
    EXPECT_NE(o.err.find("rda\\x1b]0;owned\\x07.txt"), std::string::npos) << o.err;
    for (const std::string* text : {&o.out, &o.err})
        EXPECT_EQ(std::count_if(text->begin(), text->end(),
                                [](char c) {
                                    const auto b = static_cast<unsigned char>(c);
                                    return (b < 0x20 && b != '\n') || b == 0x7f;
                                }),
                  0)
            << *text;
    EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);
}

TEST_F(CliUpdate, badUsage_exitsTwo) {
    for (const char* args :
         {"--update --url", "--update --max-time", "--update --max-time 0",
          "--update --max-time soon", "--update log.adi", "--update --table x.txt"}) {
        const outcome o = run(args);
        EXPECT_EQ(o.status, 2) << args;
        EXPECT_NE(o.err, "") << args;
    }
    const outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--update [-y] [--url URL] [--max-time SECONDS]"), std::string::npos);
}

// [Update] Url in Config.ini takes the place of the built-in address; a
// --url given beats it; an address that is no plain http one is refused.
TEST_F(CliUpdate, urlSetting_usedUnlessGiven_badOneRefused) {
    serve({once(head)});
    write_file(dir.file("Config.ini"),
               "[General]\r\nLanguage=1\r\n[Update]\r\nUrl=" + url() + "\r\n");
    auto o = run("--update");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(methods(), std::vector<std::string>{"HEAD"});

    write_file(dir.file("Config.ini"), "[Update]\r\nUrl=https://example.org/rda.txt\r\n");
    o = run("--update");
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("no plain http address: https://example.org/rda.txt"), std::string::npos)
        << o.err;
    // Given on the command line, the setting is not used.
    o = run("--update --url http://127.0.0.1:" + std::to_string(http_test::dead_port()) +
            "/rda.txt");
    EXPECT_EQ(o.status, 10) << o.err;
}

struct InstallCase {
    const char* name;
    const char* contents; // of the file given; null: no such file
    const char* args;     // after the file, if anything: blank-separated words
    int status;
    const char* says;
    bool installed;
};
void PrintTo(const InstallCase& c, std::ostream* os) {
    *os << c.name;
}

const InstallCase installCases[] = {
    {"table_installedWithCrLf", "UA9XYZ=NS-13\nRK3NEW=MO-13", "", 0, "installed", true},
    {"htmlPage_refused", "<html>Log in</html>", "", 5, "no district table", false},
    {"noEntries_refused", "a title\n", "", 5, "no district table", false},
    {"missing_refused", nullptr, "", 5, "No such file or directory", false},
    {"moreArguments_badUsage", "UA9XYZ=NS-13\n", " --yes", 2,
     "--yes does not go with --install-table", false},
};

class CliInstall : public CliUpdate, public testing::WithParamInterface<InstallCase> {};

TEST_P(CliInstall, installTable_file_checkedThenInPlaceOrNothingWritten) {
    const InstallCase& c = GetParam();
    if (c.contents)
        write_file(dir.file("club.txt"), c.contents);
    const std::string config = read_file(dir.file("Config.ini"));
    std::vector<std::string> args{"--install-table", dir.file("club.txt")};
    std::istringstream more(c.args);
    for (std::string word; more >> word;)
        args.push_back(word);
    const auto o = run(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_NE((o.out + o.err).find(c.says), std::string::npos) << o.out << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")),
              c.installed ? std::string("UA9XYZ=NS-13\r\nRK3NEW=MO-13\r\n") : oldTable);
    EXPECT_EQ(read_file(dir.file("Config.ini")), config);
}

INSTANTIATE_TEST_SUITE_P(CliUpdate, CliInstall, testing::ValuesIn(installCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The real program, as a script runs it: a copy in a folder of its own with
// its HTTP module where it has one (beside it, as in a portable copy) and
// its own rda.txt and Config.ini.
#ifdef _WIN32
const char program_name[] = "zelmora-tag.exe";
#else
const char program_name[] = "zelmora-tag";
#endif

class UpdateProcess : public testing::Test {
protected:
    testsupport::tempdir dir;
    std::string program = dir.file(program_name);
    std::unique_ptr<http_test::test_server> server;

    void SetUp() override {
        fs::copy_file(testsupport::build_path(ZELMORA_TAG), program);
#ifdef ZELMORA_HTTP_MODULE
        fs::copy_file(ZELMORA_HTTP_MODULE, dir.file(fs::path(ZELMORA_HTTP_MODULE).filename()));
#endif
        write_file(dir.file("rda.txt"), oldTable);
        write_file(dir.file("Config.ini"), "[General]\r\nLanguage=1\r\n");
    }

    // Runs the copy in UTC with no terminal on standard input. The lines it
    // prints are read as text: on Windows each ends in CR LF.
    testsupport::child_outcome run(const std::vector<std::string>& args,
                                   std::vector<std::pair<std::string, std::string>> env = {}) {
        testsupport::child_start start;
        start.program = program;
        start.args = args;
        start.stdin_file = testsupport::null_device;
        start.env = {{"TZ", "UTC"}};
        start.env.insert(start.env.end(), env.begin(), env.end());
        auto o = testsupport::run_child(start, dir.file("stdout.txt"), dir.file("stderr.txt"));
#ifdef _WIN32
        for (std::string* text : {&o.out, &o.err})
            for (std::size_t at; (at = text->find("\r\n")) != std::string::npos;)
                text->erase(at, 1);
#endif
        return o;
    }
};

TEST_F(UpdateProcess, installed_lineAndStatusZero) {
    server = std::make_unique<http_test::test_server>(
        std::vector<connection_script>{once(head), once(ok)});
    const auto o = run({"--update", "--yes", "--url=" + server->url(), "--max-time=30"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with("installed ")) << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(dir.file("rda.txt")), saved);
}

TEST_F(UpdateProcess, nothingListening_exitsTen) {
    const auto o = run({"--update", "--yes", "--url",
                        "http://127.0.0.1:" + std::to_string(http_test::dead_port()) + "/rda.txt"});
    EXPECT_EQ(o.status, 10) << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);
}

#ifndef _WIN32
// POSIX only: the HTTP module and the dynamic loader of Linux.

// Without its module the program still tags; --update fails as a
// connection that cannot be made, naming the module.
TEST_F(UpdateProcess, withoutItsModule_updateExitsTenTaggingWorks) {
    fs::remove(dir.file(fs::path(ZELMORA_HTTP_MODULE).filename()));
    const auto o = run({"--update", "--yes", "--url=http://127.0.0.1:1/rda.txt"});
    EXPECT_EQ(o.status, 10) << o.err;
    EXPECT_NE(o.err.find("the HTTP module " + dir.file("zelmora-tag-http.so")), std::string::npos)
        << o.err;
    EXPECT_EQ(read_file(dir.file("rda.txt")), oldTable);

    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    write_file(dir.file("log.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    const auto tagged = run({"-q", dir.file("log.adi")});
    EXPECT_EQ(tagged.status, 0) << tagged.err;
    EXPECT_EQ(read_file(dir.file("log_RDA.adi")),
              "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <EOR>\r\n");
}

// Tagging loads no HTTP library: the dynamic loader's list of what the
// program loads names no libcurl.
TEST_F(UpdateProcess, programItself_loadsNoHttpLibrary) {
    const auto o = run({"--version"}, {{"LD_TRACE_LOADED_OBJECTS", "1"}});
    EXPECT_NE(o.out.find("libc.so"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("libcurl"), std::string::npos) << o.out;
}
#endif

} // namespace
