// SPDX-License-Identifier: GPL-3.0-or-later
// Standard streams and the command line on POSIX: descriptors 0 to 2,
// isatty(3), and argv as it stands.
#include "console.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace fileio {

native_file standard_input() {
    return native_file(STDIN_FILENO);
}

native_file standard_output() {
    return native_file(STDOUT_FILENO);
}

native_file standard_error() {
    return native_file(STDERR_FILENO);
}

bool is_terminal(native_file file) {
    return file.valid() && ::isatty(static_cast<int>(file.raw())) == 1;
}

void prepare_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            int held = ::open("/dev/null", O_RDONLY);
            if (held >= 0 && held != fd)
                ::close(held);
        }
}

void standard_output_as_is() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

} // namespace fileio
