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

#include "block_ring.h"
#include "file.h"
#include "sync_behind.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace fileio {

class write_behind {
public:
    static constexpr std::size_t block_bytes = 256 * 1024;
    static constexpr std::size_t block_count = 4;
    // A side that has to wait sleeps until this many blocks are there for it.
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
    // block() is the next free block (when every block is queued, this
    // waits until half of them are written). False once a write has failed.
    bool submit(std::size_t used);

    // A write has failed; the thread drops what follows.
    bool failed() const { return failure.load(std::memory_order_acquire); }

    // Waits until every block handed over is written (or dropped after a
    // failure), ends the threads and writes the `used` bytes of the block
    // at hand itself. True when every byte reached the file; false with
    // `error` set otherwise. Further calls only repeat the verdict.
    bool finish(std::size_t used, int& error);

private:
    native_file fd;
    native_file own; // the thread's handle of fd (see threads.h)
    std::unique_ptr<char[]> storage;
    std::size_t sizes[block_count] = {}; // of the blocks handed over
    char* filling;
    std::size_t fill_index = 0;
    sync_behind syncer; // fed by the writing thread only
    detail::block_ring ring{block_count, wake_count, wake_count};
    int error_code = 0; // set once by the thread, read after the join
    std::atomic<bool> failure{false};
    bool finished = false;
    std::thread helper;

    void run();
    bool write_block(const char* data, std::size_t size, native_file through);
};

} // namespace fileio
