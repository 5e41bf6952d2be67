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

namespace shell {

std::string table_error_text(int error) {
    switch (error) {
    case table_empty:
        return "the file holds no callsigns";
    case table_refused:
        return "the file is no district table";
    default:
        return fileio::error_text(error);
    }
}

loaded_table load_table(const std::string& path) {
    processing::table_load loaded = processing::load_table(path);
    return {std::move(loaded.table), loaded.error, fileio::modification_time(path)};
}

std::string table_status(std::int32_t language, const std::string& path, std::size_t entries,
                         std::optional<std::int64_t> modified) {
    if (entries == 0)
        return std::string(tr(language, text::status_no_table));
    const std::string name = fileio::file_name_of(path);
    std::string date = "?";
    if (modified) {
        const std::int64_t local = *modified + settings::current_utc_offset();
        const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const civil::date d = civil::civil_from_days(days);
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d", static_cast<long long>(d.year),
                      d.month, d.day);
        date = buffer;
    }
    return fill(tr(language, text::status_table), {name, grouped(entries), date});
}

installed_table install_table_file(const std::string& from, const std::string& to) {
    installed_table result;
    std::string body;
    switch (fileio::read_whole_file(from, update::max_body_bytes, body)) {
    case fileio::read_status::ok:
        break;
    case fileio::read_status::missing:
        result.error = ENOENT;
        return result;
    case fileio::read_status::too_large:
        result.error = fileio::too_large;
        return result;
    case fileio::read_status::failed: {
        int error = 0;
        const fileio::native_file file = fileio::open_regular(from, fileio::open_mode::read, error);
        if (file.valid())
            fileio::close_file(file);
        result.error = error != 0 ? error : EIO;
        return result;
    }
    }
    if (!processing::looks_like_table(body)) {
        result.error = table_refused;
        return result;
    }
    int error = 0;
    if (!processing::save_table(to, body, error)) {
        result.error = error;
        result.save_failed = true;
        return result;
    }
    body = std::string();
    result.table = load_table(to).table;
    return result;
}

} // namespace shell
