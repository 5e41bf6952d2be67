// SPDX-License-Identifier: GPL-3.0-or-later
// Replacement files on Windows. The temporary file is created with
// CREATE_NEW and held open with no sharing at all while it is written, so no
// other program can open, change or delete it; it is flushed, closed and
// moved over the target by MoveFileExW (REPLACE_EXISTING, WRITE_THROUGH),
// retried for about a second while another program (a virus scanner, an
// editor) holds the old target open. A console control handler (Ctrl-C,
// Ctrl-Break, a closed console window, logoff, shutdown) removes the files
// under way, and so does a window's end of the session (WM_ENDSESSION).
#include "replacement.h"

#include "console_seam.h"
#include "file.h"
#include "move_seam.h"
#include "paths.h"
#include "temp_names.h"
#include "wide.h"

#include <windows.h>

#include <aclapi.h>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace fileio {

using detail::errno_from;
using detail::is_temp_name_of;
using detail::system_path;
using detail::temp_base;
using detail::temp_name_beside;
using detail::to_utf8;

detail::move_function detail::replace_move = nullptr;

namespace {

// The temporary files under way: their handles (each opened with DELETE
// access, so the handler can remove a file no one else may open). The lock
// keeps the handler out while a file is created or put in place, so it never
// finds a file on disk but not here.
constexpr int slot_count = 16;
HANDLE live_temps[slot_count] = {};
std::mutex& temps_lock() {
    static std::mutex lock;
    return lock;
}

int remember(HANDLE handle) {
    for (int i = 0; i < slot_count; ++i)
        if (!live_temps[i]) {
            live_temps[i] = handle;
            return i;
        }
    return -1; // left to the next run's clean-up
}

void forget(int& slot) {
    if (slot >= 0)
        live_temps[slot] = nullptr;
    slot = -1;
}

bool delete_through(HANDLE handle) {
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &info, sizeof info) != 0;
}

// How many ending_signals_deferred scopes are open, on any thread, and on
// this one.
std::atomic<int> deferring{0};
thread_local int deferring_here = 0;
// The exit status of an ending held back by a scope on the thread that
// ended the session (0: none).
int pending_status = 0;

[[noreturn]] void remove_temps_and_exit_with(UINT status) {
    // Waits for a step that must not be split, run on another thread, to
    // end (Windows gives a closed console or an ending session about 5
    // seconds).
    while (deferring.load() > 0)
        ::Sleep(10);
    temps_lock().lock(); // never released: the process ends here
    for (HANDLE& handle : live_temps)
        if (handle) {
            delete_through(handle);
            ::CloseHandle(handle);
            handle = nullptr;
        }
    ::ExitProcess(status);
}

BOOL WINAPI remove_temps_and_exit(DWORD event) {
    // The exit statuses of the POSIX build: Ctrl-C and Ctrl-Break as SIGINT,
    // a closed console, logoff or shutdown as SIGHUP. The handler runs on a
    // thread of its own.
    remove_temps_and_exit_with(event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129);
}

// The security identifier of the user this process runs as.
bool process_user(std::string& sid_bytes) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    char buffer[256];
    DWORD size = 0;
    const bool ok = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0;
    ::CloseHandle(token);
    if (!ok)
        return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
    sid_bytes.assign(static_cast<const char*>(sid), ::GetLengthSid(sid));
    return true;
}

bool owned_by(HANDLE file, const std::string& sid_bytes) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const bool same =
        owner && ::IsValidSid(owner) && ::EqualSid(owner, const_cast<char*>(sid_bytes.data()));
    ::LocalFree(descriptor);
    return same;
}

