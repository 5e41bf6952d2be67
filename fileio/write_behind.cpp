// SPDX-License-Identifier: GPL-3.0-or-later
#include "write_behind.h"

#include "threads.h"
#include "write_seam.h"

namespace fileio {

detail::block_write_function detail::block_write = nullptr;

write_behind::write_behind(native_file file, std::uint64_t sync_interval)
    : fd(file), storage(new char[block_bytes * block_count]), filling(storage.get()),
      syncer(file, sync_interval) {}

write_behind::~write_behind() {
    int ignored = 0;
    finish(0, ignored);
}

bool write_behind::submit(std::size_t used) {
    if (finished)
        return false;
    if (used == 0)
        return !failed();
    if (!helper.joinable()) {
        own = detail::handle_for_thread(fd);
        helper = detail::thread_without_signals([this] { run(); });
    }
    sizes[fill_index] = used;
    ring.filled();
    // Blocks are written in the order they were filled, so the next one in
    // turn is the one to wait for.
    fill_index = (fill_index + 1) % block_count;
    ring.wait_free();
    filling = storage.get() + fill_index * block_bytes;
    return !failed();
}

void write_behind::run() {
    std::size_t next = 0;
    while (std::size_t full = ring.wait_full()) {
        for (; full > 0; --full) {
            // After a failure the rest is dropped: the file is lost anyway,
            // and the writer must not wait for writes that cannot succeed.
            if (!failed())
                write_block(storage.get() + next * block_bytes, sizes[next], own);
            next = (next + 1) % block_count;
            ring.emptied();
        }
    }
}

bool write_behind::write_block(const char* data, std::size_t size, native_file through) {
    int error = 0;
    const auto write = detail::block_write ? detail::block_write : write_all;
    if (!write(through, data, size, error)) {
        error_code = error;
        failure.store(true, std::memory_order_release);
        return false;
    }
    syncer.written(size);
    return true;
}

bool write_behind::finish(std::size_t used, int& error) {
    if (!finished) {
        finished = true;
        if (helper.joinable()) {
            ring.stop(); // the thread writes what is full, then ends
            helper.join();
            detail::release_handle_for_thread(fd, own);
        }
        // The last block, short, goes from this thread: there is nothing to
        // wait behind any more.
        if (used > 0 && !failed())
            write_block(filling, used, fd);
        syncer.finish();
    }
    if (failed())
        error = error_code;
    return !failed();
}

} // namespace fileio
