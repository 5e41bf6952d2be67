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

run_result tag_log(const std::string& input, const hashmapper* table, progress hooks) {
    return tag_log(input, output_name(input), table, std::move(hooks));
}

run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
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
        cprocessor engine(input, table, &*writer, std::move(hooks));
        if (!engine.opened()) {
            status = run_status::input_unopenable;
            result.error = engine.open_error_code();
        } else if (!writer->is_open()) {
            status = run_status::output_unwritable;
            result.error = writer->error();
        } else {
            engine.process();
            result.examined = engine.examined();
            result.tagged = engine.tagged();
            result.not_found = engine.not_found();
            result.already_tagged = engine.already_tagged();
            if (engine.stopped()) {
                status = run_status::stopped;
            } else if (engine.read_failed()) {
                status = run_status::input_unreadable;
                result.error = engine.read_error_code();
            }
        }
    }

    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.seconds = static_cast<int>(elapsed);
    result.milliseconds = static_cast<int>((elapsed - result.seconds) * 1000.0);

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

} // namespace processing
