// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag LOG...: each log tagged into its output, as the output policy
// decided it before anything is written, with a line for each log and the
// lists of --missing and --conflicts.
#include "commands.h"
#include "exit_status.h"
#include "lists.h"
#include "table.h"

#include "common/escape.h"
#include "processing/output_policy.h"
#include "processing/run.h"

#include <vector>

namespace cli {

namespace {

using processing::output_decision;
using processing::output_refusal;

// A table with entries that are no RDA districts still tags, with one
// warning that names the command listing them.
void warn_of_entries(const processing::load_report& report, const std::string& table, bool given,
                     const console& c) {
    if (report.entries_not_rda == 0)
        return;
    const std::string shown = common::escaped(table);
    std::fprintf(c.err,
                 "zelmora-tag: warning: %zu entries of the district table %s are not current RDA "
                 "districts (zelmora-tag --check-table%s%s lists them)\n",
                 report.entries_not_rda, shown.c_str(), given ? " " : "",
                 given ? shown.c_str() : "");
}

// The refusal of an output that may not be written, on `c.err`.
void tell_refusal(const output_decision& d, const console& c) {
    const char* what =
        d.refusal == output_refusal::is_log ? "the log itself" : "the district table";
    if (d.refusal == output_refusal::unreachable)
        std::fprintf(c.err, "zelmora-tag: will not write %s: %s\n",
                     common::escaped(d.error == fileio::unsafe_link ? d.link : d.name).c_str(),
                     fileio::error_text(d.error).c_str());
    else
        std::fprintf(c.err, "zelmora-tag: will not write %s: it is %s\n",
                     shown_output(d.name).c_str(), what);
}

class tagger {
public:
    tagger(const arguments& args, const processing::hashmapper& table, console& c,
           std::FILE* report)
        : args(args), table(table), c(c), report(report) {}

    int tag(const std::string& log, const output_decision& d) {
        if (d.refusal != output_refusal::none) {
            tell_refusal(d, c);
            return output_failed;
        }
        const std::string output = shown_output(d.name);
        const std::string input = shown_log(log);
        ranked_counts missing;
        ranked_counts conflicts;
        processing::run_result r;
        {
            progress_bar bar(c.err, input, !args.quiet && c.err_terminal);
            processing::progress hooks;
            hooks.begin = [&](std::int64_t n) { bar.begin(n); };
            hooks.advance = [&](std::int64_t n) { bar.advance(n); };
            hooks.from_exchange = args.from_exchange;
            if (args.missing)
                hooks.missing = [&](std::string_view call) { missing.add({call}); };
            if (args.conflicts)
                hooks.conflict = [&](std::string_view call, std::string_view carried,
                                     std::string_view in_table) {
                    conflicts.add({call, carried, in_table});
                };
            auto source = log == processing::standard_stream ? processing::file_source(c.in, false)
                                                             : processing::file_source(log);
            r = processing::tag_log(std::move(source), d, &table, std::move(hooks));
        }
        switch (r.status) {
        case processing::run_status::done:
            if (!args.quiet)
                std::fprintf(report,
                             "%s: %llu CALL fields examined, %llu contacts tagged, %llu already "
                             "tagged, %llu calls not found, %llu conflicts, %d.%03d s\n",
                             output.c_str(), static_cast<unsigned long long>(r.examined),
                             static_cast<unsigned long long>(r.tagged),
                             static_cast<unsigned long long>(r.already_tagged),
                             static_cast<unsigned long long>(r.not_found),
                             static_cast<unsigned long long>(r.conflicts), r.seconds,
                             r.milliseconds);
            if (r.too_long > 0)
                std::fprintf(c.err,
                             "zelmora-tag: warning: %llu contacts of %s are longer than 1 MiB: "
                             "each was tagged by what its first MiB holds\n",
                             static_cast<unsigned long long>(r.too_long), input.c_str());
            if (args.missing)
                missing.print(report, "calls not found");
            if (args.conflicts)
                conflicts.print(report, "conflicts");
            std::fflush(report);
            return ok;
        case processing::run_status::input_unopenable:
            std::fprintf(c.err, "zelmora-tag: cannot open %s: %s\n", input.c_str(),
                         fileio::error_text(r.error).c_str());
            return log_failed;
        case processing::run_status::input_unreadable:
            std::fprintf(c.err, "zelmora-tag: cannot read %s: %s\n", input.c_str(),
                         fileio::error_text(r.error).c_str());
            return log_failed;
        case processing::run_status::output_unwritable:
        case processing::run_status::stopped:
            break;
        }
        std::fprintf(c.err, "zelmora-tag: cannot write %s: %s\n", output.c_str(),
                     fileio::error_text(r.error).c_str());
        return output_failed;
    }

private:
    const arguments& args;
    const processing::hashmapper& table;
    console& c;
    std::FILE* report;
};

} // namespace

int tag_command(const arguments& args, console& c) {
    // Without a table nothing would be tagged and every output would be an
    // untagged copy: nothing is written at all.
    const std::string table_file = table_path(args.table, c);
    processing::load_report loaded;
    const auto table = usable_table(table_file, c, &loaded);
    if (!table)
        return table_unusable;
    warn_of_entries(loaded, table_file, !args.table.empty(), c);

    // Every output decided before anything is written.
    std::vector<output_decision> outputs;
    processing::output_request request;
    request.logs = args.logs;
    request.given = args.output;
    request.table = table_file;
    request.standard_input = c.in;
    request.standard_output = c.data_out;
    bool to_standard_output = false;
    for (std::size_t i = 0; i < args.logs.size(); ++i) {
        request.log = i;
        outputs.push_back(processing::decide_output(request));
        to_standard_output = to_standard_output || outputs.back().is_standard_output;
    }

    // A log whose output is another log given is refused before any log is
    // read: writing it would replace a log still to be read, or just read.
    int status = ok;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].refusal != output_refusal::is_other_log)
            continue;
        std::fprintf(c.err, "zelmora-tag: refusing %s: its output %s is the log %s, also given\n",
                     common::escaped(args.logs[i]).c_str(),
                     common::escaped(outputs[i].name).c_str(),
                     common::escaped(args.logs[outputs[i].other]).c_str());
        if (status == ok)
            status = output_failed;
    }

    // The lines must not mix with a tagged log on standard output.
    tagger run(args, *table, c, to_standard_output ? c.err : c.out);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].refusal == output_refusal::is_other_log)
            continue;
        const int result = run.tag(args.logs[i], outputs[i]);
        if (status == ok)
            status = result;
    }
    return status;
}

} // namespace cli
