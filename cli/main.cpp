// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag: the tagging run without the window, for scripts and batch work.
// Every name and callsign it prints goes through common::escaped, so a log or
// a file name cannot send control sequences to the terminal.
#include "common/escape.h"
#include "fileio/clash.h"
#include "fileio/console.h"
#include "fileio/file.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"
#include "processing/districts.h"
#include "processing/filewriter.h"
#include "processing/hashmapper.h"
#include "processing/rda.h"
#include "processing/run.h"
#include "settings/locations.h"
#include "update.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#ifndef ZELMORA_VERSION
#define ZELMORA_VERSION "unknown"
#endif

namespace {

enum exit_code {
    ok = 0,
    usage_error = 2,
    log_error = 3,
    output_error = 4,
    table_error = 5,
    table_faults = 6,
};

const char usage[] =
    "Usage: zelmora-tag [OPTION]... LOG...\n"
    "Writes a copy of each ADIF log in which every contact with a station of the\n"
    "district table carries STATE and CNTY fields behind CALL. The copy is named\n"
    "after the log with _RDA in front of its extension: my.adi gives my_RDA.adi,\n"
    "my.adif gives my_RDA.adif, contest gives contest_RDA. A LOG of - reads\n"
    "standard input and writes the tagged log to standard output.\n"
    "\n"
    "  --table FILE       the district table (default: rda.txt, where Files: below says)\n"
    "  -o, --output FILE  write the tagged log to FILE (a single LOG only; FILE may\n"
    "                     not be the log itself; - is standard output)\n"
    "  --missing          after each log's line, list the callsigns looked up and\n"
    "                     not found in the table: CALLSIGN COUNT lines, most\n"
    "                     frequent first\n"
    "  --conflicts        after each log's line, list the contacts that already\n"
    "                     carry a district other than the table's (TB02 is TB-02\n"
    "                     written otherwise, no conflict), or a STATE of another\n"
    "                     oblast than their CNTY's or the table's, left as they are:\n"
    "                     CALLSIGN LOG_DISTRICT TABLE_DISTRICT COUNT lines, most\n"
    "                     frequent first\n"
    "  --from-exchange    a contact whose SRX_STRING (the contest exchange it\n"
    "                     received) is an RDA district (TB02, TB-02, tb-02) is\n"
    "                     tagged with that district ahead of the table's; where\n"
    "                     the table gives another, --conflicts lists it as\n"
    "                     CALLSIGN EXCHANGE_DISTRICT TABLE_DISTRICT\n"
    "  -q, --quiet        no line for each log and no progress bar (errors, and\n"
    "                     the --missing and --conflicts lists, are still shown)\n"
    "  --version          show the version and exit\n"
    "  -h, --help         show this text and exit\n"
    "\n"
    "Each log's line goes to standard output, or to standard error when the tagged\n"
    "log itself goes to standard output. Control characters in the names and\n"
    "callsigns printed show as \\xHH, a backslash as \\\\.\n"
    "\n"
    "Usage: zelmora-tag --districts[=csv] [--table FILE] [-q] LOG...\n"
    "Writes nothing. Prints the RDA districts worked in all the logs together,\n"
    "against the list of RDA districts, each contact counted with the district it\n"
    "carries, else the table's, in its normal form (TB02 counts as TB-02): the\n"
    "districts worked of the list's and the confirmed ones (a district is\n"
    "confirmed by a contact with QSL_RCVD or LOTW_QSL_RCVD of Y or V), then a line\n"
    "for each oblast with its letters, its name, its districts worked \"N of M\",\n"
    "the confirmed ones and their contacts; deleted districts counted apart, the\n"
    "contacts by the source of their district, and the values that are no\n"
    "district. --districts=csv prints the same as one CSV table.\n"
    "\n"
    "Usage: zelmora-tag --check-table [FILE]\n"
    "Lists the entries of the district table FILE (default: the --table FILE, else\n"
    "the program's rda.txt) whose district is not an RDA district (MO-99, say),\n"
    "as \"line N: CALLSIGN=VALUE: not an RDA district\" lines (\"(meant TB-02?)\"\n"
    "added for a value such as TB02), and the dated lines CALL<FROM,TO>=DISTRICT\n"
    "that never apply (a date that is no ADIF date YYYYMMDD, a range that ends\n"
    "before it begins) or whose range overlaps an earlier one of the same call,\n"
    "then a line of the counts. The table is never changed.\n"
    "\n"
    "Exit status:\n"
    "  0  every log was tagged (--districts: read; --check-table: no such entry)\n"
    "  1  every log was tagged, but this report could not be written\n"
    "  2  bad usage\n"
    "  3  a log could not be opened or read (or became shorter while it was read)\n"
    "  4  an output could not be written\n"
    "  5  the district table is missing, unreadable, empty or too large for the\n"
    "     memory (nothing is written)\n"
    "  6  --check-table: some entries of the table are not RDA districts, or some\n"
    "     dated lines have faults\n"
    "  129, 130, 141, 143  ended by SIGHUP, SIGINT, SIGPIPE (the reader of a pipe\n"
    "                      quit) or SIGTERM; the partial output is removed\n"
    "With several failed logs, the status of the first failure.\n";

// The standard streams' name on the command line.
const std::string standard_stream = "-";

enum class districts_form { none, text, csv };

struct options {
    std::string table;                               // empty: rda.txt beside the program
    std::string output;                              // empty: derived from the log's name
    bool missing = false;                            // list the callsigns not found
    bool conflicts = false;                          // list the contacts in conflict with the table
    bool quiet = false;                              // no per-log line, no progress bar
    districts_form districts = districts_form::none; // count districts, write nothing
    bool check_table = false;      // list the table's entries that are no districts
    bool from_exchange = false;    // a district in SRX_STRING ahead of the table's
    std::vector<std::string> logs; // "-" is standard input
};

enum class action { run, update, install_table, help, version, bad_usage };

// Options that take a file name, as "--table FILE" or "--table=FILE".
struct value_option {
    const char* name;
    std::string options::*field;
};
const value_option value_options[] = {
    {"--table", &options::table},
    {"-o", &options::output},
    {"--output", &options::output},
};

// argv[i] as an option with a value, which it takes (moving `i` past a
// separate value). False, with the reason on standard error, for an unknown
// option or a missing value.
bool take_value(const std::string& arg, int argc, char** argv, int& i, options& opts) {
    for (const value_option& o : value_options) {
        const std::string name = o.name;
        std::string value;
        if (arg.compare(0, name.size() + 1, name + "=") == 0)
            value = arg.substr(name.size() + 1);
        else if (arg == name && i + 1 < argc)
            value = argv[++i];
        else if (arg != name)
            continue;
        if (value.empty()) {
            std::fprintf(stderr, "zelmora-tag: %s needs a file name\n", o.name);
            return false;
        }
        opts.*o.field = value;
        return true;
    }
    std::fprintf(stderr, "zelmora-tag: unknown option %s\n%s", common::escaped(arg).c_str(), usage);
    return false;
}

// --check-table takes the table as its one argument or from --table, and no
// option of a run.
action check_table_usage(options& opts) {
    if (opts.logs.size() > 1 || (opts.logs.size() == 1 && !opts.table.empty()) ||
        !opts.output.empty() || opts.missing || opts.conflicts ||
        opts.districts != districts_form::none || opts.logs == std::vector<std::string>{""}) {
        std::fputs("zelmora-tag: --check-table checks one table: --check-table FILE, or "
                   "--table FILE --check-table\n",
                   stderr);
        return action::bad_usage;
    }
    if (!opts.logs.empty()) {
        opts.table = opts.logs[0];
        opts.logs.clear();
    }
    return action::run;
}

// Reads the command line into `opts`. Bad usage is explained on standard
// error here.
action parse(int argc, char** argv, options& opts) {
    bool more_options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!more_options || arg == standard_stream || arg.empty() || arg[0] != '-') {
            opts.logs.push_back(arg);
            continue;
        }
        if (arg == "--")
            more_options = false;
        else if (arg == "--update")
            return action::update; // a command of its own, with its own options
        else if (arg == "--install-table")
            return action::install_table;
        else if (arg == "-h" || arg == "--help")
            return action::help;
        else if (arg == "--version")
            return action::version;
        else if (arg == "--missing")
            opts.missing = true;
        else if (arg == "--conflicts")
            opts.conflicts = true;
        else if (arg == "--from-exchange")
            opts.from_exchange = true;
        else if (arg == "--districts")
            opts.districts = districts_form::text;
        else if (arg == "--districts=csv")
            opts.districts = districts_form::csv;
        else if (arg == "--check-table")
            opts.check_table = true;
        else if (arg.starts_with("--check-table=")) {
            opts.check_table = true;
            opts.logs.push_back(arg.substr(std::string_view("--check-table=").size()));
        } else if (arg == "-q" || arg == "--quiet")
            opts.quiet = true;
        else if (!take_value(arg, argc, argv, i, opts))
            return action::bad_usage;
    }
    if (opts.check_table)
        return check_table_usage(opts);
    if (opts.districts != districts_form::none &&
        (!opts.output.empty() || opts.missing || opts.conflicts)) {
        std::fputs("zelmora-tag: --districts writes nothing: -o, --missing and --conflicts do not "
                   "go with it\n",
                   stderr);
        return action::bad_usage;
    }
    if (opts.logs.empty()) {
        std::fputs(usage, stderr);
        return action::bad_usage;
    }
    if (!opts.output.empty() && opts.logs.size() > 1) {
        std::fputs("zelmora-tag: -o names the output of a single log\n", stderr);
        return action::bad_usage;
    }
    if (std::count(opts.logs.begin(), opts.logs.end(), standard_stream) > 1) {
        std::fputs("zelmora-tag: standard input (-) can be read only once\n", stderr);
        return action::bad_usage;
    }
    return action::run;
}

