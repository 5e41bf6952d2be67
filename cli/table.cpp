// SPDX-License-Identifier: GPL-3.0-or-later
#include "table.h"

#include "common/escape.h"
#include "processing/table_load.h"

#include <cerrno>

namespace cli {

std::string table_path(const std::string& given, const console& c) {
    return given.empty() ? c.files.table : given;
}

std::unique_ptr<processing::hashmapper> usable_table(const std::string& path, const console& c,
                                                     processing::load_report* report,
                                                     bool with_additions) {
    // The program's own table is read with the user's additions ahead of
    // it; a table given by name is read as it is.
    processing::table_load loaded = with_additions && path == c.files.table
                                        ? processing::load_table(path, c.files.table_local, report)
                                        : processing::load_table(path, report);
    const std::string shown = common::escaped(path);
    if (loaded.additions_failed) {
        std::fprintf(c.err, "zelmora-tag: cannot read your additions %s: %s\n",
                     common::escaped(c.files.table_local).c_str(),
                     fileio::error_text(loaded.error).c_str());
        return nullptr;
    }
    switch (loaded.error) {
    case 0:
        return std::move(loaded.table);
    case processing::table_empty:
        std::fprintf(c.err, "zelmora-tag: the district table %s holds no callsigns\n",
                     shown.c_str());
        break;
    case ENOMEM:
        std::fprintf(c.err, "zelmora-tag: not enough memory to load the district table %s\n",
                     shown.c_str());
        break;
    default:
        std::fprintf(c.err, "zelmora-tag: cannot read the district table %s: %s\n", shown.c_str(),
                     fileio::error_text(loaded.error).c_str());
        break;
    }
    return nullptr;
}

} // namespace cli
