// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --learn LOG...: a district table learned from the districts
// the logs' contacts carry, printed in rda.txt's form, written to -o FILE or
// added to the user's own additions (--add), with a report of what was
// learned and of the callsigns whose districts disagree. Nothing is written
// when a log cannot be read.
#include "commands.h"
#include "exit_status.h"
#include "lists.h"

#include "common/escape.h"
#include "processing/learn.h"
#include "processing/output_policy.h"
#include "settings/locations.h"
#include "shell/table_sources.h"

#include "fileio/replacement.h"

#include <cinttypes>

namespace cli {

namespace {

using processing::district_seen;

// The type behind uint64_t differs between systems (unsigned long or unsigned long long), while
// %llu takes only the latter.
unsigned long long ull(std::uint64_t n) {
    return static_cast<unsigned long long>(n);
}

// YYYYMMDD as YYYY-MM-DD.
std::string day_text(std::uint32_t day) {
    // 20200102 gives 2020 by / 10000, 1 by / 100 % 100 and 2 by % 100, so "2020-01-02". Even the
    // largest 32-bit value needs only 12 characters and the terminator, which fit the buffer.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", day / 10000, day / 100 % 100, day % 100);
    return buffer;
}

// "MO-12 (3 contacts, 1 confirmed, 2020-01-02 to 2020-03-04)".
std::string seen_text(const district_seen& d) {
    // Builds the text part by part, leaving out what is zero. Three contacts, none confirmed and
    // one undated, give "MO-12 (3 contacts, 2020-01-02 to 2020-03-04, 1 without a date)".
    std::string text = d.district + " (" + std::to_string(d.contacts) +
                       (d.contacts == 1 ? " contact" : " contacts");
    if (d.confirmed > 0)
        text += ", " + std::to_string(d.confirmed) + " confirmed";
    // A `first` of 0 means that no contact had a date; equal ends are shown as a single day.
    if (d.first != 0)
        text += d.first == d.last ? ", " + day_text(d.first)
                                  : ", " + day_text(d.first) + " to " + day_text(d.last);
    if (d.undated > 0)
        text += ", " + std::to_string(d.undated) + " without a date";
    return text + ")";
}

// The caller chooses `to`, since the report must keep out of the stream that carries the table.
void report_learned(const processing::table_learner& learner,
                    const processing::learned_table& learned, std::size_t logs, std::FILE* to) {
    const processing::learn_counts& n = learner.counts();
    std::fprintf(to,
                 "learned from %zu %s: %llu contacts, %llu with a district (%llu by the contest "
                 "exchange)\n",
                 logs, logs == 1 ? "log" : "logs", ull(n.contacts), ull(n.with_district),
                 ull(n.by_exchange));
    std::fprintf(to,
                 "%zu callsigns: %zu plain entries, %zu dated entries, %zu callsigns whose "
                 "districts disagree (no entry)\n",
                 learned.callsigns, learned.plain, learned.dated, learned.disagreements.size());
    // The line is left out when all three counts are 0; one count above 0 prints them all.
    if (n.not_current > 0 || n.no_callsign > 0 || n.exchange_differs > 0)
        std::fprintf(to,
                     "not learned from: %llu contacts with a CNTY that is no current RDA "
                     "district, %llu with a CALL that is no callsign; %llu contacts whose "
                     "exchange names another district than their CNTY (the exchange's taken)\n",
                     ull(n.not_current), ull(n.no_callsign), ull(n.exchange_differs));
    // Each callsign gets one line with all its districts, the first after a space and the others
    // after commas: "disagree: CALL MO-12 (2 contacts), MO-13 (1 contact)".
    for (const processing::disagreement& d : learned.disagreements) {
        std::string line = "disagree: " + common::escaped(d.callsign);
        for (std::size_t i = 0; i < d.districts.size(); ++i)
            line += (i == 0 ? " " : ", ") + seen_text(d.districts[i]);
        std::fprintf(to, "%s\n", line.c_str());
    }
    for (const processing::outweighed_district& o : learned.outweighed)
        std::fprintf(to, "outweighed: %s %s gave way to the confirmed %s\n",
                     common::escaped(o.callsign).c_str(), seen_text(o.unconfirmed).c_str(),
                     o.by.c_str());
}

} // namespace

int learn_command(const arguments& args, console& c) {
    // One learner takes in all the logs, so districts of a callsign that disagree across two logs
    // are found as well. Its result is asked for only after the last log.
    processing::table_learner learner({args.from_exchange});
    int status = ok;
    for (const std::string& log : args.logs) {
        const std::string shown = shown_log(log);
        processing::learn_read r;
        {
            // The hooks refer to `bar`, so they must not outlive this block. The bar's life ends
            // with it too, before a message goes to the same stream.
            progress_bar bar(c.err, shown, !args.quiet && c.err_terminal);
            processing::progress hooks;
            hooks.begin = [&](std::int64_t n) { bar.begin(n); };
            hooks.advance = [&](std::int64_t n) { bar.advance(n); };
            auto source = log == processing::standard_stream ? processing::file_source(c.in, false)
                                                             : processing::file_source(log);
            r = learner.read_log(std::move(source), hooks);
        }
        if (r.status == processing::run_status::done)
            continue;
        // The loop goes on after a failure, so one run names every log that cannot be read.
        std::fprintf(c.err, "zelmora-tag: cannot %s %s: %s\n",
                     r.status == processing::run_status::input_unopenable ? "open" : "read",
                     shown.c_str(), fileio::error_text(r.error).c_str());
        status = log_failed;
    }
    // A table learned from some of the logs would pass for one of all of
    // them: nothing is written.
    if (status != ok) {
        std::fprintf(c.err, "zelmora-tag: nothing learned is written\n");
        return status;
    }
    const processing::learned_table learned = learner.result();
    const std::string text = processing::table_file_text(learned.entries);

    // With --add the table goes into the user's additions and not to an output, so the report can
    // go to `out`, and the choice of an output below is never reached.
    if (args.add) {
        if (!args.quiet)
            report_learned(learner, learned, args.logs.size(), c.out);
        settings::create_folders(c.files);
        const shell::added_entries added =
            shell::add_to_additions(c.files.table_local, learned.entries);
        const std::string shown = common::escaped(c.files.table_local);
        // A failure to read the additions ends in save_failed just as a failure to write them
        // does; only the verb of the message differs.
        if (added.error != 0) {
            std::fprintf(c.err, "zelmora-tag: cannot %s %s: %s\n",
                         added.write_failed ? "write" : "read", shown.c_str(),
                         fileio::error_text(added.error).c_str());
            return save_failed;
        }
        // These lines and the count after them are printed even when `quiet` is set, unlike the
        // report of what was learned.
        for (const processing::clashing_line& k : added.merged.kept)
            std::fprintf(c.out, "%s: line %zu kept: %s, not %s\n", shown.c_str(), k.first_line,
                         common::escaped(k.kept_line()).c_str(),
                         common::escaped(k.entry.district).c_str());
        std::fprintf(
            c.out, "added to %s: %zu entries, %zu there already, %zu kept as you have them\n",
            shown.c_str(), added.merged.added, added.merged.present, added.merged.kept.size());
        return ok;
    }

    // Where the table goes, decided as a tagged log's output is: never onto
    // a log given or the program's table.
    processing::output_request request;
    request.logs = args.logs;
    // Without -o the table goes to standard output, as if "-" had been given.
    request.given = args.output.empty() ? std::string(processing::standard_stream) : args.output;
    request.table = c.files.table;
    request.standard_input = c.in;
    request.standard_output = c.data_out;
    const processing::output_decision d = processing::decide_output(request);
    // When the table itself goes to standard output the report moves to `err`, so that a pipe or a
    // redirected file receives the table alone.
    if (!args.quiet)
        report_learned(learner, learned, args.logs.size(), d.is_standard_output ? c.err : c.out);
    // Nothing has been written to the output yet, so a refusal leaves it as it was. For an unsafe
    // link the message names the link itself, otherwise the name of the output.
    if (d.refusal != processing::output_refusal::none) {
        if (d.refusal == processing::output_refusal::unreachable)
            std::fprintf(c.err, "zelmora-tag: will not write %s: %s\n",
                         common::escaped(d.error == fileio::unsafe_link ? d.link : d.name).c_str(),
                         fileio::error_text(d.error).c_str());
        else
            std::fprintf(c.err, "zelmora-tag: will not write %s: it is %s\n",
                         shown_output(d.name).c_str(),
                         d.refusal == processing::output_refusal::is_table ? "the district table"
                                                                           : "a log given");
        return output_failed;
    }
    int error = 0;
    // `written` turns true only when the way chosen has succeeded, so a way that no case handles
    // would be reported as a failure.
    bool written = false;
    switch (d.way) {
    case processing::output_way::standard_output:
        written = fileio::write_all(d.stream, text.data(), text.size(), error);
        break;
    // The target is opened and written in place, so a write that fails midway can leave it
    // incomplete.
    case processing::output_way::write_into: {
        const fileio::native_file file =
            fileio::open_file(d.target, fileio::open_mode::write, error);
        written = file.valid() && fileio::write_all(file, text.data(), text.size(), error);
        if (file.valid()) {
            int closing = 0;
            // The close comes first in the expression, so the file is closed even after a failed
            // write. A failed close counts as a failed write, because some systems report a write
            // error only then.
            written = fileio::close_file(file, closing) && written;
            // The first error is the one reported: the close's error is used only when `error` is
            // still 0.
            error = error != 0 ? error : closing;
        }
        break;
    }
    case processing::output_way::replace:
        written = fileio::write_file_atomically(d.target, text, error);
        break;
    }
    if (!written) {
        std::fprintf(c.err, "zelmora-tag: cannot write %s: %s\n", shown_output(d.name).c_str(),
                     fileio::error_text(error).c_str());
        return output_failed;
    }
    // This line would land behind the table if the table went to standard output, so it is printed
    // only for a file.
    if (!args.quiet && !d.is_standard_output)
        std::fprintf(c.out, "wrote %s: %zu entries\n", shown_output(d.name).c_str(),
                     learned.entries.size());
    return ok;
}

} // namespace cli
