// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging engine's input: a log read through an open file. Plain
// C++, no Qt. The engine takes its source type as a template argument, so
// tests can hand it a source that fails where they choose.
//
// A regular file larger than one read is read ahead on a helper thread
// (fileio::read_ahead) where the process has a second processor, so the
// engine's thread waits for no read; the engine sees the same bytes, ends
// and failures either way.
#pragma once

#include "fileio/file.h"
#include "fileio/read_ahead.h"
#include "fileio/threads.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace processing {

class file_source {
public:
    // Opens the named file for reading. Only a regular file opens: a FIFO,
    // device, socket or folder fails at once, as does a missing file.
    explicit file_source(const std::string& name) : file(std::make_unique<fileio::input>(name)) {}
    // Reads a file that is already open (standard input, say); it is closed
    // with the source only when `owned`.
    file_source(fileio::native_file fd, bool owned)
        : file(std::make_unique<fileio::input>(fd, owned)) {}

    // Moved only before its first read (into the engine); the helper thread
    // reads the file where it lies on the heap, which a move leaves alone.
    file_source(file_source&&) noexcept = default;
    file_source& operator=(file_source&&) = delete;

    bool opened() const { return file && file->is_open(); }
    // errno of the failed open (fileio::not_regular_file for what is no
    // regular file), 0 when it opened.
    int open_error() const { return file ? file->error() : EBADF; }
    // The file's length in bytes; -1 when it cannot be told (a pipe).
    std::int64_t length() const { return file ? file->length() : -1; }
    // Up to `count` bytes into `data`: the number read, 0 at the end, -1
    // with errno set on a failure. Interrupted reads are retried. A regular
    // file that ends before its length at open fails with errno
    // fileio::became_shorter; one that grows is read to its new end.
    std::int64_t read(void* data, std::size_t count) {
        if (ahead)
            return ahead->read(data, count);
        const std::int64_t got = file->read(data, count);
        // The first read, when it is full, tells that more is to come: the
        // rest of a regular file is read ahead. A small log starts no thread.
        if (!first_read_done && got > 0 && static_cast<std::size_t>(got) == count &&
            file->length() >= 0 && fileio::usable_cores() >= 2)
            ahead = std::make_unique<fileio::read_ahead>(*file);
        first_read_done = true;
        return got;
    }
    // Which file was opened, to tell whether an output would replace it.
    std::optional<fileio::file_id> id() const {
        return file ? file->id() : std::optional<fileio::file_id>();
    }

private:
    std::unique_ptr<fileio::input> file;
    std::unique_ptr<fileio::read_ahead> ahead; // ends before the file closes
    bool first_read_done = false;
};

} // namespace processing
