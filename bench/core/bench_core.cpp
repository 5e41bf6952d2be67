// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the tagging core. Prints figures; asserts nothing.
// - The whole run of the real zelmora-tag against `cat` of the same log
//   followed by `sync` of the copy (the run syncs its output before the
//   rename), side by side and alternating, for a log of one record a line,
//   the same with lower-case field names, one field a line, and the first
//   log once tagged (every contact of the table carries its district, so
//   each is compared with the table). With --compare PROGRAM another
//   zelmora-tag (an earlier build) runs in the same rounds.
// - The engine alone in this process against a plain copy (page cache, no
//   sync), the same way.
// - Loading a table of 1,000,000 entries beside a plain read of its file.
// - Peak memory of zelmora-tag with that table, and for a 10 MiB and a large
//   log with a 100,000-entry table.
#include "fileio/file.h"
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "processing/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The n-th callsign of the synthetic table: R or U, a letter, a digit and
// three letters, so there are far more than a million of them.
std::string callsign(unsigned n) {
    std::string c;
    c += (n & 1) ? 'R' : 'U';
    n >>= 1;
    c += static_cast<char>('A' + n % 26);
    n /= 26;
    c += static_cast<char>('0' + n % 10);
    n /= 10;
    for (int i = 0; i < 3; ++i) {
        c += static_cast<char>('A' + n % 26);
        n /= 26;
    }
    if (n)
        c += std::to_string(n);
    return c;
}

void write_table(const std::string& path, unsigned entries) {
    std::string text;
    text.reserve(entries * 16u);
    for (unsigned i = 0; i < entries; ++i) {
        text += callsign(i);
        text += "=MO-";
        text += static_cast<char>('0' + i % 10);
        text += static_cast<char>('0' + i / 10 % 10);
        text += "\r\n";
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

enum class layout { record_a_line, lower_case, field_a_line, tagged };

// About 145 bytes and ten fields a contact; every other contact is a
// station of the table, the others are never looked up.
void write_log(const std::string& path, std::uint64_t bytes, unsigned table_entries,
               layout shape = layout::record_a_line) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string chunk;
    std::uint64_t written = 0;
    unsigned n = 0;
    const char* gap = shape == layout::field_a_line ? "\r\n" : " ";
    auto field = [&](std::string name, const std::string& data) {
        if (shape == layout::lower_case)
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        chunk += '<';
        chunk += name;
        chunk += ':';
        chunk += std::to_string(data.size());
        chunk += '>';
        chunk += data;
        chunk += gap;
    };
    while (written < bytes) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i, ++n) {
            std::string call =
                (n & 1) ? callsign(n * 2654435761u % table_entries)
                        : "DL" + std::to_string(n % 10) + "ZZ" + static_cast<char>('A' + n % 26);
            field("QSO_DATE", "20261201");
            field("TIME_ON", "120000");
            field("CALL", call);
            field("BAND", "20M");
            field("FREQ", "14.200");
            field("MODE", "SSB");
            field("RST_SENT", "59");
            field("RST_RCVD", "59");
            field("OPERATOR", "RA3XX");
            chunk += shape == layout::lower_case ? "<eor>\r\n" : "<EOR>\r\n";
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        written += chunk.size();
    }
    std::fclose(f);
}

double file_mib(const std::string& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}

