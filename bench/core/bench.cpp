// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of the tagging core: prints figures beside their goals; asserts
// nothing. The scenarios are in scenarios.cpp; this file has what they share
// and the program around them.
#include "bench.h"

#include "bench/districts.h"

#include "fileio/file.h"
#include "processing/filewriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include <psapi.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace bench {

context::context(options o) : given(std::move(o)) {
    folder = given.folder + "/zelmora-bench";
    std::filesystem::create_directories(folder);
}

std::string context::table(unsigned entries) {
    for (const auto& [n, path] : tables)
        if (n == entries)
            return path;
    const std::string path = file("rda" + std::to_string(entries) + ".txt");
    write_table(path, entries);
    tables.emplace_back(entries, path);
    return path;
}

std::string context::log(std::uint64_t mib) {
    for (const auto& [n, path] : logs)
        if (n == mib)
            return path;
    const std::string path = file("log" + std::to_string(mib) + ".adi");
    write_log(path, mib << 20, 100000);
    logs.emplace_back(mib, path);
    return path;
}

namespace {

std::string value_text(const figure& f) {
    char text[64];
    const int digits = f.value >= 100 ? 0 : f.value >= 10 ? 1 : f.unit == "s" ? 3 : 2;
    std::snprintf(text, sizeof text, "%.*f %s", digits, f.value, f.unit.c_str());
    return text;
}

std::string goal_text(const figure& f) {
    if (f.goal <= 0)
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "goal %s %g %s", f.at_most ? "at most" : "at least", f.goal,
                  f.unit.c_str());
    return text;
}

} // namespace

void context::report(const figure& f, const std::string& detail) {
    std::string line = "  " + f.name + ": " + value_text(f);
    const std::string goal = goal_text(f);
    if (!goal.empty())
        line += " (" + goal + ")";
    if (!detail.empty())
        line += "; " + detail;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    taken.push_back(f);
}

void context::print_summary(const std::string& heading) const {
    std::printf("\n%s\n", heading.c_str());
    std::size_t width = 0;
    for (const figure& f : taken)
        width = std::max(width, f.name.size());
    for (const figure& f : taken) {
        std::string verdict;
        if (f.goal > 0) {
            const bool met = f.at_most ? f.value <= f.goal : f.value >= f.goal;
            verdict = goal_text(f) + (met ? ": met" : ": not met");
        }
        std::printf("  %-*s  %-12s  %s\n", static_cast<int>(width), f.name.c_str(),
                    value_text(f).c_str(), verdict.c_str());
    }
}

// --- files ------------------------------------------------------------------

