// SPDX-License-Identifier: GPL-3.0-or-later
// Award progress and the table's check as the window shows them, in the
// window's language: the view of the districts worked, a row per oblast
// that opens to its districts; the same as CSV; and the check of a district
// table file against the list of districts. Plain C++, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace processing {
class district_summary;
}

namespace shell {

// A row of the award view: an oblast, or one of its districts.
struct award_row {
    std::string code;
    // The oblast's name in the language (Russian names in Russian), or the
    // district's name in the list.
    std::string name;
    // An oblast's current districts worked of the list's ("12 of 77"); a
    // district's "worked", or "needed" when it is a current district that no
    // contact counted for.
    std::string worked;
    // An oblast's confirmed districts; a district's confirmed contacts.
    std::string confirmed;
    std::string contacts;
    // What the three number columns sort by: worked, confirmed, contacts.
    std::array<std::uint64_t, 3> keys{};
    bool needed = false;
    // An oblast's districts of the list, by code, then those it lacks that
    // were worked (a deleted oblast's).
    std::vector<award_row> districts;
};

// The award view: the window's dialog shows it and leaves every decision to
// the layer.
struct award_view {
    std::string caption;
    // The totals above the table: worked of the list, confirmed, contacts;
    // the deleted districts counted apart, the contacts not counted, and
    // where the contacts' districts came from (the log, the table, the
    // exchange). Lines end with CR LF.
    std::string summary;
    // The columns: code, name, worked, confirmed, contacts.
    std::array<std::string, 5> columns;
    // Every oblast that has current districts, by code.
    std::vector<award_row> oblasts;
    std::string save_csv; // the button
    std::string close;
    // Save as CSV: asks for a file, writes it and tells how that went.
    std::function<void()> save;
};

// The view of `summary` in `language` (Russian for any value but 1), without
// its save.
award_view award_of(std::int32_t language, const processing::district_summary& summary);

// The view's table as CSV in the language: a header (code, name, worked,
// listed, confirmed, contacts, needed), then for each oblast a row of its
// counts followed by a row for each of its districts (worked 0 or 1, listed
// 1 for a current district, confirmed 0 or 1, contacts, needed 0 or 1).
// UTF-8, fields with a comma, a quote or a line break quoted, lines ended by
// CR LF.
std::string award_csv(std::int32_t language, const processing::district_summary& summary);

// The check of the district table file `path` against the list, in the
// language: "rda.txt: 1,732 entries, 461 of them current RDA districts", a
// line for each kind of the others with their count, then a line for each
// of them ("line 7: RA1A=TB02: meant TB-02"; keys and values escaped), at
// most `listed` of them and a last line for the rest. Lines end with CR LF.
// False with `error` set when the file cannot be read; throws
// std::bad_alloc when its table does not fit in memory.
inline constexpr std::size_t check_lines_listed = 1000;
bool table_check_text(std::int32_t language, const std::string& path, std::string& report,
                      int& error, std::size_t listed = check_lines_listed);

} // namespace shell
