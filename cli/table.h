// SPDX-License-Identifier: GPL-3.0-or-later
// The district table of a zelmora-tag command: loaded by the programs' one
// loader, with the reason on the console when it cannot be used.
#pragma once

#include "console.h"

#include "processing/hashmapper.h"

#include <memory>
#include <string>

namespace cli {

// The table at `path` (the program's rda.txt when empty), counting in
// `report`; null, with the reason told, when it is missing, unreadable,
// empty or too large for the memory (exit status 5).
std::unique_ptr<processing::hashmapper> usable_table(const std::string& path, const console& c,
                                                     processing::load_report* report = nullptr);

// The table a command reads: the one given, else the program's.
std::string table_path(const std::string& given, const console& c);

} // namespace cli