std::string callsign(unsigned n) {
    // R or U, a letter, a digit and three letters: far more than a million.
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

void write_text(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

void write_table(const std::string& path, unsigned entries, unsigned dated_every) {
    std::string text;
    text.reserve(entries * 16u);
    for (unsigned i = 0; i < entries; ++i) {
        text += callsign(i);
        text += '=';
        text += bench::current_district(i);
        text += "\r\n";
        if (dated_every != 0 && i % dated_every == 0) {
            // The activation is in another district than the home one.
            text += callsign(i);
            text += "<20260101,20261231>=";
            text += bench::current_district(i + 1);
            text += "\r\n";
        }
    }
    write_text(path, text);
}

void write_log(const std::string& path, std::uint64_t bytes, unsigned table_entries, layout shape) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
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
            if (shape != layout::date_after_call)
                field("QSO_DATE", "20261201");
            field("TIME_ON", "120000");
            field("CALL", call);
            if (shape == layout::date_after_call)
                field("QSO_DATE", "20261201");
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

// --- timing -----------------------------------------------------------------

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double median_ratio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    return median(ratios);
}

std::vector<std::vector<double>> alternate(int rounds, const std::function<void()>& before,
                                           const std::vector<std::function<double()>>& runs) {
    std::vector<std::vector<double>> times(runs.size());
    for (int i = 0; i < rounds; ++i)
        for (std::size_t r = 0; r < runs.size(); ++r) {
            before();
            times[r].push_back(runs[r]());
        }
    return times;
}

run_outcome run_program(const std::vector<std::string>& args, const std::string& output_file) {
    run_outcome outcome;
    const double start = now_seconds();
#ifdef _WIN32
    // The command line of quoted arguments (none of the benchmark's holds a
    // quotation mark).
    std::wstring line;
    for (const std::string& a : args)
        line += L"\"" + std::wstring(a.begin(), a.end()) + L"\" ";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::wstring out_name =
        output_file.empty() ? L"NUL" : std::wstring(output_file.begin(), output_file.end());
    HANDLE out =
        ::CreateFileW(out_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                      output_file.empty() ? OPEN_EXISTING : CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    DWORD status = 1;
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        // The peak is read while the child runs: Wine answers zeros for a
        // process that has ended.
        SIZE_T peak = 0;
        for (;;) {
            const DWORD waited = ::WaitForSingleObject(process.hProcess, 10);
            PROCESS_MEMORY_COUNTERS memory{};
            memory.cb = sizeof memory;
            if (::GetProcessMemoryInfo(process.hProcess, &memory, sizeof memory))
                peak = std::max(peak, memory.PeakWorkingSetSize);
            if (waited != WAIT_TIMEOUT)
                break;
        }
        ::GetExitCodeProcess(process.hProcess, &status);
        outcome.peak_kib = static_cast<long>(peak / 1024);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    ::CloseHandle(out);
    outcome.seconds = now_seconds() - start;
    outcome.ok = status == 0;
#else
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = output_file.empty()
                      ? ::open("/dev/null", O_WRONLY)
                      : ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    outcome.seconds = now_seconds() - start;
    outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    outcome.peak_kib = usage.ru_maxrss;
#endif
    if (!outcome.ok)
        std::fprintf(stderr, "bench: %s failed\n", args[0].c_str());
    return outcome;
}

double copy_through_writer(const std::string& from, const std::string& to, bool synced) {
    const double start = now_seconds();
    fileio::input in(from);
    processing::filewriter out(to);
    std::vector<char> buffer(65536);
    std::int64_t n;
    while ((n = in.read(buffer.data(), buffer.size())) > 0)
        out.write(buffer.data(), static_cast<std::size_t>(n));
    if (synced)
        out.close();
    return now_seconds() - start;
}

double cat_and_sync(const std::string& from, const std::string& to) {
#ifdef _WIN32
    // No cat here: a plain copy through the run's own writer stands in.
    return copy_through_writer(from, to, true);
#else
    return run_program({"/bin/sh", "-c", "cat '" + from + "' > '" + to + "' && sync '" + to + "'"})
        .seconds;
#endif
}

// --- the machine ------------------------------------------------------------

std::string load_average() {
    // Under Wine the Linux side's file is on drive Z:.
    for (const char* name : {"/proc/loadavg", "Z:/proc/loadavg"}) {
        std::ifstream in(name);
        double one = 0, five = 0, fifteen = 0;
        if (in >> one >> five >> fifteen) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
            return text;
        }
    }
    return "not known";
}

#ifdef __linux__
namespace {

struct cpu_times {
    unsigned long long idle = 0, total = 0;
};

std::vector<std::pair<int, cpu_times>> read_cpu_times() {
    std::vector<std::pair<int, cpu_times>> cpus;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(line[3]))
            continue;
        std::istringstream fields(line.substr(3));
        int number = 0;
        fields >> number;
        cpu_times t;
        unsigned long long value = 0;
        for (int i = 0; fields >> value; ++i) {
            t.total += value;
            if (i == 3 || i == 4) // idle, iowait
                t.idle += value;
        }
        cpus.emplace_back(number, t);
    }
    return cpus;
}

} // namespace
#endif