// Removes the temporary files of this target that no live replacement holds:
// what a run killed outright or a power cut left. A file being written is
// open with no sharing, so it cannot be opened here and is never touched;
// only this user's own regular files with one link are taken, and each is
// removed through the handle that checked it.
void remove_leftovers(const std::string& target) {
    const std::string folder = folder_of(target);
    const std::string base = temp_base(target);
    std::string me;
    if (!process_user(me))
        return;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(system_path(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = to_utf8(found.cFileName);
        if (!is_temp_name_of(name, base) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        HANDLE file = ::CreateFileW(system_path(folder + name).c_str(),
                                    DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
            !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            info.nNumberOfLinks == 1 && owned_by(file, me))
            delete_through(file);
        ::CloseHandle(file);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

int move_over(const wchar_t* from, const wchar_t* to) {
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

// Errors of a target that another program holds open for a moment.
bool held_elsewhere(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE;
}

} // namespace

replacement_file::replacement_file(std::string target) : target_name(std::move(target)) {
    remove_leftovers(target_name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_name_beside(target_name);
        std::lock_guard<std::mutex> held(temps_lock());
        // No sharing: until the commit closes it, no one else can open the
        // file, and it can be removed only through this handle.
        HANDLE created =
            ::CreateFileW(system_path(name).c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                          0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            const DWORD e = ::GetLastError();
            if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
                continue;
            failure = errno_from(e);
            return;
        }
        fd = native_file(reinterpret_cast<std::intptr_t>(created));
        temp_name = std::move(name);
        slot = remember(created);
        return;
    }
    failure = EEXIST;
}

void replacement_file::discard() {
    if (!fd.valid())
        return;
    std::lock_guard<std::mutex> held(temps_lock());
    delete_through(reinterpret_cast<HANDLE>(fd.raw()));
    close_file(fd);
    fd = native_file();
    forget(slot);
}

bool replacement_file::commit() {
    if (!fd.valid()) {
        if (failure == 0)
            failure = EBADF;
        return false;
    }
    if (failure != 0 || !sync_file(fd, failure)) {
        discard();
        return false;
    }
    std::lock_guard<std::mutex> held(temps_lock());
    const std::optional<file_id> written = id_of(fd);
    // The move needs the name free of this process's own unshared handle.
    close_file(fd);
    fd = native_file();
    forget(slot);
    const std::wstring from = system_path(temp_name);
    const std::wstring to = system_path(target_name);
    auto move = detail::replace_move ? detail::replace_move : move_over;
    bool moved = false;
    DWORD error = 0;
    // About a second for a program that holds the old output open.
    for (int attempt = 0; attempt < 20 && !moved; ++attempt) {
        if (attempt > 0)
            ::Sleep(50);
        moved = move(from.c_str(), to.c_str()) != 0;
        error = moved ? 0 : ::GetLastError();
        if (!moved && !held_elsewhere(error))
            break;
    }
    if (!moved) {
        failure = errno_from(error);
        // The file written here is removed, whatever else now has its name
        // is left alone.
        if (id_of_name(temp_name) == written)
            ::DeleteFileW(from.c_str());
        return false;
    }
    if (id_of_name(target_name) != written) {
        // Swapped between the close and the move: what now stands at the
        // target is not what was written here.
        failure = temp_name_taken;
        return false;
    }
    return true;
}

ending_signals_deferred::ending_signals_deferred() : before{} {
    ++deferring_here;
    deferring.fetch_add(1);
}

ending_signals_deferred::~ending_signals_deferred() {
    deferring.fetch_sub(1);
    if (--deferring_here == 0 && pending_status != 0)
        remove_temps_and_exit_with(static_cast<UINT>(pending_status));
}

namespace detail {
console_handler_function registered_console_handler = nullptr;
} // namespace detail

void remove_temp_files_on_signals() {
    if (::SetConsoleCtrlHandler(remove_temps_and_exit, TRUE))
        detail::registered_console_handler = remove_temps_and_exit;
}

bool is_session_end(const void* native_message) {
    const auto* message = static_cast<const MSG*>(native_message);
    return message && message->message == WM_ENDSESSION && message->wParam == TRUE;
}

void end_for_session() {
    // A step of this thread that must not be split is under way (the
    // message came while it waited on the window): it ends the program
    // when it is done.
    if (deferring_here > 0) {
        pending_status = 129;
        return;
    }
    remove_temps_and_exit_with(129);
}

} // namespace fileio
