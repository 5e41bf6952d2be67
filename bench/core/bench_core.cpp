// Benchmark of the tagging core: engine throughput beside a plain copy,
// peak memory for a small and a large log, and table load times. Prints
// figures; asserts nothing.
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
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

// One record a line; every other contact is a station of the table.
void write_log(const std::string& path, std::uint64_t bytes, unsigned table_entries) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::string chunk;
    std::uint64_t written = 0;
    unsigned n = 0;
    while (written < bytes) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i, ++n) {
            std::string call =
                (n & 1) ? callsign(n * 2654435761u % table_entries)
                        : "DL" + std::to_string(n % 10) + "ZZ" + static_cast<char>('A' + n % 26);
            chunk += "<QSO_DATE:8>20261201 <TIME_ON:4>1200 <CALL:" + std::to_string(call.size()) +
                     ">" + call +
                     " <BAND:3>20M <MODE:3>SSB <RST_SENT:2>59 <RST_RCVD:2>59 <EOR>\r\n";
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        written += chunk.size();
    }
    std::fclose(f);
}

std::uint64_t file_size(const std::string& path) {
    return std::filesystem::file_size(path);
}

// A plain read-and-write copy through the same sink, in 64 KiB reads.
double copy_file(const std::string& from, const std::string& to, bool sync) {
    auto start = clock_type::now();
    int in = ::open(from.c_str(), O_RDONLY);
    std::remove(to.c_str());
    processing::filewriter out(to);
    std::vector<char> buffer(65536);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        out.write(buffer.data(), static_cast<std::size_t>(n));
    ::close(in);
    if (sync)
        out.close();
    return seconds_since(start);
}

double engine_only(const std::string& from, const std::string& to,
                   const processing::hashmapper& table) {
    auto start = clock_type::now();
    std::remove(to.c_str());
    processing::filewriter out(to);
    processing::cprocessor engine(from, &table, &out);
    engine.process();
    return seconds_since(start);
}

// Peak resident memory of this process, in KiB (VmHWM starts anew at exec).
long own_peak_kib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "VmHWM:", 6))
            kib = std::strtol(line + 6, nullptr, 10);
    if (f)
        std::fclose(f);
    return kib;
}

// Peak resident memory, in KiB, of a fresh process that tags `log`.
long peak_kib_tagging(const std::string& log, const std::string& table_path) {
    std::string command =
        "/proc/" + std::to_string(::getpid()) + "/exe --tag-one '" + log + "' '" + table_path + "'";
    FILE* child = ::popen(command.c_str(), "r");
    long kib = -1;
    if (child && std::fscanf(child, "%ld", &kib) != 1)
        kib = -1;
    if (child)
        ::pclose(child);
    return kib;
}

double table_load(const std::string& path, std::size_t& entries) {
    auto start = clock_type::now();
    processing::hashmapper table(path);
    entries = table.size();
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && !std::strcmp(argv[1], "--tag-one")) {
        processing::hashmapper table(argv[3]);
        auto r = processing::tag_log(argv[2], &table);
        std::printf("%ld\n", own_peak_kib());
        return r.status == processing::run_status::done ? 0 : 1;
    }
    std::uint64_t size_mb = 200;
    std::uint64_t large_mb = 1024;
    std::string folder = std::filesystem::temp_directory_path().string();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size-mb"))
            size_mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--large-mb"))
            large_mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--folder"))
            folder = argv[i + 1];
    }
    const std::string dir = folder + "/zelmora-bench";
    std::filesystem::create_directories(dir);
    const std::string table100k = dir + "/rda100k.txt";
    const std::string table1m = dir + "/rda1m.txt";
    const std::string log = dir + "/big.adi";
    const std::string out = dir + "/copy.adi";

    write_table(table100k, 100000);
    write_table(table1m, 1000000);
    std::size_t entries = 0;
    double load100k = 1e9, load1m = 1e9;
    for (int i = 0; i < 3; ++i) {
        load100k = std::min(load100k, table_load(table100k, entries));
        load1m = std::min(load1m, table_load(table1m, entries));
    }
    std::printf("table load: 100,000 entries %.3f s, 1,000,000 entries %.3f s (%zu loaded)\n",
                load100k, load1m, entries);

    write_log(log, size_mb << 20, 100000);
    const double mb = static_cast<double>(file_size(log)) / (1 << 20);
    processing::hashmapper table(table100k);
    copy_file(log, out, false); // warm the page cache
    double copy = 1e9, engine = 1e9, copy_sync = 1e9, run_sync = 1e9;
    std::uint64_t tagged = 0;
    for (int i = 0; i < 3; ++i) {
        copy = std::min(copy, copy_file(log, out, false));
        engine = std::min(engine, engine_only(log, out, table));
    }
    for (int i = 0; i < 2; ++i) {
        copy_sync = std::min(copy_sync, copy_file(log, out, true));
        auto start = clock_type::now();
        auto r = processing::tag_log(log, &table);
        run_sync = std::min(run_sync, seconds_since(start));
        tagged = r.tagged;
    }
    std::printf("log: %.0f MiB, %llu contacts tagged\n", mb,
                static_cast<unsigned long long>(tagged));
    std::printf("copy %.0f MiB/s, engine %.0f MiB/s: %.0f%% of the copy (page cache, no sync)\n",
                mb / copy, mb / engine, 100.0 * copy / engine);
    std::printf("copy %.0f MiB/s, whole run %.0f MiB/s: %.0f%% of the copy (with sync to disk)\n",
                mb / copy_sync, mb / run_sync, 100.0 * copy_sync / run_sync);
    std::remove(out.c_str());
    std::remove(processing::output_name(log).c_str());
    std::remove(log.c_str());

    const std::string small = dir + "/small.adi";
    const std::string large = dir + "/large.adi";
    write_log(small, 10u << 20, 100000);
    long small_kib = peak_kib_tagging(small, table100k);
    std::remove(processing::output_name(small).c_str());
    std::remove(small.c_str());
    write_log(large, large_mb << 20, 100000);
    long large_kib = peak_kib_tagging(large, table100k);
    std::remove(processing::output_name(large).c_str());
    std::remove(large.c_str());
    std::printf("peak memory: %ld KiB for a 10 MiB log, %ld KiB for a %llu MiB log\n", small_kib,
                large_kib, static_cast<unsigned long long>(large_mb));
    std::filesystem::remove_all(dir);
    return 0;
}
