// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_source.h"

#include "fileio/file.h"
#include "fileio/paths.h"

namespace processing {

using fileio::folder_of;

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

run_result tag_log(const std::string& input, const hashmapper* table, progress hooks) {
    file_source source(input);
    if (!source.opened()) {
        run_result result;
        result.status = run_status::input_unopenable;
        result.error = source.open_error();
        result.output = output_name(input);
        return result;
    }
    return tag_log(std::move(source), decide_output(input, std::string()), table, std::move(hooks));
}

run_result tag_log(file_source input, const output_decision& output, const hashmapper* table,
                   progress hooks) {
    if (output.refusal != output_refusal::none) {
        run_result result;
        result.status = run_status::output_unwritable;
        result.error =
            output.refusal == output_refusal::unreachable ? output.error : fileio::same_file;
        result.output = output.name;
        return result;
    }
    switch (output.way) {
    case output_way::standard_output: {
        filewriter out(output.stream, false);
        return tag_stream(std::move(input), out, table, std::move(hooks));
    }
    case output_way::write_into: {
        filewriter out(output.target, filewriter::open_mode::existing);
        run_result result = tag_stream(std::move(input), out, table, std::move(hooks));
        result.output = output.target;
        return result;
    }
    case output_way::replace:
        break;
    }
    return tag_source(std::move(input), output.target, table, std::move(hooks));
}

run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
                   progress hooks) {
    return tag_source(file_source(input), output, table, std::move(hooks));
}

run_result tag_log(file_source input, const std::string& output, const hashmapper* table,
                   progress hooks) {
    return tag_source(std::move(input), output, table, std::move(hooks));
}

namespace detail {

run_output::run_output(const std::string& output) : file(output), out(file.file(), false) {}

bool run_output::finish(bool keep, int& error) {
    // A failed or stopped run's file is dropped unsynced, by the destructors.
    if (!keep)
        return true;
    if (!out.close()) {
        error = out.error();
        return false;
    }
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

void set_elapsed(run_result& result, std::chrono::steady_clock::time_point start) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.seconds = static_cast<int>(elapsed);
    result.milliseconds = static_cast<int>((elapsed - result.seconds) * 1000.0);
}

} // namespace detail

run_result tag_stream(file_source input, filewriter& output, const hashmapper* table,
                      progress hooks) {
    run_result result;
    const auto start = std::chrono::steady_clock::now();
    run_status status = run_status::done;
    if (!input.opened()) {
        status = run_status::input_unopenable;
        result.error = input.open_error();
    } else if (!output.is_open()) {
        status = run_status::output_unwritable;
        result.error = output.error();
    } else {
        cprocessor engine(std::move(input), table, &output, std::move(hooks));
        status = detail::run_engine(engine, result);
    }
    detail::set_elapsed(result, start);
    if (output.is_open() && !output.close() && status == run_status::done) {
        status = run_status::output_unwritable;
        result.error = output.error();
    }
    result.status = status;
    return result;
}

} // namespace processing
