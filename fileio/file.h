// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, reading and writing files, with the checks the program needs
// everywhere: nothing but a regular file is read as a log, a table or a
// settings file, and no open can block on a FIFO or a device. Paths are
// UTF-8; no type or flag of the operating system shows here. Plain C++, no
// Qt; one implementation per system (file_posix.cpp, file_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace fileio {

// Failures of this library's own, reported like errno values (all errno
// values lie far below them). error_text() names them. Errors of the
// system are errno values on every system (Windows errors are mapped).
inline constexpr int not_regular_file = 0x10001; // a FIFO, device, socket or folder
inline constexpr int temp_name_taken = 0x10002;  // the temporary file's name was swapped
inline constexpr int same_file = 0x10003;        // the output is the input itself
inline constexpr int too_large = 0x10004;        // over the size the caller accepts
inline constexpr int unsafe_link = 0x10005;      // another user's link in a shared sticky folder
inline constexpr int became_shorter = 0x10006;   // a file read ended before its length at open
inline constexpr int in_use = 0x10007;           // another program holds the file (Windows)

// What an error code means, for a message: strerror() for errno values.
std::string error_text(int error);

// An open file of the system: a descriptor on POSIX, a HANDLE on Windows.
// Holds no ownership itself; whoever opened it closes it.
class native_file {
public:
    constexpr native_file() = default;
    explicit constexpr native_file(std::intptr_t value) : value(value) {}
    constexpr bool valid() const { return value != -1; }
    constexpr std::intptr_t raw() const { return value; }
    bool operator==(const native_file&) const = default;

private:
    std::intptr_t value = -1; // -1 is also INVALID_HANDLE_VALUE
};

// The file behind a C runtime descriptor (0, 1 and 2 are the standard
// streams); an invalid one when the descriptor is not open.
native_file from_descriptor(int descriptor);

enum class open_mode {
    read,          // an existing file, for reading
    write,         // an existing file, for writing, not truncated
    write_create,  // for writing, created when missing, not truncated
    create_new,    // created here and now; fails when anything, a link too, has the name
    write_no_link, // an existing file, for writing, not truncated; a link at the name fails
};

// Whether an open may wait: the open of a FIFO without its other end waits
// for it unless told not to.
enum class open_wait { may_wait, never_wait };

// Opens `path` in `mode` (never inherited by child processes, never taking
// a controlling terminal). A new file gets 0666 less the umask on POSIX.
// An invalid file with `error` set on failure.
native_file open_file(const std::string& path, open_mode mode, int& error,
                      open_wait wait = open_wait::may_wait);

// The same for a file that must be a regular file (a link to one is fine).
// Anything else is refused with not_regular_file before it is opened, so no
// device sees an open, and again on the opened file. The open never waits.
native_file open_regular(const std::string& path, open_mode mode, int& error);

void close_file(native_file file);
// The same, telling whether the close reported an error (NFS reports failed
// writes there).
bool close_file(native_file file, int& error);

// Where a file lives: two names with the same id are one file. On POSIX the
// device and the inode, on Windows the volume serial and the file index.
struct file_id {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const file_id&) const = default;
};
std::optional<file_id> id_of(native_file file);
// The name itself: a symbolic link (or a junction) is a file of its own.
std::optional<file_id> id_of_name(const std::string& path);
// Through links: the file that opening the name reaches.
std::optional<file_id> id_of_target(const std::string& path);

enum class file_kind {
    missing, // nothing of that name (or it cannot be looked at)
    regular,
    folder,
    device, // a character device: a terminal, /dev/null, NUL
    other,  // a FIFO, socket or block device
};
// What a name leads to, through links.
file_kind kind_of(const std::string& path);
// What an open file is.
file_kind kind_of(native_file file);

// When the file that `path` leads to (through links) was last modified, in
// seconds since 1970 UTC; nullopt when there is no such file.
std::optional<std::int64_t> modification_time(const std::string& path);

// The length of a regular file; -1 for anything else.
std::int64_t regular_length(native_file file);

// Reads up to `count` bytes: the number read, 0 at the end, -1 with errno
// set on a failure. Interrupted reads are retried.
std::int64_t read_some(native_file file, void* data, std::size_t count);
// The same at `offset`, leaving the file position alone.
std::int64_t read_some_at(native_file file, void* data, std::size_t count, std::int64_t offset);

// Writes all `count` bytes, retrying short and interrupted writes. False
// with `error` set on failure (ENOSPC for a write that takes nothing).
bool write_all(native_file file, const void* data, std::size_t count, int& error);

// Writes the file's data and metadata to the disk; a pipe or terminal,
// which cannot be synced, counts as synced.
bool sync_file(native_file file, int& error);
// Starts writing the file's data to the disk (fdatasync, FlushFileBuffers);
// the result is not told: only sync_file() counts.
void sync_data(native_file file);

// Cuts or extends an open regular file to `length` bytes.
bool set_length(native_file file, std::int64_t length, int& error);
// Where the file position stands, from the start; -1 when it cannot be told
// (a pipe).
std::int64_t position_of(native_file file);
// Moves the file position to `offset` from the start.
bool seek_to(native_file file, std::int64_t offset, int& error);

// True when the file at `path` may be written by this process.
bool writable(const std::string& path);

// A file opened for reading, closed with the object.
class input {
public:
    input() = default;
    // Opens the named regular file; see open_regular().
    explicit input(const std::string& path);
    // Reads a file that is already open (standard input, say); it is closed
    // with the object only when `owned`.
    input(native_file file, bool owned);
    ~input();

    input(input&& other) noexcept;
    input& operator=(input&& other) noexcept;
    input(const input&) = delete;
    input& operator=(const input&) = delete;

    bool is_open() const { return fd.valid(); }
    // errno (or one of the codes above) of the failed open, 0 when open.
    int error() const { return open_error; }
    native_file file() const { return fd; }
    // The file's length at open; -1 unless it is a regular file.
    std::int64_t length() const { return size; }
    std::optional<file_id> id() const { return id_of(fd); }
    // read_some(). A regular file that ends before the length it had at open
    // (it was truncated meanwhile) is a failure with errno became_shorter:
    // what was read is not the whole file. A file that grows is read to its
    // new end.
    std::int64_t read(void* data, std::size_t count);

private:
    native_file fd;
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
