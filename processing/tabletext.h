// SPDX-License-Identifier: GPL-3.0-or-later
// The text of a downloaded district table as it is saved: cut at the first
// zero byte, lines split at CR LF, lone CR or LF, each written with CR LF.
// Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace processing {

std::string table_text_from_body(std::string_view body);

// What a downloaded body is, judged as the table loaded from its saved text.
enum class body_kind {
    table,       // a district table
    markup,      // after blanks it begins with '<' (an HTML page, a captive
                 // portal's login)
    no_callsign, // no entry whose key looks like a callsign (letters, digits
                 // and '/' only)
    not_rda,     // more than half of its entry lines hold no RDA district
};
body_kind judge_body(std::string_view body);

// Whether, after blanks, `body` begins with '<': an HTML page (a captive
// portal's login, an error page), never a district table.
bool begins_with_markup(std::string_view body);

// Whether a downloaded body can be a district table: judge_body finds one.
bool looks_like_table(std::string_view body);

// Saves `body` as the district table at `path`, replacing the old file whole
// or not at all. False with `error` set (errno, or a code of fileio/file.h)
// when it could not.
bool save_table(const std::string& path, std::string_view body, int& error);

} // namespace processing
