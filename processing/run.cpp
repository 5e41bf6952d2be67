#include "run.h"

#include "atomicfile.h"
#include "filewriter.h"
#include "hashmapper.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace processing {

std::string output_name(const std::string& input) {
    const std::size_t name_start = folder_of(input).size();
    // The extension runs from the file name's last '.' on, unless that '.'
    // opens the name (".adi" is a name, not an extension). A '.' is one
    // byte of its own in UTF-8, so the insertion never splits a character.
    std::size_t at = input.rfind('.');
    if (at == std::string::npos || at <= name_start)
        at = input.size();
    std::string out = input;
    out.insert(at, "_RDA");
    return out;
}

namespace {

// The engine's part of a run: the whole input into the writer, then the
// outcome, its error and the engine's counts in `result`.
run_status run_engine(cprocessor& engine, const filewriter& writer, run_result& result) {
    if (!engine.opened()) {
        result.error = engine.open_error_code();
        return run_status::input_unopenable;
    }
    if (!writer.is_open()) {
        result.error = writer.error();
        return run_status::output_unwritable;
    }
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

void note_elapsed(run_result& result, std::chrono::steady_clock::time_point start) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.seconds = static_cast<int>(elapsed);
    result.milliseconds = static_cast<int>((elapsed - result.seconds) * 1000.0);
}

} // namespace

run_result tag_log(const std::string& input, const hashmapper* table, progress hooks) {
    return tag_log(input, output_name(input), table, std::move(hooks));
}

run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
                   progress hooks) {
    return tag_log(file_source(input), output, table, std::move(hooks));
}

run_result tag_log(file_source input, const std::string& output, const hashmapper* table,
                   progress hooks) {
    run_result result;
    result.output = output;

    const auto start = std::chrono::steady_clock::now();

    std::string temp;
    std::optional<filewriter> writer;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = temp_name_beside(result.output);
        writer.emplace(temp, filewriter::open_mode::exclusive);
        if (writer->is_open() || writer->error() != EEXIST)
            break;
    }

    run_status status = run_status::done;
    {
        cprocessor engine(std::move(input), table, &*writer, std::move(hooks));
        status = run_engine(engine, *writer, result);
    }

    note_elapsed(result, start);

    if (writer->is_open()) {
        bool written = writer->close();
        if (status == run_status::done && !written) {
            status = run_status::output_unwritable;
            result.error = writer->error();
        }
        // A replaced output keeps its permission bits.
        if (status == run_status::done)
            keep_mode_of(result.output, temp);
        if (status == run_status::done && std::rename(temp.c_str(), result.output.c_str()) != 0) {
            status = run_status::output_unwritable;
            result.error = errno;
        }
        if (status != run_status::done)
            ::unlink(temp.c_str());
    }
    result.status = status;
    return result;
}

run_result tag_stream(file_source input, filewriter& output, const hashmapper* table,
                      progress hooks) {
    run_result result;
    const auto start = std::chrono::steady_clock::now();
    run_status status = run_status::done;
    {
        cprocessor engine(std::move(input), table, &output, std::move(hooks));
        status = run_engine(engine, output, result);
    }
    note_elapsed(result, start);
    if (output.is_open() && !output.close() && status == run_status::done) {
        status = run_status::output_unwritable;
        result.error = output.error();
    }
    result.status = status;
    return result;
}

} // namespace processing
