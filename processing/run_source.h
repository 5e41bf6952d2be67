// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging run over any input the engine can read: the template behind
// run.h, for callers that bring a Source of their own (tests that fail reads
// on purpose). Plain C++, no Qt.
#pragma once

#include "filewriter.h"
#include "hashmapper.h"
#include "processor.h"
#include "run.h"

#include "fileio/replacement.h"

#include <chrono>
#include <string>
#include <utility>

namespace processing {

// The same over an input its caller has opened, as the engine's Source type
// offers it (see processor.h), into a file renamed to `output`, which the
// caller has decided (output_policy.h).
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
    result.conflicts = engine.conflicts();
    result.written_otherwise = engine.written_otherwise();
    result.too_long = engine.too_long();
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
