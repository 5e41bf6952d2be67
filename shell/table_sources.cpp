// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_sources.h"

#include "fileio/file.h"
#include "fileio/replacement.h"
#include "update/update.h"

#include <cerrno>

namespace shell {

added_entries add_to_additions(const std::string& path,
                               const std::vector<processing::table_entry>& entries) {
    added_entries result;
    std::string existing;
    switch (fileio::read_whole_file(path, update::max_body_bytes, existing)) {
    case fileio::read_status::ok:
    case fileio::read_status::missing:
        break;
    case fileio::read_status::too_large:
        result.error = fileio::too_large;
        return result;
    case fileio::read_status::failed: {
        int error = 0;
        const fileio::native_file file = fileio::open_regular(path, fileio::open_mode::read, error);
        if (file.valid())
            fileio::close_file(file);
        result.error = error != 0 ? error : EIO;
        return result;
    }
    }
    result.merged = processing::merge_additions(existing, entries);
    if (result.merged.added == 0)
        return result;
    int error = 0;
    if (!fileio::write_file_atomically(path, result.merged.text, error)) {
        result.error = error;
        result.write_failed = true;
    }
    return result;
}

} // namespace shell
