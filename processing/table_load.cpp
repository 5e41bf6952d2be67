// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_load.h"

#include "fileio/file.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace processing {

namespace {

// Whether `path` opens as a regular file for reading; the error when not.
int open_error(const std::string& path) {
    int error = 0;
    const fileio::native_file file = fileio::open_regular(path, fileio::open_mode::read, error);
    if (file.valid())
        fileio::close_file(file);
    return error;
}

// `loaded` with its table made by `make`: ENOMEM when it does not fit, and
// an empty table then, or table_empty when it holds no callsign.
template <class Make> void fill(table_load& loaded, Make make) {
    try {
        loaded.table = make();
    } catch (const std::bad_alloc&) {
        loaded.error = ENOMEM;
    } catch (const std::length_error&) {
        loaded.error = ENOMEM;
    }
    if (!loaded.table) {
        // The memory of a failed load is free again; an empty table is small.
        loaded.table = std::make_unique<hashmapper>(std::string());
    } else if (loaded.table->size() == 0) {
        loaded.error = table_empty;
    }
}

} // namespace

table_load load_table(const std::string& path, load_report* report) {
    table_load loaded;
    // The table's own loader reads a file it cannot open as empty: the
    // reason is asked of the file first.
    loaded.error = open_error(path);
    if (loaded.error != 0) {
        loaded.table = std::make_unique<hashmapper>(std::string());
        return loaded;
    }
    fill(loaded, [&] { return std::make_unique<hashmapper>(path, report); });
    return loaded;
}

table_load load_table(const std::string& path, const std::string& additions, load_report* report) {
    const int additions_error = open_error(additions);
    if (additions_error == ENOENT)
        return load_table(path, report);
    table_load loaded;
    if (additions_error != 0) {
        loaded.error = additions_error;
        loaded.additions_failed = true;
        loaded.table = std::make_unique<hashmapper>(std::string());
        return loaded;
    }
    // No table beside the additions leaves the additions alone; a table
    // that is there but cannot be read is a fault as it is without them.
    const int table_error = open_error(path);
    if (table_error != 0 && table_error != ENOENT) {
        loaded.error = table_error;
        loaded.table = std::make_unique<hashmapper>(std::string());
        return loaded;
    }
    loaded.with_additions = true;
    fill(loaded, [&] {
        return std::make_unique<hashmapper>(std::vector<std::string>{additions, path}, report);
    });
    // Additions without an entry and no table: the table is what is missing.
    if (loaded.error == table_empty && table_error != 0)
        loaded.error = table_error;
    return loaded;
}

} // namespace processing
