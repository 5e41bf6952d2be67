// SPDX-License-Identifier: GPL-3.0-or-later
#include "config.h"

#include "inifile.h"

namespace settings {

// Ties each setting to a section and key of one INI file and keeps no state between calls. Every
// function builds a short-lived inifile on the given path, and each read or write there opens the
// file anew. Readers turn a missing file or key into a default or nullopt, while writers let
// write_error pass to the caller. A key's name is spelled out in both its reader and its writer,
// so the two must change together.
stored_values read_config(const std::string& path) {
    inifile ini(path);
    stored_values values;
    values.language = ini.read_integer("General", "Language", 0);
    values.size = ini.read_integer("Version", "Size", 0);
    values.date = ini.read_integer("Version", "Date", 0);
    return values;
}

void write_language(const std::string& path, std::int32_t language) {
    inifile ini(path);
    ini.write_integer("General", "Language", language);
}

void write_version(const std::string& path, std::int32_t size, std::int32_t date) {
    inifile ini(path);
    ini.write_integer("Version", "Size", size);
    ini.write_integer("Version", "Date", date);
}

std::optional<std::string> read_update_url(const std::string& path) {
    auto url = inifile(path).read_text("Update", "Url");
    if (!url || url->empty())
        return std::nullopt;
    return url;
}

void write_update_url(const std::string& path, const std::string& url) {
    // A line end would cut the value short, and the rest would be read back as a line of its own,
    // even as a section header.
    if (url.find_first_of("\r\n") != std::string::npos)
        return;
    inifile(path).write_text("Update", "Url", url);
}

bool read_from_exchange(const std::string& path) {
    return inifile(path).read_integer("General", "FromExchange", 0) == 1;
}

void write_from_exchange(const std::string& path, bool on) {
    inifile(path).write_integer("General", "FromExchange", on ? 1 : 0);
}

std::string read_log_folder(const std::string& path) {
    return inifile(path).read_text("General", "LogFolder").value_or(std::string());
}

void write_log_folder(const std::string& path, const std::string& folder) {
    if (folder.find_first_of("\r\n") != std::string::npos)
        return;
    inifile(path).write_text("General", "LogFolder", folder);
}

} // namespace settings
