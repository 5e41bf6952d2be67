// SPDX-License-Identifier: GPL-3.0-or-later
// Where a district table comes from besides the update: a file the user
// chose, in rda.txt's forms or the award's, installed as rda.txt or added to
// the user's own additions (rda-local.txt), which the update never writes
// and which win over rda.txt. Plain C++, no Qt; zelmora-tag --install-table
// (--local), --learn --add and the window's Table menu all go through here.
#pragma once

#include "processing/table_forms.h"

#include <string>
#include <vector>

namespace shell {

struct added_entries {
    // 0 when the additions are as merged (also when nothing needed adding);
    // else why not (errno, fileio's codes), and the file is as it was.
    int error = 0;
    // The failure was the write, not the read of the file as it was.
    bool write_failed = false;
    processing::merged_additions merged;
};

// Merges `entries` into the additions file `path`: its text as it is (none
// when there is no file; at most the download's limit, a regular file),
// with the entries of keys it does not hold added at its end, written whole
// by a replacement or not at all. Nothing is written when nothing is added.
added_entries add_to_additions(const std::string& path,
                               const std::vector<processing::table_entry>& entries);

// A table file the user chose, read line by line in any of the forms.
struct chosen_table {
    // 0 when it is a district table; else why not: errno or fileio's codes
    // of the read, table_empty when no line gave an entry, table_refused
    // for an HTML page or a file of which more lines were refused than taken.
    int error = 0;
    processing::read_table read; // what its lines gave (also when refused)
};

// Reads `path` whole (a regular file of at most the download's limit) and
// its lines in any of the table forms.
chosen_table read_chosen_table(const std::string& path);

struct installed_from_file {
    // 0 when installed; else why not (as chosen_table's, or the write's).
    int error = 0;
    bool write_failed = false; // the failure was the write of the target
    processing::read_table read;
    // For the additions: what was added, what was there already.
    processing::merged_additions merged;
};

// Installs the table file `from` as the table `to`: its entries, checked
// line by line, in rda.txt's form with CR LF line ends, in place of `to`
// whole or not at all. A file that is no district table leaves `to` as it
// was.
installed_from_file install_table_forms(const std::string& from, const std::string& to);

// Adds the entries of the table file `from` to the additions file `to`, as
// add_to_additions does.
installed_from_file add_table_file(const std::string& from, const std::string& to);

} // namespace shell
