// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag as a process: what only a real process shows (exit statuses,
// real standard streams and pipes, signals, a memory limit, the program's
// own folder, the command line as the system hands it over). Everything else
// is run in process (tag_test.cpp, options_test.cpp).
#include "support/child_process.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/odd_files.h"
#include "support/terminal_bytes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using testsupport::names_in;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

using outcome = testsupport::child_outcome;

// Where the program's standard input comes from, and what else its start
// sets.
struct input {
    std::string piped;         // bytes written into a pipe
    std::string file;          // or: this file opened for reading
    std::string stdout_append; // standard output appended to this file
#ifndef _WIN32
    rlim_t address_space = 0; // the program's RLIMIT_AS in bytes; 0: unchanged
#endif
    std::string program = testsupport::build_path(ZELMORA_TAG);
};

// Runs zelmora-tag with `args` (no shell), standard output and standard
// error captured in files of `dir`.
outcome run(const tempdir& dir, const std::vector<std::string>& args, const input& in = {}) {
    testsupport::child_start start;
    start.program = in.program;
    start.args = args;
    start.piped = in.piped;
    start.stdin_file = in.file;
    start.stdout_append = in.stdout_append;
#ifndef _WIN32
    start.address_space = in.address_space;
#endif
    return testsupport::run_child(start, dir.file(".stdout"), dir.file(".stderr"));
}

// Report text as the program prints it: on Windows the C runtime's text
// mode ends every line of standard output and standard error in CR LF.
std::string report_text(std::string text) {
#ifdef _WIN32
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '\r');
#endif
    return text;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string one_contact = "<CALL:6>UA9XYZ <EOR>\r\n";
const std::string one_contact_tagged = "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <EOR>\r\n";

class Cli : public ::testing::Test {
protected:
    tempdir dir;
    std::string table = dir.file("rda.txt");
    void SetUp() override { write_file(table, "UA9XYZ=NS-12\r\n"); }

    // zelmora-tag --table <the fixture's table> args...
    outcome tag(std::vector<std::string> args, const input& in = {}) {
        args.insert(args.begin(), {std::string("--table"), table});
        return run(dir, args, in);
    }
};

// The process's exit status of bad usage (the cases are tested in process):
// 2, with the reason on standard error and nothing on standard output.
TEST_F(Cli, badUsage_exitsTwoAndWritesNothing) {
    write_file(dir.file("a.adi"), one_contact);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{},
          {"--frobnicate", dir.file("a.adi")},
          {"--url=http://127.0.0.1/rda.txt", dir.file("a.adi")}}) {
        auto o = run(dir, args);
        EXPECT_EQ(o.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(o.out, "");
        EXPECT_FALSE(o.err.empty());
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.adi", "rda.txt"}));
}

TEST_F(Cli, helpAndVersion) {
    auto help = run(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "Usage: zelmora-tag"));
    for (const char* code : {"  0  ", "  2  ", "  3  ", "  4  ", "  5  ", "  6  ", " 141,"})
        EXPECT_TRUE(contains(help.out, code)) << code;
    for (const char* option : {"--table", "--output", "--missing", "--conflicts", "--districts",
                               "--check-table", "--quiet", "--version"})
        EXPECT_TRUE(contains(help.out, option)) << option;

    auto version = run(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, report_text("zelmora-tag " ZELMORA_VERSION "\n"));
}

#ifndef _WIN32
// POSIX only: the memory limit is RLIMIT_AS.
#if defined(__SANITIZE_ADDRESS__)
#define ZELMORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELMORA_ASAN 1
#endif
#endif

// A district table of `entries` distinct callsigns.
std::string generated_table(int entries) {
    std::string table;
    table.reserve(static_cast<std::size_t>(entries) * 16);
    char line[32];
    for (int i = 0; i < entries; ++i) {
        std::snprintf(line, sizeof line, "UA%07d=NS-12\r\n", i);
        table += line;
    }
    return table;
}

