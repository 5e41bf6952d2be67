// SPDX-License-Identifier: GPL-3.0-or-later
// Faults injected into a tagging run: reads that fail midway, writers that
// fail after N bytes, a full disk, folders that vanish, names that cannot be
// created, inputs that disappear; writes that fail on the helper thread, and
// the signals and the session's end while the helper threads run.
#include "support/cores.h"
#include "support/tempdir.h"

#ifndef _WIN32
#include "support/file_size_limit.h"
#include "support/odd_files.h"
#include "support/other_user.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "fileio/replacement.h"
#include "fileio/write_seam.h"
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "processing/run_source.h"
#include "processing/source.h"
#ifdef _WIN32
#include "fileio/console_seam.h"
#endif

namespace {

// Bytes the input may still give before its reads fail with EIO; negative:
// no failure.
long long read_budget = -1;

// The engine's file source, failing with EIO once read_budget is spent.
class failing_source {
public:
    explicit failing_source(const std::string& name) : file(name) {}
    bool opened() const { return file.opened(); }
    int open_error() const { return file.open_error(); }
    std::int64_t length() const { return file.length(); }
    std::int64_t read(void* data, std::size_t count) {
        if (read_budget < 0)
            return file.read(data, count);
        if (read_budget == 0) {
            errno = EIO;
            return -1;
        }
        count = std::min<std::size_t>(count, static_cast<std::size_t>(read_budget));
        std::int64_t got = file.read(data, count);
        if (got > 0)
            read_budget -= got;
        return got;
    }

private:
    processing::file_source file;
};

} // namespace

using processing::hashmapper;
using processing::run_status;
using processing::tag_log;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// A writer that takes `capacity` bytes and refuses everything after them; it
// counts what it was offered.
struct failing_writer {
    explicit failing_writer(std::size_t capacity = std::string::npos) : capacity(capacity) {}
    std::size_t capacity;
    std::string kept;
    std::size_t offered = 0;
    bool write(const void* data, std::size_t count) {
        offered += count;
        const std::size_t room = capacity - std::min(capacity, kept.size());
        kept.append(static_cast<const char*>(data), std::min(room, count));
        return count <= room;
    }
};

// A log of about 200 KB: tagged records, untagged ones, and a CALL field at
// every distance from the ends of the engine's reads.
std::string big_log() {
    std::string log = "Generated log <ADIF_VER:5>3.1.4 <EOH>\r\n";
    for (int i = 0; log.size() < 200000; ++i) {
        log += "<QSO_DATE:8>20260101 <CALL:6>";
        log += i % 3 == 0 ? "UA9XYZ" : i % 3 == 1 ? "R0AAAA" : "UA9XYA";
        log += " <BAND:3>20M <EOR>";
        log += std::string(static_cast<std::size_t>(i % 11), ' ');
        log += "\r\n";
    }
    return log;
}

class EngineFault : public ::testing::Test {
protected:
    tempdir dir;
    std::string log = big_log();
    std::string input = dir.file("log.adi");
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\nR0AAAA=QW-07\r\n");
        write_file(input, log);
        return dir.file("rda.txt");
    }()};

    void TearDown() override { read_budget = -1; }

    template <std::size_t N, class Writer> void run(const std::string& path, Writer& out) {
        processing::processor<N, hashmapper, Writer, failing_source> engine(path, &table, &out);
        engine.process();
        last_read_failed = engine.read_failed();
        last_read_error = engine.read_error_code();
        last_tagged = engine.tagged();
    }
    template <std::size_t N> std::string output_of(const std::string& bytes) {
        write_file(dir.file("part.adi"), bytes);
        failing_writer out;
        run<N>(dir.file("part.adi"), out);
        return out.kept;
    }

    bool last_read_failed = false;
    int last_read_error = 0;
    std::uint64_t last_tagged = 0;
};

