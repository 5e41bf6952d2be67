// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the district table loader: the fuzzer's bytes are rda.txt.
// A reference model of the loading rules, written line by line rather than
// byte by byte, must give the same entries as the table, and the loader's
// check the same entries that are not RDA districts.
#include "memfile.h"

#include "processing/hashmapper.h"
#include "processing/rda.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

// CRs dropped, the data cut at the first Ctrl-Z, split into lines after each
// LF, each line cut into 127-byte pieces; in a piece, the text before a zero
// byte counts, its first '=' splits key and value, the LF is no part of the
// value, and the first entry of a key wins.
std::map<std::string, std::string> model(std::string_view bytes) {
    std::string data;
    for (char c : bytes) {
        if (c == 26)
            break;
        if (c != '\r')
            data += c;
    }
    std::map<std::string, std::string> entries;
    std::size_t line_start = 0;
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
            entries.emplace(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
        }
        line_start = line_end;
    }
    return entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::memfile file("rda");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    file.assign(bytes);
    processing::load_report report;
    std::map<std::string, std::string> reported;
    report.each = [&](const processing::table_problem& p) {
        if (!reported.emplace(std::string(p.key), std::string(p.value)).second) {
            std::fprintf(stderr, "key [%.*s] reported twice\n", static_cast<int>(p.key.size()),
                         p.key.data());
            std::abort();
        }
    };
    processing::hashmapper table(file.path(), &report);
    const auto expected = model(bytes);
    std::map<std::string, std::string> not_rda;
    for (const auto& [key, value] : expected)
        if (!processing::is_rda_district(value))
            not_rda.emplace(key, value);
    if (reported != not_rda || report.entries_not_rda != not_rda.size()) {
        std::fprintf(stderr, "%zu entries reported as no RDA district, the model has %zu\n",
                     reported.size(), not_rda.size());
        std::abort();
    }
    if (table.size() != expected.size()) {
        std::fprintf(stderr, "table holds %zu entries, the model %zu\n", table.size(),
                     expected.size());
        std::abort();
    }
    for (const auto& [key, value] : expected) {
        const auto* found = table.find(key);
        if (!found || *found != value) {
            std::fprintf(stderr, "entry of key [%s] differs from the model\n", key.c_str());
            std::abort();
        }
    }
    return 0;
}
