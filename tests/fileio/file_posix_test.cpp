// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's POSIX cases: FIFOs, devices, sockets and links refused at
// once and never waited on, descriptor flags, sparse files, the chains of
// links a write follows, the kernel's rule for other users' links and the
// slash as a path's one separator. The cases of every system are in
// file_test.cpp.
#include "fileio/file.h"
#include "fileio/paths.h"
#include "support/odd_files.h"
#include "support/other_user.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Makes the thing to open in `dir` and gives its name.
using maker = std::function<std::string(const tempdir& dir)>;

std::string fifo(const tempdir& dir) {
    testsupport::make_fifo(dir.file("fifo"));
    return dir.file("fifo");
}

std::string bound_socket(const tempdir& dir) {
    testsupport::make_socket(dir.file("socket"));
    return dir.file("socket");
}

std::string link_to(const tempdir& dir, const std::string& target) {
    std::string name = dir.file("link");
    if (::symlink(target.c_str(), name.c_str()) != 0)
        throw std::runtime_error("symlink");
    return name;
}

struct OpenCase {
    const char* name;
    maker make;
    int expected_error; // 0: opens
};

const OpenCase open_cases[] = {
    {"linkToRegularFile",
     [](const tempdir& d) {
         write_file(d.file("log.adi"), "x");
         return link_to(d, "log.adi");
     },
     0},
    {"fifoWithoutWriter", fifo, fileio::not_regular_file},
    {"linkToFifo", [](const tempdir& d) { return link_to(d, fifo(d)); }, fileio::not_regular_file},
    {"devZero", [](const tempdir&) { return std::string("/dev/zero"); }, fileio::not_regular_file},
    {"terminalDevice", [](const tempdir&) { return std::string("/dev/tty"); },
     fileio::not_regular_file},
    {"socket", bound_socket, fileio::not_regular_file},
};

class OpenRegular : public ::testing::TestWithParam<OpenCase> {};

