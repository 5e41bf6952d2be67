// SPDX-License-Identifier: GPL-3.0-or-later
// Helper threads of the file library that take none of the signals meant for
// the program's own threads. Internal to fileio; one implementation per
// system (threads_posix.cpp, threads_windows.cpp).
#pragma once

#include <functional>
#include <thread>

namespace fileio::detail {

// Starts `work` on a new thread that has every signal blocked (on POSIX;
// Windows delivers none to threads).
std::thread thread_without_signals(std::function<void()> work);

} // namespace fileio::detail