// After a read error the output is the tagged copy of what was read before
// it, whatever the buffer size, and the error is reported.
TEST_F(EngineFault, readFailsMidway_outputIsTaggedPrefixAndErrorReported) {
    for (long long budget : {0LL, 1LL, 100LL, 65536LL, 65537LL, 150001LL}) {
        SCOPED_TRACE(budget);
        const std::string prefix = log.substr(0, static_cast<std::size_t>(budget));
        const std::string expected = output_of<65536>(prefix);

        failing_writer big;
        read_budget = budget;
        run<65536>(input, big);
        EXPECT_TRUE(last_read_failed);
        EXPECT_EQ(last_read_error, EIO);
        EXPECT_EQ(big.kept.size(), expected.size());
        EXPECT_TRUE(big.kept == expected);

        failing_writer tiny;
        read_budget = budget;
        run<7>(input, tiny);
        EXPECT_TRUE(last_read_failed);
        EXPECT_TRUE(tiny.kept == expected);
        read_budget = -1;
    }
}

// A refused write stops nothing: the engine offers the whole output, tags
// every contact, and the bytes that were taken are the output's beginning.
TEST_F(EngineFault, writerFailsAfterNBytes_runGoesOnToTheEnd) {
    failing_writer good;
    run<65536>(input, good);
    const std::uint64_t tagged = last_tagged;
    ASSERT_GT(tagged, 0u);
    for (std::size_t capacity :
         {std::size_t{0}, std::size_t{1}, std::size_t{70000}, good.kept.size() - 1}) {
        SCOPED_TRACE(capacity);
        failing_writer out(capacity);
        run<65536>(input, out);
        EXPECT_FALSE(last_read_failed);
        EXPECT_EQ(last_tagged, tagged);
        EXPECT_EQ(out.offered, good.kept.size());
        EXPECT_TRUE(out.kept == good.kept.substr(0, capacity));
    }
}

#ifndef _WIN32
// The real writer on a full disk: the run ends normally and the writer tells.
TEST_F(EngineFault, fileWriterOnFullDisk_runEndsAndCloseReportsNoSpace) {
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    struct forwarding_writer {
        processing::filewriter& file;
        bool write(const void* data, std::size_t count) { return file.write(data, count); }
    };
    processing::filewriter file("/dev/full");
    forwarding_writer out{file};
    run<65536>(input, out);
    EXPECT_FALSE(last_read_failed);
    EXPECT_FALSE(file.close());
    EXPECT_EQ(file.error(), ENOSPC);
}

using testsupport::file_size_limit;
#endif
using testsupport::names_in;

class RunFault : public ::testing::Test {
protected:
    tempdir dir;
    std::string input = dir.file("log.adi");
    std::string output = dir.file("log_RDA.adi");
    hashmapper table{[this] {
        write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\nR0AAAA=QW-07\r\n");
        write_file(input, big_log() + big_log() + big_log());
        return dir.file("rda.txt");
    }()};
};

#ifndef _WIN32
// A disk that fills up at any point of the output, the last byte included:
// every run reports it, and the older output stays as it was.
TEST_F(RunFault, diskFullAfterNBytes_reportedAndOlderOutputKept) {
    ASSERT_EQ(tag_log(input, &table).status, run_status::done);
    const std::size_t full_size = read_file(output).size();
    ASSERT_GT(full_size, processing::filewriter::buffer_bytes * 2);
    write_file(output, "older output");
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, processing::filewriter::buffer_bytes,
                              processing::filewriter::buffer_bytes + 1, full_size - 1}) {
        SCOPED_TRACE(limit);
        processing::run_result r;
        {
            file_size_limit seam(limit);
            r = tag_log(input, &table);
        }
        EXPECT_EQ(r.status, run_status::output_unwritable);
        EXPECT_EQ(r.error, EFBIG);
        EXPECT_EQ(read_file(output), "older output");
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
    }
    file_size_limit exact(full_size);
    EXPECT_EQ(tag_log(input, &table).status, run_status::done);
}

// The folder is taken away and a new empty one put in its place while the
// run reads: the output cannot take its place, and no part of it shows.
TEST_F(RunFault, folderReplacedMidRun_isUnwritableAndLeavesNothing) {
    processing::progress hooks;
    bool replaced = false;
    hooks.advance = [&](std::int64_t) {
        if (replaced)
            return;
        replaced = true;
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directory(dir.path());
    };
    auto r = tag_log(input, &table, hooks);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_TRUE(names_in(dir.path()).empty());
}
#endif

