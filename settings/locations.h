// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's own files live: Config.ini, the district table it
// reads, the one the update writes and the user's own additions beside it.
// A portable copy keeps them beside its executable; an installed copy
// (chosen when it is built) keeps them in the user's XDG folders (on Windows
// in %APPDATA%\Zelmora\) and reads a table shipped with the package until
// the user has a copy of their own. Both executables use this one rule. No
// Qt.
#pragma once

#include <string>

namespace settings {

struct locations {
    bool installed = false;
    std::string config;       // Config.ini, read at start and written
    std::string table;        // rda.txt to load
    std::string table_update; // rda.txt the update replaces
    // rda-local.txt beside table_update: the user's own entries, which win
    // over rda.txt's and which the update never writes.
    std::string table_local;
    std::string shipped; // the package's rda.txt; empty for a portable copy
};

// The variables the installed rule looks at; null for an unset variable.
struct xdg_environment {
    const char* home = nullptr;
    const char* config_home = nullptr; // XDG_CONFIG_HOME
    const char* data_home = nullptr;   // XDG_DATA_HOME
};

// Everything in `folder` (a trailing separator added when missing).
locations portable_locations(std::string folder);

// Config.ini in $XDG_CONFIG_HOME/zelmora/, rda.txt in $XDG_DATA_HOME/zelmora/
// (defaults ~/.config and ~/.local/share; relative values are ignored, as
// the XDG rules say). The table read is the user's copy when it exists, else
// `shipped` when that exists, else the user's copy's path.
locations installed_locations(const xdg_environment& environment, const std::string& shipped);

// Config.ini and rda.txt in `appdata`\Zelmora\, the Windows form of an
// installed copy; the table read is chosen as installed_locations() does.
locations roaming_locations(const std::string& appdata, const std::string& shipped);

// This build's rule for the running program: the executable's folder, or
// the XDG folders with the table shipped in <prefix>/share/zelmora/ (on
// Windows %APPDATA%\Zelmora\ with the table shipped beside the program).
locations program_locations();

// True when this build is an installed one.
bool installed_build();

// The folder of the manual's pages (zelmora.en.html, zelmora.ru.html) of the
// running program, trailing separator included: "manual" beside the
// executable in a portable copy and on Windows, <prefix>/share/zelmora/manual/
// in an installed one; empty when the executable's folder cannot be told.
std::string manual_folder();

// Creates the folders of Config.ini and of the updated table when missing
// (new folders with mode 0700). Failures are left to the writes that follow,
// which report the file they could not write.
void create_folders(const locations& where);

// A few lines for --help and similar: which files are read and written where.
std::string describe(const locations& where);

} // namespace settings
