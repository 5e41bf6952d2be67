// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file whole: the temporary file's mode from the first moment,
// the check that its name still is the file written (another user swapping
// it in a shared folder), leftovers of killed runs, signals, links written
// through, the in-place fallback, syncing behind a writer.
#include "fileio/file.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"
#include "fileio/sync_behind.h"
#include "support/tempdir.h"
#ifndef _WIN32
#include "support/file_size_limit.h"
#include "support/odd_files.h"
#include "support/other_user.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

using fileio::replacement_file;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

#ifndef _WIN32
mode_t mode_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

class umask_set {
public:
    explicit umask_set(mode_t mask) : before(::umask(mask)) {}
    ~umask_set() { ::umask(before); }

private:
    mode_t before;
};
#endif

TEST(Replacement, commit_putsContentsInPlaceAndLeavesNoTemp) {
    tempdir dir;
    write_file(dir.file("out"), "old contents, longer");
    replacement_file file(dir.file("out"));
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(fileio::folder_of(file.temp_path()), dir.folder());
    EXPECT_EQ(read_file(dir.file("out")), "old contents, longer");
    EXPECT_TRUE(file.write("new"));
    EXPECT_TRUE(file.commit());
    EXPECT_EQ(read_file(dir.file("out")), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out"});
}

TEST(Replacement, uncommitted_isRemovedAndTargetKept) {
    tempdir dir;
    write_file(dir.file("out"), "old");
    {
        replacement_file file(dir.file("out"));
        EXPECT_TRUE(file.write("half"));
        EXPECT_TRUE(testsupport::exists(file.temp_path()));
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out"});
    EXPECT_EQ(read_file(dir.file("out")), "old");
}

#ifndef _WIN32
TEST(Replacement, linkAtTarget_isReplacedNotFollowed) {
    tempdir dir;
    write_file(dir.file("elsewhere"), "keep");
    ASSERT_EQ(::symlink("elsewhere", dir.file("out").c_str()), 0);
    replacement_file file(dir.file("out"));
    EXPECT_TRUE(file.write("new") && file.commit());
    EXPECT_EQ(mode_of(dir.file("out")) & S_IFMT, 0u);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out")));
    EXPECT_EQ(read_file(dir.file("elsewhere")), "keep");
}

struct ModeCase {
    const char* name;
    mode_t old_mode; // 0: no old file
    mode_t umask;
    mode_t expected;
};

const ModeCase mode_cases[] = {
    {"newFile", 0, 022, 0644},           {"newFileStrictUmask", 0, 077, 0600},
    {"setuidDropped", 04755, 022, 0755}, {"setgidDropped", 02775, 022, 0775},
    {"stickyDropped", 01777, 022, 0777}, {"allSpecialBitsDropped", 07777, 022, 0777},
    {"privateKept", 0600, 022, 0600},    {"oldModeBeatsUmask", 0664, 077, 0664},
};

class ReplacementMode : public ::testing::TestWithParam<ModeCase> {};

// Only permission bits pass on, and the temporary file has its final mode
// from the moment it exists, never a wider one.
TEST_P(ReplacementMode, tempHasFinalModeFromStart_onlyPermissionBitsPassOn) {
    const ModeCase& c = GetParam();
    tempdir dir;
    const std::string target = dir.file("log_RDA.adi");
    if (c.old_mode != 0) {
        write_file(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
    }
    umask_set mask(c.umask);
    replacement_file file(target);
    ASSERT_TRUE(file.is_open());
    EXPECT_EQ(mode_of(file.temp_path()), c.expected);
    ASSERT_TRUE(file.write("new") && file.commit());
    EXPECT_EQ(mode_of(target), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ReplacementMode, ::testing::ValuesIn(mode_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// In a folder that another user may write (no sticky bit), that user puts a
// link to a file of root's at the temporary name before the commit. The
// commit refuses: the target stays, the victim keeps its mode and contents,
// and the link is left where it is.
TEST(Replacement, tempSwappedByOtherUser_commitRefusesAndTouchesNothing) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string victim = dir.file("victim");
    write_file(victim, "root's file");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    write_file(dir.file("out"), "older output");
    ASSERT_EQ(::chmod(dir.file("out").c_str(), 04755), 0);

    replacement_file file(dir.file("out"));
    ASSERT_TRUE(file.write("new output"));
    const std::string temp = file.temp_path();
    ASSERT_TRUE(testsupport::as_other_user([&] {
        return ::unlink(temp.c_str()) == 0 && ::symlink(victim.c_str(), temp.c_str()) == 0;
    }));
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), fileio::temp_name_taken);
    EXPECT_EQ(read_file(dir.file("out")), "older output");
    EXPECT_EQ(mode_of(victim), 0600u);
    EXPECT_EQ(read_file(victim), "root's file");
    EXPECT_TRUE(std::filesystem::is_symlink(temp));
}

// The same swap done to a regular file of the other user's: the commit
// refuses, and the other user's file is not removed.
TEST(Replacement, tempReplacedByForeignFile_isNotRemoved) {
    tempdir dir;
    write_file(dir.file("out"), "older output");
    std::string temp;
    {
        replacement_file file(dir.file("out"));
        temp = file.temp_path();
        ASSERT_EQ(::unlink(temp.c_str()), 0);
        write_file(temp, "someone else's");
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(file.error(), fileio::temp_name_taken);
    }
    EXPECT_EQ(read_file(temp), "someone else's");
    EXPECT_EQ(read_file(dir.file("out")), "older output");
}

// What a run killed outright leaves is removed by the next replacement of the
// same target, but only that: a file a live replacement holds, other
// targets' files, names that merely look alike, links and files with a
// second name stay.
TEST(Replacement, leftoversOfDeadRuns_removedByNextRunOnly) {
    tempdir dir;
    const std::string target = dir.file("log_RDA.adi");
    write_file(target, "older output");

    // A run killed with SIGKILL in the middle of its write.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        replacement_file file(target);
        file.write("partial");
        ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(names_in(dir.path()).size(), 2u);

    replacement_file live(target);
    const std::vector<std::string> stays = {
        ".log_RDA.adi.12345678.tmp.bak", ".other.adi.abcdefgh.tmp", ".log_RDA.adi.ABCDEFGH.tmp",
        ".log_RDA.adi.link0000.tmp", ".log_RDA.adi.hard0000.tmp"};
    write_file(dir.file(stays[0]), "");
    write_file(dir.file(stays[1]), "");
    write_file(dir.file(stays[2]), "");
    ASSERT_EQ(::symlink("nowhere", dir.file(stays[3]).c_str()), 0);
    write_file(dir.file("second name"), "");
    ASSERT_EQ(::link(dir.file("second name").c_str(), dir.file(stays[4]).c_str()), 0);

    {
        replacement_file next(target);
        ASSERT_TRUE(next.is_open());
        std::vector<std::string> expected = stays;
        for (const replacement_file* f : {&live, &next})
            expected.push_back(std::filesystem::path(f->temp_path()).filename().string());
        expected.push_back("log_RDA.adi");
        expected.push_back("second name");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(dir.path()), expected);
    }
    EXPECT_EQ(read_file(target), "older output");
}

// Another user's leftover in the same folder is that user's to clean up.
TEST(Replacement, otherUsersLeftover_isKept) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string leftover = dir.file(".out.abcd1234.tmp");
    ASSERT_TRUE(testsupport::as_other_user([&] {
        int fd = ::open(leftover.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        return fd >= 0 && ::close(fd) == 0;
    }));
    replacement_file next(dir.file("out"));
    EXPECT_TRUE(testsupport::exists(leftover));
}

using testsupport::SignalCase;

class EndingSignal : public ::testing::TestWithParam<SignalCase> {};

// A program told to end removes the temporary files it is writing and exits
// with 128 + the signal's number; the older target stays.
TEST_P(EndingSignal, removesLiveTempsAndExitsWith128PlusSignal) {
    tempdir dir;
    write_file(dir.file("a"), "older a");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        testsupport::default_ending_signals();
        fileio::remove_temp_files_on_signals();
        replacement_file a(dir.file("a"));
        replacement_file b(dir.file("b"));
        a.write("partial");
        ::write(ready[1], "x", 1);
        for (;;)
            ::pause();
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EQ(names_in(dir.path()).size(), 3u);
    ::kill(child, GetParam().signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().status);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a"});
    EXPECT_EQ(read_file(dir.file("a")), "older a");
}

INSTANTIATE_TEST_SUITE_P(Table, EndingSignal, ::testing::ValuesIn(testsupport::ending_signals),
                         [](const auto& info) { return std::string(info.param.name); });

// How a test sends a signal to its own process while signals are deferred.
struct DeferredCase {
    const char* name;
    int signal;
    bool from_other_thread; // a thread that does not block it takes it
};

void PrintTo(const DeferredCase& c, std::ostream* os) {
    *os << c.name;
}

const DeferredCase deferred_cases[] = {
    {"interruptOnThisThread", SIGINT, false},
    {"terminateOnAnotherThread", SIGTERM, true},
    {"brokenPipeOnThisThread", SIGPIPE, false},
};

class DeferredSignal : public ::testing::TestWithParam<DeferredCase> {};

// A signal that comes while ending signals are deferred lets the scopes run
// to their end, and then ends the program as it would have: the temporary
// files removed, 128 + the signal. Nothing after the outermost scope runs.
TEST_P(DeferredSignal, actsWhenTheOutermostScopeEnds) {
    tempdir dir;
    const DeferredCase& c = GetParam();
    pid_t child = ::fork();
    if (child == 0) {
        testsupport::default_ending_signals();
        fileio::remove_temp_files_on_signals();
        replacement_file live(dir.file("a"));
        {
            fileio::ending_signals_deferred outer;
            {
                fileio::ending_signals_deferred inner;
                if (c.from_other_thread) {
                    // Started inside the scopes, it would inherit the mask: it
                    // unblocks the signal for itself first.
                    std::thread taker([&] {
                        sigset_t set;
                        sigemptyset(&set);
                        sigaddset(&set, c.signal);
                        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
                        pthread_kill(pthread_self(), c.signal);
                    });
                    taker.join();
                } else {
                    ::raise(c.signal);
                }
                write_file(dir.file("inner done"), "");
            }
            write_file(dir.file("outer done"), "");
        }
        write_file(dir.file("went on"), "");
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"inner done", "outer done"}));
}