// The input is unlinked while it is read: the open file still gives every
// byte, and the output is complete.
TEST_F(RunFault, inputDeletedMidRun_isTaggedWhole) {
    ASSERT_EQ(tag_log(input, &table).status, run_status::done);
    const std::string expected = read_file(output);
    std::filesystem::remove(output);
    processing::progress hooks;
    hooks.advance = [&](std::int64_t) { std::filesystem::remove(input); };
    auto r = tag_log(input, &table, hooks);
    EXPECT_EQ(r.status, run_status::done);
    EXPECT_TRUE(read_file(output) == expected);
}

#ifndef _WIN32
// The log is cut short while it is read (another program rewrites it):
// what was read is not the log, so the run fails as unreadable, wherever the
// cut falls, and writes nothing; the older output stays.
TEST_F(RunFault, inputCutShortMidRun_isUnreadableAndOlderOutputKept) {
    const std::string log = read_file(input);
    write_file(output, "older output");
    for (off_t cut :
         {off_t{0}, off_t{100}, off_t{65536}, off_t{65537}, static_cast<off_t>(log.size() - 1)}) {
        SCOPED_TRACE(cut);
        write_file(input, log);
        processing::progress hooks;
        bool cut_done = false;
        hooks.advance = [&](std::int64_t) {
            if (!cut_done) {
                ASSERT_EQ(::truncate(input.c_str(), cut), 0);
            }
            cut_done = true;
        };
        auto r = tag_log(input, &table, hooks);
        EXPECT_EQ(r.status, run_status::input_unreadable);
        EXPECT_EQ(r.error, fileio::became_shorter);
        EXPECT_EQ(read_file(output), "older output");
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
    }
}
#endif

// A log that grows while it is read (a logger appending a contact) is read
// to its new end, the new contact tagged too.
TEST_F(RunFault, inputGrowsMidRun_isTaggedToItsNewEnd) {
    const std::string added = "<CALL:6>UA9XYZ <EOR>\r\n";
    processing::progress hooks;
    bool grown = false;
    hooks.advance = [&](std::int64_t) {
        if (!grown)
            write_file(input, read_file(input) + added);
        grown = true;
    };
    auto r = tag_log(input, &table, hooks);
    EXPECT_EQ(r.status, run_status::done) << fileio::error_text(r.error);
    const std::string tagged = read_file(output);
    EXPECT_TRUE(tagged.ends_with("<CALL:6>UA9XYZ <STATE:2>XY <CNTY:5>XY-12 <EOR>\r\n"));
    ASSERT_EQ(tag_log(input, dir.file("again.adi"), &table).status, run_status::done);
    EXPECT_TRUE(read_file(dir.file("again.adi")) == tagged);
}

#ifndef _WIN32
// Names where no output can be created, though the input reads fine.
TEST_F(RunFault, outputInFolderThatRefusesFiles_isUnwritableAndLeavesNothing) {
    // /proc takes no new files, not even from root.
    auto r = tag_log("/proc/version", &table);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_NE(r.error, 0);
    EXPECT_FALSE(testsupport::exists(r.output));
}

struct NameCase {
    const char* name;
    std::size_t base_length; // of the input's file name, ".adi" included
    run_status expected;
};

// A file name holds at most 255 bytes. An output name that fits must work,
// however long; one that does not is refused.
const NameCase long_names[] = {
    {"outputOf250Bytes", 246, run_status::done},
    {"outputOf255Bytes", 251, run_status::done},
    {"outputOf256Bytes", 252, run_status::output_unwritable},
};

