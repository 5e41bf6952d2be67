// The tagging engine's input: a log read through a file descriptor. Plain
// C++, no Qt. The engine takes its source type as a template argument, so
// tests can hand it a source that fails where they choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace processing {

class file_source {
public:
    // Opens the named file for reading.
    explicit file_source(const std::string& name);
    // Reads a descriptor that is already open (standard input, say); it is
    // closed with the source only when `owned`.
    file_source(int fd, bool owned);
    ~file_source();

    file_source(file_source&& other) noexcept;
    file_source(const file_source&) = delete;
    file_source& operator=(const file_source&) = delete;
    file_source& operator=(file_source&&) = delete;

    bool opened() const { return fd >= 0; }
    // errno of the failed open, 0 when it opened.
    int open_error() const { return error; }
    // The file's length in bytes; -1 when it cannot be told (a pipe).
    std::int64_t length() const { return size; }
    // Up to `count` bytes into `data`: the number read, 0 at the end, -1
    // with errno set on a failure. Interrupted reads are retried.
    ssize_t read(void* data, std::size_t count);

private:
    int fd = -1;
    bool owns = true;
    int error = 0;
    std::int64_t size = -1;
};

} // namespace processing