// A table too large for the memory the program may have is a clear failure,
// exit status 5 with nothing written, not an abort; the same limit leaves
// room for a table of ordinary size.
TEST_F(Cli, tableBeyondMemory_exitsFiveNothingWritten) {
#ifdef ZELMORA_ASAN
    GTEST_SKIP() << "AddressSanitizer needs far more address space than the limit";
#endif
    // The program without libcurl runs a 100,000-entry table in under 24 MiB
    // of address space, and a 2,000,000-entry table needs about 60 MiB.
    constexpr rlim_t limit = rlim_t(40) << 20;
    write_file(dir.file("log.adi"), one_contact);
    write_file(dir.file("small.txt"), generated_table(100'000) + "UA9XYZ=NS-12\r\n");
    write_file(dir.file("big\x1b[2J.txt"), generated_table(2'000'000));

    auto small =
        run(dir, {"--table", dir.file("small.txt"), dir.file("log.adi")}, {{}, {}, {}, limit});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(read_file(dir.file("log_RDA.adi")), one_contact_tagged);
    std::filesystem::remove(dir.file("log_RDA.adi"));

    const auto before = names_in(dir.path());
    for (const std::vector<std::string>& logs :
         {std::vector<std::string>{dir.file("log.adi")}, std::vector<std::string>{"-"}}) {
        std::vector<std::string> args{"--table", dir.file("big\x1b[2J.txt")};
        args.insert(args.end(), logs.begin(), logs.end());
        auto o = run(dir, args, {one_contact, {}, {}, limit});
        EXPECT_EQ(o.status, 5) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "zelmora-tag: not enough memory to load the district table " +
                             dir.file("big\\x1b[2J.txt") + "\n");
        EXPECT_EQ(names_in(dir.path()), before);
    }
}
#endif

#ifndef _WIN32
// POSIX only: Windows allows no control character in a file's name.
using testsupport::raw_controls;

// The folders that --help names are escaped too: a copy of the program in
// a folder whose name holds an escape sequence.
TEST(CliHelp, folderWithControlBytes_printedEscaped) {
    tempdir dir;
    const std::string folder = dir.file("bin\x1b]0;owned\a");
    std::filesystem::create_directory(folder);
    const std::string program = folder + "/zelmora-tag";
    std::filesystem::copy_file(ZELMORA_TAG, program);
    input in;
    in.program = program;
    auto o = run(dir, {"--help"}, in);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(raw_controls(o.out), "") << o.out;
    EXPECT_TRUE(contains(o.out, dir.file("bin\\x1b]0;owned\\x07/"))) << o.out;
}
#endif

TEST_F(Cli, standardInput_anEmptyPipeGivesAnEmptyOutput) {
    auto o = tag({"-q", "-"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
}

// The tagged log on standard output has the very bytes of the tagged file,
// on every system: line ends of LF alone stay LF, CR LF stays CR LF, and a
// Ctrl-Z is data. On Windows neither standard stream of the log may be in
// the C runtime's text mode, which would turn each LF into CR LF on the way
// out, and drop CRs and end the log at a Ctrl-Z on the way in.
struct StandardOutputCase {
    const char* name;
    std::string log;
    std::string tagged;
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) {
    *os << c.name;
}

const StandardOutputCase standard_output_cases[] = {
    {"lfOnly", "ADIF export\n<EOH>\n<CALL:6>UA9XYZ <BAND:3>20M\n<EOR>\n<CALL:6>DL1ABC <EOR>\n",
     "ADIF export\n<EOH>\n<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M\n<EOR>\n"
     "<CALL:6>DL1ABC <EOR>\n"},
    {"crLf",
     "ADIF export\r\n<EOH>\r\n<CALL:6>UA9XYZ <BAND:3>20M\r\n<EOR>\r\n<CALL:6>DL1ABC <EOR>\r\n",
     "ADIF export\r\n<EOH>\r\n<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M\r\n<EOR>\r\n"
     "<CALL:6>DL1ABC <EOR>\r\n"},
    {"ctrlZBetweenMixedLines", one_contact + "\x1a<CALL:6>UA9XYZ <EOR>\n",
     one_contact_tagged + "\x1a<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <EOR>\n"},
};

class CliStandardOutput : public Cli, public ::testing::WithParamInterface<StandardOutputCase> {};

TEST_P(CliStandardOutput, taggedLog_bytesAsInTheTaggedFile) {
    const StandardOutputCase& c = GetParam();
    write_file(dir.file("log.adi"), c.log);
    auto piped = tag({"-q", "-"}, {c.log, {}, {}});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, c.tagged);
    auto from_file = tag({"-q", "-"}, {{}, dir.file("log.adi"), {}});
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_EQ(from_file.out, c.tagged);
    auto named = tag({"-q", "-o", "-", dir.file("log.adi")});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, c.tagged);
    auto file = tag({"-q", dir.file("log.adi")});
    EXPECT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(read_file(dir.file("log_RDA.adi")), c.tagged);
}

INSTANTIATE_TEST_SUITE_P(Table, CliStandardOutput, ::testing::ValuesIn(standard_output_cases),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// POSIX only: /dev/full and a closed descriptor, pipes, signals.
int shell_status(const std::string& command) {
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// A report that cannot be written is a failure: the log is tagged, but the
// caller must not take the silence for success.
TEST_F(Cli, reportThatCannotBeWritten_exitsOne) {
    write_file(dir.file("my.adi"), one_contact);
    const std::string command =
        std::string(ZELMORA_TAG) + " --table '" + table + "' '" + dir.file("my.adi") + "'";
    EXPECT_EQ(shell_status(command + " >/dev/full 2>/dev/null"), 1);
    EXPECT_EQ(shell_status(command + " >&- 2>/dev/null"), 1);
    EXPECT_EQ(shell_status(command + " >/dev/null"), 0);
    EXPECT_EQ(shell_status(std::string(ZELMORA_TAG) + " --help >/dev/full 2>/dev/null"), 1);
    EXPECT_TRUE(testsupport::exists(dir.file("my_RDA.adi")));
}

// A reader of the tagged log that quits (zelmora-tag - < log | head) ends the
// program as in any pipeline, with 141; started with SIGPIPE ignored, the
// failed write is reported with status 4 instead.
TEST_F(Cli, pipeReaderQuits_exits141_orFourWhenIgnored) {
    write_file(dir.file("my.adi"), one_contact);
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored" : "default");
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe_fds[0]);
            testsupport::default_ending_signals();
            if (ignored)
                std::signal(SIGPIPE, SIG_IGN);
            int in = ::open(dir.file("my.adi").c_str(), O_RDONLY);
            int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, STDIN_FILENO);
            ::dup2(pipe_fds[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::execl(ZELMORA_TAG, ZELMORA_TAG, "--table", table.c_str(), "-",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), ignored ? 4 : 141);
        if (ignored) {
            EXPECT_TRUE(contains(read_file(dir.file("err")), "Broken pipe"));
        }
        std::filesystem::remove(dir.file("err"));
    }
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"my.adi", "rda.txt"}));
}

