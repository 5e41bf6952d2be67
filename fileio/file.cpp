#include "file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

std::string error_text(int error) {
    switch (error) {
    case not_regular_file:
        return "Not a regular file";
    case temp_name_taken:
        return "The temporary file was replaced by another file";
    case same_file:
        return "The output is the log itself";
    case too_large:
        return "File too large";
    case unsafe_link:
        return "Another user's symbolic link in a sticky world-writable folder";
    case became_shorter:
        return "The file became shorter while it was read";
    default:
        return std::strerror(error);
    }
}

int open_file(const std::string& path, int flags, mode_t mode, int& error) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if ((flags & O_NONBLOCK) != 0) {
        int now = ::fcntl(fd, F_GETFL);
        if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
            error = errno;
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

int open_regular(const std::string& path, int flags, int& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = not_regular_file;
            return -1;
        }
    } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
        error = errno;
        return -1;
    }
    // Checked again on the descriptor: the name may have changed meanwhile.
    int fd = open_file(path, flags | O_NONBLOCK, 0666, error);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        error = not_regular_file;
        return -1;
    }
    return fd;
}

void close_file(int fd) {
    if (fd >= 0)
        ::close(fd);
}

bool close_file(int fd, int& error) {
    if (::close(fd) == 0)
        return true;
    error = errno;
    return false;
}

namespace {
std::optional<file_id> id_from(int result, const struct stat& st) {
    if (result != 0)
        return std::nullopt;
    return file_id{st.st_dev, st.st_ino};
}
} // namespace

std::optional<file_id> id_of(int fd) {
    struct stat st {};
    return fd < 0 ? std::nullopt : id_from(::fstat(fd, &st), st);
}

std::optional<file_id> id_of_name(const std::string& path) {
    struct stat st {};
    return id_from(::lstat(path.c_str(), &st), st);
}

std::optional<file_id> id_of_target(const std::string& path) {
    struct stat st {};
    return id_from(::stat(path.c_str(), &st), st);
}

std::optional<std::int64_t> modification_time(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
}

std::int64_t regular_length(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

ssize_t read_some(int fd, void* data, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(fd, data, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t read_some_at(int fd, void* data, std::size_t count, std::int64_t offset) {
    for (;;) {
        ssize_t got = ::pread(fd, data, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool write_all(int fd, const void* data, std::size_t count, int& error) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t done = ::write(fd, p, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            error = done < 0 ? errno : ENOSPC;
            return false;
        }
        p += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool sync_file(int fd, int& error) {
    if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS)
        return true;
    error = errno;
    return false;
}

bool writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

input::input(const std::string& path) {
    fd = open_regular(path, O_RDONLY, open_error);
    size = regular_length(fd);
}

input::input(int descriptor, bool owned)
    : fd(descriptor), owns(owned), open_error(descriptor < 0 ? EBADF : 0),
      size(regular_length(descriptor)) {
    // Standard input redirected from a file may stand anywhere in it.
    if (size >= 0) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        position = at < 0 ? 0 : static_cast<std::int64_t>(at);
    }
}

ssize_t input::read(void* data, std::size_t count) {
    const ssize_t got = read_some(fd, data, count);
    if (got > 0)
        position += got;
    else if (got == 0 && count > 0 && position < size) {
        errno = became_shorter;
        return -1;
    }
    return got;
}

input::~input() {
    if (owns)
        close_file(fd);
}

input::input(input&& other) noexcept
    : fd(other.fd), owns(other.owns), open_error(other.open_error), size(other.size),
      position(other.position) {
    other.fd = -1;
}

input& input::operator=(input&& other) noexcept {
    if (this != &other) {
        if (owns)
            close_file(fd);
        fd = other.fd;
        owns = other.owns;
        open_error = other.open_error;
        size = other.size;
        position = other.position;
        other.fd = -1;
    }
    return *this;
}

read_status read_whole_file(const std::string& path, std::size_t limit, std::string& out) {
    out.clear();
    input file(path);
    if (!file.is_open())
        return file.error() == ENOENT ? read_status::missing : read_status::failed;
    if (file.length() > static_cast<std::int64_t>(limit))
        return read_status::too_large;
    out.reserve(static_cast<std::size_t>(file.length()));
    // The file may grow while it is read: never more than one byte past the
    // limit, which is enough to tell.
    char buffer[65536];
    for (;;) {
        std::size_t want = std::min(sizeof buffer, limit + 1 - out.size());
        ssize_t n = file.read(buffer, want);
        if (n < 0) {
            out.clear();
            return read_status::failed;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            out.clear();
            return read_status::too_large;
        }
    }
    return read_status::ok;
}

} // namespace fileio
