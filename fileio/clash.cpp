// SPDX-License-Identifier: GPL-3.0-or-later
#include "clash.h"

#include "paths.h"

namespace fileio {

std::optional<place> place_of(const std::string& path) {
    const std::string folder = folder_of(path);
    std::string name = path.substr(folder.size());
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const std::optional<file_id> real = id_of_target(folder.empty() ? "." : folder);
    if (!real)
        return std::nullopt;
    return place{*real, std::move(name)};
}

file_ref output_ref(const std::string& path) {
    return {id_of_name(path), place_of(path)};
}

file_ref input_ref(const std::string& path) {
    return {id_of_target(path), place_of(link_end(path))};
}

file_ref open_ref(native_file file) {
    if (regular_length(file) < 0)
        return {};
    return {id_of(file), std::nullopt};
}

bool clashes(const file_ref& output, const file_ref& input) {
    return (output.file && input.file && *output.file == *input.file) ||
           (output.where && input.where && *output.where == *input.where);
}

} // namespace fileio
