// SPDX-License-Identifier: GPL-3.0-or-later
#include "filewriter.h"

#include "fileio/file.h"
#include "fileio/threads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace processing {

filewriter::filewriter(const std::string& name, open_mode mode) {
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
    start();
}

filewriter::filewriter(fileio::native_file file, bool owned) : fd(file), owns(owned) {
    if (!fd.valid()) {
        failed = true;
        error_code = EBADF;
    }
    start();
}

void filewriter::start() {
    // Only a regular file is written behind or synced: a pipe's reader, a
    // terminal or a device takes each write as it comes, and a write into a
    // pipe whose reader quit must raise SIGPIPE on the program's own thread.
    if (fileio::regular_length(fd) >= 0) {
        if (fileio::usable_cores() >= 2) {
            behind = std::make_unique<fileio::write_behind>(fd);
            buffer = behind->block();
            return;
        }
        syncer = std::make_unique<fileio::sync_behind>(fd);
    }
    own_buffer.reset(new char[buffer_bytes]);
    buffer = own_buffer.get();
}

filewriter::~filewriter() {
    if (fd.valid()) {
        finish_writes();
        if (owns)
            fileio::close_file(fd);
    }
}

bool filewriter::write_slow(const char* data, std::size_t count) {
    if (failed)
        return false;
    if (!flush())
        return false;
    if (count >= buffer_bytes && !behind)
        return write_all(data, count);
    // Through the helper thread's blocks, one after the other, so the bytes
    // stay in order behind what is queued.
    while (count > buffer_bytes) {
        std::memcpy(buffer, data, buffer_bytes);
        used = buffer_bytes;
        data += buffer_bytes;
        count -= buffer_bytes;
        if (!flush())
            return false;
    }
    std::memcpy(buffer, data, count);
    used = count;
    return true;
}

bool filewriter::flush() {
    if (failed)
        return false;
    const std::size_t n = used;
    used = 0;
    if (behind) {
        const bool ok = behind->submit(n);
        buffer = behind->block();
        if (!ok)
            failed = true; // the error comes with the verdict at the end
        return ok;
    }
    return write_all(buffer, n);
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

// Every byte handed over reaches the file, or the failure is known, and no
// helper thread is left; true when all is written.
bool filewriter::finish_writes() {
    if (behind) {
        const std::size_t n = failed ? 0 : used;
        used = 0;
        int thread_error = 0;
        if (!behind->finish(n, thread_error)) {
            failed = true;
            error_code = thread_error;
        }
        return !failed;
    }
    const bool ok = flush();
    if (syncer)
        syncer->finish();
    return ok;
}

bool filewriter::close() {
    if (!fd.valid())
        return false;
    bool ok = finish_writes();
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
