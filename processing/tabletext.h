// The text of a downloaded district table as it is saved: cut at the first
// zero byte, lines split at CR LF, lone CR or LF, each written with CR LF.
// Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace processing {

std::string table_text_from_body(std::string_view body);

// Saves `body` as the district table at `path`, replacing the old file whole
// or not at all. False with `error` set to errno when it could not.
bool save_table(const std::string& path, std::string_view body, int& error);

} // namespace processing
