// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --install-table FILE [--local]: FILE read line by line in the
// award's forms and rda.txt's, and its entries installed as the program's
// rda.txt in rda.txt's form, or added to the user's own additions; the
// counts of each form and every refused line reported. Config.ini is not
// changed.
#include "commands.h"
#include "exit_status.h"

#include "common/escape.h"
#include "settings/locations.h"
#include "shell/table.h"
#include "shell/table_sources.h"

namespace cli {

namespace {

using processing::refusal;

// The switch has no default, so a compiler can warn when a new refusal has no text here. The
// return after it serves a value that matches no case.
const char* refusal_text(refusal why) {
    switch (why) {
    case refusal::no_form:
        return "not a table line";
    case refusal::bad_callsign:
        return "no callsign";
    case refusal::bad_date:
        return "a date that is no day (YYYY-MM-DD)";
    case refusal::reversed_dates:
        return "the first date lies after the second";
    case refusal::no_dates:
        return "neither date given";
    case refusal::not_a_district:
        return "not a district";
    case refusal::unknown_district:
        return "no district of the list of RDA districts";
    }
    return "refused";
}

// What the lines of FILE gave: each refused line and clash, then the counts.
void report_lines(const processing::read_table& read, const std::string& from, const console& c) {
    // FILE's name and the text of its lines come from outside, so they are escaped before they are
    // printed.
    const std::string shown = common::escaped(from);
    for (const processing::refused_line& r : read.refused)
        std::fprintf(c.out, "%s: line %zu refused, %s: %s\n", shown.c_str(), r.line,
                     refusal_text(r.why), common::escaped(r.text).c_str());
    // In a clash `line` is the later line, which is dropped, and `first_line` the earlier one,
    // whose district stands.
    for (const processing::clashing_line& k : read.clashes)
        std::fprintf(c.out, "%s: line %zu not taken, line %zu gives %s another district: %s\n",
                     shown.c_str(), k.line, k.first_line, common::escaped(k.entry.callsign).c_str(),
                     common::escaped(k.entry.line()).c_str());
    using processing::line_form;
    // `taken` is indexed by the number of the form, so the order of line_form's enumerators and
    // the counters must stay in step.
    const auto taken = [&](line_form f) { return read.taken[static_cast<std::size_t>(f)]; };
    std::fprintf(c.out,
                 "%s: %zu lines taken (%zu CALL DISTRICT, %zu CALL <FROM, TO> DISTRICT, %zu "
                 "CALL=DISTRICT, %zu CALL<FROM,TO>=DISTRICT), %zu refused, %zu repeated, %zu "
                 "with another district, %zu normalized, %zu naming a deleted district\n",
                 shown.c_str(), read.lines_taken(), taken(line_form::award),
                 taken(line_form::award_dated), taken(line_form::plain), taken(line_form::dated),
                 read.refused.size(), read.repeated, read.clashes.size(), read.normalized,
                 read.deleted);
}

} // namespace

// One result type serves both ways: FILE's lines are in `read`, and what joining them to the
// additions gave is in `merged`, which is looked at only with --local.
int install_table_command(const arguments& args, console& c) {
    // The folders are made before the write, so they may be there afterwards even when FILE is
    // refused.
    settings::create_folders(c.files);
    const std::string& to = args.local ? c.files.table_local : c.files.table_update;
    const shell::installed_from_file r = args.local ? shell::add_table_file(args.install, to)
                                                    : shell::install_table_forms(args.install, to);
    // An error without `write_failed` came before any write and ends in table_unusable. The lines
    // are reported first when FILE held candidates, so that the reader sees why it was refused;
    // otherwise the message stands alone.
    if (r.error != 0 && !r.write_failed) {
        if (r.read.candidates() > 0)
            report_lines(r.read, args.install, c);
        std::fprintf(c.err, "zelmora-tag: will not install %s: %s\n",
                     common::escaped(args.install).c_str(),
                     shell::table_error_text(r.error).c_str());
        return table_unusable;
    }
    // This comes before the check for a failed write, so FILE's lines are reported even when the
    // table could not be saved.
    report_lines(r.read, args.install, c);
    const std::string shown = common::escaped(to);
    if (r.write_failed) {
        std::fprintf(c.err, "zelmora-tag: cannot write %s: %s\n", shown.c_str(),
                     shell::table_error_text(r.error).c_str());
        return save_failed;
    }
    if (!args.local) {
        std::fprintf(c.out, "installed %s: %zu entries\n", shown.c_str(), r.read.entries.size());
        return ok;
    }
    // Here `first_line` counts in the user's additions, not in FILE as in report_lines, which is
    // why the line begins with the name of the additions. Keeping the user's entry is no failure:
    // the status stays ok.
    for (const processing::clashing_line& k : r.merged.kept)
        std::fprintf(c.out, "%s: line %zu kept: %s, not %s\n", shown.c_str(), k.first_line,
                     common::escaped(k.kept_line()).c_str(),
                     common::escaped(k.entry.district).c_str());
    std::fprintf(c.out, "added to %s: %zu entries, %zu there already, %zu kept as you have them\n",
                 shown.c_str(), r.merged.added, r.merged.present, r.merged.kept.size());
    return ok;
}

} // namespace cli
