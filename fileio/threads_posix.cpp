// SPDX-License-Identifier: GPL-3.0-or-later
// Threads without signals on POSIX: the mask is set around the start, which
// the new thread inherits. The processors are the process's affinity.
#include "threads.h"

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace fileio {

unsigned detail::system_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        return n > 0 ? static_cast<unsigned>(n) : 1u;
    }
#endif
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

namespace detail {

std::thread thread_without_signals(std::function<void()> work) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread started(std::move(work));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

native_file handle_for_thread(native_file file) {
    return file;
}

void release_handle_for_thread(native_file, native_file) {}

} // namespace detail

} // namespace fileio
