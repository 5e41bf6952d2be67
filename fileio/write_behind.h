// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file behind its writer: the writer fills blocks of memory, and a
// helper thread writes them to the file in order and syncs behind itself
// (sync_behind), so the writer's own thread never waits for the system's
// write while another block is free. The first failed write is kept: later
// blocks are dropped, failed() tells it, and finish() reports it with its
// error. Plain C++, no Qt.
//
// The thread takes no signals (threads.h) and writes only through the file
// it was given: the removal of temporary files at an ending signal or the
// session's end is untouched by it, and the program's exit ends it. Its
// owner ends it with finish() before the file is synced, put in place or
// removed.
#pragma once

#include "file.h"
#include "sync_behind.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace fileio {

class write_behind {
public:
    static constexpr std::size_t block_bytes = 256 * 1024;
    static constexpr std::size_t block_count = 4;
    // Each side sleeps until this many blocks wait for it.
    static constexpr std::size_t wake_count = block_count / 2;

    // `file` stays the caller's and must stay open until finish(). The
    // thread starts with the first block handed over.
    explicit write_behind(native_file file,
                          std::uint64_t sync_interval = sync_behind::default_interval);
    // finish(), its verdict dropped.
    ~write_behind();

    write_behind(const write_behind&) = delete;
    write_behind& operator=(const write_behind&) = delete;

    // The block to fill: block_bytes of room.
    char* block() const { return filling; }

    // The block from block() holds `used` bytes: they go to the thread, and
    // block() is the next free block (waiting while every other block is
    // still queued). False once a write has failed.
    bool submit(std::size_t used);

    // A write has failed; the thread drops what follows.
    bool failed() const { return failure.load(std::memory_order_acquire); }

    // Waits until every block handed over is written (or dropped after a
    // failure), ends the threads and writes the `used` bytes of the block
    // at hand itself. True when every byte reached the file; false with
    // `error` set otherwise. Further calls only repeat the verdict.
    bool finish(std::size_t used, int& error);

private:
    struct queued_block {
        std::size_t index = 0;
        std::size_t size = 0;
    };

    native_file fd;
    native_file own; // the thread's handle of fd (see threads.h)
    std::unique_ptr<char[]> storage;
    char* filling;
    std::size_t fill_index = 0;
    sync_behind syncer; // fed by the writing thread only

    std::mutex lock;
    std::condition_variable work;  // the thread waits here for blocks
    std::condition_variable space; // the writer waits here for a free block
    queued_block queue[block_count];
    std::size_t queue_head = 0;  // guarded by lock
    std::size_t queued = 0;      // guarded by lock; blocks handed over, not yet written
    bool ending = false;         // guarded by lock
    bool writer_idle = false;    // guarded by lock; the thread waits for blocks
    bool filler_waiting = false; // guarded by lock; the writer waits for a free block
    int error_code = 0;          // set once by the thread, read after the join
    std::atomic<bool> failure{false};
    bool finished = false;
    std::thread helper;

    void run();
    bool write_block(const char* data, std::size_t size, native_file through);
};

} // namespace fileio
