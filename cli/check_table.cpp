// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --check-table [FILE]: each entry of the table whose value is
// not a current RDA district, named with what it is (a deleted district, a
// code of no district, another spelling of the district meant, no district
// at all), and each dated line that never applies or overlaps an earlier
// range of its call; then the count of each kind. The table is only read.
#include "commands.h"
#include "exit_status.h"
#include "table.h"

#include "processing/districts.h"

namespace cli {

int check_table_command(const arguments& args, console& c) {
    const std::string path = table_path(args.check, c);
    processing::table_check check;
    processing::load_report report;
    report.each = [&](const processing::table_problem& p) {
        std::fprintf(c.out, "%s\n", check.add(p.line, p.key, p.value).c_str());
    };
    report.each_dated = [&](const processing::dated_problem& p) {
        std::fprintf(c.out, "%s\n", check.add(p).c_str());
    };
    const auto table = usable_table(path, c, &report, false);
    if (!table)
        return table_unusable;
    if (!args.quiet)
        std::fprintf(c.out, "%s\n", check.summary(path, table->size()).c_str());
    return check.passed() ? ok : table_faults;
}

} // namespace cli
