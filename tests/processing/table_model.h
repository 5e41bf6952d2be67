// SPDX-License-Identifier: GPL-3.0-or-later
// A reference model of the district table's loading rules, written line by
// line where the loader reads bytes in blocks: what a table loaded from a
// file must hold and report. Shared by the loader's differential test and
// its fuzz target. Plain C++, no Qt.
#pragma once

#include "processing/hashmapper.h"
#include "processing/rda.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tablemodel {

// A piece of the file that holds an entry: its line and its key and value.
struct entry {
    std::size_t line;
    std::string key, value;
};

// CRs dropped, the data cut at the first Ctrl-Z, split into lines after each
// LF, each line cut into 127-byte pieces; in a piece, the text before a zero
// byte counts, its first '=' splits key and value, the LF is no part of the
// value.
inline std::vector<entry> pieces(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
        if (c == 26)
            break;
        if (c != '\r')
            data += c;
    }
    std::vector<entry> entries;
    std::size_t line_start = 0, line_number = 1;
    while (line_start < data.size()) {
        const std::size_t lf = data.find('\n', line_start);
        const std::size_t line_end = lf == std::string::npos ? data.size() : lf + 1;
        const std::string_view line(data.data() + line_start, line_end - line_start);
        for (std::size_t at = 0; at < line.size(); at += 127) {
            std::string_view piece = line.substr(at, 127);
            piece = piece.substr(0, piece.find('\0'));
            if (piece.ends_with('\n'))
                piece.remove_suffix(1);
            const std::size_t eq = piece.find('=');
            if (eq == std::string_view::npos)
                continue;
            entries.push_back(
                {line_number, std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
        }
        line_start = line_end;
        ++line_number;
    }
    return entries;
}

struct range {
    std::uint32_t from, to;
    std::string value;
};

// What the table should hold: the first entry of a key wins; a key
// CALL<FROM,TO> of ADIF dates (ends may be empty, FROM not after TO) is a
// dated entry of CALL, any other key a plain one. Faults: the dated keys
// that are none, and each range that shares a day with an earlier range of
// its call (a repeated key too).
struct model {
    std::map<std::string, std::string> plain;
    std::map<std::string, std::vector<range>> dated;
    std::map<std::string, std::string> not_rda; // by key
    std::set<std::size_t> faulty_lines;
    std::size_t faults = 0;
    std::size_t dated_entries = 0;

    explicit model(std::string_view bytes) {
        std::set<std::string> keys;
        for (const entry& e : pieces(bytes)) {
            const auto d = processing::read_dated_key(e.key);
            if (!d || d->fault != processing::dated_fault::none) {
                if (d) {
                    ++faults;
                    faulty_lines.insert(e.line);
                }
                if (plain.emplace(e.key, e.value).second && !processing::is_rda_district(e.value))
                    not_rda.emplace(e.key, e.value);
                continue;
            }
            auto& ranges = dated[std::string(d->call)];
            bool overlaps = false;
            for (const range& r : ranges)
                overlaps = overlaps || (r.from <= d->to && d->from <= r.to);
            if (overlaps) {
                ++faults;
                faulty_lines.insert(e.line);
            }
            if (!keys.insert(e.key).second)
                continue;
            ranges.push_back({d->from, d->to, e.value});
            ++dated_entries;
            if (!processing::is_rda_district(e.value))
                not_rda.emplace(e.key, e.value);
        }
    }

    std::optional<std::string> on(const std::string& call, std::uint32_t date) const {
        if (auto it = dated.find(call); it != dated.end())
            for (const range& r : it->second)
                if (r.from <= date && date <= r.to)
                    return r.value;
        if (auto it = plain.find(call); it != plain.end())
            return it->second;
        return std::nullopt;
    }
};

// What a load told through its report.
struct heard {
    std::map<std::string, std::string> not_rda;
    std::set<std::size_t> faulty_lines;
    std::size_t faults = 0;
    std::string odd; // what should never be heard, when it was
};

// Sets `report` to tell `into` what it hears.
inline void listen(processing::load_report& report, heard& into) {
    report.each = [&into](const processing::table_problem& p) {
        if (!into.not_rda.emplace(std::string(p.key), std::string(p.value)).second)
            into.odd = "key reported twice: " + std::string(p.key);
    };
    report.each_dated = [&into](const processing::dated_problem& p) {
        into.faulty_lines.insert(p.line);
        ++into.faults;
        if (p.fault == processing::dated_fault::overlap && p.overlapped_line >= p.line)
            into.odd = "a range overlaps no earlier line: " + std::string(p.key);
    };
}

// The first way in which `table`, loaded from `bytes` with `report` telling
// `told`, differs from the model; empty when it does not.
inline std::string difference(const processing::hashmapper& table,
                              const processing::load_report& report, const heard& told,
                              std::string_view bytes) {
    const model expected(bytes);
    if (!told.odd.empty())
        return told.odd;
    if (told.not_rda != expected.not_rda || report.entries_not_rda != expected.not_rda.size())
        return "entries reported as no RDA district differ from the model";
    if (told.faults != expected.faults || report.dated_problems != told.faults ||
        told.faulty_lines != expected.faulty_lines)
        return "faulty dated lines differ from the model";
    if (table.size() != expected.plain.size() + expected.dated_entries ||
        table.dated_size() != expected.dated_entries)
        return "the table holds " + std::to_string(table.size()) + " entries, the model " +
               std::to_string(expected.plain.size() + expected.dated_entries);
    for (const auto& [key, value] : expected.plain) {
        const auto found = table.find(key);
        if (!found || *found != value)
            return "entry differs from the model: " + key;
        // A key one byte longer or shorter is another key.
        for (const std::string& other : {key + "x", key.substr(0, key.size() - !key.empty())})
            if (other != key && !expected.plain.count(other) && table.find(other) != nullptr)
                return "entry found that the model lacks: " + other;
    }
    for (const auto& [call, ranges] : expected.dated) {
        const auto entry = table.lookup(call, processing::hashmapper::hash(call));
        if (!entry.dated())
            return "dated call without its dated entries: " + call;
        for (const range& r : ranges)
            for (std::uint32_t day : {r.from, r.to, r.from - 1, r.to + 1}) {
                const auto found = table.on(entry, day);
                const auto want = expected.on(call, day);
                if (found ? !want || *want != *found : want.has_value())
                    return "district of a dated call on " + std::to_string(day) +
                           " differs from the model: " + call;
            }
    }
    return {};
}

} // namespace tablemodel
