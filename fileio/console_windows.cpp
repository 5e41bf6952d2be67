// SPDX-License-Identifier: GPL-3.0-or-later
// Standard streams and the command line on Windows: GetStdHandle, console
// modes, the C runtime's text and binary modes, the UTF-16 command line split
// by CommandLineToArgvW.
#include "console.h"

#include "wide.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace fileio {

namespace {
native_file standard(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return native_file();
    return native_file(reinterpret_cast<std::intptr_t>(handle));
}
} // namespace

native_file standard_input() {
    return standard(STD_INPUT_HANDLE);
}

native_file standard_output() {
    return standard(STD_OUTPUT_HANDLE);
}

native_file standard_error() {
    return standard(STD_ERROR_HANDLE);
}

bool is_terminal(native_file file) {
    DWORD mode = 0;
    return file.valid() && ::GetConsoleMode(reinterpret_cast<HANDLE>(file.raw()), &mode) != 0;
}

void prepare_standard_streams() {
    // The program's texts are UTF-8; a console shows them as such. The C
    // runtime's streams stay in text mode, so report lines end in CR LF; the
    // tagged log never passes through them.
    ::SetConsoleOutputCP(CP_UTF8);
}

void standard_output_as_is() {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(detail::to_utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

} // namespace fileio