// A bar on standard error for logs large enough to wait for.
class progress_bar {
public:
    // `name` as messages show it (escaped).
    progress_bar(const std::string& name, bool wanted) : name(name), wanted(wanted) {}
    void begin(std::int64_t length) {
        total = length;
        shown = wanted && fileio::is_terminal(fileio::standard_error()) && length >= (16 << 20);
    }
    void advance(std::int64_t done) {
        if (!shown || total <= 0)
            return;
        int percent = static_cast<int>(done * 100 / total);
        if (percent == last)
            return;
        last = percent;
        std::string bar(static_cast<std::size_t>(percent / 4), '#');
        bar.resize(25, ' ');
        std::fprintf(stderr, "\r%s [%s] %3d%%", name.c_str(), bar.c_str(), percent);
        std::fflush(stderr);
    }
    ~progress_bar() {
        if (shown && last >= 0)
            std::fprintf(stderr, "\r\033[K");
    }

private:
    std::string name;
    bool wanted;
    std::int64_t total = 0;
    bool shown = false;
    int last = -1;
};

// Callsigns looked up and not found, with how often each was met.
class missing_calls {
public:
    void add(std::string_view callsign) {
        auto it = counts.find(callsign);
        if (it == counts.end())
            it = counts.emplace(std::string(callsign), 0).first;
        ++it->second;
    }
    // "CALLSIGN COUNT" lines, most frequent first, equal counts by callsign.
    void print(std::FILE* to) const {
        std::vector<std::pair<std::string, std::uint64_t>> sorted(counts.begin(), counts.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [callsign, count] : sorted)
            std::fprintf(to, "%s %llu\n", common::escaped(callsign).c_str(),
                         static_cast<unsigned long long>(count));
    }

private:
    std::map<std::string, std::uint64_t, std::less<>> counts;
};

