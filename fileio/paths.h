// Names of files: their folder, the program's own folder, the file a chain
// of symbolic links leads to. Plain C++, no Qt; POSIX.
#pragma once

#include <string>
#include <sys/types.h>

namespace fileio {

// The folder part of `path`, trailing '/' included; empty for a bare name.
std::string folder_of(const std::string& path);

// The folder of the running executable, trailing '/' included, from
// /proc/self/exe; empty when it cannot be told.
std::string executable_folder();

// Whether the kernel's protected_symlinks rule lets a process whose user is
// `user` follow a link owned by `link_owner` that stands in a folder of mode
// `folder_mode` owned by `folder_owner`: the link is the user's own, or the
// folder is not both sticky and world-writable, or the folder's owner owns
// the link. A link that another user planted in /tmp or a shared folder
// fails it.
bool may_follow_link(uid_t user, uid_t link_owner, mode_t folder_mode, uid_t folder_owner);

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
// chain longer than the kernel follows (40 links), fails with ELOOP.
write_target target_for_writing(const std::string& path);

// The end of `path`'s chain of links as a read reaches it, with no check of
// who owns the links; `path` itself when the chain cannot be followed.
std::string link_end(const std::string& path);

// True when the name itself (links not followed) is a FIFO, a device or a
// socket: something that a write goes into rather than a file to replace.
bool is_special_file(const std::string& path);

// True when `path` leads (through any links) to a regular file.
bool is_regular_file(const std::string& path);

// Creates the folders of `path`'s folder part that are missing, each with
// `mode`, as mkdir -p does. Failures are left to whatever uses the folder.
void create_folders_of(const std::string& path, unsigned mode);

} // namespace fileio
