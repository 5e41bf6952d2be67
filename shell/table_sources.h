// SPDX-License-Identifier: GPL-3.0-or-later
// Where a district table comes from besides the update: entries added to
// the user's own additions (rda-local.txt), which the update never writes
// and which win over rda.txt. Plain C++, no Qt; zelmora-tag --install-table
// --local, --learn --add and the window's "Learn from logs" all add through
// here.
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

} // namespace shell