// Contacts in conflict with the table, with how often each was met: one
// entry per callsign and pair of districts.
class conflict_list {
public:
    void add(std::string_view callsign, std::string_view carried, std::string_view table) {
        auto key = std::make_tuple(std::string(callsign), std::string(carried), std::string(table));
        ++counts[std::move(key)];
    }
    // "CALLSIGN LOG_DISTRICT TABLE_DISTRICT COUNT" lines, most frequent first,
    // equal counts in byte order; an empty log district shows as "".
    void print(std::FILE* to) const {
        std::vector<std::pair<key_type, std::uint64_t>> sorted(counts.begin(), counts.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        for (const auto& [key, count] : sorted) {
            const auto& [callsign, carried, table] = key;
            std::fprintf(to, "%s %s %s %llu\n", common::escaped(callsign).c_str(),
                         carried.empty() ? "\"\"" : common::escaped(carried).c_str(),
                         common::escaped(table).c_str(), static_cast<unsigned long long>(count));
        }
    }

private:
    using key_type = std::tuple<std::string, std::string, std::string>;
    std::map<key_type, std::uint64_t> counts;
};

using fileio::file_id;

// A log as the clash check sees it: "-" is standard input, which counts only
// when it is a regular file (standard input and output on one terminal are no
// conflict).
fileio::file_ref input_of(const std::string& log) {
    return log == standard_stream ? fileio::open_ref(fileio::standard_input())
                                  : fileio::input_ref(log);
}

bool same_file(const std::optional<file_id>& a, const std::optional<file_id>& b) {
    return a && b && *a == *b;
}

// Whether an output name is standard output: "-", or a name of what
// standard output is (-o /dev/stdout). A terminal or a device such as
// /dev/null shared with it does not count.
bool is_standard_output(const std::string& output) {
    if (output == standard_stream)
        return true;
    const fileio::file_kind out = fileio::kind_of(fileio::standard_output());
    if (out == fileio::file_kind::missing || out == fileio::file_kind::device)
        return false;
    return same_file(fileio::id_of_target(output), fileio::id_of(fileio::standard_output()));
}

// Whether the table file can be read at all; the reason goes to standard
// error when not. (The table's loader reads a file it cannot open as empty.)
bool table_readable(const std::string& path) {
    int error = 0;
    const fileio::native_file file = fileio::open_regular(path, fileio::open_mode::read, error);
    if (!file.valid()) {
        std::fprintf(stderr, "zelmora-tag: cannot read the district table %s: %s\n",
                     common::escaped(path).c_str(), fileio::error_text(error).c_str());
        return false;
    }
    fileio::close_file(file);
    return true;
}

// The table did not fit in memory: the table is released before this is
// called, so the message can still be formatted.
// Loads the table, counting its entries that are no RDA districts in
// `report`. Nothing, with the reason on standard error and `status` set,
// when it does not fit in memory or holds no callsign.
std::unique_ptr<processing::hashmapper> load_table(const std::string& path,
                                                   processing::load_report& report, int& status) {
    std::unique_ptr<processing::hashmapper> table;
    const char* failure = nullptr;
    try {
        table = std::make_unique<processing::hashmapper>(path, &report);
        if (table->size() == 0)
            failure = "zelmora-tag: the district table %s holds no callsigns\n";
    } catch (const std::bad_alloc&) {
        failure = "zelmora-tag: not enough memory to load the district table %s\n";
    } catch (const std::length_error&) {
        failure = "zelmora-tag: not enough memory to load the district table %s\n";
    }
    if (!failure)
        return table;
    std::fprintf(stderr, failure, common::escaped(path).c_str());
    status = table_error;
    return nullptr;
}

class tagger {
public:
    tagger(const options& opts, const processing::hashmapper& table)
        : opts(opts), table(table), table_file(fileio::input_ref(opts.table)) {
        // The lines must not mix with a tagged log on standard output.
        const bool to_stdout = opts.output.empty() ? std::find(opts.logs.begin(), opts.logs.end(),
                                                               standard_stream) != opts.logs.end()
                                                   : is_standard_output(opts.output);
        report = to_stdout ? stderr : stdout;
    }