using testsupport::SignalCase;

class CliSignal : public ::testing::TestWithParam<SignalCase> {};

// Told to end in the middle of a big log, zelmora-tag removes its partial
// output and exits with 128 + the signal; the older output stays.
TEST_P(CliSignal, midRun_removesTempAndExitsWith128PlusSignal) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA9XYZ=NS-12\r\n");
    write_file(dir.file("big.adi"), one_contact);
    // A gigabyte of zero bytes after the record, sparse: it costs no disk.
    ASSERT_EQ(::truncate(dir.file("big.adi").c_str(), off_t(1) << 30), 0);
    write_file(dir.file("big_RDA.adi"), "older output");
    pid_t child = ::fork();
    if (child == 0) {
        testsupport::default_ending_signals();
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execl(ZELMORA_TAG, ZELMORA_TAG, "--table", dir.file("rda.txt").c_str(),
                dir.file("big.adi").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Caught as soon as its temporary file shows, and held there.
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
        for (const std::string& name : testsupport::names_in(dir.path()))
            caught = caught || name.rfind(".big_RDA.adi.", 0) == 0;
        if (!caught)
            ::usleep(500);
    }
    ::kill(child, SIGSTOP);
    ASSERT_TRUE(caught);
    ASSERT_EQ(read_file(dir.file("big_RDA.adi")), "older output") << "the run ended too soon";
    ::kill(child, GetParam().signal);
    ::kill(child, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(testsupport::names_in(dir.path()),
              (std::vector<std::string>{"big.adi", "big_RDA.adi", "rda.txt"}));
    EXPECT_EQ(read_file(dir.file("big_RDA.adi")), "older output");
}

INSTANTIATE_TEST_SUITE_P(Table, CliSignal, ::testing::ValuesIn(testsupport::ending_signals),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

#ifdef _WIN32
// Windows only: names as Windows takes them (UTF-16, device names, letters
// in any case) and the program's own folder.

using testsupport::utf8_path;

// A Cyrillic name on the command line reaches the program whole: the
// arguments come from the UTF-16 command line, not from its copy in the ANSI
// code page, where Cyrillic letters are question marks. The log, the table
// and the -o name are found, the copies land under their Cyrillic names and
// the report and the errors name them in UTF-8.
TEST_F(Cli, cyrillicNamesOnTheCommandLine_reachTheirFiles) {
    const std::string folder = dir.file("Журналы");
    ASSERT_TRUE(std::filesystem::create_directory(utf8_path(folder)));
    const std::string log = folder + "\\полевой день.adi";
    const std::string districts = folder + "\\районы.txt";
    write_file(log, one_contact);
    write_file(districts, "UA9XYZ=NS-12\r\n");

    auto o = run(dir, {"--table", districts, log});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.starts_with(folder + "\\полевой день_RDA.adi: 1 CALL fields examined, 1 "
                                           "contacts tagged, "))
        << o.out;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(read_file(folder + "\\полевой день_RDA.adi"), one_contact_tagged);

    auto chosen = run(dir, {"--table", districts, "-o", folder + "\\итог.adi", log});
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_TRUE(chosen.out.starts_with(folder + "\\итог.adi: ")) << chosen.out;
    EXPECT_EQ(read_file(folder + "\\итог.adi"), one_contact_tagged);

    auto missing = run(dir, {"--table", districts, folder + "\\нет такого.adi"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.err, report_text("zelmora-tag: cannot open " + folder +
                                       "\\нет такого.adi: No such file or directory\n"));
    EXPECT_EQ(names_in(utf8_path(folder)),
              (std::vector<std::string>{"итог.adi", "полевой день.adi", "полевой день_RDA.adi",
                                        "районы.txt"}));
}

// A portable copy keeps rda.txt and Config.ini beside itself: --help names
// the folder it was started from as Windows names it, whole (a Cyrillic
// folder) and with single backslashes.
TEST(CliHelp, portableCopy_namesItsOwnFolder) {
    tempdir dir;
    const std::string folder = dir.file("Программа Зельмора");
    ASSERT_TRUE(std::filesystem::create_directory(utf8_path(folder)));
    input in;
    in.program = folder + "\\zelmora-tag.exe";
    std::filesystem::copy_file(utf8_path(testsupport::build_path(ZELMORA_TAG)),
                               utf8_path(in.program));
    auto o = run(dir, {"--help"}, in);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(o.out.ends_with(report_text("\nFiles: rda.txt, rda-local.txt (your own additions) "
                                            "and Config.ini beside the program, in " +
                                            folder + "\\\n")))
        << o.out;
}
#endif

} // namespace
