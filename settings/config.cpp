#include "config.h"

#include "inifile.h"

namespace settings {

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

} // namespace settings