    // The output a log's tagged copy goes to.
    std::string output_of(const std::string& log) const {
        return !opts.output.empty()     ? opts.output
               : log == standard_stream ? standard_stream
                                        : processing::output_name(log);
    }

    // The name the tagged copy is renamed to (or "-"): a derived name as it
    // stands, a name given with -o through its links, but only as far as the
    // kernel would let this user follow them.
    fileio::write_target target_of(const std::string& log) const {
        const std::string output = output_of(log);
        if (opts.output.empty() || output == standard_stream)
            return {output, 0, {}};
        return fileio::target_for_writing(output);
    }

    int tag(const std::string& log) {
        const std::string output = output_of(log);
        // The names as messages show them.
        const std::string shown_output =
            output == standard_stream ? std::string("standard output") : common::escaped(output);
        const std::string shown_log =
            log == standard_stream ? std::string("standard input") : common::escaped(log);

        const fileio::write_target end = target_of(log);
        if (end.error != 0) {
            const std::string& named = end.error == fileio::unsafe_link ? end.link : output;
            std::fprintf(stderr, "zelmora-tag: will not write %s: %s\n",
                         common::escaped(named).c_str(), fileio::error_text(end.error).c_str());
            return output_error;
        }
        const std::string& target = end.path;
        if (int refused = refuse_output(log, target, shown_output))
            return refused;

        missing_calls missing;
        conflict_list conflicts;
        processing::run_result r;
        {
            progress_bar bar(shown_log, !opts.quiet);
            processing::progress hooks;
            hooks.begin = [&](std::int64_t n) { bar.begin(n); };
            hooks.from_exchange = opts.from_exchange;
            hooks.advance = [&](std::int64_t n) { bar.advance(n); };
            if (opts.missing)
                hooks.missing = [&](std::string_view call) { missing.add(call); };
            if (opts.conflicts)
                hooks.conflict = [&](std::string_view call, std::string_view carried,
                                     std::string_view in_table) {
                    conflicts.add(call, carried, in_table);
                };
            r = run(log, target, std::move(hooks));
        }
        switch (r.status) {
        case processing::run_status::done:
            if (!opts.quiet)
                std::fprintf(report,
                             "%s: %llu CALL fields examined, %llu contacts tagged, %llu already "
                             "tagged, %llu calls not found, %llu conflicts, %d.%03d s\n",
                             shown_output.c_str(), static_cast<unsigned long long>(r.examined),
                             static_cast<unsigned long long>(r.tagged),
                             static_cast<unsigned long long>(r.already_tagged),
                             static_cast<unsigned long long>(r.not_found),
                             static_cast<unsigned long long>(r.conflicts), r.seconds,
                             r.milliseconds);
            if (r.too_long > 0)
                std::fprintf(stderr,
                             "zelmora-tag: warning: %llu contacts of %s are longer than 1 MiB: "
                             "each was tagged by what its first MiB holds\n",
                             static_cast<unsigned long long>(r.too_long), shown_log.c_str());
            if (opts.missing)
                missing.print(report);
            if (opts.conflicts)
                conflicts.print(report);
            std::fflush(report);
            return ok;
        case processing::run_status::input_unopenable:
            std::fprintf(stderr, "zelmora-tag: cannot open %s: %s\n", shown_log.c_str(),
                         fileio::error_text(r.error).c_str());
            return log_error;
        case processing::run_status::input_unreadable:
            std::fprintf(stderr, "zelmora-tag: cannot read %s: %s\n", shown_log.c_str(),
                         fileio::error_text(r.error).c_str());
            return log_error;
        case processing::run_status::output_unwritable:
        case processing::run_status::stopped:
            break;
        }
        std::fprintf(stderr, "zelmora-tag: cannot write %s: %s\n", shown_output.c_str(),
                     fileio::error_text(r.error).c_str());
        return output_error;
    }

private:
    const options& opts;
    const processing::hashmapper& table;
    fileio::file_ref table_file;
    std::FILE* report;

