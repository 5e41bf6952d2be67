// SPDX-License-Identifier: GPL-3.0-or-later
// The district table as the application layer holds it: loaded with the
// reason when it is no usable table, described for the status panel, and
// installed from a file the user chose. Plain C++, no Qt; zelmora-tag
// --install-table uses the same installation.
#pragma once

#include "processing/table_load.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace shell {

// Failures of a table, reported like errno values.
inline constexpr int table_empty = processing::table_empty; // the file holds no callsign
inline constexpr int table_refused = 0x20002;               // no district table (an HTML page, say)

// What error_text() says for errno values, fileio's codes and the two above.
std::string table_error_text(int error);

struct loaded_table {
    // Never null: a file that cannot be read gives an empty table.
    std::unique_ptr<processing::hashmapper> table;
    // Why the table is not usable (errno, or table_empty); 0 when it is.
    int error = 0;
    // The file's modification time in seconds since 1970 UTC.
    std::optional<std::int64_t> modified;
};

// Loads the table at `path` by processing::load_table(), whose rule for
// running out of memory holds: an empty table with ENOMEM.
loaded_table load_table(const std::string& path);

// The status panel: "rda.txt: 12,345 entries, 2026-12-01" (the date is
// local), or "no district table" when `entries` is 0.
std::string table_status(std::int32_t language, const std::string& path, std::size_t entries,
                         std::optional<std::int64_t> modified);

struct installed_table {
    // 0 when installed; else why not (errno, fileio's codes, table_refused).
    int error = 0;
    // The failure was the save of `to`, not the file chosen.
    bool save_failed = false;
    std::unique_ptr<processing::hashmapper> table;
};

// Installs the district table file `from` as `to`: read whole (a regular
// file of at most the download's limit), refused unless it passes the
// download's checks, saved with CR LF line ends in place of `to` whole or
// not at all, then loaded.
installed_table install_table_file(const std::string& from, const std::string& to);

} // namespace shell
