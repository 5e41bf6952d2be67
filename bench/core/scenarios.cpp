// SPDX-License-Identifier: GPL-3.0-or-later
// The benchmark's scenarios. Each is a function over the context that times
// what it names side by side with its yardstick and reports figures; the
// list at the end gives their order. A new scenario is one function and one
// row there.
#include "bench.h"

#include "fileio/file.h"
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "processing/run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

namespace {

constexpr double mib_per_kib = 1.0 / 1024;

// A plain read of a file in 64 KiB reads, to bring it into the page cache
// and as the yardstick of a table's load.
double read_whole(const std::string& path) {
    const double start = now_seconds();
    fileio::input in(path);
    std::vector<char> buffer(65536);
    while (in.read(buffer.data(), buffer.size()) > 0) {
    }
    return now_seconds() - start;
}

double engine_alone(const std::string& from, const std::string& to,
                    const processing::hashmapper& table) {
    const double start = now_seconds();
    processing::filewriter out(to);
    processing::cprocessor engine(from, &table, &out);
    engine.process();
    return now_seconds() - start;
}

std::string thousands(unsigned n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

// The one-contact log and its one-entry table: the program's own floor.
std::string one_contact_log(context& ctx) {
    const std::string log = ctx.file("one.adi");
    if (!std::filesystem::exists(log))
        write_text(log, "<CALL:4>UA0A<EOR>\r\n");
    return log;
}

// zelmora-tag's peak memory, median of `rounds` runs on the one-contact log
// with `table`.
double peak_mib_with_table(context& ctx, const std::string& table, int rounds) {
    const std::string log = one_contact_log(ctx);
    std::vector<double> peaks;
    for (int i = 0; i < rounds; ++i)
        peaks.push_back(run_program({ctx.opts().tag, "--table", table, log}).peak_kib *
                        mib_per_kib);
    return median(peaks);
}

void tables(context& ctx) {
    const int rounds = ctx.opts().rounds;
    const double floor_mib = peak_mib_with_table(ctx, ctx.table(1), rounds);
    for (unsigned entries : {100000u, 1000000u, 3000000u}) {
        const std::string path = ctx.table(entries);
        read_whole(path);
        std::size_t loaded = 0;
        auto times = alternate(rounds, [] {},
                               {[&] {
                                    const double start = now_seconds();
                                    processing::hashmapper table(path);
                                    loaded = table.size();
                                    return now_seconds() - start;
                                },
                                [&] { return read_whole(path); }});
        const std::string name = "table load, " + thousands(entries) + " entries";
        const double goal = entries == 1000000u ? 0.10 : entries == 3000000u ? 0.35 : 0;
        ctx.report({name, median(times[0]), "s", goal}, std::to_string(loaded) +
                                                            " loaded; plain read of the file " +
                                                            seconds_text(median(times[1])));
        if (entries < 1000000u)
            continue;
        const double peak = peak_mib_with_table(ctx, path, rounds);
        ctx.report({"table memory, " + thousands(entries) + " entries", peak - floor_mib, "MiB",
                    entries == 1000000u ? 40.0 : 0},
                   "zelmora-tag's peak with it, less its peak with a one-entry table");
    }
}

void program_floor(context& ctx) {
    const std::string log = one_contact_log(ctx);
    const std::string table = ctx.table(1);
    std::vector<double> times;
    for (int i = 0; i < std::max(ctx.opts().rounds, 11); ++i) {
        std::remove(processing::output_name(log).c_str());
        times.push_back(run_program({ctx.opts().tag, "--table", table, log}).seconds);
    }
    std::remove(processing::output_name(log).c_str());
    ctx.report({"one-contact run", median(times), "s", 0.02},
               "zelmora-tag on a one-contact log with a one-entry table: starting and ending it");
}

// One log run by zelmora-tag beside cat + fsync of it (and beside the
// programs of --compare and --windows), in alternating rounds. With
// `old_outputs` both find their output of the round before in place, as a
// second run on the same log does; else both start without one.
struct whole_run {
    std::string name;
    std::string log;
    double goal = 0;
    double peak_goal = 0;
    bool old_outputs = true;
    bool engine_too = true; // the engine alone beside a plain copy, too
    bool wine_too = false;  // the Windows build of --windows under Wine, too
};

void time_whole_run(context& ctx, const whole_run& w) {
    const options& o = ctx.opts();
    const std::string table = ctx.table(100000);
    const std::string output = processing::output_name(w.log);
    const std::string copy = ctx.file("copy.adi");
    read_whole(w.log);
    {
        processing::hashmapper t(table);
        auto r = processing::tag_log(w.log, &t);
        std::printf("  %s: %.0f MiB, %llu CALL fields, %llu tagged\n", w.name.c_str(),
                    file_mib(w.log), static_cast<unsigned long long>(r.examined),
                    static_cast<unsigned long long>(r.tagged));
    }
    auto clean = [&] {
        if (!w.old_outputs) {
            std::remove(copy.c_str());
            std::remove(output.c_str());
        }
    };
    std::vector<double> peaks, compare_peaks;
    std::vector<std::function<double()>> runs = {
        [&] {
            auto r = run_program({o.tag, "--table", table, w.log});
            peaks.push_back(r.peak_kib * mib_per_kib);
            return r.seconds;
        },
        [&] { return cat_and_sync(w.log, copy); },
    };
    if (!o.compare.empty())
        runs.push_back([&] {
            auto r = run_program({o.compare, "--table", table, w.log});
            compare_peaks.push_back(r.peak_kib * mib_per_kib);
            return r.seconds;
        });
    const bool wine = w.wine_too && !o.windows.empty();
    if (wine)
        runs.push_back([&] {
            return run_program({"wine", o.windows, "--table", "Z:" + table, "Z:" + w.log}).seconds;
        });
    if (w.old_outputs) {
        for (auto& run : runs)
            run();
        peaks.clear();
        compare_peaks.clear();
    }
    const auto t = alternate(o.rounds, clean, runs);
    ctx.report({"whole run / (cat + fsync), " + w.name, median_ratio(t[0], t[1]), "times", w.goal},
               "zelmora-tag " + seconds_text(median(t[0])) + ", cat + fsync " +
                   seconds_text(median(t[1])));
    ctx.report({"peak memory, " + w.name, median(peaks), "MiB", w.peak_goal});
    std::size_t next = 2;
    if (!o.compare.empty()) {
        ctx.report(
            {"whole run / " + o.compare + ", " + w.name, median_ratio(t[0], t[next]), "times"},
            "zelmora-tag " + seconds_text(median(t[0])) + ", the other " +
                seconds_text(median(t[next])));
        ++next;
    }
    if (wine) {
        ctx.report({"Windows build under Wine / Linux build, " + w.name,
                    median_ratio(t[next], t[0]), "times", 1.5},
                   "wine " + seconds_text(median(t[next])) + ", Linux " +
                       seconds_text(median(t[0])));
    }
    if (w.engine_too) {
        processing::hashmapper t100k(table);
        auto e = alternate(o.rounds, [&] { std::remove(copy.c_str()); },
                           {[&] { return engine_alone(w.log, copy, t100k); },
                            [&] { return copy_through_writer(w.log, copy); }});
        const double mib = file_mib(w.log);
        char detail[128];
        std::snprintf(detail, sizeof detail,
                      "%.0f MiB/s; plain copy %.0f MiB/s (page cache, no sync)", mib / median(e[0]),
                      mib / median(e[1]));
        ctx.report({"engine alone / plain copy, " + w.name, median_ratio(e[0], e[1]), "times"},
                   detail);
    }
    std::remove(copy.c_str());
    std::remove(output.c_str());
}

std::string mib_name(std::uint64_t mib) {
    return std::to_string(mib) + " MiB";
}

void runs(context& ctx) {
    const std::uint64_t mib = ctx.opts().size_mb;
    const std::string size = mib_name(mib);
    const std::string log = ctx.log(mib);
    time_whole_run(ctx, {size + ", one record a line", log, 1.05, 12, true, true, true});
    time_whole_run(ctx, {size + ", no old outputs", log, 0, 0, false, false});

    const struct {
        layout shape;
        const char* name;
    } shapes[] = {{layout::lower_case, "lower-case field names"},
                  {layout::field_a_line, "one field a line"}};
    const std::string other = ctx.file("shaped.adi");
    for (const auto& s : shapes) {
        write_log(other, mib << 20, 100000, s.shape);
        time_whole_run(ctx, {size + ", " + s.name, other});
    }
    std::remove(other.c_str());

    // The first log once tagged: every contact of the table carries its
    // district, so each is compared with the table and nothing is inserted.
    const std::string tagged = ctx.file("tagged.adi");
    {
        processing::hashmapper t(ctx.table(100000));
        processing::tag_log(log, tagged, &t);
    }
    time_whole_run(ctx, {size + ", a tagged log", tagged, 1.0});
    std::remove(tagged.c_str());
}

void large(context& ctx) {
    const std::uint64_t mib = ctx.opts().large_mb;
    const std::string log = ctx.file("large.adi");
    write_log(log, mib << 20, 100000);
    time_whole_run(ctx, {mib_name(mib) + ", one record a line", log, 1.05, 12, true, false});
    std::remove(log.c_str());
}

// A table where a tenth of the calls have dated lines whose range holds the
// log's date, on a log whose contacts carry QSO_DATE behind CALL (so each
// contact of a dated call is held to its end), beside the same log with the
// plain table; and zelmora-tag's peak memory with it on a small and a large
// log.
void dated(context& ctx) {
    const options& o = ctx.opts();
    const std::string plain = ctx.table(100000);
    const std::string table = ctx.file("rda100000-dated.txt");
    write_table(table, 100000, 10);
    const std::string log = ctx.file("dated.adi");
    write_log(log, o.size_mb << 20, 100000, layout::date_after_call);
    read_whole(log);
    const std::string output = processing::output_name(log);
    auto t = alternate(o.rounds, [] {},
                       {[&] {
                            return run_program({o.tag, "--table", table, log}).seconds;
                        },
                        [&] {
                            return run_program({o.tag, "--table", plain, log}).seconds;
                        }});
    ctx.report({"dated table / plain table, " + mib_name(o.size_mb) + ", QSO_DATE behind CALL",
                median_ratio(t[0], t[1]), "times", 1.2},
               "a tenth of the calls dated " + seconds_text(median(t[0])) +
                   ", without dated lines " + seconds_text(median(t[1])));
    std::remove(output.c_str());
    std::remove(log.c_str());
    for (const std::uint64_t mib : {std::uint64_t(10), std::min<std::uint64_t>(o.large_mb, 1024)}) {
        write_log(log, mib << 20, 100000, layout::date_after_call);
        const auto r = run_program({o.tag, "--table", table, log});
        ctx.report({"peak memory with the dated table, " + mib_name(mib), r.peak_kib * mib_per_kib,
                    "MiB", 12});
        std::remove(output.c_str());
        std::remove(log.c_str());
    }
    std::remove(table.c_str());
}

// A log set to learn from: `calls` distinct stations, each at home in one
// district, a tenth of them also activated elsewhere on a day of their own,
// in records of about 110 bytes with a third of them confirmed, `bytes` in
// all.
void write_learn_log(const std::string& path, std::uint64_t bytes, unsigned calls) {
    static const char* const districts[] = {"MO-08", "MO-13", "KK-08", "KK-10", "NS-12",
                                            "NS-13", "SP-01", "TB-02", "TB-03", "VO-29"};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    std::string chunk;
    std::uint64_t written = 0;
    unsigned n = 0;
    while (written < bytes) {
        chunk.clear();
        for (int i = 0; i < 4096; ++i, ++n) {
            const unsigned k = static_cast<unsigned>(n * 2654435761u % calls);
            // The home district in spring and autumn, an activation in
            // summer for a tenth of the stations.
            const bool away = k % 10 == 0 && n % 7 == 0;
            const char* day = away ? "20240715" : n % 2 == 0 ? "20240315" : "20240915";
            const char* district = districts[(k + (away ? 1 : 0)) % 10];
            const std::string call = callsign(k);
            chunk += "<CALL:" + std::to_string(call.size()) + ">" + call + " <QSO_DATE:8>" + day +
                     " <BAND:3>20M <MODE:3>SSB <CNTY:5>" + district + " <QSL_RCVD:1>" +
                     (n % 3 == 0 ? "Y" : "N") + " <EOR>\r\n";
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        written += chunk.size();
    }
    std::fclose(f);
}

// zelmora-tag --learn on two log sets of the same stations, 64 MiB and
// --large-mb (at most 1 GiB) long: the time of each, and its peak memory
// beyond the program's floor per station, which must not grow with the logs.
void learning(context& ctx) {
    const options& o = ctx.opts();
    const unsigned calls = 100000;
    const double floor_mib = peak_mib_with_table(ctx, ctx.table(1), o.rounds);
    // 64 MiB holds every station six times over, so both sets know them all.
    const std::uint64_t small_mib = 64;
    const std::uint64_t large_mib =
        std::max<std::uint64_t>(std::min<std::uint64_t>(o.large_mb, 1024), small_mib);
    double per_station[2] = {0, 0};
    int at = 0;
    for (const std::uint64_t mib : {small_mib, large_mib}) {
        const std::string log = ctx.file("learn.adi");
        write_learn_log(log, mib << 20, calls);
        read_whole(log);
        const std::string out = ctx.file("learned.txt");
        std::vector<double> times, peaks;
        std::size_t lines = 0;
        for (int i = 0; i < std::min(o.rounds, 3); ++i) {
            const run_outcome r = run_program({o.tag, "--learn", "-q", "-o", out, log});
            times.push_back(r.seconds);
            peaks.push_back(r.peak_kib * mib_per_kib);
        }
        {
            std::ifstream in(out);
            for (std::string line; std::getline(in, line);)
                ++lines;
        }
        const double peak = median(peaks);
        per_station[at++] = (peak - floor_mib) * 1048576.0 / calls;
        ctx.report({"learning, " + mib_name(mib), median(times), "s"},
                   thousands(calls) + " stations, " + std::to_string(lines) +
                       " table lines; peak " + std::to_string(static_cast<int>(peak + 0.5)) +
                       " MiB, " + std::to_string(static_cast<int>(per_station[at - 1] + 0.5)) +
                       " bytes a station beyond the program's floor");
        std::remove(log.c_str());
        std::remove(out.c_str());
    }
    ctx.report({"learning memory a station, " + mib_name(large_mib) + " / " + mib_name(small_mib),
                per_station[1] / per_station[0], "times", 1.1},
               "the same stations in a log set " + std::to_string(large_mib / small_mib) +
                   " times longer");
}

// The window's own benchmark, as a program of its own (it needs Qt): its
// figures are printed here and its ratio taken into the summary.
void window(context& ctx) {
    const options& o = ctx.opts();
    if (o.gui.empty() || !std::filesystem::exists(o.gui)) {
        std::printf("  (no window benchmark: build with the window, or give --gui)\n");
        return;
    }
    const std::string folder = ctx.file("gui");
    const std::string out = ctx.file("gui.txt");
    std::filesystem::create_directories(folder);
    const run_outcome r =
        run_program({o.gui, "--megabytes", std::to_string(o.size_mb), "--folder", folder,
                     "--rounds", std::to_string(o.rounds), "--tag", o.tag},
                    out);
    if (!r.ok)
        std::printf("  the window's benchmark failed (its reason above): no figure\n");
    std::ifstream in(out);
    std::string line;
    const std::string key = "window / zelmora-tag:";
    while (std::getline(in, line)) {
        if (r.ok && line.rfind(key, 0) == 0)
            ctx.report({"window run / zelmora-tag run", std::atof(line.c_str() + key.size()),
                        "times", 1.05});
        else
            std::printf("  %s\n", line.c_str());
    }
    std::filesystem::remove_all(folder);
    std::remove(out.c_str());
}

} // namespace

const std::vector<scenario> scenarios = {
    {"tables", "loading district tables of 100,000, 1,000,000 and 3,000,000 entries", tables},
    {"floor", "zelmora-tag on a one-contact log: the program's own start and end", program_floor},
    {"runs", "whole runs beside cat + fsync at --size-mb, in four kinds of log", runs},
    {"large", "a whole run beside cat + fsync at --large-mb", large},
    {"dated", "a table with dated lines beside the plain one; its peak memory on 10 MiB and 1 GiB",
     dated},
    {"learning",
     "zelmora-tag --learn on 64 MiB and --large-mb (up to 1 GiB) of the same 100,000 "
     "stations",
     learning},
    {"window", "the window's run beside zelmora-tag's (the window's own benchmark)", window},
};

} // namespace bench
