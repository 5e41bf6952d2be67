// SPDX-License-Identifier: GPL-3.0-or-later
// The counts of a ring of blocks that one thread fills and another empties,
// in order: each side finds its next block without a lock, and sleeps only
// when there is none, until several are there for it, so the two threads
// seldom wake each other. Internal to fileio (read_ahead, write_behind).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace fileio::detail {

class block_ring {
public:
    // `blocks` in the ring; the filling side, when it sleeps, is woken once
    // `wake_filler` blocks are free, the emptying side once `wake_emptier`
    // are full.
    block_ring(std::size_t blocks, std::size_t wake_filler, std::size_t wake_emptier)
        : blocks(blocks), wake_filler(wake_filler), wake_emptier(wake_emptier) {}

    // The filling side: waits for a free block. False when stop() came.
    bool wait_free() {
        if (free_now() > 0)
            return !stopping.load(std::memory_order_acquire);
        return sleep_until(filler_sleeps, [this] { return free_now() >= wake_filler; });
    }
    // The block filled last is ready for the other side.
    void filled() {
        made.fetch_add(1, std::memory_order_seq_cst);
        if (emptier_sleeps.load(std::memory_order_seq_cst) && full_now() >= wake_emptier)
            wake_up();
    }

    // The emptying side: the number of full blocks there are, waiting until
    // there are `wake_emptier` of them, or 0 once stop() came and none is
    // left.
    std::size_t wait_full() {
        const std::size_t n = full_now();
        if (n > 0)
            return n;
        sleep_until(emptier_sleeps, [this] { return full_now() >= wake_emptier; });
        return full_now();
    }
    // The oldest full block is free again.
    void emptied() {
        taken.fetch_add(1, std::memory_order_seq_cst);
        if (filler_sleeps.load(std::memory_order_seq_cst) && free_now() >= wake_filler)
            wake_up();
    }

    // Wakes both sides for good: wait_free() gives false, wait_full() the
    // blocks still full without waiting.
    void stop() {
        stopping.store(true, std::memory_order_seq_cst);
        wake_up();
    }

private:
    const std::size_t blocks;
    const std::size_t wake_filler;
    const std::size_t wake_emptier;
    std::atomic<std::uint64_t> made{0};  // blocks filled so far
    std::atomic<std::uint64_t> taken{0}; // blocks emptied so far
    std::atomic<bool> filler_sleeps{false};
    std::atomic<bool> emptier_sleeps{false};
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable cv;

    std::size_t full_now() const {
        return static_cast<std::size_t>(made.load(std::memory_order_acquire) -
                                        taken.load(std::memory_order_acquire));
    }
    std::size_t free_now() const { return blocks - full_now(); }

    // The flag is raised before the condition is looked at again, and the
    // other side changes its count before it looks at the flag: one of the
    // two sees the other, so no wake-up is lost.
    template <class Ready> bool sleep_until(std::atomic<bool>& sleeps, Ready ready) {
        std::unique_lock<std::mutex> guard(lock);
        sleeps.store(true, std::memory_order_seq_cst);
        cv.wait(guard, [&] { return ready() || stopping.load(std::memory_order_seq_cst); });
        sleeps.store(false, std::memory_order_relaxed);
        return !stopping.load(std::memory_order_acquire);
    }
    void wake_up() {
        { std::lock_guard<std::mutex> guard(lock); }
        cv.notify_all();
    }
};

} // namespace fileio::detail
