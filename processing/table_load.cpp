// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_load.h"

#include "fileio/file.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace processing {

table_load load_table(const std::string& path, load_report* report) {
    table_load loaded;
    // The table's own loader reads a file it cannot open as empty: the
    // reason is asked of the file first.
    const fileio::native_file file =
        fileio::open_regular(path, fileio::open_mode::read, loaded.error);
    if (file.valid())
        fileio::close_file(file);
    if (loaded.error == 0) {
        try {
            loaded.table = std::make_unique<hashmapper>(path, report);
        } catch (const std::bad_alloc&) {
            loaded.error = ENOMEM;
        } catch (const std::length_error&) {
            loaded.error = ENOMEM;
        }
    }
    if (!loaded.table) {
        // The memory of a failed load is free again; an empty table is small.
        loaded.table = std::make_unique<hashmapper>(std::string());
    } else if (loaded.table->size() == 0) {
        loaded.error = table_empty;
    }
    return loaded;
}

} // namespace processing
