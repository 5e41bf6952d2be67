// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmark's scenarios share: the options, the generated files,
// timing and starting programs, and the figures with their goals, printed
// as they are taken and once more together at the end. A scenario is a
// function over the context, listed in scenarios.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct options {
    std::uint64_t size_mb = 200;   // the whole runs' log
    std::uint64_t large_mb = 2048; // the large log's
    int rounds = 5;
    std::string folder;            // where the files are made
    std::string tag;               // the zelmora-tag timed
    std::string compare;           // another zelmora-tag, timed alongside
    std::string windows;           // zelmora-tag.exe, timed under Wine alongside
    std::string gui;               // the window's benchmark program
    std::string cpus;              // the processors to run on: "2,3", "all"; empty: the two idlest
    std::vector<std::string> only; // the scenarios to run; empty: all
};

// A figure as the summary shows it: what, the value and its unit, the goal
// (0: none) and whether the value must stay at or below it (else above).
struct figure {
    std::string name;
    double value = 0;
    std::string unit;
    double goal = 0;
    bool at_most = true;
};

class context {
public:
    explicit context(options o);
    const options& opts() const { return given; }
    // The benchmark's own folder; removed at the end.
    const std::string& dir() const { return folder; }
    std::string file(const std::string& name) const { return folder + "/" + name; }

    // A district table of `entries` generated entries, made once.
    std::string table(unsigned entries);
    // The log of one record a line of about `mib` MiB, made once.
    std::string log(std::uint64_t mib);

    // Prints a figure's line at once and keeps it for the summary.
    void report(const figure& f, const std::string& detail = {});
    const std::vector<figure>& figures() const { return taken; }
    // Every figure so far, each with its goal and whether it is met.
    void print_summary(const std::string& heading) const;

private:
    options given;
    std::string folder;
    std::vector<std::pair<unsigned, std::string>> tables;
    std::vector<std::pair<std::uint64_t, std::string>> logs;
    std::vector<figure> taken;
};

// One scenario: a name for --only, what it measures (for --help), and the
// function that measures it and reports its figures.
struct scenario {
    const char* name;
    const char* what;
    void (*run)(context&);
};
// Every scenario, in the order they run (scenarios.cpp).
extern const std::vector<scenario> scenarios;

// --- files ------------------------------------------------------------------

// The n-th callsign of the generated tables.
std::string callsign(unsigned n);
// With `dated_every`, every so many calls also get a dated line whose range
// holds the generated logs' date.
void write_table(const std::string& path, unsigned entries, unsigned dated_every = 0);

// date_after_call: QSO_DATE behind CALL, so that a contact of a dated call is
// held to its end.
enum class layout { record_a_line, lower_case, field_a_line, date_after_call };
// About 145 bytes and ten fields a contact; every other contact is a
// station of a table of `table_entries`, the others are never looked up.
void write_log(const std::string& path, std::uint64_t bytes, unsigned table_entries,
               layout shape = layout::record_a_line);
void write_text(const std::string& path, const std::string& text);
double file_mib(const std::string& path);

// --- timing -----------------------------------------------------------------

double now_seconds();
double median(std::vector<double> v);

// A program run to its end: the seconds it took, its peak memory in KiB
// (-1 when unknown) and whether it exited with 0.
struct run_outcome {
    double seconds = 0;
    long peak_kib = -1;
    bool ok = false;
};
// Runs `args` (args[0] found on PATH when it has no '/'); its standard output
// goes to `output_file`, or nowhere when that is empty.
run_outcome run_program(const std::vector<std::string>& args, const std::string& output_file = {});

// Runs each of `runs` once a round, in turn, `rounds` times, `before` ahead of
// every run; gives each one's times in order.
std::vector<std::vector<double>> alternate(int rounds, const std::function<void()>& before,
                                           const std::vector<std::function<double()>>& runs);
// The median of the per-round ratios a[i] / b[i]: steadier on a busy machine
// than the ratio of the medians.
double median_ratio(const std::vector<double>& a, const std::vector<double>& b);

// A plain copy in 64 KiB reads through the run's own writer, synced at the
// end when `synced` (else page cache only): the engine's yardstick.
double copy_through_writer(const std::string& from, const std::string& to, bool synced = false);

// `cat` of a file into another and `sync` of the copy (fsync), as a program;
// on Windows the program's own copy through its writer stands in (no cat).
double cat_and_sync(const std::string& from, const std::string& to);

// --- the machine ------------------------------------------------------------

// The load averages as /proc/loadavg tells them; "not known" elsewhere.
std::string load_average();
// Runs this process and its children on `cpus` ("2,3"), or on the two
// processors that were idlest over the last second; tells which and how idle.
std::string pin_to_cpus(const std::string& cpus);

} // namespace bench
