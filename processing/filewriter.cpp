// SPDX-License-Identifier: GPL-3.0-or-later
#include "filewriter.h"

#include "fileio/file.h"

#include <cerrno>
#include <cstring>

namespace processing {

filewriter::filewriter(const std::string& name, open_mode mode) : buffer(new char[buffer_bytes]) {
    fileio::open_mode how = fileio::open_mode::write_create;
    switch (mode) {
    case open_mode::plain:
        break;
    case open_mode::exclusive:
        how = fileio::open_mode::create_new;
        break;
    case open_mode::existing:
        how = fileio::open_mode::write_no_link;
        break;
    }
    fd = fileio::open_file(name, how, error_code);
    failed = !fd.valid();
    start_syncing();
}

filewriter::filewriter(fileio::native_file file, bool owned)
    : fd(file), owns(owned), buffer(new char[buffer_bytes]) {
    if (!fd.valid()) {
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
    if (fd.valid()) {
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
    if (!fd.valid())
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
    fd = fileio::native_file();
    failed = failed || !ok;
    return ok;
}

} // namespace processing