// Reading and writing opens alike: only a regular file opens, and nothing
// waits for a writer or a reader.
TEST_P(OpenRegular, onlyRegularFileOpens_nothingBlocks) {
    tempdir dir;
    const std::string name = GetParam().make(dir);
    testsupport::watchdog hang(20);
    for (fileio::open_mode mode : {fileio::open_mode::read, fileio::open_mode::write}) {
        SCOPED_TRACE(static_cast<int>(mode));
        int error = 0;
        fileio::native_file file = fileio::open_regular(name, mode, error);
        const int fd = static_cast<int>(file.raw());
        if (GetParam().expected_error == 0) {
            EXPECT_GE(fd, 0) << fileio::error_text(error);
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "O_NONBLOCK left set";
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        } else {
            EXPECT_FALSE(file.valid());
            EXPECT_EQ(error, GetParam().expected_error) << fileio::error_text(error);
        }
        fileio::close_file(file);
    }
    fileio::input in(name);
    EXPECT_EQ(in.is_open(), GetParam().expected_error == 0);
    EXPECT_EQ(in.error(), GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenRegular, ::testing::ValuesIn(open_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO that has a writer (so an open would not block) is still refused:
// its data never ends.
TEST(OpenRegularFifo, fifoWithWriter_isRefused) {
    tempdir dir;
    std::string name = fifo(dir);
    int writer = ::open(name.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    fileio::input in(name);
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(in.error(), fileio::not_regular_file);
    ::close(writer);
}

// Asked not to wait, the plain open fails for writing to a FIFO without a
// reader instead of blocking; with a reader it opens, and the descriptor
// then blocks as usual.
TEST(OpenFile, noWaitOnFifoWithoutReader_failsAtOnce) {
    tempdir dir;
    std::string name = fifo(dir);
    testsupport::watchdog hang(20);
    int error = 0;
    const auto no_wait = fileio::open_wait::never_wait;
    EXPECT_FALSE(fileio::open_file(name, fileio::open_mode::write, error, no_wait).valid());
    EXPECT_EQ(error, ENXIO);
    int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
    fileio::native_file file = fileio::open_file(name, fileio::open_mode::write, error, no_wait);
    ASSERT_TRUE(file.valid());
    EXPECT_EQ(::fcntl(static_cast<int>(file.raw()), F_GETFL) & O_NONBLOCK, 0);
    fileio::close_file(file);
    ::close(reader);
}

// A pipe has no length and ends where its writer closed it.
TEST(Input, pipe_noLengthReadToItsEnd) {
    char bytes[16];
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[1]);
    fileio::input piped(fileio::from_descriptor(pipe_ends[0]), true);
    EXPECT_TRUE(piped.is_open());
    EXPECT_EQ(piped.length(), -1);
    EXPECT_EQ(piped.read(bytes, sizeof bytes), 0);
}

TEST(ReadWholeFile, oddFiles_failed) {
    tempdir dir;
    std::string out;
    EXPECT_EQ(fileio::read_whole_file(fifo(dir), 99, out), fileio::read_status::failed);
    EXPECT_EQ(fileio::read_whole_file("/dev/zero", 99, out), fileio::read_status::failed);
}

// A file of a gigabyte (sparse: it costs no disk) is told from its length
// alone, without reading it.
TEST(ReadWholeFile, hugeSparseFile_isTooLargeAtOnce) {
    tempdir dir;
    write_file(dir.file("big"), "");
    ASSERT_EQ(::truncate(dir.file("big").c_str(), off_t(1) << 30), 0);
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fileio::read_whole_file(dir.file("big"), 1 << 20, out),
              fileio::read_status::too_large);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_LT(out.capacity(), std::size_t(1) << 21);
}

struct LinkCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links; // name -> what it holds
    std::string path;
    std::string expected; // the end of the chain
    int error;            // or the failure
};

// target_for_writing() gives what a write through the name reaches, and
// refuses a chain it cannot end.
TEST(Paths, targetForWriting_followsChainsRelativeToEachLink) {
    tempdir dir;
    std::filesystem::create_directory(dir.file("sub"));
    const LinkCase cases[] = {
        {"plainFile", {}, "f", "f", 0},
        {"absoluteLink", {{"l", dir.file("sub/t")}}, "l", dir.file("sub/t"), 0},
        {"relativeLinkInSubfolder", {{"sub/l", "t"}}, "sub/l", dir.file("sub/t"), 0},
        {"chain", {{"a", "sub/b"}, {"sub/b", "c"}}, "a", dir.file("sub/c"), 0},
        {"loop", {{"x", "y"}, {"y", "x"}}, "x", "", ELOOP},
        {"selfLoop", {{"x", "x"}}, "x", "", ELOOP},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, holds] : c.links)
            ASSERT_EQ(::symlink(holds.c_str(), dir.file(name).c_str()), 0);
        const fileio::write_target got = fileio::target_for_writing(dir.file(c.path));
        EXPECT_EQ(got.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(
                std::filesystem::path(got.path).lexically_normal(),
                std::filesystem::path(c.expected.front() == '/' ? c.expected : dir.file(c.expected))
                    .lexically_normal());
        }
        for (const auto& link : c.links)
            std::filesystem::remove(dir.file(link.first));
    }
}

// The kernel follows at most 40 links in one lookup; so does a write.
TEST(Paths, targetForWriting_fortyLinksFollowedOneMoreRefused) {
    tempdir dir;
    for (int i = 0; i < 41; ++i)
        ASSERT_EQ(::symlink(("l" + std::to_string(i + 1)).c_str(),
                            dir.file("l" + std::to_string(i)).c_str()),
                  0);
    const fileio::write_target forty = fileio::target_for_writing(dir.file("l1"));
    EXPECT_EQ(forty.error, 0);
    EXPECT_EQ(forty.path, dir.file("l41"));
    EXPECT_EQ(fileio::target_for_writing(dir.file("l0")).error, ELOOP);
    EXPECT_EQ(fileio::link_end(dir.file("l0")), dir.file("l0"));
    EXPECT_EQ(fileio::link_end(dir.file("l1")), dir.file("l41"));
}

