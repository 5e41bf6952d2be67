// SPDX-License-Identifier: GPL-3.0-or-later
// The file library on Windows: HANDLEs from CreateFileW with UTF-16 names,
// ReadFile and WriteFile on the handle (binary, no C runtime in between),
// FlushFileBuffers, and file ids from GetFileInformationByHandle.
#include "file.h"

#include "wide.h"

#include <windows.h>

#include <cerrno>
#include <io.h>

namespace fileio {

using detail::errno_from;
using detail::is_reserved_name;
using detail::system_path;

namespace {

HANDLE handle_of(native_file file) {
    return reinterpret_cast<HANDLE>(file.raw());
}

native_file file_of(HANDLE handle) {
    return handle == nullptr ? native_file() : native_file(reinterpret_cast<std::intptr_t>(handle));
}

int last_error() {
    return errno_from(::GetLastError());
}

// A handle that only looks at a name: no data access, so it opens beside
// any other program's open and never reaches a device's data.
HANDLE open_for_looking(const std::string& path, bool follow_links) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS; // folders open too
    if (!follow_links)
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return ::CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

std::optional<file_id> id_from(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

file_kind kind_from(HANDLE handle) {
    switch (::GetFileType(handle)) {
    case FILE_TYPE_CHAR:
        return file_kind::device;
    case FILE_TYPE_PIPE:
        return file_kind::other;
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info))
            return file_kind::other; // a disk device opened raw
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? file_kind::folder
                                                                  : file_kind::regular;
    }
    default:
        return file_kind::missing;
    }
}

} // namespace

native_file from_descriptor(int fd) {
    const intptr_t handle = ::_get_osfhandle(fd);
    if (handle == -1 || handle == -2)
        return native_file();
    return native_file(handle);
}

native_file open_file(const std::string& path, open_mode mode, int& error, open_wait) {
    // Other programs may go on reading and writing a file open here, as
    // they may on POSIX; only the exclusive creation keeps writers out.
    DWORD access = GENERIC_WRITE;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case open_mode::read:
        access = GENERIC_READ;
        break;
    case open_mode::write:
        break;
    case open_mode::write_create:
        disposition = OPEN_ALWAYS;
        break;
    case open_mode::create_new:
        // CREATE_NEW fails on any name that exists, a link included.
        disposition = CREATE_NEW;
        share = FILE_SHARE_READ;
        break;
    case open_mode::write_no_link:
        flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        break;
    }
    // A named pipe without its server fails at once on Windows: nothing
    // waits, so `open_wait` needs no handling.
    HANDLE handle = ::CreateFileW(system_path(path).c_str(), access, share, nullptr, disposition,
                                  flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = last_error();
        return native_file();
    }
    if (mode == open_mode::write_no_link) {
        // The link itself was opened: refused, as O_NOFOLLOW refuses it.
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ::CloseHandle(handle);
            error = ELOOP;
            return native_file();
        }
    }
    return file_of(handle);
}

native_file open_regular(const std::string& path, open_mode mode, int& error) {
    // CON, NUL, COM1 and the like reach a device in every folder.
    if (is_reserved_name(path)) {
        error = not_regular_file;
        return native_file();
    }
    HANDLE look = open_for_looking(path, true);
    if (look != INVALID_HANDLE_VALUE) {
        const file_kind kind = kind_from(look);
        ::CloseHandle(look);
        if (kind != file_kind::regular) {
            error = not_regular_file;
            return native_file();
        }
    } else {
        const int e = last_error();
        if (e != ENOENT || (mode != open_mode::write_create && mode != open_mode::create_new)) {
            error = e;
            return native_file();
        }
    }
    // Checked again on the handle: the name may have changed meanwhile.
    native_file file = open_file(path, mode, error);
    if (file.valid() && kind_from(handle_of(file)) != file_kind::regular) {
        ::CloseHandle(handle_of(file));
        error = not_regular_file;
        return native_file();
    }
    return file;
}

void close_file(native_file file) {
    if (file.valid())
        ::CloseHandle(handle_of(file));
}

bool close_file(native_file file, int& error) {
    if (::CloseHandle(handle_of(file)))
        return true;
    error = last_error();
    return false;
}

std::optional<file_id> id_of(native_file file) {
    if (!file.valid())
        return std::nullopt;
    return id_from(handle_of(file));
}

