// SPDX-License-Identifier: GPL-3.0-or-later
// The seam of the console control handler, for tests: Wine delivers no
// console events to a program without a console window of its own, so a test
// hands the event to the handler that remove_temp_files_on_signals()
// registered, on a thread of its own, as Windows does. Internal to fileio and
// its tests; Windows only.
#pragma once

namespace fileio::detail {

// A console control handler (a PHANDLER_ROUTINE): BOOL WINAPI (DWORD event).
using console_handler_function = int(__stdcall*)(unsigned long event);

// The handler registered with SetConsoleCtrlHandler; null until then.
extern console_handler_function registered_console_handler;

} // namespace fileio::detail
