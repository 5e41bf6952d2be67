// SPDX-License-Identifier: GPL-3.0-or-later
#include "read_ahead.h"

#include "threads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fileio {

read_ahead::read_ahead(input& file) : file(file), storage(new char[block_bytes * block_count]) {
    helper = detail::thread_without_signals([this] { run(); });
}

read_ahead::~read_ahead() {
    stop();
}

void read_ahead::stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    free_cv.notify_one();
    if (helper.joinable())
        helper.join();
}

void read_ahead::run() {
    for (std::size_t next = 0;; next = (next + 1) % block_count) {
        {
            // With every block full, it waits until half of them are free:
            // the two threads do not wake each other for every block.
            std::unique_lock<std::mutex> guard(lock);
            if (filled == block_count) {
                reader_idle = true;
                free_cv.wait(guard,
                             [this] { return filled <= block_count - wake_count || stopping; });
                reader_idle = false;
            }
            if (stopping)
                return;
        }
        // Only this thread touches the file and a block that is not filled.
        block_state got;
        got.got = file.read(storage.get() + next * block_bytes, block_bytes);
        got.error = got.got < 0 ? errno : 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            blocks[next] = got;
            ++filled;
            if (reader_waiting)
                filled_cv.notify_one();
        }
        if (got.got <= 0)
            return; // the end or a failure: the reader takes it from here
    }
}

std::int64_t read_ahead::read(void* data, std::size_t count) {
    if (failed_with != 0) {
        errno = failed_with;
        return -1;
    }
    if (on_own)
        return file.read(data, count);
    if (count == 0)
        return 0;
    {
        std::unique_lock<std::mutex> guard(lock);
        if (filled == 0) {
            reader_waiting = true;
            filled_cv.wait(guard, [this] { return filled > 0; });
            reader_waiting = false;
        }
    }
    const block_state here = blocks[consumer];
    if (here.got <= 0) {
        // The thread has ended after this block: the file is this thread's.
        helper.join();
        if (here.got < 0) {
            failed_with = here.error != 0 ? here.error : EIO;
            errno = failed_with;
            return -1;
        }
        on_own = true;
        return file.read(data, count);
    }
    const std::size_t left = static_cast<std::size_t>(here.got) - offset;
    const std::size_t n = std::min(count, left);
    std::memcpy(data, storage.get() + consumer * block_bytes + offset, n);
    offset += n;
    if (offset == static_cast<std::size_t>(here.got)) {
        offset = 0;
        consumer = (consumer + 1) % block_count;
        std::lock_guard<std::mutex> guard(lock);
        --filled;
        if (reader_idle && filled <= block_count - wake_count)
            free_cv.notify_one();
    }
    return static_cast<std::int64_t>(n);
}

} // namespace fileio
