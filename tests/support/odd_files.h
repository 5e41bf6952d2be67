// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for files that are no regular files, and the signals that
// end the program. POSIX, test code only.
#pragma once

#include <csignal>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

inline void make_fifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0666) != 0)
        throw std::runtime_error("mkfifo " + path);
}

// A UNIX socket bound at `path`; the socket itself is closed again.
inline void make_socket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!bound)
        throw std::runtime_error("bind " + path);
}

// The signals that end the program, and the exit status each must give.
struct SignalCase {
    const char* name;
    int signal;
    int status;
};

inline constexpr SignalCase ending_signals[] = {
    {"interrupt", SIGINT, 130},
    {"terminate", SIGTERM, 143},
    {"hangUp", SIGHUP, 129},
    {"brokenPipe", SIGPIPE, 141},
};

// In a forked child before it runs the program under test: every ending
// signal at its default action and none blocked. A test started with a
// signal ignored (a shell's background job ignores SIGINT) would otherwise
// pass the ignoring on, the program would rightly keep it, and a test that
// sends that signal would wait for an end that never comes.
inline void default_ending_signals() {
    sigset_t none;
    sigemptyset(&none);
    for (const SignalCase& c : ending_signals) {
        std::signal(c.signal, SIG_DFL);
        sigaddset(&none, c.signal);
    }
    sigprocmask(SIG_UNBLOCK, &none, nullptr);
}

} // namespace testsupport
