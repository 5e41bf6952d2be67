// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --update: the district table update from the command line,
// over the same Qt-free sequence as the window's Update command.
#pragma once

// Runs the update with the command line's arguments (argv[0] is the
// program); returns the exit status.
int update_command(int argc, char** argv);

// zelmora-tag --install-table FILE: FILE checked as a download is and
// installed as the program's rda.txt; returns the exit status.
int install_table_command(int argc, char** argv);

// The --update and --install-table lines of the usage text.
extern const char update_usage[];
