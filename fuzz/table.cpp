// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the district table loader: the fuzzer's bytes are rda.txt.
// A reference model of the loading rules, written line by line rather than
// byte by byte, must give the same entries as the table, the same district
// for each dated call on each day its ranges begin or end, and the loader's
// check the same entries that are not RDA districts and the same faulty
// dated lines.
#include "memfile.h"

#include "processing/hashmapper.h"
#include "processing/rda.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A piece of the file that holds an entry: its line and its key and value.
struct entry {
    std::size_t line;
    std::string key, value;
};

// CRs dropped, the data cut at the first Ctrl-Z, split into lines after each
// LF, each line cut into 127-byte pieces; in a piece, the text before a zero
// byte counts, its first '=' splits key and value, the LF is no part of the
// value.
std::vector<entry> pieces(std::string_view bytes) {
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
        std::size_t lf = data.find('\n', line_start);
        std::size_t line_end = lf == std::string::npos ? data.size() : lf + 1;
        std::string_view line(data.data() + line_start, line_end - line_start);
        for (std::size_t at = 0; at < line.size(); at += 127) {
            std::string_view piece = line.substr(at, 127);
            piece = piece.substr(0, piece.find('\0'));
            if (piece.ends_with('\n'))
                piece.remove_suffix(1);
            std::size_t eq = piece.find('=');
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
    std::size_t line;
};

// What the table should hold: the first entry of a key wins; a key CALL<FROM,TO>
// of ADIF dates (ends may be empty, FROM not after TO) is a dated entry of
// CALL, any other key a plain one. Faults: the dated keys that are none, and
// each range that shares a day with an earlier range of its call (a repeated
// key too).
struct model {
    std::map<std::string, std::string> plain;
    std::map<std::string, std::vector<range>> dated;
    std::map<std::string, std::string> not_rda; // by key
    std::set<std::size_t> faulty_lines;
    std::size_t faults = 0;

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
            ranges.push_back({d->from, d->to, e.value, e.line});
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

[[noreturn]] void fail(const char* what, std::string_view key = {}) {
    std::fprintf(stderr, "%s [%.*s]\n", what, static_cast<int>(key.size()), key.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::memfile file("rda");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    file.assign(bytes);
    processing::load_report report;
    std::map<std::string, std::string> reported;
    report.each = [&](const processing::table_problem& p) {
        if (!reported.emplace(std::string(p.key), std::string(p.value)).second)
            fail("key reported twice", p.key);
    };
    std::set<std::size_t> faulty_lines;
    std::size_t faults = 0;
    report.each_dated = [&](const processing::dated_problem& p) {
        faulty_lines.insert(p.line);
        ++faults;
        if (p.fault == processing::dated_fault::overlap && p.overlapped_line >= p.line)
            fail("a range overlaps no earlier line", p.key);
    };
    processing::hashmapper table(file.path(), &report);
    const model expected(bytes);
    if (reported != expected.not_rda || report.entries_not_rda != expected.not_rda.size())
        fail("entries reported as no RDA district differ from the model");
    if (faults != expected.faults || report.dated_problems != faults ||
        faulty_lines != expected.faulty_lines)
        fail("faulty dated lines differ from the model");
    std::size_t dated = 0;
    for (const auto& [call, ranges] : expected.dated)
        dated += ranges.size();
    if (table.size() != expected.plain.size() + dated || table.dated_size() != dated)
        fail("the table holds another number of entries than the model");
    for (const auto& [key, value] : expected.plain) {
        const auto found = table.find(key);
        if (!found || *found != value)
            fail("entry differs from the model", key);
    }
    for (const auto& [call, ranges] : expected.dated) {
        const auto entry = table.lookup(call, processing::hashmapper::hash(call));
        if (!entry.dated())
            fail("dated call without its dated entries", call);
        for (const range& r : ranges)
            for (std::uint32_t day : {r.from, r.to, r.from - 1, r.to + 1}) {
                const auto found = table.on(entry, day);
                const auto want = expected.on(call, day);
                if (found ? !want || *want != *found : want.has_value())
                    fail("district of a dated call differs from the model", call);
            }
    }
    return 0;
}
