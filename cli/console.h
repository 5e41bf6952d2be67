// SPDX-License-Identifier: GPL-3.0-or-later
// What a command of zelmora-tag works with besides its arguments: where its
// reports and messages go, the files behind "-", whether a terminal is
// there, the program's files, the update's transport. main hands over the
// process's own; a test in process hands over files of its own. Plain C++.
#pragma once

#include "fileio/file.h"
#include "settings/locations.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace update {
class transport;
}

namespace cli {

// The update's requests. Empty, with the reason in `error`, when the HTTP
// library cannot be had.
using transport_maker = std::function<std::unique_ptr<update::transport>(
    std::chrono::milliseconds max_time, std::string& error)>;

struct console {
    std::FILE* out = stdout;      // reports
    std::FILE* err = stderr;      // messages, and reports beside a log on standard output
    fileio::native_file in;       // a LOG of "-"
    fileio::native_file data_out; // the tagged log of an output "-"
    bool err_terminal = false;    // progress bars are shown on `err`
    bool in_terminal = false;     // the update may ask on `in`
    // Makes `out` pass its bytes as they are (CSV ends its own lines).
    std::function<void()> out_as_is;
    settings::locations files; // rda.txt and Config.ini
    transport_maker transport;

    // The process's own standard streams, files and transport.
    static console process();
};

// A name as messages show it: escaped, "standard input" for a LOG of "-"
// and "standard output" for an output of "-".
std::string shown_log(const std::string& log);
std::string shown_output(const std::string& output);

// The report must reach its reader: a stream that failed makes the exit
// status 1 unless a failure came first.
int finish(const console& c, int status);

} // namespace cli
