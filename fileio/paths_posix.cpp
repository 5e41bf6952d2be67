// The names of files on POSIX: '/' separators, lstat(2), readlink(2).
#include "paths.h"

#include <cerrno>
#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string executable_folder() {
    char path[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return {};
    return folder_of(std::string(path, static_cast<std::size_t>(n)));
}

std::string link_target(const std::string& path) {
    std::string name = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name;
        char link[PATH_MAX + 1];
        ssize_t n = ::readlink(name.c_str(), link, PATH_MAX);
        if (n <= 0)
            return name;
        std::string next(link, static_cast<std::size_t>(n));
        name = next.front() == '/' ? next : folder_of(name) + next;
    }
    return path;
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
