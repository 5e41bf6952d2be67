#include "run.h"

#include "fileio/paths.h"

#include <optional>

namespace processing {

using fileio::folder_of;

std::string output_name(const std::string& input) {
    const std::size_t name_start = folder_of(input).size();
    // Walk back over four characters of the file name; a UTF-8 character's
    // continuation bytes (10xxxxxx) belong to the byte before them.
    std::size_t at = input.size();
    for (int chars = 0; chars < 4 && at > name_start; ++chars) {
        --at;
        while (at > name_start && (static_cast<unsigned char>(input[at]) & 0xC0) == 0x80)
            --at;
    }
    std::string out = input;
    out.insert(at, "_RDA");
    return out;
}

run_result tag_log(const std::string& input, const hashmapper* table, progress hooks) {
    return tag_log(input, output_name(input), table, std::move(hooks));
}

run_result tag_log(const std::string& input, const std::string& output, const hashmapper* table,
                   progress hooks) {
    return tag_source(file_source(input), output, table, std::move(hooks));
}

namespace detail {

run_output::run_output(const std::string& output) : file(output), out(file.descriptor(), false) {}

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

bool is_input(const std::optional<fileio::file_id>& input, const std::string& output) {
    return input && fileio::id_of_name(output) == input;
}

void set_elapsed(run_result& result, std::chrono::steady_clock::time_point start) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.seconds = static_cast<int>(elapsed);
    result.milliseconds = static_cast<int>((elapsed - result.seconds) * 1000.0);
}

} // namespace detail

} // namespace processing
