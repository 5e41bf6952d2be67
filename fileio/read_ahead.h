// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file ahead of its reader: a helper thread reads the blocks that
// follow into a few buffers of memory while the reader works on the one
// before, so the reader's own thread waits for no read while the file keeps
// up. It never runs more than block_count blocks ahead. Plain C++, no Qt.
//
// At the end of the file (a read that gives nothing, or one that finds the
// file shorter than it was) the thread stops and the reader's own reads go
// on from there: a file that grew meanwhile is still read to its new end,
// and one cut short is told as input::read() tells it, when the reader gets
// there. Any other failed read is the reader's failure, with its errno,
// from then on.
#pragma once

#include "block_ring.h"
#include "file.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

namespace fileio {

class read_ahead {
public:
    static constexpr std::size_t block_bytes = 64 * 1024;
    static constexpr std::size_t block_count = 8;
    // The thread sleeps until this many blocks are free again.
    static constexpr std::size_t wake_count = block_count / 2;

    // Reads `file` from where it stands, on a thread started here. The file
    // is this object's to read until it is destroyed; it must outlive it.
    explicit read_ahead(input& file);
    // Stops the thread (after a read under way) and ends it.
    ~read_ahead();

    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // As input::read(): up to `count` bytes, 0 at the end, -1 with errno set
    // on a failure.
    std::int64_t read(void* data, std::size_t count);

private:
    struct block_state {
        std::int64_t got = 0; // bytes, 0 at the end, -1 for a failure
        int error = 0;        // errno of the failure
    };

    input& file;
    std::unique_ptr<char[]> storage;
    block_state blocks[block_count];
    std::size_t consumer = 0; // the block being read out
    std::size_t offset = 0;   // of the bytes read out of it
    bool on_own = false;      // the thread has stopped: reads go to the file
    int failed_with = 0;      // errno of a failure handed over, 0 for none

    detail::block_ring ring{block_count, wake_count, 1};
    std::thread helper;

    void run();
    void stop();
};

} // namespace fileio
