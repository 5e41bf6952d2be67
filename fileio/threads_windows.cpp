// SPDX-License-Identifier: GPL-3.0-or-later
// Threads without signals on Windows: console events arrive on a thread of
// their own, so a plain thread serves.
#include "threads.h"

namespace fileio::detail {

std::thread thread_without_signals(std::function<void()> work) {
    return std::thread(std::move(work));
}

} // namespace fileio::detail
