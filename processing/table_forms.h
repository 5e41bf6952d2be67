// SPDX-License-Identifier: GPL-3.0-or-later
// District tables in the forms people keep them: rda.txt's own lines
// (CALL=DISTRICT and the dated CALL<YYYYMMDD,YYYYMMDD>=DISTRICT) and the
// award's callsign list (CALL DISTRICT and CALL <YYYY-MM-DD, YYYY-MM-DD>
// DISTRICT), read line by line, checked against the list of districts and
// written back in rda.txt's form; and the user's own additions merged into
// the file that holds them. Plain C++, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

// What a district value names, once put in its normal form (tb02 and
// tb-02 are TB-02).
enum class district_verdict : unsigned char {
    current,  // a district of the list, in use
    deleted,  // a district of the list that no longer exists
    unlisted, // shaped like a district, but none of the list
    none,     // not a district at all
};
struct checked_district {
    district_verdict verdict = district_verdict::none;
    std::string district; // the normal form; empty for none
};
checked_district check_district(std::string_view value);

// Whether `s` can be a callsign: letters, digits and '/', at least one
// letter and one digit, at most max_callsign bytes.
inline constexpr std::size_t max_callsign = 20;
bool is_callsign_text(std::string_view s);

// An entry of a table. A dated entry holds from `from` to `to`, both
// inclusive, as YYYYMMDD; an empty end is open.
struct table_entry {
    std::string callsign; // upper case
    bool dated = false;
    std::string from, to;
    std::string district; // normal form

    // The entry as rda.txt holds it, without its line end:
    // UA3AAA=MO-12, UA3AAA<20200101,20201231>=MO-12, UA3AAA<20200101,>=MO-12.
    std::string line() const;
    // Entries of one key stand for the same thing; the first one counts.
    bool same_key(const table_entry& other) const {
        return callsign == other.callsign && dated == other.dated && from == other.from &&
               to == other.to;
    }
};

// The four forms of a line, in the order the counts use.
enum class line_form : unsigned char {
    award,       // R0AA KK-08
    award_dated, // EK1SK <1991-01-01, 1992-01-31> VO-29
    plain,       // R0AA=KK-08
    dated,       // EK1SK<19910101,19920131>=VO-29
};
inline constexpr std::size_t line_forms = 4;

enum class refusal : unsigned char {
    no_form,         // none of the four forms (a title, a zero byte, a third column)
    bad_callsign,    // the first word is no callsign
    bad_date,        // a date that is not YYYY-MM-DD (or YYYYMMDD), or no such day
    reversed_dates,  // FROM after TO
    no_dates,        // <,>: neither end given
    not_a_district,  // the district is not shaped like one
    unknown_district // shaped like one, but none of the list
};

struct refused_line {
    std::size_t line; // from 1
    std::string text; // the line as it stands, without its line end
    refusal why;
};

// A later line of a key already taken, with another district: the first
// stays, this one is named.
struct clashing_line {
    std::size_t line;
    std::size_t first_line;
    table_entry entry; // the line's entry, not taken
    std::string kept;  // the district of the first line, as it stands there

    // The entry that stays: the same key with the district kept.
    std::string kept_line() const {
        table_entry e = entry;
        e.district = kept;
        return e.line();
    }
};

struct read_table {
    std::vector<table_entry> entries; // in file order, the first of each key
    std::vector<std::size_t> entry_lines;
    std::array<std::size_t, line_forms> taken{}; // lines taken of each form
    std::size_t blank = 0;                       // empty lines, or only blanks: skipped
    std::size_t remarks = 0;    // lines whose first non-blank byte is # or ;: skipped
    std::size_t repeated = 0;   // a key again with the same district: dropped
    std::size_t normalized = 0; // a callsign or district rewritten into its normal form
    std::size_t deleted = 0;    // entries that name a deleted district (taken)
    std::vector<clashing_line> clashes;
    std::vector<refused_line> refused;

    std::size_t lines_taken() const { return taken[0] + taken[1] + taken[2] + taken[3]; }
    // Lines that are neither blank nor remarks.
    std::size_t candidates() const {
        return lines_taken() + repeated + clashes.size() + refused.size();
    }
};

// Reads the lines of a table file in any of the four forms. Lines end at
// LF, CR LF or a lone CR; the text ends at a Ctrl-Z; a UTF-8 byte-order
// mark at the start is passed over. Blanks and tabs around the words (and
// around '=' and inside the brackets) do not count. Callsigns are taken in
// upper case and districts in their normal form (both counted as
// normalized when that changed them).
read_table read_table_lines(std::string_view text);

// Whether what was read is a district table to install: something was
// taken, and no more lines were refused than taken. A file of which most
// lines are something else is no district table, whatever it holds.
bool is_district_table(const read_table& table);

// The entries as rda.txt's text: one line each, ended by CR LF.
std::string table_file_text(const std::vector<table_entry>& entries);

// The entries merged into the user's own additions.
struct merged_additions {
    std::string text; // the new contents of the additions file
    std::size_t added = 0;
    std::size_t present = 0; // already there with the same district
    // Keys the file already held with another value: the user's entry stays,
    // the new one is not added. `line` counts the entries given, from 1;
    // `first_line` is the file's line.
    std::vector<clashing_line> kept;
};

// `existing` is the additions file as it is (empty when there is none): its
// text stays as it stands, with CR LF line ends, so nothing the user wrote
// there is lost, and the entries of keys it does not hold yet are added at
// its end (ahead of a Ctrl-Z, after which the table reads nothing). A key is what the table's
// loader takes it for: the bytes before the line's first '='.
merged_additions merge_additions(std::string_view existing,
                                 const std::vector<table_entry>& entries);

} // namespace processing
