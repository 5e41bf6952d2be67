// SPDX-License-Identifier: GPL-3.0-or-later
// The district table of a zelmora-tag command: loaded by the programs' one
// loader, with the reason on the console when it cannot be used.
#pragma once

#include "console.h"

#include "processing/hashmapper.h"

#include <memory>
#include <string>

namespace cli {

// The table at `path`, counting in `report`; the program's rda.txt is read
// with the user's additions (rda-local.txt) ahead of it, whose entries win,
// unless `with_additions` is false.
// Null, with the reason told, when it is missing, unreadable, empty or too
// large for the memory, or the additions are there but cannot be read (exit
// status 5).
std::unique_ptr<processing::hashmapper> usable_table(const std::string& path, const console& c,
                                                     processing::load_report* report = nullptr,
                                                     bool with_additions = true);

// The table a command reads: the one given, else the program's.
std::string table_path(const std::string& given, const console& c);

} // namespace cli
