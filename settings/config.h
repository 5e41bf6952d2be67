// The program's three settings in Config.ini, and day numbers. Plain C++, no Qt.
#pragma once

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

// A date and time as days since 30 December 1899 00:00 (day 0) with the time
// of day as the fraction, as OLE Automation dates count them.
double ole_datetime(int year, int month, int day, int hour, int minute, double second);

// The whole-day part of an OLE date-time, cut toward zero.
std::int32_t day_number(double ole_date);

// The current local date and time as an OLE date-time.
double ole_now_local();

} // namespace settings
