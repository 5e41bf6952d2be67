#include "filewriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace processing {

filewriter::filewriter(const std::string& name, open_mode mode) : buffer(new char[buffer_bytes]) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (mode == open_mode::exclusive)
        flags |= O_EXCL | O_NOFOLLOW;
    fd = ::open(name.c_str(), flags, 0666);
    if (fd < 0) {
        failed = true;
        error_code = errno;
    }
}

filewriter::filewriter(int descriptor, bool owned)
    : fd(descriptor), owns(owned), buffer(new char[buffer_bytes]) {
    if (fd < 0) {
        failed = true;
        error_code = EBADF;
    }
}

filewriter::~filewriter() {
    if (fd >= 0) {
        flush();
        if (owns)
            ::close(fd);
    }
}

bool filewriter::write(const void* data, std::size_t count) {
    if (failed)
        return false;
    const char* bytes = static_cast<const char*>(data);
    if (count > buffer_bytes - used) {
        if (!flush())
            return false;
        if (count >= buffer_bytes)
            return write_all(bytes, count);
    }
    std::memcpy(buffer.get() + used, bytes, count);
    used += count;
    return true;
}

bool filewriter::flush() {
    if (failed)
        return false;
    std::size_t n = used;
    used = 0;
    return write_all(buffer.get(), n);
}

bool filewriter::write_all(const char* data, std::size_t count) {
    while (count > 0) {
        ssize_t done = ::write(fd, data, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            failed = true;
            error_code = done < 0 ? errno : ENOSPC;
            return false;
        }
        data += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool filewriter::close() {
    if (fd < 0)
        return false;
    bool ok = flush();
    // A pipe or terminal cannot be synced; only files are.
    if (ok && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        ok = false;
        error_code = errno;
    }
    if (owns && ::close(fd) != 0 && ok) {
        ok = false;
        error_code = errno;
    }
    fd = -1;
    failed = failed || !ok;
    return ok;
}

} // namespace processing
