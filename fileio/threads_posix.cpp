// SPDX-License-Identifier: GPL-3.0-or-later
// Threads without signals on POSIX: the mask is set around the start, which
// the new thread inherits.
#include "threads.h"

#include <csignal>
#include <pthread.h>

namespace fileio::detail {

std::thread thread_without_signals(std::function<void()> work) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread started(std::move(work));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

} // namespace fileio::detail
