// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_policy.h"

#include "run.h"

#include "fileio/clash.h"
#include "fileio/console.h"
#include "fileio/paths.h"

#include <optional>

namespace processing {

namespace {

// A log as the clash check sees it: standard input counts only when it is a
// regular file (standard input and output on one terminal are no conflict).
fileio::file_ref input_of(const std::string& log, fileio::native_file standard_input) {
    return log == standard_stream ? fileio::open_ref(standard_input) : fileio::input_ref(log);
}

// Whether a given output name is standard output: "-", or a name of what
// standard output is (-o /dev/stdout). A terminal or a device such as
// /dev/null shared with it does not count.
bool names_standard_output(const std::string& output, fileio::native_file standard_output) {
    if (output == standard_stream)
        return true;
    const fileio::file_kind kind = fileio::kind_of(standard_output);
    if (kind == fileio::file_kind::missing || kind == fileio::file_kind::device)
        return false;
    const std::optional<fileio::file_id> named = fileio::id_of_target(output);
    const std::optional<fileio::file_id> open = fileio::id_of(standard_output);
    return named && open && *named == *open;
}

} // namespace

output_decision decide_output(const output_request& request) {
    output_decision d;
    const std::string& log = request.logs[request.log];
    const bool given = !request.given.empty();
    d.name = given                    ? request.given
             : log == standard_stream ? std::string(standard_stream)
                                      : output_name(log);
    d.is_standard_output =
        given ? names_standard_output(d.name, request.standard_output) : log == standard_stream;

    // A derived name is replaced as it stands; a given one is followed.
    d.target = d.name;
    if (given && d.name != standard_stream) {
        const fileio::write_target end = fileio::target_for_writing(d.name);
        if (end.error != 0) {
            d.refusal = output_refusal::unreachable;
            d.error = end.error;
            d.link = end.link;
            return d;
        }
        d.target = end.path;
    }
    if (d.target == standard_stream) {
        d.way = output_way::standard_output;
        d.stream = request.standard_output;
    } else if (given && fileio::is_special_file(d.target)) {
        d.way = output_way::write_into;
    }

    const fileio::file_ref out = d.way == output_way::standard_output
                                     ? fileio::open_ref(request.standard_output)
                                     : fileio::output_ref(d.target);
    // Standard input is open before any output is written, so no output can
    // spoil it as another log; standard output replaces no log by name.
    for (std::size_t i = 0; i < request.logs.size(); ++i) {
        const std::string& other = request.logs[i];
        if (i == request.log || other == standard_stream || d.way == output_way::standard_output)
            continue;
        if (fileio::clashes(fileio::output_ref(d.target), fileio::input_ref(other))) {
            d.refusal = output_refusal::is_other_log;
            d.other = i;
            return d;
        }
    }
    if (fileio::clashes(out, input_of(log, request.standard_input)))
        d.refusal = output_refusal::is_log;
    else if (!request.table.empty() && fileio::clashes(out, fileio::input_ref(request.table)))
        d.refusal = output_refusal::is_table;
    return d;
}

output_decision decide_output(const std::string& log, const std::string& table) {
    output_request request;
    request.logs = {&log, 1};
    request.table = table;
    request.standard_input = fileio::standard_input();
    request.standard_output = fileio::standard_output();
    return decide_output(request);
}

} // namespace processing