class LongName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LongName, runSucceedsExactlyWhenOutputNameFits) {
    tempdir dir;
    hashmapper table(dir.file("none"));
    const std::string input = dir.file(std::string(GetParam().base_length - 4, 'n') + ".adi");
    write_file(input, "<CALL:6>UA9XYZ <EOR>\r\n");
    auto r = tag_log(input, &table);
    EXPECT_EQ(r.status, GetParam().expected) << std::strerror(r.error);
    if (GetParam().expected == run_status::done && testsupport::exists(r.output))
        EXPECT_EQ(read_file(r.output), "<CALL:6>UA9XYZ <EOR>\r\n");
    else
        EXPECT_EQ(r.error, ENAMETOOLONG);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, GetParam().expected == run_status::done ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, LongName, ::testing::ValuesIn(long_names),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

// The program's own run over a source whose reads fail midway: the run
// reports it, no temporary file stays and the older output is kept.
TEST_F(RunFault, readFailsMidwayInTheRun_olderOutputKeptAndNoTemp) {
    write_file(output, "older output");
    for (long long budget : {0LL, 1LL, 65536LL, 300000LL}) {
        SCOPED_TRACE(budget);
        read_budget = budget;
        auto r = processing::tag_source(failing_source(input), output, &table);
        read_budget = -1;
        EXPECT_EQ(r.status, run_status::input_unreadable);
        EXPECT_EQ(r.error, EIO);
        EXPECT_EQ(read_file(output), "older output");
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
    }
}

#ifndef _WIN32
struct OddLog {
    const char* name;
    std::function<void(const std::string& path)> make;
};

const OddLog odd_logs[] = {
    {"fifo", testsupport::make_fifo},
    {"linkToDevZero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
    {"socket", testsupport::make_socket},
};

class OddLogFile : public ::testing::TestWithParam<OddLog> {};

// A log that is no regular file cannot be opened, at once, and leaves no
// file behind; the same file as the table gives an empty table.
TEST_P(OddLogFile, isUnopenableAtOnce_andAnEmptyTable) {
    tempdir dir;
    const std::string log = dir.file("log.adi");
    GetParam().make(log);
    testsupport::watchdog hang(30);
    hashmapper odd_table(log);
    EXPECT_EQ(odd_table.size(), 0u);
    hashmapper none(dir.file("none"));
    auto r = tag_log(log, &none);
    EXPECT_EQ(r.status, run_status::input_unopenable);
    EXPECT_EQ(r.error, fileio::not_regular_file);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"log.adi"});
}

INSTANTIATE_TEST_SUITE_P(Table, OddLogFile, ::testing::ValuesIn(odd_logs),
                         [](const auto& info) { return std::string(info.param.name); });

// A log that is a link to its own output, or a second name of it, would be
// replaced by its tagged copy: refused as an output that cannot be written.
TEST_F(RunFault, logThatIsItsOwnOutput_isRefusedAndKept) {
    const std::string log = dir.file("s.adi");
    const std::string own = dir.file("s_RDA.adi");
    write_file(own, "<CALL:6>UA9XYZ <EOR>\r\n");
    ASSERT_EQ(::symlink("s_RDA.adi", log.c_str()), 0);
    auto r = tag_log(log, &table);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(r.error, fileio::same_file);
    EXPECT_EQ(read_file(own), "<CALL:6>UA9XYZ <EOR>\r\n");
    std::filesystem::remove(log);
    ASSERT_EQ(::link(own.c_str(), log.c_str()), 0);
    EXPECT_EQ(tag_log(log, &table).status, run_status::output_unwritable);
    EXPECT_EQ(read_file(own), "<CALL:6>UA9XYZ <EOR>\r\n");

    // An output that is a link to the log is only a link: it is replaced.
    const std::string other = dir.file("t.adi");
    write_file(other, "<CALL:6>UA9XYZ <EOR>\r\n");
    ASSERT_EQ(::symlink("t.adi", dir.file("t_RDA.adi").c_str()), 0);
    EXPECT_EQ(tag_log(other, &table).status, run_status::done);
    EXPECT_EQ(read_file(other), "<CALL:6>UA9XYZ <EOR>\r\n");
    EXPECT_FALSE(std::filesystem::is_symlink(dir.file("t_RDA.adi")));
}