std::string pin_to_cpus(const std::string& cpus) {
#ifdef __linux__
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    if (cpus == "all")
        return "all " + std::to_string(CPU_COUNT(&allowed)) + " processors, not pinned";
    std::vector<int> chosen;
    std::string how;
    if (!cpus.empty()) {
        std::istringstream list(cpus);
        std::string item;
        while (std::getline(list, item, ','))
            chosen.push_back(std::atoi(item.c_str()));
        how = "as asked";
    } else {
        const auto before = read_cpu_times();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto after = read_cpu_times();
        std::vector<std::pair<double, int>> idle;
        for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
            const int cpu = after[i].first;
            if (cpu != before[i].first || !CPU_ISSET(cpu, &allowed))
                continue;
            const double total = double(after[i].second.total - before[i].second.total);
            const double free = double(after[i].second.idle - before[i].second.idle);
            idle.emplace_back(total > 0 ? free / total : 0, cpu);
        }
        std::sort(idle.rbegin(), idle.rend());
        char text[96] = "";
        if (idle.size() >= 2) {
            std::snprintf(text, sizeof text, "idle %.0f %% and %.0f %% in the second before",
                          idle[0].first * 100, idle[1].first * 100);
            chosen = {idle[0].second, idle[1].second};
            std::sort(chosen.begin(), chosen.end());
        }
        how = text;
    }
    if (chosen.empty())
        return "not pinned";
    cpu_set_t set;
    CPU_ZERO(&set);
    std::string names;
    for (int cpu : chosen) {
        CPU_SET(cpu, &set);
        names += (names.empty() ? "" : ",") + std::to_string(cpu);
    }
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        return "not pinned (" + std::string(std::strerror(errno)) + ")";
    return "processors " + names + " (" + how + ")";
#else
    (void)cpus;
    return "not pinned";
#endif
}

} // namespace bench

namespace {

void usage() {
    std::printf("zelmora-bench [--folder DIR] [--rounds N] [--size-mb N] [--large-mb N]\n"
                "              [--cpus LIST|all] [--only NAME,...] [--tag PROGRAM]\n"
                "              [--compare PROGRAM] [--windows ZELMORA-TAG.EXE] [--gui PROGRAM]\n"
                "The scenarios:\n");
    for (const bench::scenario& s : bench::scenarios)
        std::printf("  %-10s %s\n", s.name, s.what);
}

std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&now));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    bench::options o;
    o.folder = std::filesystem::temp_directory_path().string();
    o.tag = ZELMORA_TAG;
#ifdef ZELMORA_GUI_BENCH
    o.gui = ZELMORA_GUI_BENCH;
#endif
#ifdef _WIN32
    // Cross-built on Linux and run under Wine, whose drive Z: is the root.
    for (std::string* path : {&o.tag, &o.gui})
        if (!path->empty() && (*path)[0] == '/')
            *path = "Z:" + *path;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--size-mb")
            o.size_mb = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--large-mb")
            o.large_mb = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--rounds")
            o.rounds = std::max(1, std::atoi(v.c_str()));
        else if (a == "--folder")
            o.folder = v;
        else if (a == "--tag")
            o.tag = v;
        else if (a == "--compare")
            o.compare = v;
        else if (a == "--windows")
            o.windows = v;
        else if (a == "--gui")
            o.gui = v;
        else if (a == "--cpus")
            o.cpus = v;
        else if (a == "--only") {
            std::istringstream list(v);
            std::string name;
            while (std::getline(list, name, ','))
                o.only.push_back(name);
        } else {
            usage();
            return 2;
        }
    }

    const std::string pinned = bench::pin_to_cpus(o.cpus);
    const std::string load_before = bench::load_average();
#ifdef _WIN32
    const char* build = "Windows build";
#else
    const char* build = "Linux build";
#endif
    std::printf("zelmora-bench, %s, %s, on %s; medians of %d alternating rounds\n", today().c_str(),
                build, pinned.c_str(), o.rounds);
    std::printf("load before: %s\n", load_before.c_str());
    std::fflush(stdout);

    bench::context ctx(o);
    for (const bench::scenario& s : bench::scenarios) {
        if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), s.name) == o.only.end())
            continue;
        std::printf("%s: %s\n", s.name, s.what);
        std::fflush(stdout);
        s.run(ctx);
    }

    const std::string load_after = bench::load_average();
    ctx.print_summary("summary (load before " + load_before + ", after " + load_after + "; " +
                      pinned + ")");
    std::filesystem::remove_all(ctx.dir());
    return 0;
}