struct FollowCase {
    const char* name;
    uid_t user;
    uid_t link_owner;
    mode_t folder_mode;
    uid_t folder_owner;
    bool followed;
};

// The kernel's protected_symlinks rule, whatever the machine's setting.
TEST(Paths, mayFollowLink_theKernelsRule) {
    const FollowCase cases[] = {
        {"ownLinkInSharedFolder", 0, 0, 01777, 0, true},
        {"othersLinkInSharedFolder", 0, 1000, 01777, 0, false},
        {"othersLinkInStickyFolderOnlyGroupWritable", 0, 1000, 01775, 0, true},
        {"othersLinkInWorldWritableFolderNotSticky", 0, 1000, 0777, 0, true},
        {"linkOfTheFoldersOwner", 0, 1000, 01777, 1000, true},
        {"rootsLinkInRootsSharedFolder", 1000, 0, 01777, 0, true},
        {"thirdUsersLinkInSharedFolder", 1000, 1001, 01777, 0, false},
    };
    for (const FollowCase& c : cases)
        EXPECT_EQ(fileio::may_follow_link(c.user, c.link_owner, c.folder_mode, c.folder_owner),
                  c.followed)
            << c.name;
}

// Another user's link in a sticky world-writable folder is not followed for
// a write, alone or at any point of a chain; where the kernel would follow
// it (a folder that is not sticky), so does a write.
TEST(Paths, othersLinkInSharedFolder_isRefusedForWriting) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string pub = dir.file("pub");
    const std::string open_folder = dir.file("open");
    ASSERT_TRUE(testsupport::make_shared_folder(pub));
    ASSERT_EQ(::mkdir(open_folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(open_folder.c_str(), 0777), 0);
    const std::string precious = dir.file("precious");
    write_file(precious, "root's file");
    ASSERT_TRUE(testsupport::plant_link(precious, pub + "/out.adi"));
    ASSERT_TRUE(testsupport::plant_link(precious, open_folder + "/out.adi"));
    ASSERT_EQ(::symlink("out.adi", (pub + "/mine").c_str()), 0);
    ASSERT_EQ(::symlink(precious.c_str(), (pub + "/own").c_str()), 0);

    const fileio::write_target planted = fileio::target_for_writing(pub + "/out.adi");
    EXPECT_EQ(planted.error, fileio::unsafe_link);
    EXPECT_EQ(planted.link, pub + "/out.adi");
    const fileio::write_target chained = fileio::target_for_writing(pub + "/mine");
    EXPECT_EQ(chained.error, fileio::unsafe_link);
    EXPECT_EQ(chained.link, pub + "/out.adi");
    EXPECT_EQ(fileio::target_for_writing(pub + "/own").path, precious);
    EXPECT_EQ(fileio::target_for_writing(open_folder + "/out.adi").path, precious);
    // Reading is not this rule's business.
    EXPECT_EQ(fileio::link_end(pub + "/out.adi"), precious);
}

TEST(Paths, folderOf_keepsTrailingSeparator) {
    EXPECT_EQ(fileio::folder_of("/a/b/c.adi"), "/a/b/");
    EXPECT_EQ(fileio::folder_of("/c"), "/");
}

TEST(Paths, fileNameOfAndWithSeparator_slashOnly) {
    EXPECT_EQ(fileio::separator, '/');
    EXPECT_EQ(fileio::file_name_of("/a/b/c.adi"), "c.adi");
    EXPECT_EQ(fileio::file_name_of("c.adi"), "c.adi");
    EXPECT_EQ(fileio::file_name_of("/a/b/"), "");
    // A backslash is a byte of a name here.
    EXPECT_EQ(fileio::file_name_of("/a/b\\c.adi"), "b\\c.adi");
    EXPECT_EQ(fileio::with_separator("/a"), "/a/");
    EXPECT_EQ(fileio::with_separator("/a/"), "/a/");
    EXPECT_EQ(fileio::with_separator(""), "");
}

} // namespace
