// SPDX-License-Identifier: GPL-3.0-or-later
// Where a log's tagged copy goes, decided once before anything is written:
// the output's name (given by the user, or output_name() of the log), the
// file a write reaches through its links, how it is written (a new file
// renamed into place, a FIFO or device written into, standard output), and
// whether writing it would destroy the log itself, the district table or
// another log of the same run. The one place of these rules: zelmora-tag
// and the window both ask it, and the run (run.h) writes what it decided.
// Plain C++, no Qt.
#pragma once

#include "fileio/file.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace processing {

// The name of the standard streams on a command line: a log of "-" is
// standard input; an output of "-" (also the output of a log of "-" when
// none is given) is standard output.
inline constexpr std::string_view standard_stream = "-";

enum class output_way {
    // A new file renamed to `target`. At a derived name whatever stands
    // there (a link, a FIFO, a device) is replaced, never opened or
    // followed; a given name is followed through its links first.
    replace,
    // A FIFO or a device that the given name leads to (/dev/null): written
    // into, since replacing it would take it away from everyone else.
    write_into,
    // The program's standard output, `standard_output` of the request.
    standard_output,
};

enum class output_refusal {
    none,
    unreachable,  // a given name cannot be followed for a write: `error`, `link`
    is_log,       // it is the log itself (any name of it: a link, a hard link, ./)
    is_table,     // it is the district table
    is_other_log, // it is another log of the run, logs[`other`], still to be read or just read
};

struct output_decision {
    std::string name;   // as given or derived; "-" for standard output
    std::string target; // what the run writes: `name`, the end of a given name's links, or "-"
    output_way way = output_way::replace;
    fileio::native_file stream; // with output_way::standard_output
    // The output reaches what standard output is, also by name (-o
    // /dev/stdout onto a file): anything else printed belongs elsewhere. A
    // terminal or a device shared with standard output does not count.
    bool is_standard_output = false;
    output_refusal refusal = output_refusal::none;
    int error = 0;         // unreachable: ELOOP, fileio::unsafe_link or the errno of reading a link
    std::string link;      // unreachable with fileio::unsafe_link: the link refused
    std::size_t other = 0; // is_other_log: its index in the request's logs
};

struct output_request {
    // Every log of the run, in order; a log of "-" is standard input.
    std::span<const std::string> logs;
    // The one whose output is decided.
    std::size_t log = 0;
    // The output the user named; empty: output_name() of the log, or
    // standard output for a log of "-".
    std::string given;
    // The district table of the run; empty: none.
    std::string table;
    fileio::native_file standard_input;
    fileio::native_file standard_output;
};

// The decision for logs[log]. A given name is resolved through its links
// here, once, only as far as the kernel would let this user follow them
// (fileio::target_for_writing); refusals are checked in the order of the
// enum: a name that cannot be reached, another log, the log itself, the
// table. Names are compared by the file they reach and by their real folder
// and file name (fileio::clashes), so an output that does not exist yet but
// is named through another path (a linked folder, "./") is caught too.
output_decision decide_output(const output_request& request);

// The same for one log and its derived name, as the window runs it, with the
// process's standard streams.
output_decision decide_output(const std::string& log, const std::string& table);

} // namespace processing
