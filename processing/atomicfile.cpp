/*
 * Replaces a file through a temporary one in the same folder, since rename cannot cross file
 * systems. write_file_atomically takes a name from temp_name_beside, creates the file exclusively,
 * gives it the old file's mode, then writes, syncs, closes and renames it. The first step to fail
 * sets the error, skips the rename and leads to the removal of the temporary file.
 */
#include "atomicfile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace processing {

std::string folder_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void keep_mode_of(const std::string& path, const std::string& replacement) {
    // With no regular file at path, the replacement keeps the mode it was created with.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        ::chmod(replacement.c_str(), st.st_mode & 07777);
}

std::string temp_name_beside(const std::string& target) {
    // The counter sets the calls of one process apart, and the process id a forked child, which
    // inherits both seed and counter.
    static std::atomic<unsigned> counter{0};
    static const unsigned long long seed = [] {
        std::random_device rd;
        return (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^
               static_cast<unsigned long long>(
                   std::chrono::steady_clock::now().time_since_epoch().count());
    }();
    std::mt19937_64 mix(seed + counter.fetch_add(1) + static_cast<unsigned>(::getpid()));
    static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 8; ++i)
        suffix += digits[mix() % 36];
    // A name of 300 bytes is cut to 241, and 1 + 241 + 1 + 8 + 4 makes 255.
    std::string folder = folder_of(target);
    // A file name holds at most 255 bytes: the base is cut so that the dot,
    // the dot and suffix and ".tmp" still fit.
    std::string base = target.substr(folder.size(), 255 - 14);
    return folder + "." + base + "." + suffix + ".tmp";
}

bool write_file_atomically(const std::string& path, std::string_view bytes, int& error) {
    std::string temp;
    int fd = -1;
    // Only a name already taken is worth another try; other errors would come again.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = temp_name_beside(path);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = errno;
        return false;
    }
    keep_mode_of(path, temp);
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        ssize_t done = ::write(fd, p, left);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that takes no bytes sets no errno, so ENOSPC stands in and the loop ends.
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            ok = false;
            break;
        }
        p += done;
        left -= static_cast<std::size_t>(done);
    }
    // Synced before the rename, so that a crash cannot leave the new name on unwritten contents.
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

std::string executable_folder() {
    char path[PATH_MAX + 1];
    // readlink adds no terminating zero, so the length comes from n.
    ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n <= 0)
        return {};
    return folder_of(std::string(path, static_cast<std::size_t>(n)));
}

} // namespace processing