    processing::run_result run(const std::string& log, const std::string& output,
                               processing::progress hooks) {
        auto source = log == standard_stream
                          ? processing::file_source(fileio::standard_input(), false)
                          : processing::file_source(log);
        if (output == standard_stream) {
            processing::filewriter out(fileio::standard_output(), false);
            return processing::tag_stream(std::move(source), out, &table, std::move(hooks));
        }
        if (!opts.output.empty() && fileio::is_special_file(output)) {
            // A FIFO or a device named with -o (-o /dev/null) is written
            // into; replacing it with a file would take it away from everyone
            // else. A derived name never is: whatever stands there (a link,
            // a FIFO, a device) is replaced by the rename, never opened.
            processing::filewriter out(output, processing::filewriter::open_mode::existing);
            auto r = processing::tag_stream(std::move(source), out, &table, std::move(hooks));
            r.output = output;
            return r;
        }
        return processing::tag_log(std::move(source), output, &table, std::move(hooks));
    }

    // An output that is the log being read, or the table, would destroy it:
    // refused before anything is written.
    int refuse_output(const std::string& log, const std::string& output,
                      const std::string& shown_output) {
        const fileio::file_ref out = output == standard_stream
                                         ? fileio::open_ref(fileio::standard_output())
                                         : fileio::output_ref(output);
        const char* what = nullptr;
        if (fileio::clashes(out, input_of(log)))
            what = "the log itself";
        else if (fileio::clashes(out, table_file))
            what = "the district table";
        if (!what)
            return ok;
        std::fprintf(stderr, "zelmora-tag: will not write %s: it is %s\n", shown_output.c_str(),
                     what);
        return output_error;
    }
};

// Counts the districts worked in the logs, all together, and prints them;
// nothing is written. A log that cannot be read is reported and the others
// still count.
int count_districts(const options& opts, const processing::hashmapper& table) {
    processing::district_summary summary;
    int status = ok;
    for (const std::string& log : opts.logs) {
        const std::string shown_log = log == standard_stream ? std::string("standard input") : log;
        processing::run_result r;
        {
            progress_bar bar(shown_log, !opts.quiet);
            processing::progress hooks;
            hooks.begin = [&](std::int64_t n) { bar.begin(n); };
            hooks.from_exchange = opts.from_exchange;
            hooks.advance = [&](std::int64_t n) { bar.advance(n); };
            auto source = log == standard_stream
                              ? processing::file_source(fileio::standard_input(), false)
                              : processing::file_source(log);
            r = processing::count_districts(std::move(source), &table, summary, std::move(hooks));
        }
        if (r.status == processing::run_status::done)
            continue;
        std::fprintf(stderr, "zelmora-tag: cannot %s %s: %s\n",
                     r.status == processing::run_status::input_unopenable ? "open" : "read",
                     shown_log.c_str(), fileio::error_text(r.error).c_str());
        if (status == ok)
            status = log_error;
    }
    // The CSV ends its lines in CR LF itself, on every system; the text's
    // lines end as the system ends lines of text.
    if (opts.districts == districts_form::csv)
        fileio::standard_output_as_is();
    const std::string text = opts.districts == districts_form::csv ? summary.csv() : summary.text();
    std::fputs(text.c_str(), stdout);
    return status;
}

// Lists the table's entries whose district is no RDA district, with the
// district meant where it is plain; the table is only read.
int check_table(const options& opts) {
    if (!table_readable(opts.table))
        return table_error;
    processing::load_report report;
    report.each = [](const processing::table_problem& p) {
        std::string line = "line " + std::to_string(p.line) + ": " + common::escaped(p.key) + "=" +
                           common::escaped(p.value) + ": not an RDA district";
        if (const auto meant = processing::meant_district(p.value))
            line += " (meant " + *meant + "?)";
        std::puts(line.c_str());
    };
    report.each_dated = [](const processing::dated_problem& p) {
        std::string line = "line " + std::to_string(p.line) + ": " + common::escaped(p.key) + "=" +
                           common::escaped(p.value) + ": ";
        switch (p.fault) {
        case processing::dated_fault::bad_date:
            line += "not a range of ADIF dates CALL<YYYYMMDD,YYYYMMDD>, never applied";
            break;
        case processing::dated_fault::from_after_to:
            line += "its range ends before it begins, never applied";
            break;
        default:
            line += "its range overlaps that of line " + std::to_string(p.overlapped_line) +
                    ", which wins where they overlap";
            break;
        }
        std::puts(line.c_str());
    };
    int status = ok;
    const auto table = load_table(opts.table, report, status);
    if (!table)
        return status;
    if (!opts.quiet) {
        std::printf("%s: %zu entries, %zu of them not RDA districts",
                    common::escaped(opts.table).c_str(), table->size(), report.entries_not_rda);
        if (report.dated_problems > 0)
            std::printf(", %zu dated lines with faults", report.dated_problems);
        std::printf("\n");
    }
    return report.entries_not_rda > 0 || report.dated_problems > 0 ? table_faults : ok;
}

// Whether writing `output` would replace the log `log`: the file at the
// output's name (a link there is replaced, not followed) is the file the
// log's name leads to, or both names put a file under the same name in the
// same real folder (sub/a_RDA.adi through a link sub to "."), whether or not
// it exists yet. Standard input is open before any output is written, so no
// output can spoil it.
bool replaces_log(const std::string& output, const std::string& log) {
    if (log == standard_stream || output == standard_stream)
        return false;
    return fileio::clashes(fileio::output_ref(output), fileio::input_ref(log));
}

// Refuses, before anything is written, every log whose output is another of
// the logs given: writing it would replace a log that is still to be read
// (or was just read). Returns the logs that may go on; `status` is set when
// one was refused. A log that is its own output is refused by the tagger.
std::vector<std::string> logs_without_clashes(const tagger& run,
                                              const std::vector<std::string>& logs, int& status) {
    std::vector<std::string> kept;
    for (const std::string& log : logs) {
        const std::string output = run.output_of(log);
        // An output that may not be written is refused by the tagger itself.
        const fileio::write_target end = run.target_of(log);
        const std::string* clash = nullptr;
        for (const std::string& other : logs)
            if (!clash && end.error == 0 && &other != &log && replaces_log(end.path, other))
                clash = &other;
        if (!clash) {
            kept.push_back(log);
            continue;
        }
        std::fprintf(stderr, "zelmora-tag: refusing %s: its output %s is the log %s, also given\n",
                     common::escaped(log).c_str(), common::escaped(output).c_str(),
                     common::escaped(*clash).c_str());
        if (status == ok)
            status = output_error;
    }
    return kept;
}

// The report must reach its reader: a standard stream that failed makes the
// exit status 1 unless a log failed already.
int finish_report(int status) {
    const bool out_failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    const bool err_failed = std::fflush(stderr) != 0 || std::ferror(stderr);
    if (out_failed)
        std::fprintf(stderr, "zelmora-tag: cannot write the report: %s\n", std::strerror(errno));
    return (out_failed || err_failed) && status == ok ? 1 : status;
}

// The program's files with their names escaped for --help. Escaping keeps
// every '/' where it was, so the folders described are the escaped folders.
settings::locations shown_locations() {
    settings::locations where = settings::program_locations();
    for (std::string* name : {&where.config, &where.table, &where.table_update, &where.shipped})
        *name = common::escaped(*name);
    return where;
}

} // namespace

