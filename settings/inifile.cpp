// SPDX-License-Identifier: GPL-3.0-or-later
#include "inifile.h"

#include "common/ascii.h"
#include "fileio/file.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace settings {

namespace {

constexpr std::size_t max_value_length = 2047;
constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

constexpr char ctrl_z = 26;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A Ctrl-Z at the end of a line (the old end-of-file mark) belongs to no
// value, and a line of nothing else is blank.
bool is_blank_or_eof(char c) {
    return is_blank(c) || c == ctrl_z;
}

std::string_view trim(std::string_view s) {
    return ascii::trim(s, is_blank);
}

enum class line_kind { blank, comment, section, key, other };

struct ini_line {
    line_kind kind = line_kind::other;
    std::size_t begin = 0;       // first byte of the line
    std::size_t content_end = 0; // before the line end ("\n" or "\r\n")
    std::size_t end = 0;         // after the line end
    std::string_view name;       // section or key name
    std::size_t value_begin = 0; // key lines: the trimmed value's span
    std::size_t value_end = 0;
};

ini_line classify(std::string_view contents, std::size_t begin, std::size_t content_end,
                  std::size_t end) {
    ini_line line;
    line.begin = begin;
    line.content_end = content_end;
    line.end = end;
    std::string_view text = contents.substr(begin, content_end - begin);
    std::string_view body = trim(text);
    if (ascii::trim(body, is_blank_or_eof).empty()) {
        line.kind = line_kind::blank;
        return line;
    }
    if (body.front() == ';') {
        line.kind = line_kind::comment;
        return line;
    }
    if (body.front() == '[') {
        auto close = body.find(']');
        if (close != std::string_view::npos) {
            line.kind = line_kind::section;
            line.name = trim(body.substr(1, close - 1));
            return line;
        }
    }
    auto eq = text.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.name = trim(text.substr(0, eq));
    if (line.name.empty())
        return line;
    line.kind = line_kind::key;
    std::size_t vb = begin + eq + 1;
    std::size_t ve = content_end;
    while (vb < ve && is_blank(contents[vb]))
        ++vb;
    while (ve > vb && is_blank_or_eof(contents[ve - 1]))
        --ve;
    line.value_begin = vb;
    line.value_end = ve;
    return line;
}

// Lines end at CR LF, at a lone CR or at LF, as the profile functions read
// them; so LF CR ends one line and then an empty one.
std::vector<ini_line> split_lines(std::string_view contents) {
    std::vector<ini_line> lines;
    std::size_t pos = contents.substr(0, utf8_bom.size()) == utf8_bom ? utf8_bom.size() : 0;
    while (pos < contents.size()) {
        const std::size_t stop = contents.find_first_of("\r\n", pos);
        std::size_t content_end = stop == std::string_view::npos ? contents.size() : stop;
        std::size_t end = content_end;
        if (stop != std::string_view::npos) {
            end = stop + 1;
            if (contents[stop] == '\r' && end < contents.size() && contents[end] == '\n')
                ++end;
        }
        lines.push_back(classify(contents, pos, content_end, end));
        pos = end;
    }
    return lines;
}

// Where a section and a key stand in the split text; npos fields when absent.
struct location {
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t section = none;      // the first header of that name
    std::size_t last_content = none; // its last line that is not blank or a comment
    std::size_t key = none;          // the first line of the key inside it
};

location locate(const std::vector<ini_line>& lines, std::string_view section,
                std::string_view key) {
    location at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ini_line& line = lines[i];
        if (at.section == location::none) {
            if (line.kind == line_kind::section && ascii::iequals(line.name, section))
                at.section = at.last_content = i;
            continue;
        }
        if (line.kind == line_kind::section)
            break;
        if (line.kind != line_kind::blank && line.kind != line_kind::comment)
            at.last_content = i;
        if (line.kind == line_kind::key && ascii::iequals(line.name, key)) {
            at.key = i;
            break;
        }
    }
    return at;
}

// The text's first line end, for the lines a write adds; CR LF in a text
// without one.
std::string_view line_end_of(std::string_view contents) {
    const std::size_t stop = contents.find_first_of("\r\n");
    if (stop == std::string_view::npos)
        return "\r\n";
    if (contents[stop] == '\n')
        return "\n";
    return stop + 1 < contents.size() && contents[stop + 1] == '\n' ? "\r\n" : "\r";
}

