// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers for what another user, or a signal, does to the program's
// files: a forked child that drops to the user "nobody" and runs a function,
// a shared folder with that user's link in it, and a watchdog that ends a
// test process that hangs. POSIX, test code only.
#pragma once

#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The uid and gid the child takes: "nobody" on Debian.
inline constexpr uid_t other_uid = 65534;
inline constexpr gid_t other_gid = 65534;

// Whether this process can act as another user (it runs as root).
inline bool can_switch_user() {
    return ::geteuid() == 0;
}

// Runs `work` in a child process as the other user. True when it could
// switch and `work` returned true.
inline bool as_other_user(const std::function<bool()>& work) {
    pid_t child = ::fork();
    if (child == 0) {
        bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(other_gid) == 0 &&
                  ::setuid(other_uid) == 0 && work();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Makes `path` a folder shared the way /tmp is: root's, world-writable and
// sticky. The folders above it must let the other user in.
inline bool make_shared_folder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 && ::chmod(path.c_str(), 01777) == 0;
}

// The other user puts a symbolic link at `link` that holds `holds`. True
// when it could.
inline bool plant_link(const std::string& holds, const std::string& link) {
    return as_other_user([&] { return ::symlink(holds.c_str(), link.c_str()) == 0; });
}

// Ends the process with SIGALRM if it is still alive after `seconds`, so a
// test of an open that must not block fails instead of hanging the suite.
class watchdog {
public:
    explicit watchdog(unsigned seconds) { ::alarm(seconds); }
    ~watchdog() { ::alarm(0); }
    watchdog(const watchdog&) = delete;
    watchdog& operator=(const watchdog&) = delete;
};

} // namespace testsupport
