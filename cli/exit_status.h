// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag's exit statuses, each defined once with the line --help shows
// for it. Plain C++.
#pragma once

#include <span>
#include <string_view>

namespace cli {

enum exit_status : int {
    ok = 0,
    report_failed = 1, // done, but a report could not be written
    usage_error = 2,
    log_failed = 3,
    output_failed = 4,
    table_unusable = 5,
    table_faults = 6,      // --check-table found entries that are no current RDA districts, or
                           // faulty dated lines
    cant_connect = 10,     // --update
    cant_download = 11,    // --update
    save_failed = 12,      // --update, --install-table, --learn --add
    settings_refused = 13, // --update
};

struct exit_row {
    std::string_view codes; // "0", or several: "129, 130, 141, 143"
    std::string_view meaning;
};

// Every status in the order --help lists them.
inline constexpr exit_row exit_rows[] = {
    {"0", "every log was tagged (--districts: read; --check-table: every entry is a current "
          "RDA district; --update: installed, not required or not installed by choice; "
          "--install-table: installed; --learn: the table written)"},
    {"1", "every log was tagged, but this report could not be written"},
    {"2", "bad usage"},
    {"3", "a log could not be opened or read (or became shorter while it was read)"},
    {"4", "an output could not be written, or was refused (the log itself, the table, "
          "another log given, another user's link)"},
    {"5", "the district table is missing, unreadable, empty or too large for the memory "
          "(nothing is written); --install-table: FILE cannot be read or is no district table"},
    {"6", "--check-table: some entries of the table are not current RDA districts, or some "
          "dated lines have faults"},
    {"10", "--update: the server or the file cannot be reached (or the program's HTTP "
           "module cannot be loaded)"},
    {"11", "--update: the download failed or is no district table"},
    {"12", "--update, --install-table: rda.txt cannot be written (--local, --learn --add: "
           "rda-local.txt)"},
    {"13", "--update: Config.ini refuses the write (the new table is then in place)"},
    {"129, 130, 141, 143", "ended by SIGHUP, SIGINT, SIGPIPE (the reader of a pipe quit) or "
                           "SIGTERM; the partial output is removed"},
};

} // namespace cli