int main(int argc, char** argv) {
    fileio::prepare_standard_streams();
    fileio::remove_temp_files_on_signals();
    // UTF-8 arguments on every system; the pointers live as long as main.
    std::vector<std::string> arguments = fileio::program_arguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& a : arguments)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    options opts;
    switch (parse(argc, argv, opts)) {
    case action::update:
        return update_command(argc, argv);
    case action::install_table:
        return install_table_command(argc, argv);
    case action::help:
        std::fputs(usage, stdout);
        std::fputs(update_usage, stdout);
        std::fputs(("\n" + settings::describe(shown_locations())).c_str(), stdout);
        return finish_report(ok);
    case action::version:
        std::puts("zelmora-tag " ZELMORA_VERSION);
        return finish_report(ok);
    case action::bad_usage:
        return usage_error;
    case action::run:
        break;
    }
    const bool table_given = !opts.table.empty();
    if (opts.table.empty())
        opts.table = settings::program_locations().table;
    if (opts.check_table)
        return finish_report(check_table(opts));

    // Without a table nothing would be tagged and every output would be an
    // untagged copy: nothing is written at all.
    if (!table_readable(opts.table))
        return table_error;
    processing::load_report report;
    int status = ok;
    const auto table = load_table(opts.table, report, status);
    if (!table)
        return status;
    if (report.entries_not_rda > 0)
        std::fprintf(stderr,
                     "zelmora-tag: warning: %zu entries of the district table %s are not RDA "
                     "districts (zelmora-tag --check-table%s%s lists them)\n",
                     report.entries_not_rda, common::escaped(opts.table).c_str(),
                     table_given ? " " : "",
                     table_given ? common::escaped(opts.table).c_str() : "");
    if (opts.districts != districts_form::none)
        return finish_report(count_districts(opts, *table));

    tagger run(opts, *table);
    for (const std::string& log : logs_without_clashes(run, opts.logs, status)) {
        int result = run.tag(log);
        if (status == ok)
            status = result;
    }
    return finish_report(status);
}