// A settings file is small; anything longer is no settings file. It is then
// neither read nor replaced.
constexpr std::size_t max_file_bytes = 1 << 20;

using read_result = fileio::read_status;

read_result read_whole_file(const std::string& path, std::string& out) {
    return fileio::read_whole_file(path, max_file_bytes, out);
}

// Whether a refused replacement may be done in place: the folder would not
// take a new file, though the file itself may be written.
bool folder_refused(int error) {
    return error == EACCES || error == EPERM;
}

std::optional<std::int32_t> digits_value(std::string_view digits, int base, bool negative) {
    if (digits.empty())
        return std::nullopt;
    const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
    long long magnitude = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        magnitude = magnitude * base + digit;
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

} // namespace

write_error::write_error(const std::string& path)
    : std::runtime_error("Unable to write to " + path), file(path) {}

std::optional<std::string> profile_value(std::string_view contents, std::string_view section,
                                         std::string_view key) {
    auto lines = split_lines(contents);
    location at = locate(lines, section, key);
    if (at.key == location::none)
        return std::nullopt;
    const ini_line& line = lines[at.key];
    std::string_view value = contents.substr(line.value_begin, line.value_end - line.value_begin);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value.substr(0, max_value_length));
}

std::optional<std::int32_t> profile_integer(std::string_view text) {
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return digits_value(text.substr(2), 16, false);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!text.empty() && text.front() == '$')
        return digits_value(text.substr(1), 16, negative);
    return digits_value(text, 10, negative);
}

std::string with_value(std::string_view contents, std::string_view section, std::string_view key,
                       std::string_view value) {
    auto lines = split_lines(contents);
    location at = locate(lines, section, key);
    std::string out(contents);
    if (at.key != location::none) {
        const ini_line& line = lines[at.key];
        out.replace(line.value_begin, line.value_end - line.value_begin, value);
        return out;
    }
    std::string_view eol = line_end_of(contents);
    std::string added;
    std::size_t insert_at = contents.size();
    if (at.section != location::none) {
        const ini_line& last = lines[at.last_content];
        insert_at = last.end;
        if (last.content_end == last.end)
            added += eol;
    } else {
        if (!contents.empty() && contents.back() != '\n' && contents.back() != '\r' &&
            contents != utf8_bom)
            added += eol;
        added.append("[").append(section).append("]").append(eol);
    }
    added.append(key).append("=").append(value).append(eol);
    out.insert(insert_at, added);
    return out;
}

inifile::inifile(std::string path) : file(std::move(path)) {}

std::int32_t inifile::read_integer(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
    std::string contents;
    if (read_whole_file(file, contents) != read_result::ok)
        return fallback;
    auto text = profile_value(contents, section, key);
    if (!text)
        return fallback;
    return profile_integer(*text).value_or(fallback);
}

std::optional<std::string> inifile::read_text(std::string_view section,
                                              std::string_view key) const {
    std::string contents;
    if (read_whole_file(file, contents) != read_result::ok)
        return std::nullopt;
    return profile_value(contents, section, key);
}

void inifile::write_integer(std::string_view section, std::string_view key, std::int32_t value) {
    write_text(section, key, std::to_string(value));
}

void inifile::write_text(std::string_view section, std::string_view key, std::string_view value) {
    // A symbolic link is written through, so the link itself stays in place;
    // a loop of links, or another user's link in a shared folder, is refused.
    const fileio::write_target end = fileio::target_for_writing(file);
    if (end.error != 0)
        throw write_error(file);
    const std::string& target = end.path;
    std::string contents;
    bool existed = true;
    switch (read_whole_file(target, contents)) {
    case read_result::missing:
        contents.clear();
        existed = false;
        break;
    case read_result::failed:
    case read_result::too_large:
        throw write_error(file);
    case read_result::ok:
        if (!fileio::writable(target))
            throw write_error(file);
        break;
    }
    std::string updated = with_value(contents, section, key, value);
    int error = 0;
    if (fileio::write_file_atomically(target, updated, error))
        return;
    // A writable file in a folder that takes no new file is written in place,
    // as the profile functions would.
    if (!existed || !folder_refused(error) ||
        !fileio::write_file_in_place(target, updated, contents, error))
        throw write_error(file);
}

} // namespace settings
