// Names of files: their folder, the program's own folder, the file a chain
// of symbolic links leads to, the user's own folders. UTF-8 names. Plain
// C++, no Qt; one implementation per system (paths_posix.cpp,
// paths_windows.cpp).
#pragma once

#include <string>

namespace fileio {

// The folder part of `path`, trailing separator included ('/', and on
// Windows '\\' and a drive's "C:" too); empty for a bare name.
std::string folder_of(const std::string& path);

// The folder of the running executable, trailing separator included (from
// /proc/self/exe, or GetModuleFileNameW); empty when it cannot be told.
std::string executable_folder();

// The name a write through `path` reaches: `path` itself unless it is a
// symbolic link, else the end of its chain of links (a relative link counts
// from the link's own folder). The end need not exist. `path` itself when
// the chain is too long to follow.
std::string link_target(const std::string& path);

// True when `path` leads (through any links) to a regular file.
bool is_regular_file(const std::string& path);

// The user's home folder as the system's user database knows it (the
// passwd entry, the Windows profile folder); "/" when it cannot be told.
std::string account_home_folder();

// The folder where programs keep the user's own files that roam with the
// account: %APPDATA% on Windows; empty on POSIX, which has no such folder.
std::string roaming_data_folder();

// Creates the folders of `path`'s folder part that are missing, each with
// `mode`, as mkdir -p does. Failures are left to whatever uses the folder.
void create_folders_of(const std::string& path, unsigned mode);

} // namespace fileio
