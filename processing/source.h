// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging engine's input: a log read through an open file. Plain
// C++, no Qt. The engine takes its source type as a template argument, so
// tests can hand it a source that fails where they choose.
#pragma once

#include "fileio/file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace processing {

class file_source {
public:
    // Opens the named file for reading. Only a regular file opens: a FIFO,
    // device, socket or folder fails at once, as does a missing file.
    explicit file_source(const std::string& name) : file(name) {}
    // Reads a file that is already open (standard input, say); it is closed
    // with the source only when `owned`.
    file_source(fileio::native_file fd, bool owned) : file(fd, owned) {}

    bool opened() const { return file.is_open(); }
    // errno of the failed open (fileio::not_regular_file for what is no
    // regular file), 0 when it opened.
    int open_error() const { return file.error(); }
    // The file's length in bytes; -1 when it cannot be told (a pipe).
    std::int64_t length() const { return file.length(); }
    // Up to `count` bytes into `data`: the number read, 0 at the end, -1
    // with errno set on a failure. Interrupted reads are retried. A regular
    // file that ends before its length at open fails with errno
    // fileio::became_shorter; one that grows is read to its new end.
    std::int64_t read(void* data, std::size_t count) { return file.read(data, count); }
    // Which file was opened, to tell whether an output would replace it.
    std::optional<fileio::file_id> id() const { return file.id(); }

private:
    fileio::input file;
};

} // namespace processing
