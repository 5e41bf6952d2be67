// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include "exit_status.h"
#include "transport.h"

#include "common/escape.h"
#include "fileio/console.h"
#include "processing/output_policy.h"
#include "update/update.h"

#include <cerrno>
#include <cstring>

namespace cli {

// The `out` and `err` of a new console already stand at stdout and stderr, so only the native
// handles, the terminal flags and the program's own files and transport are filled in here.
console console::process() {
    console c;
    c.in = fileio::standard_input();
    c.data_out = fileio::standard_output();
    c.err_terminal = fileio::is_terminal(fileio::standard_error());
    c.in_terminal = fileio::is_terminal(fileio::standard_input());
    c.out_as_is = fileio::standard_output_as_is;
    c.files = settings::program_locations();
    c.transport = http_transport;
    return c;
}

std::string shown_log(const std::string& log) {
    return log == processing::standard_stream ? "standard input" : common::escaped(log);
}

std::string shown_output(const std::string& output) {
    return output == processing::standard_stream ? "standard output" : common::escaped(output);
}

int finish(const console& c, int status) {
    // Buffered text may fail only when it is flushed, and an earlier failed write may be followed
    // by a flush that succeeds, so both the flush and the stream's error flag are asked. Each
    // stream is checked whatever the other gave.
    const bool out_failed = std::fflush(c.out) != 0 || std::ferror(c.out);
    const bool err_failed = std::fflush(c.err) != 0 || std::ferror(c.err);
    if (out_failed)
        std::fprintf(c.err, "zelmora-tag: cannot write the report: %s\n", std::strerror(errno));
    return (out_failed || err_failed) && status == ok ? report_failed : status;
}

} // namespace cli
