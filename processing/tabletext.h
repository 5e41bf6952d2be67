// The text of a downloaded district table as it is saved: cut at the first
// zero byte, lines split at CR LF, lone CR or LF, each written with CR LF.
// Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace processing {

std::string table_text_from_body(std::string_view body);

// Whether a downloaded body can be a district table: after blanks it does not
// begin with '<' (an HTML page, a captive portal's login), and the table
// loaded from its saved text would hold at least one entry whose key looks
// like a callsign (letters, digits and '/' only).
bool looks_like_table(std::string_view body);

// Saves `body` as the district table at `path`, replacing the old file whole
// or not at all. False with `error` set (errno, or a code of fileio/file.h)
// when it could not.
bool save_table(const std::string& path, std::string_view body, int& error);

} // namespace processing
