// Names of files: their folder, the program's own folder, the file a chain
// of symbolic links leads to. Plain C++, no Qt; POSIX.
#pragma once

#include <string>

namespace fileio {

// The folder part of `path`, trailing '/' included; empty for a bare name.
std::string folder_of(const std::string& path);

// The folder of the running executable, trailing '/' included, from
// /proc/self/exe; empty when it cannot be told.
std::string executable_folder();

// The name a write through `path` reaches: `path` itself unless it is a
// symbolic link, else the end of its chain of links (a relative link counts
// from the link's own folder). The end need not exist. `path` itself when
// the chain is too long to follow.
std::string link_target(const std::string& path);

// True when `path` leads (through any links) to a regular file.
bool is_regular_file(const std::string& path);

// Creates the folders of `path`'s folder part that are missing, each with
// `mode`, as mkdir -p does. Failures are left to whatever uses the folder.
void create_folders_of(const std::string& path, unsigned mode);

} // namespace fileio
