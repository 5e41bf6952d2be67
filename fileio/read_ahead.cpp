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
    ring.stop();
    if (helper.joinable())
        helper.join();
}

void read_ahead::run() {
    // With every block full, the thread sleeps until half of them are free.
    for (std::size_t next = 0; ring.wait_free(); next = (next + 1) % block_count) {
        // Only this thread touches the file and a block that is not full.
        block_state& got = blocks[next];
        got.got = file.read(storage.get() + next * block_bytes, block_bytes);
        got.error = got.got < 0 ? errno : 0;
        // A file that seems cut short may be one that a program rewrites
        // this moment: the reader's own read, when it gets there, tells.
        if (got.got < 0 && got.error == became_shorter)
            got = {0, 0};
        ring.filled();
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
    // The thread always ends on a block of its own (the end or a failure),
    // so there is a block to wait for.
    ring.wait_full();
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
        ring.emptied();
    }
    return static_cast<std::int64_t>(n);
}

} // namespace fileio
