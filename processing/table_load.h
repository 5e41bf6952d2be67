// SPDX-License-Identifier: GPL-3.0-or-later
// The district table loaded for use, with the reason when it cannot be
// used: the one loader of the window and zelmora-tag, and its one rule for
// running out of memory. Plain C++, no Qt.
#pragma once

#include "hashmapper.h"

#include <memory>
#include <string>

namespace processing {

// The table holds no callsign (reported like an errno value; all errno
// values lie far below it, fileio's codes too).
inline constexpr int table_empty = 0x20001;

struct table_load {
    // Never null: a table that cannot be used is an empty one.
    std::unique_ptr<hashmapper> table;
    // Why the table cannot be used: the errno (or fileio code) of a file
    // that cannot be opened as a regular file, ENOMEM when it does not fit
    // in memory, table_empty when it holds no callsign; 0 when it is usable.
    int error = 0;
    // With the user's additions: the additions, not the table, cannot be
    // read (`error` is theirs).
    bool additions_failed = false;
    // The additions were there and are loaded ahead of the table.
    bool with_additions = false;
};

// Loads the table at `path`, counting in `report` as the hashmapper does.
// Running out of memory while it loads (std::bad_alloc, std::length_error)
// frees what was loaded and gives an empty table with ENOMEM: never an
// exception, never an abort.
table_load load_table(const std::string& path, load_report* report = nullptr);

// The table at `path` with the user's own additions at `additions` (same
// forms) loaded ahead of it: an entry of the additions wins over the
// table's of the same key, as an earlier line wins within one file. No
// additions file is no fault; one that is there but cannot be opened as a
// regular file is (additions_failed), since tagging without the user's
// corrections would pass for tagging with them. The additions alone make a
// usable table when there is no table at `path`. In `report`, file 0 is the
// additions', file 1 the table's.
table_load load_table(const std::string& path, const std::string& additions,
                      load_report* report = nullptr);

} // namespace processing
