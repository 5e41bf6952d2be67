// SPDX-License-Identifier: GPL-3.0-or-later
// The district table as the application layer holds it: loaded under the
// rule a download is judged by, with the reason when it is no usable table,
// described for the status panel, and installed from a file the user chose.
// Plain C++, no Qt; zelmora-tag --install-table uses the same installation.
#pragma once

#include "processing/table_load.h"
#include "processing/tabletext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Failures of a table, reported like errno values.
inline constexpr int table_empty = processing::table_empty; // the file holds no callsign
inline constexpr int table_refused = 0x20002;               // no district table (an HTML page, say)
inline constexpr int table_not_rda = 0x20003;    // most of its entries are no RDA districts
inline constexpr int table_body_empty = 0x20004; // a downloaded body of no bytes
// A log's output would be the district table in use (the output policy's
// refusal), reported like the codes above.
inline constexpr int table_is_output = 0x20005;

// What error_text() says for errno values, fileio's codes and the ones
// above, in English, for zelmora-tag.
std::string table_error_text(int error);

// Why a text that a table is made of cannot be used: 0 for a district
// table, else table_refused (an HTML page), table_empty (no entry of a
// callsign) or table_not_rda. The one rule for the table found at start,
// one loaded from a file and one downloaded.
int table_judgement(processing::body_kind kind);
int table_judgement(std::string_view text);

struct loaded_table {
    // Never null: a file that cannot be read or is refused gives an empty
    // table.
    std::unique_ptr<processing::hashmapper> table;
    // Why the table is not usable (errno, a code of fileio/file.h or of
    // the ones above); 0 when it is.
    int error = 0;
    // The file's modification time in seconds since 1970 UTC.
    std::optional<std::int64_t> modified;
    // Of the table's entries, those whose value is no current RDA district.
    std::size_t not_rda = 0;
    // The entries of the table's own file (not counting the additions).
    std::size_t entries = 0;
    // The user's additions: their file is there, and then their entries, or
    // why they cannot be read (the table is empty then: tagging without
    // the user's corrections would pass for tagging with them).
    bool with_additions = false;
    std::size_t additions_entries = 0;
    int additions_error = 0;
};

// Loads the table at `path`: a regular file of at most the download's
// limit that passes the download's checks, else an empty table with the
// reason. A file that passes is loaded by processing::load_table(), whose
// rule for running out of memory holds: an empty table with ENOMEM; nothing
// is thrown.
loaded_table load_table(const std::string& path);

// The table at `path` with the user's own additions at `additions` loaded
// ahead of it, as zelmora-tag loads them (processing::load_table with the
// additions): an entry of the additions wins over the table's of the same
// key. The table is judged as load_table(path) judges it; one that is
// refused or missing leaves the additions alone. No additions file is no
// fault, and then this is load_table(path).
loaded_table load_table(const std::string& path, const std::string& additions);

// Of the entries of the table file at `path`, those whose value is no
// current RDA district, as load_table() counts them; 0 when it cannot tell.
std::size_t entries_not_rda(const std::string& path);

// The status panel: "rda.txt: 12,345 entries, 2026-12-01" (the date is
// local), "no district table" when `entries` is 0 and the file is missing
// (or `error` is 0), else "no district table (rda.txt: why)". A table with
// `not_rda` entries that are no RDA district says so instead of the count and
// the date: "rda.txt: 1,271 of 1,732 entries are no RDA district".
std::string table_status(std::int32_t language, const std::string& path, std::size_t entries,
                         std::optional<std::int64_t> modified, int error = 0,
                         std::size_t not_rda = 0);

// The status panel with the user's additions (`loaded` as load_table()
// with the additions gave it, the table's `path`, the additions' file
// `additions`): without an additions file as table_status(); with one, the
// table's part, then "; rda-local.txt: 12 entries"; additions that cannot
// be read leave no table: "no district table (rda-local.txt: why)".
// Without `dated` the table's part leaves out its date when the additions
// follow it, so that both fit the status panel.
std::string table_status(std::int32_t language, const std::string& path,
                         const std::string& additions, const loaded_table& loaded,
                         bool dated = true);

struct installed_table {
    // 0 when installed; else why not (errno, fileio's codes, table_refused).
    int error = 0;
    // The same for the window: a refused file's table_judgement().
    int reason = 0;
    // The failure was the save of `to`, not the file chosen.
    bool save_failed = false;
    std::unique_ptr<processing::hashmapper> table;
    // Of its entries, those whose value is no current RDA district.
    std::size_t not_rda = 0;
};

// Installs the district table file `from` as `to`: read whole (a regular
// file of at most the download's limit), refused unless it passes the
// download's checks, saved with CR LF line ends in place of `to` whole or
// not at all, then loaded.
installed_table install_table_file(const std::string& from, const std::string& to);

} // namespace shell
