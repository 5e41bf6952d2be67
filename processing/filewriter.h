// SPDX-License-Identifier: GPL-3.0-or-later
// Output sink of a tagging run: owns one open file and appends spans of
// bytes to it through a buffer of its own, so a run makes few large writes.
// On a regular file the writes themselves go to a helper thread
// (fileio::write_behind) where the process has a second processor, so the
// engine's thread never waits for them; with one processor they are made
// here. Either way the file is synced behind the writes every 8 MiB, so the
// sync in close() has little left to do. A failed write is sticky and is
// told by close(). Plain C++, no Qt.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "fileio/file.h"
#include "fileio/sync_behind.h"
#include "fileio/write_behind.h"

namespace processing {

class filewriter {
public:
    enum class open_mode {
        // Write-only, created when missing, not truncated: an existing file
        // is written over from its start.
        plain,
        // Created here and now; fails when anything, a link included, already
        // has the name. Used for the temporary file of a run.
        exclusive,
        // Write-only into what already has the name (a FIFO or a device),
        // never through a symbolic link and never creating a file.
        existing,
    };

    static constexpr std::size_t buffer_bytes = fileio::write_behind::block_bytes;

    explicit filewriter(const std::string& name, open_mode mode = open_mode::plain);
    // Writes to a file that is already open (standard output, say); it is
    // closed with the writer only when `owned`.
    filewriter(fileio::native_file file, bool owned);
    ~filewriter();

    filewriter(const filewriter&) = delete;
    filewriter& operator=(const filewriter&) = delete;

    // Appends `count` bytes. False once a byte so far is known to have
    // failed to reach the file (the error is sticky: later bytes are
    // dropped). A write on the helper thread is known to have failed from
    // the next buffer handed over on; close() tells every failure.
    bool write(const void* data, std::size_t count) {
        if (count <= buffer_bytes - used && !failed) {
            std::memcpy(buffer + used, data, count);
            used += count;
            return true;
        }
        return write_slow(static_cast<const char*>(data), count);
    }

    // Flushes the buffer, syncs the file to the disk and closes it. True when
    // every byte ever written reached the file. Called at most once; the
    // destructor flushes and closes too, without the sync and the verdict.
    bool close();

    bool is_open() const { return fd.valid(); }
    bool good() const { return fd.valid() && !failed && !(behind && behind->failed()); }
    int error() const { return error_code; }

private:
    fileio::native_file fd;
    bool owns = true;
    bool failed = false;
    int error_code = 0;
    char* buffer = nullptr;             // buffer_bytes of room; behind's block when it is there
    std::unique_ptr<char[]> own_buffer; // without a helper thread
    std::size_t used = 0;
    std::unique_ptr<fileio::write_behind> behind; // regular files, two processors or more
    std::unique_ptr<fileio::sync_behind> syncer;  // regular files, one processor

    bool write_slow(const char* data, std::size_t count);
    bool flush();
    bool write_all(const char* data, std::size_t count);
    bool finish_writes();
    void start();
};

} // namespace processing
