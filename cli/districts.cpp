// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --districts[=csv] [--needed] LOG...: the districts worked in
// the logs, all together, counted and printed (or those still needed);
// nothing is written. A log that cannot be read is reported and the others
// still count.
#include "commands.h"
#include "exit_status.h"
#include "lists.h"
#include "table.h"

#include "processing/districts.h"
#include "processing/output_policy.h"

namespace cli {

int districts_command(const arguments& args, console& c) {
    const auto table = usable_table(table_path(args.table, c), c);
    if (!table)
        return table_unusable;
    processing::district_summary summary;
    int status = ok;
    for (const std::string& log : args.logs) {
        const std::string shown = shown_log(log);
        processing::run_result r;
        {
            progress_bar bar(c.err, shown, !args.quiet && c.err_terminal);
            processing::progress hooks;
            hooks.begin = [&](std::int64_t n) { bar.begin(n); };
            hooks.advance = [&](std::int64_t n) { bar.advance(n); };
            hooks.from_exchange = args.from_exchange;
            auto source = log == processing::standard_stream ? processing::file_source(c.in, false)
                                                             : processing::file_source(log);
            r = processing::count_districts(std::move(source), table.get(), summary,
                                            std::move(hooks));
        }
        if (r.status == processing::run_status::done)
            continue;
        std::fprintf(c.err, "zelmora-tag: cannot %s %s: %s\n",
                     r.status == processing::run_status::input_unopenable ? "open" : "read",
                     shown.c_str(), fileio::error_text(r.error).c_str());
        if (status == ok)
            status = log_failed;
    }
    // The CSV ends its lines in CR LF itself, on every system; the text's
    // lines end as the system ends lines of text.
    if (args.form == districts_form::csv && c.out_as_is)
        c.out_as_is();
    const bool csv = args.form == districts_form::csv;
    const std::string text = args.needed ? (csv ? summary.needed_csv() : summary.needed_text())
                                         : (csv ? summary.csv() : summary.text());
    std::fputs(text.c_str(), c.out);
    return status;
}

} // namespace cli