namespace {
std::optional<file_id> id_of_path(const std::string& path, bool follow_links) {
    if (is_reserved_name(path))
        return std::nullopt;
    HANDLE handle = open_for_looking(path, follow_links);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    auto id = id_from(handle);
    ::CloseHandle(handle);
    return id;
}
} // namespace

std::optional<file_id> id_of_name(const std::string& path) {
    return id_of_path(path, false);
}

std::optional<file_id> id_of_target(const std::string& path) {
    return id_of_path(path, true);
}

std::optional<std::int64_t> modification_time(const std::string& path) {
    if (is_reserved_name(path))
        return std::nullopt;
    HANDLE handle = open_for_looking(path, true);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FILETIME written{};
    const bool got = ::GetFileTime(handle, nullptr, nullptr, &written) != 0;
    ::CloseHandle(handle);
    if (!got)
        return std::nullopt;
    // FILETIME counts 100 ns steps since 1601; 11644473600 s lie between
    // 1601 and 1970.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::int64_t>(ticks / 10000000) - 11644473600LL;
}

file_kind kind_of(const std::string& path) {
    if (is_reserved_name(path))
        return file_kind::device;
    HANDLE handle = open_for_looking(path, true);
    if (handle == INVALID_HANDLE_VALUE)
        return file_kind::missing;
    const file_kind kind = kind_from(handle);
    ::CloseHandle(handle);
    return kind;
}

file_kind kind_of(native_file file) {
    return file.valid() ? kind_from(handle_of(file)) : file_kind::missing;
}

std::int64_t regular_length(native_file file) {
    if (kind_of(file) != file_kind::regular)
        return -1;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(file), &size))
        return -1;
    return size.QuadPart;
}

namespace {
// One ReadFile of at most 1 GiB: the end of a pipe reads as the end.
std::int64_t read_once(HANDLE handle, void* data, std::size_t count, OVERLAPPED* at) {
    DWORD got = 0;
    const DWORD want = count > (DWORD(1) << 30) ? (DWORD(1) << 30) : static_cast<DWORD>(count);
    if (::ReadFile(handle, data, want, &got, at))
        return got;
    const DWORD e = ::GetLastError();
    if (e == ERROR_BROKEN_PIPE || e == ERROR_HANDLE_EOF)
        return 0;
    errno = errno_from(e);
    return -1;
}
} // namespace

std::int64_t read_some(native_file file, void* data, std::size_t count) {
    return read_once(handle_of(file), data, count, nullptr);
}

std::int64_t read_some_at(native_file file, void* data, std::size_t count, std::int64_t offset) {
    // A read at an offset moves the position of a synchronous handle: it is
    // put back, as pread(2) leaves it.
    HANDLE handle = handle_of(file);
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) {
        errno = last_error();
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const std::int64_t got = read_once(handle, data, count, &at);
    ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return got;
}

bool write_all(native_file file, const void* data, std::size_t count, int& error) {
    const char* p = static_cast<const char*>(data);
    while (count > 0) {
        const DWORD want = count > (DWORD(1) << 30) ? (DWORD(1) << 30) : static_cast<DWORD>(count);
        DWORD done = 0;
        if (!::WriteFile(handle_of(file), p, want, &done, nullptr)) {
            error = last_error();
            return false;
        }
        if (done == 0) {
            error = ENOSPC;
            return false;
        }
        p += done;
        count -= done;
    }
    return true;
}

bool sync_file(native_file file, int& error) {
    if (::FlushFileBuffers(handle_of(file)))
        return true;
    // A pipe, console or device has nothing to sync.
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK)
        return true;
    error = last_error();
    return false;
}

void sync_data(native_file file) {
    ::FlushFileBuffers(handle_of(file));
}

bool set_length(native_file file, std::int64_t length, int& error) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = length;
    if (::SetFileInformationByHandle(handle_of(file), FileEndOfFileInfo, &info, sizeof info))
        return true;
    error = last_error();
    return false;
}

bool seek_to(native_file file, std::int64_t offset, int& error) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    if (::SetFilePointerEx(handle_of(file), to, nullptr, FILE_BEGIN))
        return true;
    error = last_error();
    return false;
}

std::int64_t position_of(native_file file) {
    LARGE_INTEGER zero{}, at{};
    if (::GetFileType(handle_of(file)) != FILE_TYPE_DISK ||
        !::SetFilePointerEx(handle_of(file), zero, &at, FILE_CURRENT))
        return -1;
    return at.QuadPart;
}

bool writable(const std::string& path) {
    HANDLE handle = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(handle);
    return true;
}

} // namespace fileio