INSTANTIATE_TEST_SUITE_P(Table, DeferredSignal, ::testing::ValuesIn(deferred_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Started under nohup, a hang-up stays ignored.
TEST(EndingSignalIgnored, ignoredHangUp_staysIgnored) {
    pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGHUP, SIG_IGN);
        fileio::remove_temp_files_on_signals();
        ::raise(SIGHUP);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// The window's end of the session acts as the session's SIGHUP: the
// temporary files go and the status is 129, at once or, inside a step that
// must not be split, when the step is done.
TEST(SessionEnd, endForSession_removesTempsAndExits129AfterDeferredStep) {
    EXPECT_FALSE(fileio::is_session_end(nullptr));
    for (const bool deferred : {false, true}) {
        tempdir dir;
        write_file(dir.file("a"), "older a");
        pid_t child = ::fork();
        if (child == 0) {
            fileio::remove_temp_files_on_signals();
            replacement_file a(dir.file("a"));
            a.write("partial");
            if (deferred) {
                fileio::ending_signals_deferred step;
                fileio::end_for_session();
                write_file(dir.file("step done"), "");
            } else {
                fileio::end_for_session();
            }
            write_file(dir.file("went on"), "");
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 129);
        const std::vector<std::string> left =
            deferred ? std::vector<std::string>{"a", "step done"} : std::vector<std::string>{"a"};
        EXPECT_EQ(names_in(dir.path()), left) << "deferred: " << deferred;
        EXPECT_EQ(read_file(dir.file("a")), "older a");
    }
}

// A link (rda.txt or Config.ini linked elsewhere) is written through: the
// file it leads to is replaced in its own folder, and the link stays.
TEST(WriteAtomically, throughLink_replacesTargetInItsFolderAndKeepsLink) {
    tempdir dir;
    std::filesystem::create_directory(dir.file("real"));
    write_file(dir.file("real/rda.txt"), "old");
    ASSERT_EQ(::chmod(dir.file("real/rda.txt").c_str(), 04640), 0);
    ASSERT_EQ(::symlink("real/rda.txt", dir.file("rda.txt").c_str()), 0);
    int error = 0;
    ASSERT_TRUE(fileio::write_file_atomically(dir.file("rda.txt"), "new", error))
        << fileio::error_text(error);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("rda.txt")));
    EXPECT_EQ(read_file(dir.file("real/rda.txt")), "new");
    EXPECT_EQ(mode_of(dir.file("real/rda.txt")), 0640u);
    EXPECT_EQ(names_in(dir.file("real")), std::vector<std::string>{"rda.txt"});

    // A link whose file does not exist yet creates it.
    ASSERT_EQ(::symlink("real/new.ini", dir.file("Config.ini").c_str()), 0);
    ASSERT_TRUE(fileio::write_file_atomically(dir.file("Config.ini"), "[General]", error));
    EXPECT_EQ(read_file(dir.file("real/new.ini")), "[General]");
}

