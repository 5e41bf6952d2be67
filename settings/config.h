// SPDX-License-Identifier: GPL-3.0-or-later
// The program's settings in Config.ini. Plain C++, no Qt.
#pragma once

#include "dates.h"

#include <cstdint>
#include <optional>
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

// [Update] Url: the address of the published table that replaces the
// built-in one; nullopt when the key is missing or empty.
std::optional<std::string> read_update_url(const std::string& path);

// Writes [Update] Url; an empty one stands for the built-in address. An
// address holding a line end cannot be kept in the file and is not written.
// Throws write_error when refused.
void write_update_url(const std::string& path, const std::string& url);

// [General] FromExchange: 1 when the district sent in a contact's exchange
// (SRX_STRING) goes ahead of the table's; missing or any other value: no.
bool read_from_exchange(const std::string& path);
// Writes [General] FromExchange as 1 or 0. Throws write_error when refused.
void write_from_exchange(const std::string& path, bool on);

// [General] LogFolder: the folder of the log chosen last; empty when none.
std::string read_log_folder(const std::string& path);

// Writes [General] LogFolder. A name holding a line end cannot be kept in
// the file and is not written. Throws write_error when refused.
void write_log_folder(const std::string& path, const std::string& folder);

} // namespace settings
