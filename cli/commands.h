// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag's commands, one unit each (tag.cpp, districts.cpp,
// check_table.cpp, update.cpp, install_table.cpp, learn.cpp): each runs with the
// arguments parsed for it and returns the exit status (exit_status.h).
#pragma once

#include "console.h"
#include "options.h"

namespace cli {

int tag_command(const arguments& args, console& c);
int districts_command(const arguments& args, console& c);
int check_table_command(const arguments& args, console& c);
int update_command(const arguments& args, console& c);
int install_table_command(const arguments& args, console& c);
int learn_command(const arguments& args, console& c);

// --help: the usage text and where the program's files are.
int help_command(console& c);
// --version.
int version_command(console& c);

// The unit of `what`.
int run_command(const arguments& args, console& c);

} // namespace cli
