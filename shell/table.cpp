// SPDX-License-Identifier: GPL-3.0-or-later
#include "table.h"

#include "common/civil.h"
#include "fileio/file.h"
#include "fileio/paths.h"
#include "processing/hashmapper.h"
#include "processing/table_load.h"
#include "processing/tabletext.h"
#include "settings/dates.h"
#include "update/update.h"

#include "texts.h"

#include <cerrno>
#include <cstdio>
#include <new>

namespace shell {

namespace {

// Why `path` could not be read whole: the errno of opening it, else EIO.
int read_failure(const std::string& path) {
    // The read status carries no errno, so the file is opened again just to learn one. If that
    // succeeds, the fault lay in the reading, and EIO stands for it.
    int error = 0;
    const fileio::native_file file = fileio::open_regular(path, fileio::open_mode::read, error);
    if (file.valid())
        fileio::close_file(file);
    return error != 0 ? error : EIO;
}

// Reads a table file whole as a download is read; 0, or why not.
int read_table_file(const std::string& path, std::string& body) {
    switch (fileio::read_whole_file(path, update::max_body_bytes, body)) {
    case fileio::read_status::ok:
        return 0;
    case fileio::read_status::missing:
        return ENOENT;
    case fileio::read_status::too_large:
        return fileio::too_large;
    case fileio::read_status::failed:
        return read_failure(path);
    }
    // Reached only by a status outside the four cases.
    return EIO;
}

// Stands in wherever a table is refused, so that callers can use `table` without a null check.
std::unique_ptr<processing::hashmapper> empty_table() {
    return std::make_unique<processing::hashmapper>(std::string());
}

} // namespace

std::string table_error_text(int error) {
    switch (error) {
    case table_empty:
        return "the file holds no callsigns";
    case table_refused:
        return "the file is no district table";
    case table_not_rda:
        return "most of its entries are not RDA districts";
    case table_body_empty:
        return "the file is empty";
    case table_is_output:
        return "the output is the district table";
    default:
        return fileio::error_text(error);
    }
}

// Maps the judgement onto the codes that table_error_text() words. A kind outside the cases counts
// as refused, never as usable.
int table_judgement(processing::body_kind kind) {
    switch (kind) {
    case processing::body_kind::table:
        return 0;
    case processing::body_kind::markup:
        return table_refused;
    case processing::body_kind::no_callsign:
        return table_empty;
    case processing::body_kind::not_rda:
        return table_not_rda;
    }
    return table_refused;
}

int table_judgement(std::string_view text) {
    return table_judgement(processing::judge_body(text));
}

// Two passes over the file: the first judges its text, the second builds the table from the path.
// The modification time is taken before either, so a refused file has one as well.
loaded_table load_table(const std::string& path) {
    loaded_table loaded;
    loaded.modified = fileio::modification_time(path);
    try {
        // The text is judged, then freed before the table is built.
        std::string text;
        loaded.error = read_table_file(path, text);
        if (loaded.error == 0)
            loaded.error = table_judgement(text);
    } catch (const std::bad_alloc&) {
        // Running out of memory while judging takes the same way out as a refused file: an empty
        // table, with ENOMEM as the reason.
        loaded.error = ENOMEM;
    }
    // A refused file gives no entries at all: not even those of its lines
    // that look like entries are used.
    if (loaded.error != 0) {
        loaded.table = empty_table();
        return loaded;
    }
    processing::load_report report;
    processing::table_load table = processing::load_table(path, &report);
    loaded.table = std::move(table.table);
    // The second pass reads the file afresh, so it can fail although the text passed. `not_rda`
    // then stays 0.
    loaded.error = table.error;
    if (loaded.error == 0)
        loaded.not_rda = report.entries_not_rda;
    loaded.entries = loaded.table->size();
    return loaded;
}

// Loads the table alone first, for its error, date and counts, and then again with the additions
// ahead of it. `error` describes the table's own file throughout, `additions_error` the additions,
// so one can be set without the other.
loaded_table load_table(const std::string& path, const std::string& additions) {
    // A trial opening, to tell a missing additions file from one that cannot be opened. Only
    // ENOENT counts as missing; EACCES, for one, ends in an empty table with that code in
    // `additions_error`.
    int open_error = 0;
    if (const fileio::native_file file =
            fileio::open_regular(additions, fileio::open_mode::read, open_error);
        file.valid())
        fileio::close_file(file);
    loaded_table loaded = load_table(path);
    if (open_error == ENOENT)
        return loaded;
    loaded.with_additions = true;
    if (open_error != 0) {
        loaded.additions_error = open_error;
        // Only the table is emptied: `entries` and `error` still describe the table's own file. A
        // caller has to look at `additions_error` first, as table_status() does.
        loaded.table = empty_table();
        return loaded;
    }
    // The table's own entries are counted, then it makes room for the one
    // read with the additions ahead of it.
    const bool table_used = loaded.error == 0;
    // From here `table` is null until one of the paths below fills it again, so a new early return
    // must set it. Freeing it now avoids holding two full tables at once.
    loaded.table.reset();
    processing::table_load both =
        table_used ? processing::load_table(path, additions) : processing::load_table(additions);
    // Files that hold no callsign are no failure here: an additions file without entries leaves
    // the table as it is.
    if (both.error != 0 && both.error != processing::table_empty) {
        // Read as zelmora-tag reads it: an additions file that cannot be
        // read (or no memory for it) leaves no table.
        loaded.additions_error = both.error;
        loaded.table = empty_table();
        return loaded;
    }
    loaded.table = std::move(both.table);
    if (!table_used) {
        // Nothing but the additions was loaded, so the size of the table is their count. `error`
        // keeps the reason why the table's own file was not used.
        loaded.additions_entries = loaded.table->size();
        return loaded;
    }
    // The size of the combined table cannot give this count, because entries of the same key fall
    // together: 100 entries and 5 additions, 2 of them for keys the table has, make 103. Loading
    // the additions alone gives 5.
    try {
        loaded.additions_entries = processing::load_table(additions).table->size();
    } catch (const std::bad_alloc&) {
        // The count only serves the status text, so lack of memory here costs the number and not
        // the table already loaded.
        loaded.additions_entries = 0;
    }
    return loaded;
}

std::size_t entries_not_rda(const std::string& path) {
    try {
        processing::load_report report;
        const processing::hashmapper table(path, &report);
        return report.entries_not_rda;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::string table_status(std::int32_t language, const std::string& path, std::size_t entries,
                         std::optional<std::int64_t> modified, int error, std::size_t not_rda) {
    const std::string name = fileio::file_name_of(path);
    // Without entries a missing file and one without an error read alike; any other error is named
    // together with the file.
    if (entries == 0) {
        if (error == 0 || error == ENOENT)
            return std::string(tr(language, text::status_no_table));
        return fill(tr(language, text::status_refused), {name, reason_text(language, error)});
    }
    std::string date = "?";
    if (modified) {
        const std::int64_t local = *modified + settings::current_utc_offset();
        // Division rounds toward zero, so negative times need the shift by 86399 to land on the
        // day before. For -1 this gives -86400 / 86400 = -1, which is 1969-12-31; plain division
        // would give day 0, 1970-01-01.
        const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const civil::date d = civil::civil_from_days(days);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(d.year),
                      d.month, d.day);
        date = buffer;
    }
    // This wording has no room for the date, so `date` goes unused here.
    if (not_rda > 0)
        return fill(tr(language, text::status_not_rda),
                    {name, grouped(language, not_rda), grouped(language, entries)});
    return fill(tr(language, text::status_table),
                {name, counted(language, text::noun_entries, entries), date});
}

std::string table_status(std::int32_t language, const std::string& path,
                         const std::string& additions, const loaded_table& loaded, bool dated) {
    const std::string extra = fileio::file_name_of(additions);
    if (loaded.additions_error != 0)
        return fill(tr(language, text::status_refused),
                    {extra, reason_text(language, loaded.additions_error)});
    if (!loaded.with_additions)
        return table_status(language, path, loaded.entries, loaded.modified, loaded.error,
                            loaded.not_rda);
    std::string own;
    // The wording for entries that are no RDA district carries no date, so it is used even when
    // `dated` is false.
    if (loaded.entries > 0 && loaded.error == 0 && (dated || loaded.not_rda > 0))
        own = table_status(language, path, loaded.entries, loaded.modified, 0, loaded.not_rda);
    else if (loaded.entries > 0 && loaded.error == 0)
        own = fill(
            tr(language, text::status_additions),
            {fileio::file_name_of(path), counted(language, text::noun_entries, loaded.entries)});
    else if (loaded.error == 0 || loaded.error == ENOENT)
        own = fill(tr(language, text::status_no_file), {fileio::file_name_of(path)});
    else
        own = fill(tr(language, text::status_file_refused),
                   {fileio::file_name_of(path), reason_text(language, loaded.error)});
    return own + "; " +
           fill(tr(language, text::status_additions),
                {extra, counted(language, text::noun_entries, loaded.additions_entries)});
}

installed_table install_table_file(const std::string& from, const std::string& to) {
    installed_table result;
    std::string body;
    result.error = read_table_file(from, body);
    if (result.error != 0) {
        result.reason = result.error;
        return result;
    }
    result.reason = table_judgement(body);
    if (result.reason != 0) {
        // The two codes part here: a file without callsigns gives `error` table_refused, while
        // `reason` keeps table_empty.
        result.error = table_refused;
        return result;
    }
    int error = 0;
    // `to` is first touched here, after both checks, so a file that fails them leaves the
    // installed table alone.
    if (!processing::save_table(to, body, error)) {
        result.error = result.reason = error;
        result.save_failed = true;
        return result;
    }
    // Assigning a new string gives up the text before the table is built; clear() need not release
    // its memory.
    body = std::string();
    loaded_table loaded = load_table(to);
    result.table = std::move(loaded.table);
    result.not_rda = loaded.not_rda;
    return result;
}

} // namespace shell