// A loop of links (or a chain too long to follow) is no file to write: the
// write is refused and the link stays a link.
TEST(WriteAtomically, linkLoop_isRefusedAndKept) {
    tempdir dir;
    ASSERT_EQ(::symlink("rda.txt", dir.file("rda.txt").c_str()), 0);
    int error = 0;
    EXPECT_FALSE(fileio::write_file_atomically(dir.file("rda.txt"), "new", error));
    EXPECT_EQ(error, ELOOP);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("rda.txt")));
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"rda.txt"});
}

// Another user's link in a shared sticky folder, leading to a file of
// root's, is refused: root's file keeps its contents and the link stays.
TEST(WriteAtomically, othersLinkInSharedFolder_isRefusedAndTargetKept) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_TRUE(testsupport::make_shared_folder(dir.file("pub")));
    write_file(dir.file("precious"), "root's file");
    ASSERT_TRUE(testsupport::plant_link(dir.file("precious"), dir.file("pub/rda.txt")));
    int error = 0;
    EXPECT_FALSE(fileio::write_file_atomically(dir.file("pub/rda.txt"), "new", error));
    EXPECT_EQ(error, fileio::unsafe_link);
    EXPECT_NE(fileio::error_text(error).find("symbolic link"), std::string::npos);
    EXPECT_EQ(read_file(dir.file("precious")), "root's file");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("pub/rda.txt")));
    EXPECT_EQ(names_in(dir.file("pub")), std::vector<std::string>{"rda.txt"});
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"precious", "pub"}));
}

