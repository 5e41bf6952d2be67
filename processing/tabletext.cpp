// SPDX-License-Identifier: GPL-3.0-or-later
#include "tabletext.h"

#include "hashmapper.h"
#include "rda.h"

#include "fileio/replacement.h"

namespace processing {

std::string table_text_from_body(std::string_view body) {
    if (std::size_t zero = body.find('\0'); zero != std::string_view::npos)
        body = body.substr(0, zero);
    std::string text;
    text.reserve(body.size() + body.size() / 16 + 2);
    std::size_t pos = 0;
    while (pos < body.size()) {
        std::size_t stop = body.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos) {
            text.append(body, pos);
            text += "\r\n";
            break;
        }
        text.append(body, pos, stop - pos);
        text += "\r\n";
        pos = stop + 1;
        if (body[stop] == '\r' && pos < body.size() && body[pos] == '\n')
            ++pos;
    }
    return text;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_callsign(std::string_view key) {
    if (key.empty())
        return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '/'))
            return false;
    return true;
}

} // namespace

bool begins_with_markup(std::string_view body) {
    std::size_t first = 0;
    while (first < body.size() && is_blank(body[first]))
        ++first;
    return first < body.size() && body[first] == '<';
}

body_kind judge_body(std::string_view body) {
    if (begins_with_markup(body))
        return body_kind::markup;
    // Cut into pieces as the loader cuts the saved file, read straight from
    // the body: the text ends at a zero byte, each line end becomes CR LF of
    // which the loader drops the CR, a Ctrl-Z ends the data, and a piece
    // ends after an LF or at its size limit.
    bool callsign_key = false;
    std::size_t entries = 0, districts = 0;
    auto take = [&](std::string_view piece) {
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
            return;
        ++entries;
        // A dated entry's callsign stands in front of its range.
        std::string_view key = piece.substr(0, eq);
        if (const auto dated = read_dated_key(key); dated && dated->fault == dated_fault::none)
            key = dated->call;
        callsign_key = callsign_key || is_callsign(key);
        std::string_view value = piece.substr(eq + 1);
        if (value.ends_with('\n'))
            value.remove_suffix(1);
        if (is_rda_district(value))
            ++districts;
    };
    std::string piece;
    for (std::size_t i = 0; i < body.size() && body[i] != '\0'; ++i) {
        char c = body[i];
        if (c == '\r') {
            if (i + 1 < body.size() && body[i + 1] == '\n')
                continue;
            c = '\n';
        }
        if (c == 26)
            break;
        piece += c;
        if (c == '\n' || piece.size() == hashmapper::piece_bytes) {
            take(piece);
            piece.clear();
        }
    }
    take(piece);
    if (!callsign_key)
        return body_kind::no_callsign;
    if (2 * (entries - districts) > entries)
        return body_kind::not_rda;
    return body_kind::table;
}

bool looks_like_table(std::string_view body) {
    return judge_body(body) == body_kind::table;
}

bool save_table(const std::string& path, std::string_view body, int& error) {
    return fileio::write_file_atomically(path, table_text_from_body(body), error);
}

} // namespace processing
