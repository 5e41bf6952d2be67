// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --check-table [FILE]: each entry of the table whose value is
// not a current RDA district, named with what it is (a deleted district, a
// code of no district, another spelling of the district meant, no district
// at all), and each dated line that never applies or overlaps an earlier
// range of its call; then the count of each kind. The program's table is
// read with the user's additions, so those are checked after it, their
// lines named with their file. The tables are only read.
#include "commands.h"
#include "exit_status.h"
#include "table.h"

#include "common/escape.h"
#include "processing/districts.h"
#include "processing/table_load.h"

#include <cerrno>

namespace cli {

namespace {

// Checks the table file at `path` on its own. The additions are no fault
// when there are none or when they hold no entry yet, and their lines
// begin with their file's name.
int check_file(const std::string& path, const arguments& args, console& c, bool additions) {
    const std::string prefix = additions ? common::escaped(path) + ": " : std::string();
    processing::table_check check;
    processing::load_report report;
    report.each = [&](const processing::table_problem& p) {
        std::fprintf(c.out, "%s%s\n", prefix.c_str(), check.add(p.line, p.key, p.value).c_str());
    };
    report.each_dated = [&](const processing::dated_problem& p) {
        std::fprintf(c.out, "%s%s\n", prefix.c_str(), check.add(p).c_str());
    };
    std::size_t entries = 0;
    if (!additions) {
        const auto table = usable_table(path, c, &report, false);
        if (!table)
            return table_unusable;
        entries = table->size();
    } else {
        const processing::table_load loaded = processing::load_table(path, &report);
        if (loaded.error == ENOENT)
            return ok;
        if (loaded.error != 0 && loaded.error != processing::table_empty) {
            std::fprintf(c.err, "zelmora-tag: cannot read your additions %s: %s\n",
                         common::escaped(path).c_str(), fileio::error_text(loaded.error).c_str());
            return table_unusable;
        }
        entries = loaded.table->size();
    }
    if (!args.quiet)
        std::fprintf(c.out, "%s\n", check.summary(path, entries).c_str());
    return check.passed() ? ok : table_faults;
}

} // namespace

int check_table_command(const arguments& args, console& c) {
    const std::string path = table_path(args.check, c);
    int status = check_file(path, args, c, false);
    if (path == c.files.table) {
        const int additions = check_file(c.files.table_local, args, c, true);
        status = status != ok ? status : additions;
    }
    return status;
}

} // namespace cli