TEST(WriteAtomically, diskFull_leavesFileAndNoTemp) {
    tempdir dir;
    write_file(dir.file("f"), "old");
    int error = 0;
    {
        testsupport::file_size_limit full(2);
        EXPECT_FALSE(fileio::write_file_atomically(dir.file("f"), "new text", error));
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read_file(dir.file("f")), "old");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f"});
}

TEST(WriteInPlace, overwritesAndCuts_putsOldBackWhenDiskFills) {
    tempdir dir;
    write_file(dir.file("f"), "0123456789");
    int error = 0;
    EXPECT_TRUE(fileio::write_file_in_place(dir.file("f"), "abc", "0123456789", error));
    EXPECT_EQ(read_file(dir.file("f")), "abc");
    {
        testsupport::file_size_limit full(5);
        EXPECT_FALSE(
            fileio::write_file_in_place(dir.file("f"), "a much longer text", "abc", error));
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(read_file(dir.file("f")), "abc");
    EXPECT_FALSE(fileio::write_file_in_place(dir.file("none"), "x", "", error));
    EXPECT_EQ(error, ENOENT);
}
#endif

// The helper thread syncs once per interval written, and never for less. A
// sync not yet begun at finish() is left to the writer's own fsync.
TEST(SyncBehind, syncsOncePerIntervalAndStopsAtFinish) {
    tempdir dir;
    int error = 0;
    fileio::native_file fd =
        fileio::open_file(dir.file("f"), fileio::open_mode::write_create, error);
    ASSERT_TRUE(fd.valid());
    const std::string block(4096, 'x');
    {
        fileio::sync_behind idle(fd, 1 << 20);
        idle.written(block.size());
        idle.finish();
        EXPECT_EQ(idle.syncs(), 0u);
    }
    fileio::sync_behind busy(fd, 4096);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(fileio::write_all(fd, block.data(), block.size(), error));
        busy.written(block.size());
    }
    for (int wait = 0; wait < 500 && busy.syncs() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    busy.finish();
    EXPECT_GE(busy.syncs(), 1u);
    EXPECT_LE(busy.syncs(), 4u);
    busy.written(1 << 20); // after finish: nothing more
    EXPECT_LE(busy.syncs(), 4u);
    fileio::close_file(fd);
}

} // namespace
