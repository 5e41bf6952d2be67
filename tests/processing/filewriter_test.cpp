// SPDX-License-Identifier: GPL-3.0-or-later
// The output writer: opening without truncation, buffering, honest verdicts.
#include "processing/filewriter.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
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

} // namespace
