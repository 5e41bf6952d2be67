// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the file library that every system shares: error texts, the
// input object and whole-file reads.
#include "file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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
    case in_use:
        return "The file is in use by another program";
    default:
        return std::strerror(error);
    }
}

input::input(const std::string& path) {
    fd = open_regular(path, open_mode::read, open_error);
    size = regular_length(fd);
}

input::input(native_file file, bool owned)
    : fd(file), owns(owned), open_error(file.valid() ? 0 : EBADF), size(regular_length(file)) {
    // Standard input redirected from a file may stand anywhere in it.
    if (size >= 0) {
        const std::int64_t at = position_of(fd);
        position = at < 0 ? 0 : at;
    }
}

std::int64_t input::read(void* data, std::size_t count) {
    const std::int64_t got = read_some(fd, data, count);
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
    other.fd = native_file();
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
        other.fd = native_file();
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
        std::int64_t n = file.read(buffer, want);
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
