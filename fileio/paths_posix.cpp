// SPDX-License-Identifier: GPL-3.0-or-later
// The names of files on POSIX: '/' separators, lstat(2), readlink(2).
#include "paths.h"

#include "file.h"

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

std::string folder_of(const std::string& path) {
    // The slash stays in the result: "/tmp/a.adi" gives "/tmp/" and "/a" gives "/", so a bare name
    // can be appended directly.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool same_name_in_folder(const std::string& a, const std::string& b) {
    return a == b;
}

std::string executable_folder() {
    char path[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return {};
    // readlink(2) writes no terminating null, so the length comes from its return value.
    return folder_of(std::string(path, static_cast<std::size_t>(n)));
}

bool may_follow_link(std::uint32_t user, std::uint32_t link_owner, std::uint32_t folder_mode,
                     std::uint32_t folder_owner) {
    // Both bits must be set for the folder to restrict links: mode 01777 does, while 0777 lacks
    // the sticky bit and passes whoever owns the link.
    const mode_t shared = S_ISVTX | S_IWOTH;
    return link_owner == user || (folder_mode & shared) != shared || folder_owner == link_owner;
}

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int max_links = 40;

// Follows the chain of links at `path`; with `checked`, each link only where
// may_follow_link() allows it.
write_target follow_links(const std::string& path, bool checked) {
    write_target out;
    std::string name = path;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        // A name that lstat(2) cannot examine also ends the chain without an error, so a file yet
        // to be created is a valid target.
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out.path = name;
            return out;
        }
        // `hops` counts the links already followed: 40 are allowed, and a 41st link gives ELOOP,
        // which also ends a loop.
        if (hops == max_links) {
            out.error = ELOOP;
            return out;
        }
        const std::string folder = folder_of(name);
        if (checked) {
            struct stat holder {};
            // stat(2) rather than lstat(2): if the folder is itself reached through a link, the
            // owner and mode of the real folder count.
            if (::stat(folder.empty() ? "." : folder.c_str(), &holder) != 0) {
                out.error = errno;
                return out;
            }
            if (!may_follow_link(::geteuid(), st.st_uid, holder.st_mode, holder.st_uid)) {
                out.error = unsafe_link;
                out.link = name;
                return out;
            }
        }
        char link[PATH_MAX + 1];
        ssize_t n = ::readlink(name.c_str(), link, PATH_MAX);
        if (n <= 0) {
            // An empty result sets no errno, hence ENOENT; returning here also keeps `next`
            // non-empty for front() below.
            out.error = n < 0 ? errno : ENOENT;
            return out;
        }
        std::string next(link, static_cast<std::size_t>(n));
        // From "/a/b", a link to "c" leads to "/a/c", while one to "/c" replaces the whole name.
        name = next.front() == '/' ? next : folder + next;
    }
}

} // namespace

write_target target_for_writing(const std::string& path) {
    return follow_links(path, true);
}

std::string link_end(const std::string& path) {
    write_target end = follow_links(path, false);
    return end.error == 0 ? end.path : path;
}

bool is_special_file(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) ||
                                               S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode));
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string account_home_folder() {
    if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

std::string roaming_data_folder() {
    return {};
}

void create_folders_of(const std::string& path, unsigned mode) {
    const std::string folder = folder_of(path);
    // Starting at 1 skips a leading root slash. For "/a/b/c.txt" the loop makes "/a", then "/a/b",
    // parents before children.
    for (std::size_t next = 1; next < folder.size(); ++next) {
        next = folder.find('/', next);
        if (next == std::string::npos)
            break;
        if (::mkdir(folder.substr(0, next).c_str(), static_cast<mode_t>(mode)) != 0 &&
            errno != EEXIST)
            return;
    }
}

} // namespace fileio