// An older output of mode 4755 owned by anyone: root's new output is no
// set-id file.
TEST_F(RunFault, setuidOlderOutput_newOutputKeepsOnlyPermissionBits) {
    write_file(output, "older output");
    ASSERT_EQ(::chmod(output.c_str(), 04755), 0);
    ASSERT_EQ(::chown(output.c_str(), 65534, 65534), 0);
    ASSERT_EQ(tag_log(input, &table).status, run_status::done);
    struct stat st {};
    ASSERT_EQ(::stat(output.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// In a folder that others may write (no sticky bit), another user swaps the
// temporary file for a link to a file of root's while the run writes. The
// run fails as unwritable: the older output stays, the victim keeps its mode
// and contents, and nothing is a link at the output's name.
TEST_F(RunFault, tempSwappedByOtherUserMidRun_failsAndTouchesNothing) {
    if (!testsupport::can_switch_user())
        GTEST_SKIP() << "needs root to act as a second user";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string victim = dir.file("victim");
    write_file(victim, "root's file");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    write_file(output, "older output");
    processing::progress hooks;
    bool swapped = false;
    hooks.advance = [&](std::int64_t) {
        if (swapped)
            return;
        for (const std::string& name : names_in(dir.path()))
            if (name.rfind(".log_RDA.adi.", 0) == 0) {
                const std::string temp = dir.file(name);
                swapped = testsupport::as_other_user([&] {
                    return ::unlink(temp.c_str()) == 0 &&
                           ::symlink(victim.c_str(), temp.c_str()) == 0;
                });
            }
    };
    auto r = tag_log(input, &table, hooks);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(r.error, fileio::temp_name_taken);
    EXPECT_EQ(read_file(output), "older output");
    EXPECT_FALSE(std::filesystem::is_symlink(output));
    EXPECT_EQ(read_file(victim), "root's file");
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A partial output a killed run left (nobody holds its lock) goes with the
// next run on the same output.
TEST_F(RunFault, leftoverOfKilledRun_isRemovedByNextRun) {
    write_file(dir.file(".log_RDA.adi.k1ll3d00.tmp"), "partial");
    write_file(dir.file(".other_RDA.adi.k1ll3d00.tmp"), "another output's");
    ASSERT_EQ(tag_log(input, &table).status, run_status::done);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{".other_RDA.adi.k1ll3d00.tmp", "log.adi", "log_RDA.adi",
                                        "rda.txt"}));
}
#endif

// The same log tagged on one processor and with the helper threads gives
// the same output, byte for byte, and the same counts.
class RunBothWays : public RunFault,
                    public ::testing::WithParamInterface<testsupport::CoresCase> {};

TEST_P(RunBothWays, outputAndCountsAreTheSameAsOnOneCore) {
    std::string log;
    for (int i = 0; i < 20; ++i)
        log += big_log();
    write_file(input, log);
    processing::run_result one;
    {
        testsupport::cores seam(1);
        one = tag_log(input, dir.file("one.adi"), &table);
    }
    ASSERT_EQ(one.status, run_status::done);
    testsupport::cores seam(GetParam().count);
    auto r = tag_log(input, &table);
    ASSERT_EQ(r.status, run_status::done);
    EXPECT_TRUE(read_file(output) == read_file(dir.file("one.adi")));
    EXPECT_EQ(r.examined, one.examined);
    EXPECT_EQ(r.tagged, one.tagged);
    EXPECT_EQ(r.not_found, one.not_found);
}

INSTANTIATE_TEST_SUITE_P(Table, RunBothWays, ::testing::ValuesIn(testsupport::both_ways),
                         [](const auto& info) { return std::string(info.param.name); });

// The writes of the helper thread, failing with EIO at the one numbered
// `thread_fault_at` (from 1), and whether that one ran on another thread
// than the run's.
std::atomic<int> block_writes{0};
int thread_fault_at = 0;
std::atomic<bool> fault_on_helper{false};
std::thread::id run_thread;

bool faulty_block_write(fileio::native_file file, const void* data, std::size_t count, int& error) {
    if (++block_writes == thread_fault_at) {
        fault_on_helper = std::this_thread::get_id() != run_thread;
        error = EIO;
        return false;
    }
    return fileio::write_all(file, data, count, error);
}

struct ThreadFault {
    const char* name;
    int fault_at;   // the write that fails; 0: the last one
    bool on_helper; // made by the helper thread, not at the close
};

void PrintTo(const ThreadFault& c, std::ostream* os) {
    *os << c.name;
}

const ThreadFault thread_faults[] = {
    {"firstBlock", 1, true},
    {"secondBlock", 2, true},
    {"shortLastBlockAtClose", 0, false},
};

class HelperThreadFault : public RunFault, public ::testing::WithParamInterface<ThreadFault> {
protected:
    void TearDown() override { fileio::detail::block_write = nullptr; }
};

// A write that fails behind the engine fails the run as one that cannot
// write its output: the temporary file goes and the older output stays.
TEST_P(HelperThreadFault, writeFails_runFailsTempRemovedOlderOutputKept) {
    testsupport::cores two(2);
    ASSERT_EQ(tag_log(input, &table).status, run_status::done);
    const std::size_t size = read_file(output).size();
    const std::size_t block = processing::filewriter::buffer_bytes;
    ASSERT_GT(size, 2 * block);
    ASSERT_NE(size % block, 0u);
    write_file(output, "older output");
    block_writes = 0;
    thread_fault_at = GetParam().fault_at > 0 ? GetParam().fault_at : int(size / block + 1);
    fault_on_helper = false;
    run_thread = std::this_thread::get_id();
    fileio::detail::block_write = faulty_block_write;
    auto r = tag_log(input, &table);
    fileio::detail::block_write = nullptr;
    EXPECT_EQ(block_writes.load(), thread_fault_at); // none after the failure
    EXPECT_EQ(fault_on_helper.load(), GetParam().on_helper);
    EXPECT_EQ(r.status, run_status::output_unwritable);
    EXPECT_EQ(r.error, EIO);
    EXPECT_EQ(read_file(output), "older output");
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Table, HelperThreadFault, ::testing::ValuesIn(thread_faults),
                         [](const auto& info) { return std::string(info.param.name); });

// A log of 16 MiB, longer than the helper threads' blocks and than two syncs
// behind the writer.
std::string long_log() {
    std::string one = big_log(), log;
    while (log.size() < (std::size_t{16} << 20))
        log += one;
    return log;
}

#ifdef __linux__
std::size_t threads_of_this_process() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// The helper threads run while the run does, and none is left when it
// returns: done, failed on the thread, stopped, or failed to read.
TEST_F(RunFault, helperThreads_endWithEveryRun) {
    testsupport::cores two(2);
    write_file(input, long_log()); // far longer than the blocks read ahead
    const std::size_t before = threads_of_this_process();
    std::size_t during = 0;
    processing::progress hooks;
    hooks.advance = [&](std::int64_t done) {
        if (done > 5 * 65536)
            during = std::max(during, threads_of_this_process());
    };
    EXPECT_EQ(tag_log(input, &table, hooks).status, run_status::done);
    EXPECT_GE(during, before + 2); // the reader and the writer
    EXPECT_EQ(threads_of_this_process(), before);

    block_writes = 0;
    thread_fault_at = 1;
    fileio::detail::block_write = faulty_block_write;
    EXPECT_EQ(tag_log(input, &table).status, run_status::output_unwritable);
    fileio::detail::block_write = nullptr;
    EXPECT_EQ(threads_of_this_process(), before);

    processing::progress stop;
    int reads = 0;
    stop.stop = [&] { return ++reads == 6; };
    EXPECT_EQ(tag_log(input, &table, stop).status, run_status::stopped);
    EXPECT_EQ(threads_of_this_process(), before);

    processing::progress cut;
    cut.advance = [&](std::int64_t) { std::filesystem::resize_file(input, 100000); };
    EXPECT_EQ(tag_log(input, &table, cut).status, run_status::input_unreadable);
    EXPECT_EQ(threads_of_this_process(), before);
}
#endif

#ifndef _WIN32
// The ending signals and the session's end, while the reader, the writer and
// the sync behind it run (at the 150th read, past 9 MiB): the partial output
// goes, the older one stays, the status is the signal's. Nothing of the run
// is left behind by its threads.
struct RunEnding {
    const char* name;
    int signal; // 0: the window's end of the session
    int status;
};

void PrintTo(const RunEnding& c, std::ostream* os) {
    *os << c.name;
}

const RunEnding run_endings[] = {
    {"interrupt", SIGINT, 130},   {"terminate", SIGTERM, 143}, {"hangUp", SIGHUP, 129},
    {"brokenPipe", SIGPIPE, 141}, {"sessionEnd", 0, 129},
};

class ThreadedRunEnding : public ::testing::TestWithParam<RunEnding> {};

TEST_P(ThreadedRunEnding, midRun_removesTempKeepsOlderOutputAndExitsWithItsStatus) {
    tempdir dir;
    write_file(dir.file("rda.txt"), "UA9XYZ=XY-12\r\nR0AAAA=QW-07\r\n");
    write_file(dir.file("log.adi"), long_log());
    write_file(dir.file("log_RDA.adi"), "older output");
    const RunEnding& c = GetParam();
    pid_t child = ::fork();
    if (child == 0) {
        testsupport::cores two(2);
        fileio::remove_temp_files_on_signals();
        hashmapper table(dir.file("rda.txt"));
        processing::progress hooks;
        int reads = 0;
        hooks.advance = [&](std::int64_t) {
            if (++reads != 150)
                return;
#ifdef __linux__
            std::size_t threads = 0;
            for ([[maybe_unused]] const auto& e :
                 std::filesystem::directory_iterator("/proc/self/task"))
                ++threads;
            if (threads < 3)
                ::_exit(99); // the helper threads should be running now
#endif
            if (c.signal == 0)
                fileio::end_for_session();
            else
                ::kill(::getpid(), c.signal);
        };
        tag_log(dir.file("log.adi"), &table, hooks);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
    EXPECT_EQ(read_file(dir.file("log_RDA.adi")), "older output");
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadedRunEnding, ::testing::ValuesIn(run_endings),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

#ifdef _WIN32
// The folder of a death test: the child runs the test's body again in a new
// process and finds the parent's folder in the environment.
std::string death_folder(std::optional<tempdir>& own) {
    if (const char* given = std::getenv("ZELMORA_FAULT_FOLDER"))
        return given;
    own.emplace();
    const std::string folder = own->path().string();
    ::SetEnvironmentVariableA("ZELMORA_FAULT_FOLDER", folder.c_str());
    return folder;
}

// A console event (on a thread of its own, as Windows sends it; Wine sends
// none here) or the session's end while the reader, the writer and the sync
// behind it run: the partial output goes, the older one stays, the status
// is the POSIX build's.
TEST(ThreadedRunEnding, consoleEventOrSessionEnd_removesTempAndKeepsOlderOutput) {
    std::optional<tempdir> own;
    const std::string base = death_folder(own);
    const struct {
        const char* name;
        DWORD event;
        bool session_end;
        int status;
    } cases[] = {{"ctrlC", CTRL_C_EVENT, false, 130},
                 {"closed", CTRL_CLOSE_EVENT, false, 129},
                 {"sessionEnd", 0, true, 129}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = base + "/" + c.name;
        if (own) {
            std::filesystem::create_directory(folder);
            write_file(folder + "/rda.txt", "UA9XYZ=XY-12\r\nR0AAAA=QW-07\r\n");
            write_file(folder + "/log.adi", long_log());
            write_file(folder + "/log_RDA.adi", "older output");
        }
        EXPECT_EXIT(
            {
                testsupport::cores two(2);
                fileio::remove_temp_files_on_signals();
                hashmapper table(folder + "/rda.txt");
                processing::progress hooks;
                int reads = 0;
                const DWORD event = c.event;
                const bool session_end = c.session_end;
                hooks.advance = [&](std::int64_t) {
                    if (++reads != 150)
                        return;
                    if (session_end)
                        fileio::end_for_session();
                    if (!fileio::detail::registered_console_handler)
                        std::exit(3);
                    HANDLE thread = ::CreateThread(
                        nullptr, 0,
                        [](void* e) -> DWORD {
                            fileio::detail::registered_console_handler(
                                *static_cast<const DWORD*>(e));
                            return 0;
                        },
                        const_cast<DWORD*>(&event), 0, nullptr);
                    ::WaitForSingleObject(thread, 10000);
                };
                tag_log(folder + "/log.adi", &table, hooks);
                std::exit(0);
            },
            ::testing::ExitedWithCode(c.status), "");
        EXPECT_EQ(names_in(folder),
                  (std::vector<std::string>{"log.adi", "log_RDA.adi", "rda.txt"}));
        EXPECT_EQ(read_file(folder + "/log_RDA.adi"), "older output");
    }
    ::SetEnvironmentVariableA("ZELMORA_FAULT_FOLDER", nullptr);
}
#endif

} // namespace
