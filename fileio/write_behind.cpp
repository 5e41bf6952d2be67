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
    std::unique_lock<std::mutex> guard(lock);
    queue[(queue_head + queued) % block_count] = {fill_index, used};
    ++queued;
    if (writer_idle && queued >= wake_count)
        work.notify_one();
    // The next block in turn is free once it is no longer queued; blocks are
    // written in the order they were filled, so that is the oldest one. When
    // none is free, this side sleeps until half of them are, so the two
    // threads do not wake each other for every block.
    fill_index = (fill_index + 1) % block_count;
    if (queued == block_count) {
        filler_waiting = true;
        space.wait(guard, [this] { return queued <= block_count - wake_count; });
        filler_waiting = false;
    }
    guard.unlock();
    filling = storage.get() + fill_index * block_bytes;
    return !failed();
}

void write_behind::run() {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        // Woken for half the blocks at once, or for the end.
        writer_idle = true;
        work.wait(guard, [this] { return queued >= wake_count || ending; });
        writer_idle = false;
        if (queued == 0)
            return; // ending, and every block is written
        while (queued > 0) {
            const queued_block next = queue[queue_head];
            guard.unlock();
            // After a failure the rest is dropped: the file is lost anyway,
            // and the writer must not wait for writes that cannot succeed.
            if (!failed())
                write_block(storage.get() + next.index * block_bytes, next.size, own);
            guard.lock();
            queue_head = (queue_head + 1) % block_count;
            --queued;
            if (filler_waiting && queued <= block_count - wake_count)
                space.notify_one();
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
            {
                std::lock_guard<std::mutex> guard(lock);
                ending = true;
            }
            work.notify_one();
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
