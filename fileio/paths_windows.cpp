// SPDX-License-Identifier: GPL-3.0-or-later
// The names of files on Windows: '\' and '/' separators, drive letters,
// GetModuleFileNameW, reparse points (symbolic links and junctions) and the
// shell's known folders.
#include "paths.h"

#include "file.h"
#include "wide.h"

#include <windows.h>

#include <shlobj.h>

namespace fileio {

using detail::system_path;
using detail::to_utf8;
using detail::to_wide;

std::string folder_of(const std::string& path) {
    auto at = path.find_last_of("/\\");
    // "C:name" is a name in the current folder of drive C.
    if (at == std::string::npos && path.size() >= 2 && path[1] == ':')
        at = 1;
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

bool same_name_in_folder(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    const std::wstring wide_a = to_wide(a), wide_b = to_wide(b);
    if (wide_a.empty() || wide_b.empty())
        return false; // no UTF-8: no file has such a name
    // Ordinal, without the user's locale: the file system's own upper-casing.
    return ::CompareStringOrdinal(wide_a.data(), static_cast<int>(wide_a.size()), wide_b.data(),
                                  static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

std::string executable_folder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (n == 0)
            return {};
        if (n < name.size()) {
            name.resize(n);
            break;
        }
        name.resize(name.size() * 2); // cut off: a long path
    }
    // The program may have been started through a long "\\?\" name.
    if (name.rfind(L"\\\\?\\", 0) == 0 && name.rfind(L"\\\\?\\UNC\\", 0) != 0)
        name.erase(0, 4);
    return folder_of(to_utf8(name));
}

namespace {

// The end of the links at `path` as the system resolves them; `path` itself
// when it is no link. ELOOP for a loop, another errno when a link's end
// cannot be reached.
write_target follow_links(const std::string& path) {
    write_target out;
    const std::wstring wide = system_path(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        out.path = path;
        return out;
    }
    HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        out.error = detail::errno_from(::GetLastError());
        return out;
    }
    std::wstring final_name(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(handle, final_name.data(),
                                          static_cast<DWORD>(final_name.size()), 0);
    if (n >= final_name.size()) {
        final_name.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(handle, final_name.data(),
                                        static_cast<DWORD>(final_name.size()), 0);
    }
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (n == 0 || n >= final_name.size()) {
        out.error = detail::errno_from(error);
        return out;
    }
    final_name.resize(n);
    // "\\?\C:\..." is kept short when it is short enough.
    if (final_name.size() < 248 + 4 && final_name.rfind(L"\\\\?\\", 0) == 0 &&
        final_name.rfind(L"\\\\?\\UNC\\", 0) != 0)
        final_name.erase(0, 4);
    out.path = to_utf8(final_name);
    return out;
}

} // namespace

write_target target_for_writing(const std::string& path) {
    return follow_links(path);
}

std::string link_end(const std::string& path) {
    write_target end = follow_links(path);
    return end.error == 0 ? end.path : path;
}

bool is_special_file(const std::string& path) {
    if (detail::is_reserved_name(path))
        return true;
    HANDLE handle = ::CreateFileW(
        system_path(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = ::GetFileType(handle);
    ::CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

bool is_regular_file(const std::string& path) {
    return kind_of(path) == file_kind::regular;
}

namespace {
std::string known_folder(REFKNOWNFOLDERID id) {
    PWSTR found = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found)) && found)
        folder = to_utf8(found);
    ::CoTaskMemFree(found);
    return folder;
}
} // namespace

std::string account_home_folder() {
    std::string home = known_folder(FOLDERID_Profile);
    return home.empty() ? std::string("C:\\") : home;
}

std::string roaming_data_folder() {
    return known_folder(FOLDERID_RoamingAppData);
}

void create_folders_of(const std::string& path, unsigned) {
    // The folders take the permissions of their parent, as Windows does.
    const std::string folder = folder_of(path);
    for (std::size_t next = 0; next < folder.size(); ++next) {
        next = folder.find_first_of("/\\", next);
        if (next == std::string::npos)
            break;
        if (next == 0 || folder[next - 1] == ':' || folder[next - 1] == '\\' ||
            folder[next - 1] == '/')
            continue; // a root, a drive, or the "\\" of a share
        ::CreateDirectoryW(system_path(folder.substr(0, next)).c_str(), nullptr);
    }
}

} // namespace fileio
