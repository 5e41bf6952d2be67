// SPDX-License-Identifier: GPL-3.0-or-later
// One tagging run on files: the input log, through the engine and the table,
// into its "_RDA" output. What the Start button and zelmora-tag both call.
// Plain C++, no Qt. The output appears whole, by a rename, or not at all.
// Where it goes is decided before (output_policy.h); the engine template
// behind it is in run_source.h.
#pragma once

#include "output_policy.h"
#include "progress.h"
#include "source.h"

#include <cstdint>
#include <string>

namespace processing {

class hashmapper;
class filewriter;

// The output's name: "_RDA" in front of the file name's extension, the part
// from its last '.' on (my.adif gives my_RDA.adif, my.log.adi gives
// my.log_RDA.adi), or at the end of a name without one (contest gives
// contest_RDA; a leading '.' starts no extension, so .adi gives .adi_RDA).
// Only the file name changes, never the folder part.
std::string output_name(const std::string& input);

enum class run_status {
    done,              // the output is complete and in place
    input_unopenable,  // the log could not be opened
    input_unreadable,  // a read of the log failed midway
    output_unwritable, // the output could not be created, written or put in place
    stopped,           // the caller's stop point ended the run
};

struct run_result {
    run_status status = run_status::done;
    std::string output;   // the output's name
    int seconds = 0;      // elapsed, whole seconds
    int milliseconds = 0; // and the milliseconds beyond them
    std::uint64_t examined = 0;
    std::uint64_t tagged = 0;
    std::uint64_t not_found = 0;         // callsigns looked up and not in the table
    std::uint64_t already_tagged = 0;    // contacts that carried their district already
    std::uint64_t conflicts = 0;         // contacts in conflict with the table (processor.h)
    std::uint64_t written_otherwise = 0; // already tagged, the district written otherwise
    std::uint64_t too_long = 0;          // contacts decided by what their first MiB held
    int error = 0;                       // errno of the failure, when there was one
};

// Tags `input` into output_name(input) with `table`, the output decided by
// decide_output() (output_policy.h) with no table to protect: a log that is
// its own output (s.adi a link to s_RDA.adi) is refused as
// output_unwritable with fileio::same_file, after the log was opened.
// Writes to a temporary file beside the output and renames it into place
// only after every byte was read and written; on any failure removes it, so
// an older output stays as it was. The table must stay alive until the call
// returns.
run_result tag_log(const std::string& input, const hashmapper* table, progress hooks = {});

// Tags `input` into the output that decide_output() decided: renamed into
// place as above, written into (a FIFO, a device) or onto standard output as
// tag_stream() does. A refused decision writes nothing: output_unwritable,
// with its error (fileio::same_file for a refused clash).
run_result tag_log(file_source input, const output_decision& output, const hashmapper* table,
                   progress hooks = {});

// The same into a file renamed to `output` as it stands, which its caller
// has decided (no link followed, no clash checked).
run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
                   progress hooks = {});
run_result tag_log(file_source input, const std::string& output, const hashmapper* table,
                   progress hooks = {});

// Tags `input` straight into `output` (standard output, say), which is
// closed at the end; nothing is held back, so on a failure the output holds
// what was tagged before it. `run_result::output` stays empty.
run_result tag_stream(file_source input, filewriter& output, const hashmapper* table,
                      progress hooks = {});

} // namespace processing
