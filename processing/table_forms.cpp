// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_forms.h"

#include "rda.h"

#include "common/ascii.h"
#include "common/civil.h"

#include <unordered_map>
#include <utility>

namespace processing {

checked_district check_district(std::string_view value) {
    const district_class c = classify(value);
    checked_district checked;
    switch (c.kind) {
    case district_kind::not_district:
        return checked;
    case district_kind::no_district:
        checked.verdict = district_verdict::unlisted;
        break;
    case district_kind::deleted:
        checked.verdict = district_verdict::deleted;
        break;
    case district_kind::district:
        checked.verdict = district_verdict::current;
        break;
    case district_kind::other_spelling:
        // Current or deleted as its normal form is.
        checked.verdict = classify(c.normal.view()).kind == district_kind::district
                              ? district_verdict::current
                              : district_verdict::deleted;
        break;
    }
    checked.district = std::string(c.normal.view());
    return checked;
}

bool is_callsign_text(std::string_view s) {
    if (s.empty() || s.size() > max_callsign)
        return false;
    bool letter = false, digit = false;
    for (char c : s) {
        if (ascii::is_letter(c))
            letter = true;
        else if (ascii::is_digit(c))
            digit = true;
        else if (c != '/')
            return false;
    }
    return letter && digit;
}

std::string table_entry::line() const {
    std::string text = callsign;
    if (dated) {
        text += '<';
        text += from;
        text += ',';
        text += to;
        text += '>';
    }
    text += '=';
    text += district;
    return text;
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
    return ascii::trim(s, is_blank);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A date of a line as YYYYMMDD: YYYY-MM-DD or YYYYMMDD of a day that exists
// (from 1930 on, as ADIF dates go). Empty for an empty text, the open end;
// false for anything else.
bool parse_date(std::string_view text, std::string& date) {
    text = trimmed(text);
    date.clear();
    if (text.empty())
        return true;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-')
        date = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
               std::string(text.substr(8, 2));
    else if (text.size() == 8)
        date = std::string(text);
    else
        return false;
    for (char c : date)
        if (!ascii::is_digit(c))
            return false;
    const int year = std::stoi(date.substr(0, 4));
    const int month = std::stoi(date.substr(4, 2));
    const int day = std::stoi(date.substr(6, 2));
    return year >= 1930 && month >= 1 && month <= 12 && day >= 1 &&
           day <= civil::days_in_month(year, month);
}

// One line, read.
struct parsed_line {
    enum class kind { blank, remark, entry, refused } what = kind::refused;
    line_form form = line_form::plain;
    table_entry entry;
    bool normalized = false;
    bool deleted = false;
    refusal why = refusal::no_form;
};

parsed_line refuse(refusal why) {
    parsed_line p;
    p.why = why;
    return p;
}

parsed_line parse_line(std::string_view raw) {
    parsed_line p;
    if (raw.find('\0') != std::string_view::npos)
        return refuse(refusal::no_form);
    const std::string_view s = trimmed(raw);
    if (s.empty()) {
        p.what = parsed_line::kind::blank;
        return p;
    }
    if (s[0] == '#' || s[0] == ';') {
        p.what = parsed_line::kind::remark;
        return p;
    }
    std::string_view call, dates, district;
    bool dated = false;
    if (const std::size_t eq = s.find('='); eq != std::string_view::npos) {
        // rda.txt's forms: CALL=DISTRICT, CALL<FROM,TO>=DISTRICT.
        std::string_view key = trimmed(s.substr(0, eq));
        district = trimmed(s.substr(eq + 1));
        if (const std::size_t lt = key.find('<'); lt != std::string_view::npos) {
            if (key.back() != '>')
                return refuse(refusal::no_form);
            dated = true;
            call = trimmed(key.substr(0, lt));
            dates = key.substr(lt + 1, key.size() - lt - 2);
        } else {
            call = key;
        }
        p.form = dated ? line_form::dated : line_form::plain;
    } else {
        // The award's forms: CALL DISTRICT, CALL <FROM, TO> DISTRICT.
        std::size_t end = 0;
        while (end < s.size() && !is_blank(s[end]) && s[end] != '<')
            ++end;
        call = s.substr(0, end);
        std::string_view rest = trimmed(s.substr(end));
        if (!rest.empty() && rest[0] == '<') {
            const std::size_t gt = rest.find('>');
            if (gt == std::string_view::npos)
                return refuse(refusal::no_form);
            dated = true;
            dates = rest.substr(1, gt - 1);
            rest = trimmed(rest.substr(gt + 1));
        }
        for (char c : rest)
            if (is_blank(c))
                return refuse(refusal::no_form); // a third column
        district = rest;
        p.form = dated ? line_form::award_dated : line_form::award;
    }
    if (district.empty())
        return refuse(refusal::no_form);
    if (!is_callsign_text(call))
        return refuse(refusal::bad_callsign);
    p.entry.callsign = upper(call);
    p.normalized = p.entry.callsign != call;
    if (dated) {
        const std::size_t comma = dates.find(',');
        if (comma == std::string_view::npos || dates.find(',', comma + 1) != std::string_view::npos)
            return refuse(refusal::bad_date);
        if (!parse_date(dates.substr(0, comma), p.entry.from) ||
            !parse_date(dates.substr(comma + 1), p.entry.to))
            return refuse(refusal::bad_date);
        if (p.entry.from.empty() && p.entry.to.empty())
            return refuse(refusal::no_dates);
        if (!p.entry.from.empty() && !p.entry.to.empty() && p.entry.from > p.entry.to)
            return refuse(refusal::reversed_dates);
        p.entry.dated = true;
    }
    checked_district checked = check_district(district);
    switch (checked.verdict) {
    case district_verdict::none:
        return refuse(refusal::not_a_district);
    case district_verdict::unlisted:
        return refuse(refusal::unknown_district);
    case district_verdict::deleted:
        p.deleted = true;
        break;
    case district_verdict::current:
        break;
    }
    p.normalized = p.normalized || checked.district != district;
    p.entry.district = std::move(checked.district);
    p.what = parsed_line::kind::entry;
    return p;
}

// What the table's loader takes as the key of an entry line: the bytes
// before its first '='.
std::string_view loader_key(std::string_view line) {
    return line.substr(0, line.find('='));
}

// Calls `each(line, number)` for every line of `text` up to a Ctrl-Z: lines
// end at LF, CR LF or a lone CR, a last line without its end included.
template <class Each> void for_each_line(std::string_view text, Each each) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    if (const std::size_t eof = text.find('\x1a'); eof != std::string_view::npos)
        text = text.substr(0, eof);
    std::size_t pos = 0, number = 0;
    while (pos < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos)
            stop = text.size();
        each(text.substr(pos, stop - pos), ++number);
        pos = stop + 1;
        if (stop < text.size() && text[stop] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
}

} // namespace

read_table read_table_lines(std::string_view text) {
    read_table table;
    // The line of each key taken, by the key as the loader sees it.
    std::unordered_map<std::string, std::size_t> taken;
    for_each_line(text, [&](std::string_view raw, std::size_t number) {
        parsed_line p = parse_line(raw);
        switch (p.what) {
        case parsed_line::kind::blank:
            ++table.blank;
            return;
        case parsed_line::kind::remark:
            ++table.remarks;
            return;
        case parsed_line::kind::refused:
            table.refused.push_back({number, std::string(raw), p.why});
            return;
        case parsed_line::kind::entry:
            break;
        }
        const std::string line = p.entry.line();
        auto [it, fresh] = taken.emplace(std::string(loader_key(line)), table.entries.size());
        if (!fresh) {
            const table_entry& first = table.entries[it->second];
            if (first.district == p.entry.district)
                ++table.repeated;
            else
                table.clashes.push_back(
                    {number, table.entry_lines[it->second], std::move(p.entry), first.district});
            return;
        }
        ++table.taken[static_cast<std::size_t>(p.form)];
        table.normalized += p.normalized;
        table.deleted += p.deleted;
        table.entries.push_back(std::move(p.entry));
        table.entry_lines.push_back(number);
    });
    return table;
}

bool is_district_table(const read_table& table) {
    return table.lines_taken() > 0 && table.refused.size() <= table.lines_taken();
}

std::string table_file_text(const std::vector<table_entry>& entries) {
    std::string text;
    text.reserve(entries.size() * 16);
    for (const table_entry& e : entries) {
        text += e.line();
        text += "\r\n";
    }
    return text;
}

merged_additions merge_additions(std::string_view existing,
                                 const std::vector<table_entry>& entries) {
    merged_additions merged;
    // What the loader reads ends at a Ctrl-Z; what follows it stays behind
    // the new entries.
    std::string_view read = existing, tail;
    if (const std::size_t eof = existing.find('\x1a'); eof != std::string_view::npos) {
        read = existing.substr(0, eof);
        tail = existing.substr(eof);
    }
    // The keys the file holds as the loader reads it: lines end at LF, every
    // CR is dropped, the first entry of a key counts.
    struct held {
        std::string value;
        std::size_t line;
    };
    std::unordered_map<std::string, held> keys;
    {
        std::size_t number = 0, pos = 0;
        while (pos < read.size()) {
            std::size_t stop = read.find('\n', pos);
            if (stop == std::string_view::npos)
                stop = read.size();
            std::string line;
            for (char c : read.substr(pos, stop - pos))
                if (c != '\r')
                    line += c;
            ++number;
            if (const std::size_t eq = line.find('='); eq != std::string::npos)
                keys.emplace(line.substr(0, eq), held{line.substr(eq + 1), number});
            pos = stop + 1;
        }
    }
    // Every LF gets its CR; nothing else changes, so the loader reads the
    // user's lines as before.
    merged.text.reserve(read.size() + read.size() / 16 + entries.size() * 16 + tail.size() + 2);
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\n' && (i == 0 || read[i - 1] != '\r'))
            merged.text += '\r';
        merged.text += read[i];
    }
    if (!merged.text.empty() && merged.text.back() != '\n')
        merged.text += "\r\n";
    std::size_t given = 0;
    for (const table_entry& e : entries) {
        ++given;
        const std::string line = e.line();
        const std::string key(loader_key(line));
        if (auto it = keys.find(key); it != keys.end()) {
            if (it->second.value == e.district)
                ++merged.present;
            else
                merged.kept.push_back({given, it->second.line, e, it->second.value});
            continue;
        }
        keys.emplace(key, held{e.district, 0});
        merged.text += line;
        merged.text += "\r\n";
        ++merged.added;
    }
    merged.text += tail;
    return merged;
}

} // namespace processing
