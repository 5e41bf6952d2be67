// SPDX-License-Identifier: GPL-3.0-or-later
// The helper threads beside a reader and a writer: blocks written behind in
// their order, a failed write kept and told at the end, reads ahead that see
// the same bytes, ends and failures as the file itself, and the processors
// there are for them.
#include "fileio/file.h"
#include "fileio/read_ahead.h"
#include "fileio/threads.h"
#include "fileio/write_behind.h"
#include "fileio/write_seam.h"
#include "support/cores.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using fileio::read_ahead;
using fileio::write_behind;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Bytes that tell every position apart from its neighbours and from the
// same position of another block.
std::string pattern(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    unsigned x = seed * 2654435761u + 12345u;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

fileio::native_file open_new(const std::string& path) {
    int error = 0;
    return fileio::open_file(path, fileio::open_mode::write_create, error);
}

TEST(UsableCores, isAtLeastOneAndFollowsTheSeam) {
    EXPECT_GE(fileio::usable_cores(), 1u);
    {
        testsupport::cores one(1);
        EXPECT_EQ(fileio::usable_cores(), 1u);
    }
    testsupport::cores two(2);
    EXPECT_EQ(fileio::usable_cores(), 2u);
}

// What the seam saw: every block's size and the thread that wrote it; it
// fails the write numbered `fail_at` (from 1) with EIO, 0 for none.
struct seen_writes {
    std::mutex lock;
    std::vector<std::size_t> sizes;
    std::vector<std::thread::id> threads;
    std::size_t fail_at = 0;
};
seen_writes* seen = nullptr;

bool seam_write(fileio::native_file file, const void* data, std::size_t count, int& error) {
    {
        std::lock_guard<std::mutex> guard(seen->lock);
        seen->sizes.push_back(count);
        seen->threads.push_back(std::this_thread::get_id());
        if (seen->sizes.size() == seen->fail_at) {
            error = EIO;
            return false;
        }
    }
    return fileio::write_all(file, data, count, error);
}

class seam_in_place {
public:
    explicit seam_in_place(seen_writes& w) {
        seen = &w;
        fileio::detail::block_write = seam_write;
    }
    ~seam_in_place() {
        fileio::detail::block_write = nullptr;
        seen = nullptr;
    }
};

// Far more blocks than the writer has: each reaches the file in its order,
// written on the helper thread, and the short last one at finish().
TEST(WriteBehind, manyBlocks_reachFileInOrderFromTheHelperThread) {
    tempdir dir;
    fileio::native_file fd = open_new(dir.file("out"));
    ASSERT_TRUE(fd.valid());
    seen_writes writes;
    std::string expected;
    {
        seam_in_place seam(writes);
        write_behind behind(fd, 1 << 20);
        for (unsigned i = 0; i < 3 * write_behind::block_count + 1; ++i) {
            const std::string bytes = pattern(i % 3 == 2 ? 1000 : write_behind::block_bytes, i);
            std::memcpy(behind.block(), bytes.data(), bytes.size());
            EXPECT_TRUE(behind.submit(bytes.size()));
            expected += bytes;
        }
        const std::string last = pattern(77, 99);
        std::memcpy(behind.block(), last.data(), last.size());
        expected += last;
        int error = 0;
        EXPECT_TRUE(behind.finish(last.size(), error));
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(behind.finish(0, error)); // the verdict again, nothing more
    }
    fileio::close_file(fd);
    EXPECT_TRUE(read_file(dir.file("out")) == expected);
    ASSERT_EQ(writes.threads.size(), 3 * write_behind::block_count + 2);
    for (std::size_t i = 0; i + 1 < writes.threads.size(); ++i)
        EXPECT_NE(writes.threads[i], std::this_thread::get_id()) << i;
    EXPECT_EQ(writes.threads.back(), std::this_thread::get_id()); // the last, at finish()
}

// A write that fails on the thread: the blocks after it are dropped, not
// written, the failure shows in failed() and submit(), and finish() tells it
// with its error. Only the blocks before it are in the file.
TEST(WriteBehind, failedWriteOnThread_dropsTheRestAndIsToldAtFinish) {
    tempdir dir;
    fileio::native_file fd = open_new(dir.file("out"));
    ASSERT_TRUE(fd.valid());
    seen_writes writes;
    writes.fail_at = 3;
    std::string before_failure;
    bool refused = false;
    {
        seam_in_place seam(writes);
        write_behind behind(fd);
        for (unsigned i = 0; i < 4 * write_behind::block_count; ++i) {
            const std::string bytes = pattern(write_behind::block_bytes, i);
            std::memcpy(behind.block(), bytes.data(), bytes.size());
            refused = !behind.submit(bytes.size()) || refused;
            if (i < 2)
                before_failure += bytes;
        }
        int error = 0;
        EXPECT_FALSE(behind.finish(500, error));
        EXPECT_EQ(error, EIO);
        EXPECT_TRUE(behind.failed());
        EXPECT_FALSE(behind.submit(10));
    }
    fileio::close_file(fd);
    EXPECT_TRUE(refused);
    EXPECT_EQ(writes.sizes.size(), 3u);
    EXPECT_NE(writes.threads.at(2), std::this_thread::get_id());
    EXPECT_TRUE(read_file(dir.file("out")) == before_failure);
}

// A real failure of the system on the thread: a file open only for reading
// takes no write.
TEST(WriteBehind, fileThatTakesNoWrite_failsAtFinishWithTheSystemsError) {
    tempdir dir;
    write_file(dir.file("read only"), "kept");
    int error = 0;
    fileio::native_file fd =
        fileio::open_file(dir.file("read only"), fileio::open_mode::read, error);
    ASSERT_TRUE(fd.valid());
    {
        write_behind behind(fd);
        for (int i = 0; i < 3; ++i) {
            std::memset(behind.block(), 'x', write_behind::block_bytes);
            behind.submit(write_behind::block_bytes);
        }
        EXPECT_FALSE(behind.finish(1, error));
        EXPECT_NE(error, 0);
    }
    fileio::close_file(fd);
    EXPECT_EQ(read_file(dir.file("read only")), "kept");
}

// Nothing handed over: no thread, the bytes at hand written at finish().
TEST(WriteBehind, onlyTheBlockAtHand_isWrittenAtFinishWithoutAThread) {
    tempdir dir;
    fileio::native_file fd = open_new(dir.file("out"));
    seen_writes writes;
    {
        seam_in_place seam(writes);
        write_behind behind(fd);
        std::memcpy(behind.block(), "<EOR>", 5);
        int error = 0;
        EXPECT_TRUE(behind.finish(5, error));
    }
    fileio::close_file(fd);
    EXPECT_EQ(read_file(dir.file("out")), "<EOR>");
    ASSERT_EQ(writes.threads.size(), 1u);
    EXPECT_EQ(writes.threads[0], std::this_thread::get_id());
}

// Reads in any sizes give the file's bytes in order, then 0, again and again.
TEST(ReadAhead, readsOfAnySize_giveTheWholeFileThenTheEnd) {
    tempdir dir;
    const std::string bytes = pattern(read_ahead::block_bytes * 11 + 123);
    write_file(dir.file("log"), bytes);
    for (std::size_t count : {std::size_t{1} << 16, std::size_t{7}, std::size_t{100000},
                              std::size_t{1} << 20, std::size_t{65535}}) {
        SCOPED_TRACE(count);
        fileio::input in(dir.file("log"));
        ASSERT_TRUE(in.is_open());
        read_ahead ahead(in);
        std::string got;
        std::vector<char> buffer(count);
        std::int64_t n;
        while ((n = ahead.read(buffer.data(), count)) > 0) {
            EXPECT_LE(static_cast<std::size_t>(n), count);
            got.append(buffer.data(), static_cast<std::size_t>(n));
        }
        EXPECT_EQ(n, 0);
        EXPECT_EQ(ahead.read(buffer.data(), count), 0);
        EXPECT_TRUE(got == bytes);
    }
}

// Read from where the file stands: a source handed over after a first read
// goes on from there.
TEST(ReadAhead, startsWhereTheFileStands) {
    tempdir dir;
    const std::string bytes = pattern(300000);
    write_file(dir.file("log"), bytes);
    fileio::input in(dir.file("log"));
    char first[1000];
    ASSERT_EQ(in.read(first, sizeof first), 1000);
    read_ahead ahead(in);
    std::string got(first, sizeof first);
    std::vector<char> buffer(65536);
    std::int64_t n;
    while ((n = ahead.read(buffer.data(), buffer.size())) > 0)
        got.append(buffer.data(), static_cast<std::size_t>(n));
    EXPECT_TRUE(got == bytes);
}

// A file that grows after the thread met its end (a logger adding a
// contact) is read to its new end all the same.
TEST(ReadAhead, fileGrownAfterTheThreadsEnd_isReadToItsNewEnd) {
    tempdir dir;
    const std::string bytes = pattern(read_ahead::block_bytes * 2 + 10);
    write_file(dir.file("log"), bytes);
    fileio::input in(dir.file("log"));
    read_ahead ahead(in);
    std::vector<char> buffer(65536);
    std::string got;
    std::int64_t n = ahead.read(buffer.data(), buffer.size());
    ASSERT_GT(n, 0);
    got.append(buffer.data(), static_cast<std::size_t>(n));
    // The file is smaller than the blocks ahead: the thread reaches its end
    // at once; this gives it time to.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string added = "<CALL:6>UA9XYZ <EOR>\r\n";
    {
        std::FILE* f = std::fopen(dir.file("log").c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(added.data(), 1, added.size(), f);
        std::fclose(f);
    }
    while ((n = ahead.read(buffer.data(), buffer.size())) > 0)
        got.append(buffer.data(), static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(got == bytes + added);
}

#ifndef _WIN32
// A file cut short under the thread fails as the file itself would, with
// became_shorter, and stays failed; what came before the cut is handed out
// first.
TEST(ReadAhead, fileCutShort_failsWithBecameShorterAndStaysFailed) {
    tempdir dir;
    const std::size_t size = read_ahead::block_bytes * (read_ahead::block_count + 6);
    write_file(dir.file("log"), pattern(size));
    fileio::input in(dir.file("log"));
    read_ahead ahead(in);
    std::vector<char> buffer(65536);
    ASSERT_GT(ahead.read(buffer.data(), buffer.size()), 0);
    std::filesystem::resize_file(dir.file("log"), read_ahead::block_bytes * 2 + 5);
    std::int64_t n;
    std::uint64_t total = 0;
    while ((n = ahead.read(buffer.data(), buffer.size())) > 0)
        total += static_cast<std::uint64_t>(n);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(errno, fileio::became_shorter);
    EXPECT_LT(total, size);
    errno = 0;
    EXPECT_EQ(ahead.read(buffer.data(), buffer.size()), -1);
    EXPECT_EQ(errno, fileio::became_shorter);
}
#endif

// Ended before the file is read out (a cancelled run): the thread stops.
TEST(ReadAhead, destroyedMidFile_stopsTheThread) {
    tempdir dir;
    write_file(dir.file("log"), pattern(read_ahead::block_bytes * 40));
    fileio::input in(dir.file("log"));
    for (int reads : {0, 1, 10}) {
        read_ahead ahead(in);
        std::vector<char> buffer(65536);
        for (int i = 0; i < reads; ++i)
            ASSERT_GT(ahead.read(buffer.data(), buffer.size()), 0);
    }
}

} // namespace
