// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --check-table [FILE]: the table's entries whose district is
// no RDA district, with the district meant where it is plain, and the dated
// lines that never apply or overlap an earlier range of their call; the
// table is only read.
#include "commands.h"
#include "exit_status.h"
#include "table.h"

#include "common/escape.h"
#include "processing/rda.h"

namespace cli {

int check_table_command(const arguments& args, console& c) {
    const std::string path = table_path(args.check, c);
    processing::load_report report;
    report.each = [&c](const processing::table_problem& p) {
        std::string line = "line " + std::to_string(p.line) + ": " + common::escaped(p.key) + "=" +
                           common::escaped(p.value) + ": not an RDA district";
        if (const auto meant = processing::meant_district(p.value))
            line += " (meant " + *meant + "?)";
        std::fprintf(c.out, "%s\n", line.c_str());
    };
    report.each_dated = [&c](const processing::dated_problem& p) {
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
        std::fprintf(c.out, "%s\n", line.c_str());
    };
    const auto table = usable_table(path, c, &report);
    if (!table)
        return table_unusable;
    if (!args.quiet) {
        std::fprintf(c.out, "%s: %zu entries, %zu of them not RDA districts",
                     common::escaped(path).c_str(), table->size(), report.entries_not_rda);
        if (report.dated_problems > 0)
            std::fprintf(c.out, ", %zu dated lines with faults", report.dated_problems);
        std::fputc('\n', c.out);
    }
    return report.entries_not_rda > 0 || report.dated_problems > 0 ? table_faults : ok;
}

} // namespace cli
