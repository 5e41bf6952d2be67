// Files that are replaced whole or not at all: the new contents go to a new
// file beside the target, which is then renamed over it. Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace processing {

// The folder part of `path`, trailing '/' included; empty for a bare name.
std::string folder_of(const std::string& path);

// A fresh, hidden name in the folder of `target` for a temporary file that
// will take the target's place. Open it exclusively: it may exist already.
std::string temp_name_beside(const std::string& target);

// Gives the file `replacement` the permission bits of the file at `path`, if
// that is a regular file, so a replacement keeps the old file's mode.
void keep_mode_of(const std::string& path, const std::string& replacement);

// Writes `bytes` to a new file beside `path`, syncs it and renames it over
// `path`. On failure returns false with `error` set to the errno value, and
// leaves `path` as it was and no temporary file behind.
bool write_file_atomically(const std::string& path, std::string_view bytes, int& error);

// The folder of the running executable, trailing '/' included, from
// /proc/self/exe; empty when it cannot be told.
std::string executable_folder();

} // namespace processing
