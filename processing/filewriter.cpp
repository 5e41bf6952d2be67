#include "filewriter.h"

#include "fileio/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace processing {

filewriter::filewriter(const std::string& name, open_mode mode) : buffer(new char[buffer_bytes]) {
    int flags = O_WRONLY;
    switch (mode) {
    case open_mode::plain:
        flags |= O_CREAT;
        break;
    case open_mode::exclusive:
        flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    case open_mode::existing:
        flags |= O_NOFOLLOW;
        break;
    }
    fd = fileio::open_file(name, flags, 0666, error_code);
    failed = fd < 0;
    start_syncing();
}

filewriter::filewriter(int descriptor, bool owned)
    : fd(descriptor), owns(owned), buffer(new char[buffer_bytes]) {
    if (fd < 0) {
        failed = true;
        error_code = EBADF;
    }
    start_syncing();
}

void filewriter::start_syncing() {
    if (fileio::regular_length(fd) >= 0)
        syncer = std::make_unique<fileio::sync_behind>(fd);
}

filewriter::~filewriter() {
    if (fd >= 0) {
        flush();
        if (syncer)
            syncer->finish();
        if (owns)
            fileio::close_file(fd);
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
    if (!fileio::write_all(fd, data, count, error_code)) {
        failed = true;
        return false;
    }
    if (syncer)
        syncer->written(count);
    return true;
}

bool filewriter::close() {
    if (fd < 0)
        return false;
    bool ok = flush();
    if (syncer)
        syncer->finish();
    if (ok)
        ok = fileio::sync_file(fd, error_code);
    if (owns) {
        int close_error = 0;
        if (!fileio::close_file(fd, close_error) && ok) {
            ok = false;
            error_code = close_error;
        }
    }
    fd = -1;
    failed = failed || !ok;
    return ok;
}

} // namespace processing
