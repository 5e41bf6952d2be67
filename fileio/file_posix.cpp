// SPDX-License-Identifier: GPL-3.0-or-later
// The file library on POSIX: descriptors, open(2) and its flags, stat(2).
#include "file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

namespace {

int descriptor(native_file file) {
    return static_cast<int>(file.raw());
}

int flags_of(open_mode mode) {
    switch (mode) {
    case open_mode::read:
        return O_RDONLY;
    case open_mode::write:
        return O_WRONLY;
    case open_mode::write_create:
        return O_WRONLY | O_CREAT;
    case open_mode::create_new:
        return O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    case open_mode::write_no_link:
        return O_WRONLY | O_NOFOLLOW;
    }
    return O_RDONLY;
}

file_kind kind_from(const struct stat& st) {
    if (S_ISREG(st.st_mode))
        return file_kind::regular;
    if (S_ISDIR(st.st_mode))
        return file_kind::folder;
    if (S_ISCHR(st.st_mode))
        return file_kind::device;
    return file_kind::other;
}

} // namespace

native_file from_descriptor(int fd) {
    if (fd < 0 || (::fcntl(fd, F_GETFD) < 0 && errno == EBADF))
        return native_file();
    return native_file(fd);
}

native_file open_file(const std::string& path, open_mode mode, int& error, open_wait wait) {
    int flags = flags_of(mode);
    if (wait == open_wait::never_wait)
        flags |= O_NONBLOCK;
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = errno;
        return native_file();
    }
    // O_NONBLOCK applies to the open alone, so that it cannot wait for the
    // other end of a FIFO; it is cleared afterwards.
    if ((flags & O_NONBLOCK) != 0) {
        int now = ::fcntl(fd, F_GETFL);
        if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
            error = errno;
            ::close(fd);
            return native_file();
        }
    }
    return native_file(fd);
}

native_file open_regular(const std::string& path, open_mode mode, int& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            error = not_regular_file;
            return native_file();
        }
    } else if (errno != ENOENT || (flags_of(mode) & O_CREAT) == 0) {
        error = errno;
        return native_file();
    }
    // Checked again on the descriptor: the name may have changed meanwhile.
    native_file file = open_file(path, mode, error, open_wait::never_wait);
    if (file.valid() && (::fstat(descriptor(file), &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(descriptor(file));
        error = not_regular_file;
        return native_file();
    }
    return file;
}

void close_file(native_file file) {
    if (file.valid())
        ::close(descriptor(file));
}

bool close_file(native_file file, int& error) {
    if (::close(descriptor(file)) == 0)
        return true;
    error = errno;
    return false;
}

namespace {
std::optional<file_id> id_from(int result, const struct stat& st) {
    if (result != 0)
        return std::nullopt;
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}
} // namespace

std::optional<file_id> id_of(native_file file) {
    struct stat st {};
    return !file.valid() ? std::nullopt : id_from(::fstat(descriptor(file), &st), st);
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

file_kind kind_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? kind_from(st) : file_kind::missing;
}

file_kind kind_of(native_file file) {
    struct stat st {};
    return file.valid() && ::fstat(descriptor(file), &st) == 0 ? kind_from(st) : file_kind::missing;
}

std::int64_t regular_length(native_file file) {
    struct stat st {};
    if (!file.valid() || ::fstat(descriptor(file), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t read_some(native_file file, void* data, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(descriptor(file), data, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

std::int64_t read_some_at(native_file file, void* data, std::size_t count, std::int64_t offset) {
    for (;;) {
        ssize_t got = ::pread(descriptor(file), data, count, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool write_all(native_file file, const void* data, std::size_t count, int& error) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t done = ::write(descriptor(file), p, count);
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

bool sync_file(native_file file, int& error) {
    if (::fsync(descriptor(file)) == 0 || errno == EINVAL || errno == EROFS)
        return true;
    error = errno;
    return false;
}

void sync_data(native_file file) {
    ::fdatasync(descriptor(file));
}

bool set_length(native_file file, std::int64_t length, int& error) {
    if (::ftruncate(descriptor(file), static_cast<off_t>(length)) == 0)
        return true;
    error = errno;
    return false;
}

bool seek_to(native_file file, std::int64_t offset, int& error) {
    if (::lseek(descriptor(file), static_cast<off_t>(offset), SEEK_SET) == offset)
        return true;
    error = errno;
    return false;
}

std::int64_t position_of(native_file file) {
    const off_t at = ::lseek(descriptor(file), 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

bool writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0;
}

} // namespace fileio
