// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync_behind.h"

#include "threads.h"

namespace fileio {

sync_behind::sync_behind(native_file fd, std::uint64_t interval)
    : fd(fd), interval(interval > 0 ? interval : default_interval) {}

sync_behind::~sync_behind() {
    finish();
}

void sync_behind::written(std::size_t bytes) {
    since_last += bytes;
    if (since_last < interval)
        return;
    since_last = 0;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (ending)
            return;
        ++requested;
    }
    if (!helper.joinable()) {
        // The thread takes no signals: they go to the program's own threads.
        own = detail::handle_for_thread(fd);
        helper = detail::thread_without_signals([this] { run(); });
    }
    wake.notify_one();
}

void sync_behind::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return ending || requested > completed; });
        if (ending)
            return;
        // Requests that came in while a sync ran are served by the next one.
        const std::uint64_t target = requested;
        guard.unlock();
        sync_data(own);
        guard.lock();
        completed = target;
        ++done_count;
    }
}

void sync_behind::finish() {
    {
        std::lock_guard<std::mutex> guard(lock);
        ending = true;
    }
    wake.notify_one();
    if (helper.joinable()) {
        helper.join();
        detail::release_handle_for_thread(fd, own);
    }
}

std::uint64_t sync_behind::syncs() const {
    std::lock_guard<std::mutex> guard(lock);
    return done_count;
}

} // namespace fileio
