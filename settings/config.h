// The program's three settings in Config.ini. Plain C++, no Qt.
#pragma once

#include "dates.h"

#include <cstdint>
#include <string>

namespace settings {

struct stored_values {
    std::int32_t language = 0; // [General] Language
    std::int32_t size = 0;     // [Version] Size
    std::int32_t date = 0;     // [Version] Date
};

// Reads [General] Language, [Version] Size and [Version] Date, default 0 each.
stored_values read_config(const std::string& path);

// Writes [General] Language. Throws write_error when refused.
void write_language(const std::string& path, std::int32_t language);

// Writes [Version] Size, then [Version] Date. Throws write_error when refused
// (a refused Size write leaves Date unwritten).
void write_version(const std::string& path, std::int32_t size, std::int32_t date);

} // namespace settings
