// SPDX-License-Identifier: GPL-3.0-or-later
#include "award.h"

#include "texts.h"

#include "common/escape.h"
#include "fileio/file.h"
#include "fileio/paths.h"
#include "processing/districts.h"
#include "processing/hashmapper.h"
#include "processing/rda.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace shell {

namespace {

std::string str(std::string_view text) {
    return std::string(text);
}

// An oblast's name in the language: the list's English one, or its Russian
// one.
std::string_view oblast_name(std::int32_t language, const processing::district_summary::oblast& o) {
    // `of` may be null, and the row's own name then serves in Russian too; the test has to come
    // before `name_ru` is read through it.
    return language == 1 || !o.of ? o.name : o.of->name_ru;
}

std::string summary_text(std::int32_t language, const processing::district_summary& summary) {
    const bool english = language == 1;
    const auto number = [language](std::uint64_t n) { return grouped(language, n); };
    // Outside English the noun is ignored and only the grouped number goes in, so the Russian
    // patterns have to word the noun themselves.
    const auto count = [&](text noun, std::uint64_t n) {
        return english ? counted(language, noun, n) : number(n);
    };
    std::string out =
        fill(tr(language, text::districts_total),
             {number(summary.districts()), count(text::noun_rda_districts, summary.listed()),
              number(summary.confirmed()), count(text::noun_contacts, summary.contacts())});
    // Each further line brings its own line break in front, so a line left out because its count
    // is zero leaves no blank line, and the text never ends with a break.
    if (summary.deleted_districts() > 0)
        out += "\r\n" + fill(tr(language, text::districts_deleted),
                             {count(text::noun_deleted_districts, summary.deleted_districts()),
                              count(text::noun_contacts, summary.deleted_contacts())});
    if (summary.not_counted() > 0)
        out += "\r\n" + fill(tr(language, text::districts_not_counted),
                             {count(text::noun_contacts, summary.not_counted())});
    // Where the districts came from: the log's own CNTY, the table, or the
    // contest exchange.
    out += "\r\n" + fill(tr(language, text::districts_sources),
                         {number(summary.from(processing::district_source::log)),
                          number(summary.from(processing::district_source::table)),
                          number(summary.from(processing::district_source::exchange))});
    return out;
}

award_row district_row(std::int32_t language, const processing::district_summary::district& d) {
    award_row row;
    row.code = d.code.view();
    row.name = d.name;
    row.needed = d.needed();
    row.worked = str(tr(language, row.needed ? text::award_needed_mark : text::award_worked_mark));
    // The two marks have no third state: a deleted district is not needed, so without contacts it
    // would read as worked. It gets an empty cell instead.
    if (d.contacts == 0 && d.deleted)
        row.worked.clear();
    row.confirmed = grouped(language, d.confirmed);
    row.contacts = grouped(language, d.contacts);
    // Sorting needs the plain numbers, since the cells hold grouped text, where "1,732" would come
    // before "461". A district with 12 contacts, 3 of them confirmed, gets {1, 3, 12}.
    row.keys = {d.contacts > 0 ? 1u : 0u, d.confirmed, d.contacts};
    return row;
}

// A field goes out unchanged unless it holds a comma, a quote or a line break; otherwise it is
// wrapped in quotes and each quote inside is doubled, so a"b becomes "a""b".
std::string quoted(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(field);
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string kind_text(std::int32_t language, std::string_view value) {
    const processing::district_class c = processing::classify(value);
    // Every kind is named and there is no default, so a compiler that checks switches can point
    // out a kind added later. The last two share the wording after the switch.
    switch (c.kind) {
    case processing::district_kind::deleted:
        return str(tr(language, text::check_is_deleted));
    case processing::district_kind::no_district:
        return str(tr(language, text::check_is_no_district));
    case processing::district_kind::other_spelling:
        return fill(tr(language, text::check_is_meant), {c.normal.view()});
    case processing::district_kind::district:
    case processing::district_kind::not_district:
        break;
    }
    return str(tr(language, text::check_is_not_district));
}

} // namespace

award_view award_of(std::int32_t language, const processing::district_summary& summary) {
    // From here on the language is 0 or 1 (a 7 becomes 0), so the helpers that test for 1 and the
    // text lookups that receive the value itself cannot disagree.
    const std::int32_t l = language == 1 ? 1 : 0;
    // The view owns copies of its strings and numbers and keeps no reference to the summary. Its
    // `save` stays empty: the caller has to set it before it is called, as calling an empty
    // std::function throws.
    award_view view;
    view.caption = tr(l, text::caption_districts);
    view.summary = summary_text(l, summary);
    view.columns = {str(tr(l, text::award_code)), str(tr(l, text::award_name)),
                    str(tr(l, text::award_worked)), str(tr(l, text::award_confirmed)),
                    str(tr(l, text::award_contacts))};
    view.save_csv = tr(l, text::button_save_csv);
    view.close = tr(l, text::button_ok);
    for (const processing::district_summary::oblast& o : summary.every_oblast()) {
        award_row row;
        row.code = o.code;
        row.name = oblast_name(l, o);
        row.worked = fill(tr(l, text::award_of), {grouped(l, o.districts), grouped(l, o.listed)});
        row.confirmed = grouped(l, o.confirmed);
        row.contacts = grouped(l, o.contacts);
        row.keys = {o.districts, o.confirmed, o.contacts};
        row.needed = o.needed() > 0;
        // Without `of` there is nothing to ask the districts for, so the oblast keeps its row with
        // an empty list.
        if (o.of)
            for (const processing::district_summary::district& d : summary.districts_of(*o.of))
                row.districts.push_back(district_row(l, d));
        view.oblasts.push_back(std::move(row));
    }
    return view;
}

std::string award_csv(std::int32_t language, const processing::district_summary& summary) {
    const std::int32_t l = language == 1 ? 1 : 0;
    // Plain digits, not the grouped form of the view: these fields are written unquoted, and the
    // comma in "1,732" would split one number into two columns.
    const auto number = [](std::uint64_t n) { return std::to_string(n); };
    std::string out;
    for (text column : {text::award_code, text::award_name, text::award_worked, text::award_listed,
                        text::award_confirmed, text::award_contacts, text::award_needed})
        out += (out.empty() ? "" : ",") + quoted(tr(l, column));
    out += "\r\n";
    for (const processing::district_summary::oblast& o : summary.every_oblast()) {
        out += quoted(o.code) + "," + quoted(oblast_name(l, o)) + "," + number(o.districts) + "," +
               number(o.listed) + "," + number(o.confirmed) + "," + number(o.contacts) + "," +
               number(o.needed()) + "\r\n";
        // The oblast's own row is already written at this point; only its district rows are
        // skipped.
        if (!o.of)
            continue;
        // The values must keep the order of the header above. A deleted district with 3 contacts,
        // 1 of them confirmed, ends in 1,0,1,3,0: worked, not listed, confirmed, three contacts,
        // not needed.
        for (const processing::district_summary::district& d : summary.districts_of(*o.of))
            out += quoted(d.code.view()) + "," + quoted(d.name) + "," +
                   (d.contacts > 0 ? "1" : "0") + "," + (d.deleted ? "0" : "1") + "," +
                   (d.confirmed > 0 ? "1" : "0") + "," + number(d.contacts) + "," +
                   (d.needed() ? "1" : "0") + "\r\n";
    }
    return out;
}

bool table_check_text(std::int32_t language, const std::string& path, std::string& text_out,
                      int& error, std::size_t listed) {
    const std::int32_t l = language == 1 ? 1 : 0;
    {
        // Building the table below hands no error code back here, so the file is first opened and
        // closed just to learn whether it can be read.
        int open_error = 0;
        const fileio::native_file file =
            fileio::open_regular(path, fileio::open_mode::read, open_error);
        if (!file.valid()) {
            // The caller always gets a nonzero error with false, even when the open gave no
            // reason.
            error = open_error != 0 ? open_error : EIO;
            return false;
        }
        fileio::close_file(file);
    }
    // Indexed by the value of `district_kind`, so the enum's values must stay below five; a new
    // kind needs a larger array.
    std::array<std::size_t, 5> kinds{};
    std::string lines;
    std::size_t shown = 0;
    processing::load_report report;
    // Runs for the problems met while the table is built below, so it must be set before that, and
    // the locals it captures by reference must outlive the loading.
    report.each = [&](const processing::table_problem& p) {
        ++kinds[static_cast<std::size_t>(processing::classify(p.value).kind)];
        // Counts every problem, listed or not, after its kind is counted. With 1,003 problems and
        // a limit of 1,000, `shown` ends at 1,003 and the last line reports the remaining 3.
        if (shown++ >= listed)
            return;
        lines += "\r\n" +
                 fill(tr(l, text::check_line), {grouped(l, p.line), common::escaped(p.key),
                                                common::escaped(p.value), kind_text(l, p.value)});
    };
    const processing::hashmapper table(path, &report);
    const std::size_t entries = table.size();
    // The numbers are unsigned, so the subtraction is capped to stop at zero instead of wrapping:
    // 1,732 entries with 1,271 not RDA give 461, and 5 with 7 would give 0.
    std::string out =
        fill(tr(l, text::check_total),
             {common::escaped(fileio::file_name_of(path)), counted(l, text::noun_entries, entries),
              grouped(l, entries - std::min(entries, report.entries_not_rda))});
    // Fixes the order of the count lines. Current districts have no line here, as the first line
    // already gives their number.
    const std::pair<processing::district_kind, text> counts[] = {
        {processing::district_kind::deleted, text::check_deleted},
        {processing::district_kind::no_district, text::check_no_district},
        {processing::district_kind::other_spelling, text::check_other_spelling},
        {processing::district_kind::not_district, text::check_not_district},
    };
    for (const auto& [kind, line] : counts)
        if (const std::size_t n = kinds[static_cast<std::size_t>(kind)]; n > 0)
            out += "\r\n" + fill(tr(l, line), {grouped(l, n)});
    out += lines;
    if (shown > listed)
        out += "\r\n" + fill(tr(l, text::check_more), {grouped(l, shown - listed)});
    // Assigned only at the very end, so a false return or an exception leaves the caller's text as
    // it was.
    text_out = std::move(out);
    return true;
}

} // namespace shell