// Runs a program to its end; its standard output goes to /dev/null. Gives
// the seconds it took and, in `peak_kib`, its peak resident memory.
double run_program(const std::vector<std::string>& args, long* peak_kib = nullptr) {
    auto start = clock_type::now();
#ifdef _WIN32
    // The command line of quoted arguments (none of the bench's holds a
    // quotation mark); standard output to NUL.
    std::wstring line;
    for (const std::string& a : args)
        line += L"\"" + std::wstring(a.begin(), a.end()) + L"\" ";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null = ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = null;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    DWORD status = 1;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        // The peak is read while the child runs: Wine answers zeros for a
        // process that has ended.
        SIZE_T peak = 0;
        for (;;) {
            const DWORD waited = ::WaitForSingleObject(process.hProcess, peak_kib ? 10 : INFINITE);
            PROCESS_MEMORY_COUNTERS memory{};
            memory.cb = sizeof memory;
            if (peak_kib && ::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
                peak = std::max(peak, memory.PeakWorkingSetSize);
            if (waited != WAIT_TIMEOUT)
                break;
        }
        ::GetExitCodeProcess(process.hProcess, &status);
        if (peak_kib)
            *peak_kib = static_cast<long>(peak / 1024);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    ::CloseHandle(null);
    const double took = seconds_since(start);
    if (status != 0)
        std::fprintf(stderr, "bench: %s failed\n", args[0].c_str());
    return took;
#else
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double took = seconds_since(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "bench: %s failed\n", args[0].c_str());
    if (peak_kib)
        *peak_kib = usage.ru_maxrss;
    return took;
#endif
}

// Runs `a` and `b` alternately, `rounds` times each, `before` ahead of every
// run; gives the two medians.
std::pair<double, double> alternate(int rounds, const std::function<void()>& before,
                                    const std::function<double()>& a,
                                    const std::function<double()>& b) {
    std::vector<double> ta, tb;
    for (int i = 0; i < rounds; ++i) {
        before();
        ta.push_back(a());
        before();
        tb.push_back(b());
    }
    return {median(ta), median(tb)};
}

// A plain read-and-write copy through the run's own sink, in 64 KiB reads.
double copy_file(const std::string& from, const std::string& to) {
    auto start = clock_type::now();
    fileio::input in(from);
    processing::filewriter out(to);
    std::vector<char> buffer(65536);
    std::int64_t n;
    while ((n = in.read(buffer.data(), buffer.size())) > 0)
        out.write(buffer.data(), static_cast<std::size_t>(n));
    return seconds_since(start);
}

double engine_only(const std::string& from, const std::string& to,
                   const processing::hashmapper& table) {
    auto start = clock_type::now();
    processing::filewriter out(to);
    processing::cprocessor engine(from, &table, &out);
    engine.process();
    return seconds_since(start);
}

double read_file(const std::string& path) {
    auto start = clock_type::now();
    fileio::input in(path);
    std::vector<char> buffer(65536);
    while (in.read(buffer.data(), buffer.size()) > 0) {
    }
    return seconds_since(start);
}

double table_load(const std::string& path, std::size_t& entries) {
    auto start = clock_type::now();
    processing::hashmapper table(path);
    entries = table.size();
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t size_mb = 200;
    std::uint64_t large_mb = 1024;
    int rounds = 5;
    std::string folder = std::filesystem::temp_directory_path().string();
    std::string tag = ZELMORA_TAG;
    std::string compare; // another zelmora-tag, timed alongside
#ifdef _WIN32
    // Cross-built on Linux and run under Wine, whose drive Z: is the root.
    if (!tag.empty() && tag[0] == '/')
        tag = "Z:" + tag;
#endif
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mb"))
            size_mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--large-mb"))
            large_mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--folder"))
            folder = argv[i + 1];
        else if (!std::strcmp(argv[i], "--tag"))
            tag = argv[i + 1];
        else if (!std::strcmp(argv[i], "--compare"))
            compare = argv[i + 1];
    }
    const std::string dir = folder + "/zelmora-bench";
    std::filesystem::create_directories(dir);
    const std::string table100k = dir + "/rda100k.txt";
    const std::string table1m = dir + "/rda1m.txt";
    const std::string log = dir + "/big.adi";
    const std::string copy = dir + "/copy.adi";
    const std::string tagged = processing::output_name(log);
    auto remove_outputs = [&] {
        std::remove(copy.c_str());
        std::remove(tagged.c_str());
    };

    write_table(table100k, 100000);
    write_table(table1m, 1000000);
    {
        std::size_t entries = 0;
        read_file(table1m); // into the page cache
        auto [load, read] = alternate(
            rounds, [] {}, [&] { return table_load(table1m, entries); },
            [&] { return read_file(table1m); });
        std::printf("table load, 1,000,000 entries (%zu loaded): %.3f s; plain read of the "
                    "file: %.3f s\n",
                    entries, load, read);
        std::vector<double> small;
        for (int i = 0; i < rounds; ++i)
            small.push_back(table_load(table100k, entries));
        std::printf("table load, 100,000 entries: %.3f s\n", median(small));
    }
    {
        // The program's own floor: starting and ending it, with a
        // one-contact log and a one-entry table (what the whole runs below
        // pay besides tagging; under Wine, Wine's process start).
        const std::string one_table = dir + "/rda1.txt";
        const std::string one_log = dir + "/one.adi";
        write_table(one_table, 1);
        FILE* f = std::fopen(one_log.c_str(), "wb");
        std::fputs("<CALL:4>UA0A<EOR>\r\n", f);
        std::fclose(f);
        std::vector<double> floor;
        for (int i = 0; i < rounds; ++i) {
            std::remove(processing::output_name(one_log).c_str());
            floor.push_back(run_program({tag, "--table", one_table, one_log}));
        }
        std::printf("zelmora-tag on a one-contact log with a one-entry table: %.3f s\n",
                    median(floor));
        std::remove(processing::output_name(one_log).c_str());
    }

    const struct {
        layout shape;
        const char* name;
    } logs[] = {{layout::record_a_line, "one record a line"},
                {layout::lower_case, "lower-case field names"},
                {layout::field_a_line, "one field a line"},
                {layout::tagged, "one record a line, tagged"}};
    processing::hashmapper table(table100k);
    for (const auto& l : logs) {
        if (l.shape == layout::tagged) {
            write_log(copy, size_mb << 20, 100000);
            processing::tag_log(copy, log, &table);
            std::remove(copy.c_str());
        } else {
            write_log(log, size_mb << 20, 100000, l.shape);
        }
        const double mib = file_mib(log);
        read_file(log);
        std::uint64_t calls = 0, hits = 0;
        {
            auto r = processing::tag_log(log, &table);
            calls = r.examined;
            hits = r.tagged;
        }
        auto [run, cat_sync] = alternate(
            rounds, remove_outputs,
            [&] {
                return run_program({tag, "--table", table100k, log});
            },
            [&] {
#ifdef _WIN32
                // No cat and sync here: the sink's own copy of the file stands in.
                return copy_file(log, copy);
#else
                return run_program(
                    {"/bin/sh", "-c", "cat '" + log + "' > '" + copy + "' && sync '" + copy + "'"});
#endif
            });
        std::printf("%s: %.0f MiB, %llu CALL fields, %llu tagged\n", l.name, mib,
                    static_cast<unsigned long long>(calls), static_cast<unsigned long long>(hits));
        std::printf("  zelmora-tag %.3f s, cat + sync %.3f s: %.2f times\n", run, cat_sync,
                    run / cat_sync);
        if (!compare.empty()) {
            auto [now, before] = alternate(
                rounds, remove_outputs,
                [&] {
                    return run_program({tag, "--table", table100k, log});
                },
                [&] {
                    return run_program({compare, "--table", table100k, log});
                });
            std::printf("  zelmora-tag %.3f s, %s %.3f s: %.3f times\n", now, compare.c_str(),
                        before, now / before);
        }
        auto [engine, plain] = alternate(
            rounds, remove_outputs, [&] { return engine_only(log, copy, table); },
            [&] { return copy_file(log, copy); });
        std::printf("  engine alone %.3f s (%.0f MiB/s), plain copy %.3f s (%.0f MiB/s): %.2f "
                    "times (page cache, no sync)\n",
                    engine, mib / engine, plain, mib / plain, engine / plain);
        remove_outputs();
    }
    std::remove(log.c_str());

    const std::string small = dir + "/small.adi";
    const std::string large = dir + "/large.adi";
    write_log(small, 10u << 20, 100000);
    long table_kib = -1, small_kib = -1, large_kib = -1;
    run_program({tag, "--table", table1m, small}, &table_kib);
    run_program({tag, "--table", table100k, small}, &small_kib);
    write_log(large, large_mb << 20, 100000);
    run_program({tag, "--table", table100k, large}, &large_kib);
    std::printf("peak memory of zelmora-tag: %ld KiB with the 1,000,000-entry table; with the "
                "100,000-entry table %ld KiB for a 10 MiB log, %ld KiB for a %llu MiB log\n",
                table_kib, small_kib, large_kib, static_cast<unsigned long long>(large_mb));
    std::filesystem::remove_all(dir);
    return 0;
}
