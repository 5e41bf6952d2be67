// SPDX-License-Identifier: GPL-3.0-or-later
// The output writer: opening without truncation, buffering, honest verdicts,
// on one processor and with its writes on a helper thread.
#include "fileio/write_seam.h"
#include "processing/filewriter.h"
#include "support/cores.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using processing::filewriter;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

TEST(Filewriter, newName_isCreatedEmptyAtOnce) {
    tempdir dir;
    filewriter w(dir.file("out.adi"));
    EXPECT_TRUE(w.is_open());
    EXPECT_EQ(read_file(dir.file("out.adi")), "");
}

TEST(Filewriter, existingLongerFile_keepsItsTail) {
    tempdir dir;
    write_file(dir.file("out.adi"), "0123456789");
    {
        filewriter w(dir.file("out.adi"));
        EXPECT_TRUE(w.write("abc", 3));
    }
    EXPECT_EQ(read_file(dir.file("out.adi")), "abc3456789");
}

TEST(Filewriter, spans_reachFileInOrderAcrossBufferBoundaries) {
    tempdir dir;
    std::string expected;
    {
        filewriter w(dir.file("out.adi"));
        for (std::size_t size : {1u, 100u, 300000u, 7u, 262144u, 262143u, 2u}) {
            std::string span(size, static_cast<char>('a' + expected.size() % 26));
            EXPECT_TRUE(w.write(span.data(), span.size()));
            expected += span;
        }
        EXPECT_TRUE(w.close());
        EXPECT_FALSE(w.is_open());
    }
    EXPECT_EQ(read_file(dir.file("out.adi")), expected);
}

TEST(Filewriter, unopenableName_failsEveryWrite) {
    tempdir dir;
    filewriter w(dir.file("no/such/folder/out.adi"));
    EXPECT_FALSE(w.is_open());
    EXPECT_FALSE(w.write("abc", 3));
    EXPECT_FALSE(w.close());
}

TEST(Filewriter, fullDisk_isReportedAtFlushOrClose) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    filewriter w("/dev/full");
    ASSERT_TRUE(w.is_open());
    std::string span(1000, 'x');
    EXPECT_TRUE(w.write(span.data(), span.size())); // still in the buffer
    EXPECT_FALSE(w.close());
    EXPECT_EQ(w.error(), ENOSPC);

    filewriter big("/dev/full");
    std::string huge(filewriter::buffer_bytes * 2, 'x');
    EXPECT_FALSE(big.write(huge.data(), huge.size()));
    EXPECT_FALSE(big.write("a", 1)); // the failure is sticky
}

#ifndef _WIN32
TEST(Filewriter, exclusiveMode_refusesExistingNameAndLinks) {
    tempdir dir;
    write_file(dir.file("taken"), "old");
    ASSERT_EQ(::symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    filewriter taken(dir.file("taken"), filewriter::open_mode::exclusive);
    filewriter link(dir.file("link"), filewriter::open_mode::exclusive);
    EXPECT_FALSE(taken.is_open());
    EXPECT_EQ(taken.error(), EEXIST);
    EXPECT_FALSE(link.is_open());
    EXPECT_FALSE(testsupport::exists(dir.file("target")));
    EXPECT_EQ(read_file(dir.file("taken")), "old");
}
#endif

class FilewriterBothWays : public ::testing::TestWithParam<testsupport::CoresCase> {
protected:
    testsupport::cores seam{GetParam().count};
    tempdir dir;
};

// Spans of every size, some larger than the buffer and than all the helper
// thread's blocks together, reach the file byte for byte in their order.
TEST_P(FilewriterBothWays, manySpans_reachFileInOrder) {
    std::string expected;
    {
        filewriter w(dir.file("out.adi"));
        unsigned x = 7;
        for (int i = 0; i < 3000; ++i) {
            x = x * 1103515245u + 12345u;
            std::size_t size = (x >> 8) % 5000;
            if (i % 500 == 7)
                size = filewriter::buffer_bytes * (i % 3 == 0 ? 6 : 1) + i;
            std::string span(size, static_cast<char>('a' + i % 26));
            if (!span.empty())
                span.back() = static_cast<char>(x);
            EXPECT_TRUE(w.write(span.data(), span.size()));
            expected += span;
        }
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(w.good() || !w.is_open());
    }
    EXPECT_TRUE(read_file(dir.file("out.adi")) == expected);
}

// Without close(), the destructor still puts every byte in the file.
TEST_P(FilewriterBothWays, destroyedWithoutClose_flushesEveryByte) {
    std::string expected;
    {
        filewriter w(dir.file("out.adi"));
        for (int i = 0; i < 20; ++i) {
            std::string span(100000, static_cast<char>('A' + i));
            w.write(span.data(), span.size());
            expected += span;
        }
    }
    EXPECT_TRUE(read_file(dir.file("out.adi")) == expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FilewriterBothWays, ::testing::ValuesIn(testsupport::both_ways),
                         [](const auto& info) { return std::string(info.param.name); });

// The writes that fail, counted from 1 (0: none), and the threads they ran on.
std::atomic<int> writes_seen{0};
int failing_write = 0;
std::atomic<bool> failed_off_caller{false};
std::thread::id caller;

bool failing_block_write(fileio::native_file file, const void* data, std::size_t count,
                         int& error) {
    if (++writes_seen == failing_write) {
        failed_off_caller = std::this_thread::get_id() != caller;
        error = EIO;
        return false;
    }
    return fileio::write_all(file, data, count, error);
}

// A write that fails on the helper thread makes later writes fail once it
// is known, and close() reports it with its error, whatever came after.
TEST(Filewriter, writeFailingOnHelperThread_isStickyAndToldAtClose) {
    testsupport::cores two(2);
    tempdir dir;
    for (int fail : {1, 2, 5}) {
        SCOPED_TRACE(fail);
        writes_seen = 0;
        failing_write = fail;
        failed_off_caller = false;
        caller = std::this_thread::get_id();
        fileio::detail::block_write = failing_block_write;
        filewriter w(dir.file("out.adi"));
        const std::string span(60000, 'x');
        bool refused = false;
        for (int i = 0; i < 200; ++i)
            refused = !w.write(span.data(), span.size()) || refused;
        EXPECT_TRUE(refused);
        EXPECT_FALSE(w.good());
        EXPECT_FALSE(w.close());
        fileio::detail::block_write = nullptr;
        EXPECT_EQ(w.error(), EIO);
        EXPECT_TRUE(failed_off_caller);
        EXPECT_FALSE(w.write("a", 1));
    }
}

} // namespace
