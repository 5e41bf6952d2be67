// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_reports.h"

#include "texts.h"

#include "common/escape.h"

#include <cstdio>

namespace shell {

namespace {

using processing::district_seen;

// YYYYMMDD as YYYY-MM-DD.
std::string day_text(std::uint32_t day) {
    char buffer[16];
    // For 20200102 the year is 20200102 / 10000 = 2020, the month 202001 % 100 = 1 and the day
    // 20200102 % 100 = 2, padded to 2020-01-02.
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", day / 10000, day / 100 % 100, day % 100);
    return buffer;
}

// Put in front of each further line rather than after it, so a report does not end in an empty
// line.
const char* const line_end = "\r\n";

// "… and 5 more" after the first named_lines of `total`.
void add_more(std::int32_t l, std::string& out, std::size_t total) {
    // Takes the size of the whole list, not the number of lines printed. A list of exactly
    // named_lines entries gets no extra line.
    if (total > named_lines)
        out += line_end + fill(tr(l, text::check_more), {grouped(l, total - named_lines)});
}

text refusal_text(processing::refusal why) {
    using processing::refusal;
    switch (why) {
    case refusal::no_form:
        return text::refused_no_form;
    case refusal::bad_callsign:
        return text::refused_bad_callsign;
    case refusal::bad_date:
        return text::refused_bad_date;
    case refusal::reversed_dates:
        return text::refused_reversed_dates;
    case refusal::no_dates:
        return text::refused_no_dates;
    case refusal::not_a_district:
        return text::refused_not_a_district;
    case refusal::unknown_district:
        return text::refused_unknown_district;
    }
    // A value outside the enumerators is worded as a line of no known form. The switch has no
    // default, which lets a compiler warn when a new reason is not handled.
    return text::refused_no_form;
}

// "MO-12 (3 contacts, 1 confirmed, 2020-01-02 to 2020-03-04)".
std::string seen_text(std::int32_t l, const district_seen& d) {
    // Only the district and its contacts are always given. The confirmed count, the dates and the
    // undated count each appear only when there is something to tell, so the parts bring their own
    // leading comma.
    std::string out = d.district + " (" + counted(l, text::noun_contacts, d.contacts);
    if (d.confirmed > 0)
        out += ", " + fill(tr(l, text::learn_seen_confirmed), {grouped(l, d.confirmed)});
    // A `first` of 0 means that there is no day to show. When first and last are the same day it
    // is written once, not as a span.
    if (d.first != 0)
        out += ", " + (d.first == d.last ? day_text(d.first)
                                         : fill(tr(l, text::learn_seen_span),
                                                {day_text(d.first), day_text(d.last)}));
    if (d.undated > 0)
        out += ", " + fill(tr(l, text::learn_seen_undated), {grouped(l, d.undated)});
    return out + ")";
}

} // namespace

// The limit applies to the bytes before escaping, so the result can be longer than quoted_bytes.
std::string quoted_line(std::string_view text) {
    if (text.size() <= quoted_bytes)
        return common::escaped(text);
    // text[cut] is the first byte left out. If it is the second byte of a two-byte letter, its top
    // bits are 10 and the cut moves back by one, so the letter is dropped whole instead of being
    // split. Index `cut` is valid because the text is longer than quoted_bytes.
    std::size_t cut = quoted_bytes;
    // Back to the start of a character: a UTF-8 continuation byte is none.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return common::escaped(text.substr(0, cut)) + "…";
}

std::string lines_report(std::int32_t l, const processing::read_table& read) {
    using processing::line_form;
    // `taken` is an array indexed by the value of line_form, so the enumerators and the array's
    // order have to stay in step.
    const auto taken = [&](line_form f) {
        return grouped(l, read.taken[static_cast<std::size_t>(f)]);
    };
    std::string out =
        fill(tr(l, text::lines_forms), {taken(line_form::award), taken(line_form::award_dated),
                                        taken(line_form::plain), taken(line_form::dated)});
    // Appears as soon as one of the five counts is above 0, and then shows all five, zeros
    // included.
    if (!read.refused.empty() || read.repeated > 0 || !read.clashes.empty() ||
        read.normalized > 0 || read.deleted > 0)
        out += line_end + fill(tr(l, text::lines_others),
                               {grouped(l, read.refused.size()), grouped(l, read.repeated),
                                grouped(l, read.clashes.size()), grouped(l, read.normalized),
                                grouped(l, read.deleted)});
    // Names the first refused lines in the order they are held; add_more() below accounts for the
    // rest, so every refused line is either named or counted. The lists that follow work the same
    // way.
    for (std::size_t i = 0; i < read.refused.size() && i < named_lines; ++i) {
        const processing::refused_line& r = read.refused[i];
        out +=
            line_end + fill(tr(l, text::lines_refused),
                            {grouped(l, r.line), tr(l, refusal_text(r.why)), quoted_line(r.text)});
    }
    add_more(l, out, read.refused.size());
    for (std::size_t i = 0; i < read.clashes.size() && i < named_lines; ++i) {
        const processing::clashing_line& k = read.clashes[i];
        out += line_end + fill(tr(l, text::lines_clash),
                               {grouped(l, k.line), grouped(l, k.first_line),
                                quoted_line(k.entry.callsign), quoted_line(k.entry.line())});
    }
    add_more(l, out, read.clashes.size());
    return out;
}

// Gives the totals first, then the disagreements, then the outweighed districts. The two lists are
// capped separately, so each may name up to named_lines entries and end with its own remainder.
std::string learn_report(std::int32_t l, const processing::learn_counts& n,
                         const processing::learned_table& learned, std::size_t logs) {
    // Russian names each count after a word and a colon; English counts
    // its nouns.
    const bool ru = l == 0;
    // The values fill the text by position, so both languages must pass the same number in the
    // same order; only the form of a count differs, a bare number or a number with its noun.
    std::string out =
        fill(tr(l, text::learn_counts),
             {ru ? grouped(l, logs) : counted(l, text::noun_logs, logs),
              ru ? grouped(l, n.contacts) : counted(l, text::noun_contacts, n.contacts),
              grouped(l, n.with_district), grouped(l, n.by_exchange)});
    out += line_end + fill(tr(l, text::learn_entries),
                           {ru ? grouped(l, learned.callsigns)
                               : counted(l, text::noun_callsigns, learned.callsigns),
                            grouped(l, learned.plain), grouped(l, learned.dated),
                            ru ? grouped(l, learned.disagreements.size())
                               : counted(l, text::noun_callsigns, learned.disagreements.size())});
    // Left out when all three counts are 0, so a run with nothing set aside has no such line.
    if (n.not_current > 0 || n.no_callsign > 0 || n.exchange_differs > 0)
        out += line_end + fill(tr(l, text::learn_not_learned),
                               {grouped(l, n.not_current), grouped(l, n.no_callsign),
                                grouped(l, n.exchange_differs)});
    for (std::size_t i = 0; i < learned.disagreements.size() && i < named_lines; ++i) {
        const processing::disagreement& d = learned.disagreements[i];
        std::string districts;
        // All districts of one callsign go on a single line, as in "MO-12 (3 contacts), MO-13 (1
        // contacts)" up to the noun's form. The cap limits callsigns, not the districts of one.
        for (std::size_t k = 0; k < d.districts.size(); ++k)
            districts += (k == 0 ? "" : ", ") + seen_text(l, d.districts[k]);
        out += line_end + fill(tr(l, text::learn_disagree), {quoted_line(d.callsign), districts});
    }
    add_more(l, out, learned.disagreements.size());
    for (std::size_t i = 0; i < learned.outweighed.size() && i < named_lines; ++i) {
        const processing::outweighed_district& o = learned.outweighed[i];
        out += line_end + fill(tr(l, text::learn_outweighed),
                               {quoted_line(o.callsign), seen_text(l, o.unconfirmed), o.by});
    }
    add_more(l, out, learned.outweighed.size());
    return out;
}

// The opening line counts everything, including all kept entries, while the loop names only the
// first of them.
std::string added_report(std::int32_t l, const std::string& path,
                         const processing::merged_additions& merged) {
    std::string out = fill(tr(l, text::learn_added),
                           {path, counted(l, text::noun_entries, merged.added),
                            grouped(l, merged.present), grouped(l, merged.kept.size())});
    for (std::size_t i = 0; i < merged.kept.size() && i < named_lines; ++i) {
        const processing::clashing_line& k = merged.kept[i];
        // Sets the line that stays in the file beside the district that was not taken over, so
        // that the user can settle the clash by hand. Both are quoted, hence escaped and cut when
        // long.
        out += line_end +
               fill(tr(l, text::learn_kept), {grouped(l, k.first_line), quoted_line(k.kept_line()),
                                              quoted_line(k.entry.district)});
    }
    add_more(l, out, merged.kept.size());
    return out;
}

} // namespace shell
