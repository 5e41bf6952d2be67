// One tagging run on files: the input log, through the engine and the table,
// into its "_RDA" output. What the Start button and zelmora-tag both call.
// Plain C++, no Qt. The output appears whole, by a rename, or not at all.
#pragma once

#include "filewriter.h"
#include "hashmapper.h"
#include "processor.h"

#include "fileio/clash.h"
#include "fileio/replacement.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace processing {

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
    std::uint64_t not_found = 0;      // callsigns looked up and not in the table
    std::uint64_t already_tagged = 0; // contacts that carried their district already
    int error = 0;                    // errno of the failure, when there was one
};

// Tags `input` into output_name(input) with `table`. Writes to a temporary
// file beside the output and renames it into place only after every byte
// was read and written; on any failure removes it, so an older output stays
// as it was. The table must stay alive until the call returns.
run_result tag_log(const std::string& input, const hashmapper* table, progress hooks = {});

// The same with the output's name given instead of derived from the input.
run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
                   progress hooks = {});

// The same with an input its caller has opened (standard input, say).
run_result tag_log(file_source input, const std::string& output, const hashmapper* table,
                   progress hooks = {});

// Tags `input` straight into `output` (standard output, say), which is
// closed at the end; nothing is held back, so on a failure the output holds
// what was tagged before it. `run_result::output` stays empty.
run_result tag_stream(file_source input, filewriter& output, const hashmapper* table,
                      progress hooks = {});

// The same over an input its caller has opened, as the engine's Source type
// offers it (see processor.h); a Source with id() (file_source) is refused
// when the output is that very file.
template <class Source>
run_result tag_source(Source input, const std::string& output, const hashmapper* table,
                      progress hooks = {});

namespace detail {

// The output side of a run: a replacement file beside the output and the
// writer on it.
class run_output {
public:
    explicit run_output(const std::string& output);
    bool is_open() const { return file.is_open(); }
    int error() const { return file.error(); }
    filewriter& writer() { return out; }
    // Flushes and syncs, then puts the output in place when `keep`, else
    // removes it. False with `error` set when the output could not be kept.
    bool finish(bool keep, int& error);

private:
    fileio::replacement_file file;
    filewriter out;
};

void set_elapsed(run_result& result, std::chrono::steady_clock::time_point start);

// The engine's part of a run: the whole input into the engine's writer, then
// the outcome, its error and the engine's counts in `result`.
template <class Engine> run_status run_engine(Engine& engine, run_result& result) {
    engine.process();
    result.examined = engine.examined();
    result.tagged = engine.tagged();
    result.not_found = engine.not_found();
    result.already_tagged = engine.already_tagged();
    if (engine.stopped())
        return run_status::stopped;
    if (engine.read_failed()) {
        result.error = engine.read_error_code();
        return run_status::input_unreadable;
    }
    return run_status::done;
}

} // namespace detail

template <class Source>
run_result tag_source(Source input, const std::string& output, const hashmapper* table,
                      progress hooks) {
    run_result result;
    result.output = output;
    const auto start = std::chrono::steady_clock::now();

    if (!input.opened()) {
        result.status = run_status::input_unopenable;
        result.error = input.open_error();
        detail::set_elapsed(result, start);
        return result;
    }
    if constexpr (requires { input.id(); }) {
        // The log, or a second name of it, as its own output: the rename
        // would replace the file being read.
        if (fileio::clashes(fileio::output_ref(output), {input.id(), std::nullopt})) {
            result.status = run_status::output_unwritable;
            result.error = fileio::same_file;
            detail::set_elapsed(result, start);
            return result;
        }
    }
    // Created only once the input is open, so a failed open leaves nothing.
    detail::run_output out(output);
    run_status status = run_status::done;
    if (!out.is_open()) {
        status = run_status::output_unwritable;
        result.error = out.error();
    } else {
        processor<65536, hashmapper, filewriter, Source> engine(std::move(input), table,
                                                                &out.writer(), std::move(hooks));
        status = detail::run_engine(engine, result);
    }
    detail::set_elapsed(result, start);
    if (out.is_open() && !out.finish(status == run_status::done, result.error))
        status = run_status::output_unwritable;
    result.status = status;
    return result;
}

} // namespace processing
