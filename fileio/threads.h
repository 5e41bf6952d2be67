// SPDX-License-Identifier: GPL-3.0-or-later
// Helper threads of the file library: how many processors there are for
// them, and threads that take none of the signals meant for the program's
// own threads. One implementation per system (threads_posix.cpp,
// threads_windows.cpp).
#pragma once

#include "file.h"

#include <functional>
#include <thread>

namespace fileio {

// How many processors this process may run on (its affinity, not the
// machine's count), at least 1. A writer or reader thread beside the
// caller's only pays where this is 2 or more.
unsigned usable_cores();

namespace detail {

// For tests: when above 0, usable_cores() answers this instead of asking
// the system. Set before the files of a run are opened.
extern unsigned cores_for_tests;

// What the system tells (threads_posix.cpp, threads_windows.cpp).
unsigned system_cores();

// Starts `work` on a new thread that has every signal blocked (on POSIX;
// Windows delivers none to threads).
std::thread thread_without_signals(std::function<void()> work);

// A handle of `file` for a helper thread to use and close itself: on
// Windows a duplicate, so that the removal of temporary files at a console
// event or the session's end, which closes the program's own handle, can
// never leave the thread writing through a closed (and perhaps reused)
// handle. On POSIX, where that removal closes nothing, `file` itself.
native_file handle_for_thread(native_file file);
// Ends what handle_for_thread() gave for `file`.
void release_handle_for_thread(native_file file, native_file given);

} // namespace detail

} // namespace fileio
