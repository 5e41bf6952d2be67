// SPDX-License-Identifier: GPL-3.0-or-later
// Syncing a file behind its writer: a helper thread syncs the file's data
// (fileio::sync_data) after every `interval` bytes written, so the disk works
// while the writer goes on and the final sync before a rename has little left
// to do. It adds no durability of its own: only that final sync counts.
// Plain C++, no Qt.
#pragma once

#include "file.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace fileio {

class sync_behind {
public:
    static constexpr std::uint64_t default_interval = std::uint64_t(8) << 20;

    // `file` stays the caller's and must stay open until finish().
    explicit sync_behind(native_file file, std::uint64_t interval = default_interval);
    ~sync_behind();

    sync_behind(const sync_behind&) = delete;
    sync_behind& operator=(const sync_behind&) = delete;

    // `bytes` more were written to the file. The first sync starts the thread.
    void written(std::size_t bytes);

    // Waits for a sync under way and ends the thread. Called before the
    // writer's own fsync and close; further calls do nothing.
    void finish();

    // Syncs the thread has completed.
    std::uint64_t syncs() const;

private:
    native_file fd;
    native_file own; // the thread's handle of fd (see threads.h)
    std::uint64_t interval;
    std::uint64_t since_last = 0; // the writer's own count, no lock needed

    mutable std::mutex lock;
    std::condition_variable wake;
    std::uint64_t requested = 0;  // guarded by lock
    std::uint64_t completed = 0;  // guarded by lock
    std::uint64_t done_count = 0; // guarded by lock
    bool ending = false;          // guarded by lock
    std::thread helper;

    void run();
};

} // namespace fileio
