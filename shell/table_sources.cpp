// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_sources.h"

#include "table.h"

#include "fileio/file.h"
#include "fileio/replacement.h"
#include "processing/tabletext.h"
#include "update/update.h"

#include <cerrno>
#include <utility>

namespace shell {

namespace {

// Reads `path` whole as a download is read: 0, or why not. A missing file
// is ENOENT unless `missing_is_empty`.
int read_whole(const std::string& path, std::string& text, bool missing_is_empty) {
    // The status decides the code: a file over update::max_body_bytes comes back as
    // fileio::too_large, which reason_text has its own words for.
    switch (fileio::read_whole_file(path, update::max_body_bytes, text)) {
    case fileio::read_status::ok:
        return 0;
    case fileio::read_status::missing:
        // Whatever the caller's string held before must not pass for the file's text when a
        // missing file counts as empty.
        text.clear();
        return missing_is_empty ? 0 : ENOENT;
    case fileio::read_status::too_large:
        return fileio::too_large;
    case fileio::read_status::failed:
        break;
    }
    // The failed status carries no error number, so the file is opened once more just to obtain
    // one.
    int error = 0;
    const fileio::native_file file = fileio::open_regular(path, fileio::open_mode::read, error);
    if (file.valid())
        fileio::close_file(file);
    // The second open may succeed where the read failed; EIO then stands for the failure, since 0
    // would tell the callers that the text was read.
    return error != 0 ? error : EIO;
}

} // namespace

added_entries add_to_additions(const std::string& path,
                               const std::vector<processing::table_entry>& entries) {
    added_entries result;
    std::string existing;
    result.error = read_whole(path, existing, true);
    if (result.error != 0)
        return result;
    result.merged = processing::merge_additions(existing, entries);
    // The counts in `merged` still go back with error 0, so a report can say that everything was
    // there already.
    if (result.merged.added == 0)
        return result;
    int error = 0;
    if (!fileio::write_file_atomically(path, result.merged.text, error)) {
        result.error = error;
        result.write_failed = true;
    }
    return result;
}

chosen_table read_chosen_table(const std::string& path) {
    chosen_table chosen;
    std::string text;
    chosen.error = read_whole(path, text, false);
    if (chosen.error != 0)
        return chosen;
    // An HTML page (a login page saved instead of the list) is no table,
    // whatever lines of it read like entries.
    if (processing::begins_with_markup(text)) {
        // Returning before the lines are read leaves `chosen.read` empty: for markup no line
        // counts are given.
        chosen.error = table_refused;
        return chosen;
    }
    chosen.read = processing::read_table_lines(text);
    // With no line taken, the refused ones decide: none refused gives table_empty, three refused
    // gives table_refused.
    if (chosen.read.lines_taken() == 0)
        chosen.error = chosen.read.refused.empty() ? table_empty : table_refused;
    else if (!processing::is_district_table(chosen.read))
        chosen.error = table_refused;
    return chosen;
}

installed_from_file install_table_forms(const std::string& from, const std::string& to) {
    installed_from_file result;
    chosen_table chosen = read_chosen_table(from);
    result.error = chosen.error;
    // Moved out before the error is looked at, so the caller can name the refused lines of a file
    // that was not installed.
    result.read = std::move(chosen.read);
    if (result.error != 0)
        return result;
    int error = 0;
    if (!fileio::write_file_atomically(to, processing::table_file_text(result.read.entries),
                                       error)) {
        result.error = error;
        result.write_failed = true;
    }
    return result;
}

installed_from_file add_table_file(const std::string& from, const std::string& to) {
    installed_from_file result;
    chosen_table chosen = read_chosen_table(from);
    result.error = chosen.error;
    result.read = std::move(chosen.read);
    if (result.error != 0)
        return result;
    // From here the error is that of the additions file; `write_failed` tells its write from its
    // read, and `merged` is handed on in either case.
    added_entries added = add_to_additions(to, result.read.entries);
    result.error = added.error;
    result.write_failed = added.write_failed;
    result.merged = std::move(added.merged);
    return result;
}

} // namespace shell
