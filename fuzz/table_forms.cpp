// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the table files in the award's forms and of the ADIF
// records reader. The fuzzer's bytes are a table file and, read again, a
// log:
// - the entries read, written in rda.txt's form and read again, are the
//   same entries, each line taken in the plain or dated form;
// - every line is counted once: as taken, blank, remark, repeated, clashing
//   or refused;
// - merged into the bytes as an additions file, the bytes stay ahead of the
//   entries added (with a CR put before each bare LF);
// - the records of the bytes as a log are the same whatever the size of
//   the pieces fed.
#include "processing/table_forms.h"
#include "processing/adif_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// The lines for_each_line() of the reader sees.
std::size_t lines_of(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    text = text.substr(0, text.find('\x1a'));
    std::size_t lines = 0, pos = 0;
    while (pos < text.size()) {
        std::size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string_view::npos)
            stop = text.size();
        ++lines;
        pos = stop + 1;
        if (stop < text.size() && text[stop] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string records_of(std::string_view log, std::size_t piece) {
    std::string out;
    processing::adif_records reader({"CALL", "QSO_DATE", "CNTY"},
                                    [&](const processing::adif_records::record& r) {
                                        for (std::size_t f = 0; f < 3; ++f) {
                                            out += r.has(f) ? '+' : '-';
                                            out += r.value(f);
                                            out += r.cut(f) ? '>' : '|';
                                        }
                                        out += '\n';
                                    });
    for (std::size_t at = 0; at < log.size(); at += piece)
        reader.feed(log.substr(at, piece));
    reader.finish();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const processing::read_table table = processing::read_table_lines(bytes);
    if (table.blank + table.remarks + table.candidates() != lines_of(bytes))
        fail("a line not counted once");
    if (table.entries.size() != table.lines_taken() ||
        table.entry_lines.size() != table.entries.size())
        fail("entries and lines taken differ");
    const std::string text = processing::table_file_text(table.entries);
    const processing::read_table again = processing::read_table_lines(text);
    if (again.entries.size() != table.entries.size() || !again.refused.empty() ||
        again.repeated != 0 || !again.clashes.empty() || again.normalized != 0)
        fail("the written table reads otherwise");
    for (std::size_t i = 0; i < table.entries.size(); ++i)
        if (again.entries[i].line() != table.entries[i].line())
            fail("an entry changed on its way through rda.txt's form");
    if (again.taken[std::size_t(processing::line_form::award)] != 0 ||
        again.taken[std::size_t(processing::line_form::award_dated)] != 0)
        fail("an award's form in the written table");

    const processing::merged_additions merged = processing::merge_additions(bytes, table.entries);
    std::string kept;
    const std::string_view read = bytes.substr(0, bytes.find('\x1a'));
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\n' && (i == 0 || read[i - 1] != '\r'))
            kept += '\r';
        kept += read[i];
    }
    if (merged.text.compare(0, kept.size(), kept) != 0)
        fail("the additions file lost its own bytes");
    if (merged.added + merged.present + merged.kept.size() != table.entries.size())
        fail("an entry neither added, present nor kept");

    const std::string whole = records_of(bytes, bytes.size() + 1);
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(64)})
        if (records_of(bytes, piece) != whole)
            fail("records depend on the pieces fed");
    return 0;
}
