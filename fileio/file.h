// Opening, reading and writing files by descriptor, with the checks the
// program needs everywhere: nothing but a regular file is read as a log, a
// table or a settings file, and no open can block on a FIFO or a device.
// Plain C++, no Qt; POSIX.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace fileio {

// Failures of this library's own, reported like errno values (all errno
// values lie far below them). error_text() names them.
inline constexpr int not_regular_file = 0x10001; // a FIFO, device, socket or folder
inline constexpr int temp_name_taken = 0x10002;  // the temporary file's name was swapped
inline constexpr int same_file = 0x10003;        // the output is the input itself
inline constexpr int too_large = 0x10004;        // over the size the caller accepts
inline constexpr int unsafe_link = 0x10005;      // another user's link in a shared sticky folder
inline constexpr int became_shorter = 0x10006;   // a file read ended before its length at open

// What an error code means, for a message: strerror() for errno values.
std::string error_text(int error);

// Opens `path` with open(2) `flags` (O_CLOEXEC and O_NOCTTY added) and `mode`
// for a new file. O_NONBLOCK in `flags` applies to the open alone, so that it
// cannot wait for the other end of a FIFO; it is cleared afterwards. -1 with
// `error` set on failure.
int open_file(const std::string& path, int flags, mode_t mode, int& error);

// The same for a file that must be a regular file (a link to one is fine).
// Anything else is refused with not_regular_file before it is opened, so no
// device sees an open, and again on the opened descriptor. The open never
// waits.
int open_regular(const std::string& path, int flags, int& error);

void close_file(int fd);
// The same, telling whether close(2) reported an error (NFS reports failed
// writes there).
bool close_file(int fd, int& error);

// Where a file lives: two names with the same id are one file.
struct file_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const file_id&) const = default;
};
std::optional<file_id> id_of(int fd);
// The name itself (lstat): a symbolic link is a file of its own.
std::optional<file_id> id_of_name(const std::string& path);
// Through links (stat): the file that opening the name reaches.
std::optional<file_id> id_of_target(const std::string& path);

// When the file that `path` leads to (through links) was last modified, in
// seconds since 1970 UTC; nullopt when there is no such file.
std::optional<std::int64_t> modification_time(const std::string& path);

// The length of a regular file; -1 for anything else.
std::int64_t regular_length(int fd);

// read(2), retried when interrupted.
ssize_t read_some(int fd, void* data, std::size_t count);
// pread(2) at `offset`, leaving the file position alone; retried when
// interrupted.
ssize_t read_some_at(int fd, void* data, std::size_t count, std::int64_t offset);

// Writes all `count` bytes, retrying short and interrupted writes. False
// with `error` set on failure (ENOSPC for a write that takes nothing).
bool write_all(int fd, const void* data, std::size_t count, int& error);

// fsync(2); a pipe or terminal, which cannot be synced, counts as synced.
bool sync_file(int fd, int& error);

// True when the file at `path` may be written by this process.
bool writable(const std::string& path);

// A file opened for reading, closed with the object.
class input {
public:
    input() = default;
    // Opens the named regular file; see open_regular().
    explicit input(const std::string& path);
    // Reads a descriptor that is already open (standard input, say); it is
    // closed with the object only when `owned`.
    input(int fd, bool owned);
    ~input();

    input(input&& other) noexcept;
    input& operator=(input&& other) noexcept;
    input(const input&) = delete;
    input& operator=(const input&) = delete;

    bool is_open() const { return fd >= 0; }
    // errno (or one of the codes above) of the failed open, 0 when open.
    int error() const { return open_error; }
    int descriptor() const { return fd; }
    // The file's length at open; -1 unless it is a regular file.
    std::int64_t length() const { return size; }
    std::optional<file_id> id() const { return id_of(fd); }
    // read_some(). A regular file that ends before the length it had at open
    // (it was truncated meanwhile) is a failure with errno became_shorter:
    // what was read is not the whole file. A file that grows is read to its
    // new end.
    ssize_t read(void* data, std::size_t count);

private:
    int fd = -1;
    bool owns = true;
    int open_error = 0;
    std::int64_t size = -1;
    std::int64_t position = 0; // where reading stands, counted from the file's start
};

enum class read_status {
    ok,        // the whole file is in `out`
    missing,   // no file of that name
    failed,    // not a regular file, or a read failed
    too_large, // longer than the limit; `out` is left empty
};

// Reads a whole regular file of at most `limit` bytes.
read_status read_whole_file(const std::string& path, std::size_t limit, std::string& out);

} // namespace fileio
