// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: a program started as a child process with its arguments as
// they are (no shell in between), standard input from a pipe or a file,
// standard output and standard error into files, and its exit status. fork
// and execv on POSIX; CreateProcessW on Windows, with a UTF-16 command line
// quoted as CommandLineToArgvW and the C runtime split it again. Test code
// only.
#pragma once

#include "tempdir.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testsupport {

struct child_outcome {
    int status = -1; // the exit status; -1 when ended by a signal
    std::string out; // standard output, byte for byte
    std::string err; // standard error, byte for byte
};

struct child_start {
    std::string program;                                  // the file run
    std::vector<std::string> args;                        // behind the program's name
    std::string piped;                                    // bytes written into a pipe on stdin
    std::string stdin_file;                               // or: this file opened for reading
    std::string stdout_append;                            // stdout appended to this file
    std::vector<std::pair<std::string, std::string>> env; // set for the child
#ifndef _WIN32
    rlim_t address_space = 0; // the child's RLIMIT_AS in bytes; 0: unchanged
#endif
};

// The null device, for a standard input that is no terminal and has nothing
// to read.
#ifdef _WIN32
inline const std::string null_device = "NUL";
#else
inline const std::string null_device = "/dev/null";
#endif

// A path that CMake handed the build, as this process names it. A test
// cross-built for Windows runs under Wine, where the build machine's root
// is drive Z:.
inline std::string build_path(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path.insert(0, "Z:");
    }
#endif
    return path;
}

#ifdef _WIN32

namespace detail {

inline std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    std::wstring out(utf8.size(), L'\0');
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                        out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// One argument of the command line, quoted so that CommandLineToArgvW gives
// it back as it is: inside quotes, backslashes count only before a quote (2n
// of them and a quote give n and a literal quote) or before the closing one.
inline std::wstring quoted_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The program's name as the first word: it is split without backslash rules,
// up to the next quote, so it only needs quotes around it.
inline std::wstring command_line(const std::string& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + wide(program) + L"\"";
    for (const std::string& a : args)
        line += L" " + quoted_argument(wide(a));
    return line;
}

// This process's environment with `env` set in it, as CreateProcessW takes
// it: "NAME=value" strings, each ended by a null, and a null after the last.
inline std::wstring environment_with(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += entries.back().size() + 1)
            entries.emplace_back(p);
        ::FreeEnvironmentStringsW(block);
    }
    std::wstring out;
    for (const std::wstring& entry : entries) {
        bool replaced = false;
        for (const auto& [name, value] : env)
            replaced =
                replaced || (entry.size() > name.size() && entry[name.size()] == L'=' &&
                             ::CompareStringOrdinal(entry.c_str(), static_cast<int>(name.size()),
                                                    wide(name).c_str(), -1, TRUE) == CSTR_EQUAL);
        if (!replaced)
            out += entry + L'\0';
    }
    for (const auto& [name, value] : env)
        out += wide(name + "=" + value) + L'\0';
    return out + L'\0';
}

