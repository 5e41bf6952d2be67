// SPDX-License-Identifier: GPL-3.0-or-later
// A seam for a disk that fills up: while an object lives, files cannot grow
// beyond a limit, and writes past it fail with EFBIG instead of raising
// SIGXFSZ. Test code only; POSIX.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

class file_size_limit {
public:
    explicit file_size_limit(rlim_t bytes) {
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_limit);
        rlimit limit = old_limit;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~file_size_limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
    }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit old_limit{};
    void (*old_handler)(int) = nullptr;
};

} // namespace testsupport
