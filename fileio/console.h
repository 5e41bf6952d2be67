// SPDX-License-Identifier: GPL-3.0-or-later
// The program's standard streams and command line as the system hands them
// over: the files behind them, whether one is a terminal, and the arguments
// as UTF-8. Plain C++, no Qt; one implementation per system
// (console_posix.cpp, console_windows.cpp).
#pragma once

#include <string>
#include <vector>

#include "file.h"

namespace fileio {

native_file standard_input();
native_file standard_output();
native_file standard_error();

// Whether `file` is a terminal (a console window on Windows).
bool is_terminal(native_file file);

// Sets the standard streams up before anything else runs. On POSIX a
// standard descriptor that is closed is taken by /dev/null opened for
// reading, so no file the program opens lands on it and a report to a closed
// stream fails as it should. On Windows a console shows UTF-8 text, and the
// C runtime's stdout and stderr translate "\n" to CR LF, as a console
// expects, while a tagged log goes out through the file itself, byte for
// byte.
void prepare_standard_streams();

// From here on the C runtime's standard output passes its bytes as they are,
// for a text with line ends of its own (CSV's CR LF): on Windows its text
// mode, which would put a CR before each LF, ends. POSIX has no such mode.
void standard_output_as_is();

// The command line as UTF-8 strings: `argv` itself on POSIX; on Windows the
// UTF-16 command line, never the ANSI code page's copy of it.
std::vector<std::string> program_arguments(int argc, char** argv);

} // namespace fileio