// A handle the child inherits, closed here when the object goes.
class inherited_handle {
public:
    explicit inherited_handle(HANDLE h = INVALID_HANDLE_VALUE) : handle(h) {}
    ~inherited_handle() { close(); }
    inherited_handle(const inherited_handle&) = delete;
    inherited_handle& operator=(const inherited_handle&) = delete;
    HANDLE get() const { return handle; }
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    void close() {
        if (valid())
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle;
};

inline HANDLE open_for_child(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    return ::CreateFileW(wide(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace detail

// Runs the child to its end; its standard output and standard error pass
// through `out_file` and `err_file`, which are removed again.
inline child_outcome run_child(const child_start& start, const std::string& out_file,
                               const std::string& err_file) {
    using detail::inherited_handle;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE pipe_read = nullptr, pipe_write = nullptr;
    // A buffer that holds all of `piped`, so writing it never waits on a
    // child that does not read.
    if (!::CreatePipe(&pipe_read, &pipe_write, &inheritable,
                      static_cast<DWORD>(start.piped.size() + 4096)))
        throw std::runtime_error("CreatePipe failed");
    inherited_handle in_pipe(pipe_read), writer(pipe_write);
    // Only the child's end is inherited: with the writing end in the child,
    // its standard input would never end.
    ::SetHandleInformation(writer.get(), HANDLE_FLAG_INHERIT, 0);
    inherited_handle in_file(
        start.stdin_file.empty()
            ? INVALID_HANDLE_VALUE
            : detail::open_for_child(start.stdin_file, GENERIC_READ, OPEN_EXISTING));
    // Opened as a shell opens what it redirects to: the file can be written
    // and its attributes (its identity) read.
    inherited_handle out(
        start.stdout_append.empty()
            ? detail::open_for_child(out_file, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_ALWAYS)
            : detail::open_for_child(start.stdout_append,
                                     FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                     OPEN_EXISTING));
    inherited_handle err(
        detail::open_for_child(err_file, GENERIC_WRITE | FILE_READ_ATTRIBUTES, CREATE_ALWAYS));
    if (!out.valid() || !err.valid() || (!start.stdin_file.empty() && !in_file.valid()))
        throw std::runtime_error("cannot open the child's standard streams");

    // The child inherits its three standard handles and nothing else: no
    // socket of a test server, no other child's pipe.
    HANDLE handles[3] = {in_file.valid() ? in_file.get() : in_pipe.get(), out.get(), err.get()};
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attribute_memory(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_memory.data());
    if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                     sizeof handles, nullptr, nullptr))
        throw std::runtime_error("cannot list the inherited handles");
    STARTUPINFOEXW info{};
    info.StartupInfo.cb = sizeof info;
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = handles[0];
    info.StartupInfo.hStdOutput = handles[1];
    info.StartupInfo.hStdError = handles[2];
    info.lpAttributeList = attributes;

    std::wstring line = detail::command_line(start.program, start.args);
    std::wstring environment = detail::environment_with(start.env);
    PROCESS_INFORMATION process{};
    const BOOL created =
        ::CreateProcessW(detail::wide(start.program).c_str(), line.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                         environment.data(), nullptr, &info.StartupInfo, &process);
    const DWORD create_error = ::GetLastError();
    ::DeleteProcThreadAttributeList(attributes);
    in_pipe.close();
    in_file.close();
    out.close();
    err.close();
    if (!created)
        throw std::runtime_error("CreateProcessW " + start.program + " failed: error " +
                                 std::to_string(create_error));
    ::CloseHandle(process.hThread);

    for (std::size_t done = 0; done < start.piped.size();) {
        DWORD n = 0;
        if (!::WriteFile(writer.get(), start.piped.data() + done,
                         static_cast<DWORD>(start.piped.size() - done), &n, nullptr) ||
            n == 0)
            break; // the child quit without reading it all
        done += n;
    }
    writer.close();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool exited = ::GetExitCodeProcess(process.hProcess, &code) != 0;
    ::CloseHandle(process.hProcess);

    child_outcome o;
    o.status = exited ? static_cast<int>(code) : -1;
    if (start.stdout_append.empty())
        o.out = read_file(out_file);
    o.err = read_file(err_file);
    std::filesystem::remove(utf8_path(out_file));
    std::filesystem::remove(utf8_path(err_file));
    return o;
}

#else

// Runs the child to its end; its standard output and standard error pass
// through `out_file` and `err_file`, which are removed again.
inline child_outcome run_child(const child_start& start, const std::string& out_file,
                               const std::string& err_file) {
    // Everything the child needs is made before the fork: a test server's
    // threads may hold the allocator's lock at that moment.
    std::vector<char*> argv{const_cast<char*>(start.program.c_str())};
    for (const std::string& a : start.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> set;
    for (const auto& [name, value] : start.env)
        set.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const auto& [name, value] : start.env)
            replaced = replaced || (std::strncmp(*e, name.c_str(), name.size()) == 0 &&
                                    (*e)[name.size()] == '=');
        if (!replaced)
            envp.push_back(*e);
    }
    for (std::string& s : set)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid == 0) {
        int in_fd = pipe_fds[0];
        if (!start.stdin_file.empty())
            in_fd = ::open(start.stdin_file.c_str(), O_RDONLY);
        int out_fd = start.stdout_append.empty()
                         ? ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                         : ::open(start.stdout_append.c_str(), O_WRONLY | O_APPEND);
        int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
        ::close(pipe_fds[1]);
        if (start.address_space != 0) {
            const rlimit limit{start.address_space, start.address_space};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execve(start.program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    // Small inputs fit in the pipe's buffer, so this never waits on the child.
    std::size_t done = 0;
    while (done < start.piped.size()) {
        ssize_t n = ::write(pipe_fds[1], start.piped.data() + done, start.piped.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(pipe_fds[1]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    child_outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (start.stdout_append.empty())
        o.out = read_file(out_file);
    o.err = read_file(err_file);
    std::filesystem::remove(out_file);
    std::filesystem::remove(err_file);
    return o;
}

#endif

} // namespace testsupport
