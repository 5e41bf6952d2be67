// SPDX-License-Identifier: GPL-3.0-or-later
// Names of files: their folder, the program's own folder, the file a chain
// of symbolic links leads to, the user's own folders. UTF-8 names. Plain
// C++, no Qt; one implementation per system (paths_posix.cpp,
// paths_windows.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace fileio {

// The separator of the system's own names: '\\' on Windows, '/' elsewhere.
// Names that the program makes itself use it; names it is given may also
// hold '/' on Windows, which every function here takes as well.
#ifdef _WIN32
inline constexpr char separator = '\\';
#else
inline constexpr char separator = '/';
#endif

// Whether `c` ends a folder in a name: '/', and on Windows '\\' too.
constexpr bool is_separator(char c) {
    return c == '/' || c == separator;
}

// The folder part of `path`, trailing separator included ('/', and on
// Windows '\\' and a drive's "C:" too); empty for a bare name.
std::string folder_of(const std::string& path);

// The file name of `path`: what follows its folder part (all of a bare
// name; empty for a name that ends in a separator).
inline std::string file_name_of(const std::string& path) {
    return path.substr(folder_of(path).size());
}

// `folder` with a separator at its end, unless it is empty or has one.
inline std::string with_separator(std::string folder) {
    if (!folder.empty() && !is_separator(folder.back()))
        folder += separator;
    return folder;
}

// Whether `a` and `b`, two names in one folder, name the same file: byte for
// byte on POSIX; on Windows in any letter case, as its file systems compare
// names (A_RDA.ADI is a_rda.adi, also before either exists).
bool same_name_in_folder(const std::string& a, const std::string& b);

// The folder of the running executable, trailing separator included (from
// /proc/self/exe, or GetModuleFileNameW); empty when it cannot be told.
std::string executable_folder();

// Whether the kernel's protected_symlinks rule lets a process whose user is
// `user` follow a link owned by `link_owner` that stands in a folder of mode
// `folder_mode` owned by `folder_owner`: the link is the user's own, or the
// folder is not both sticky and world-writable, or the folder's owner owns
// the link. A link that another user planted in /tmp or a shared folder
// fails it. POSIX only: Windows has no such folders.
bool may_follow_link(std::uint32_t user, std::uint32_t link_owner, std::uint32_t folder_mode,
                     std::uint32_t folder_owner);

// Where a write through a name lands.
struct write_target {
    std::string path; // the name itself, or the end of its chain of links
    int error = 0;    // ELOOP, unsafe_link or the errno of reading a link
    std::string link; // the link refused with unsafe_link
};

// The name a write through `path` reaches: `path` itself unless it is a
// symbolic link, else the end of its chain of links (a relative link counts
// from the link's own folder). The end need not exist. Each link is followed
// only where may_follow_link() allows it for this process, whatever the
// system's own setting: the program resolves links itself and then renames
// over the end, where the kernel's rule would never be asked. A loop, or a
// chain longer than the kernel follows (40 links), fails with ELOOP. On
// Windows, links and junctions lead where the system resolves them, and a
// loop fails with ELOOP too.
write_target target_for_writing(const std::string& path);

// The end of `path`'s chain of links as a read reaches it, with no check of
// who owns the links; `path` itself when the chain cannot be followed.
std::string link_end(const std::string& path);

// True when the name itself (links not followed) is a FIFO, a device or a
// socket (on Windows a reserved device name, a pipe or a console): something
// that a write goes into rather than a file to replace.
bool is_special_file(const std::string& path);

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
