#include "source.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processing {

namespace {
std::int64_t length_of(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}
} // namespace

file_source::file_source(const std::string& name) : fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (fd < 0)
        error = errno;
    size = length_of(fd);
}

file_source::file_source(int descriptor, bool owned)
    : fd(descriptor), owns(owned), size(length_of(descriptor)) {
    if (fd < 0)
        error = EBADF;
}

file_source::file_source(file_source&& other) noexcept
    : fd(other.fd), owns(other.owns), error(other.error), size(other.size) {
    other.fd = -1;
}

file_source::~file_source() {
    if (fd >= 0 && owns)
        ::close(fd);
}

ssize_t file_source::read(void* data, std::size_t count) {
    for (;;) {
        ssize_t got = ::read(fd, data, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace processing
