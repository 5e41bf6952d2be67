// SPDX-License-Identifier: GPL-3.0-or-later
#include "districts.h"

#include "common/escape.h"
#include "hashmapper.h"
#include "processor.h"
#include "run_source.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace processing {

namespace {

// Places below this are indexes into rda_districts; a place from here on has a counter but no
// entry there.
constexpr std::size_t list_size = std::size(rda_districts);

// Whether a place of the list is a current district: one byte each, read
// for every contact counted.
constexpr auto current_in_list = [] {
    std::array<bool, list_size> current{};
    for (std::size_t i = 0; i < list_size; ++i)
        current[i] = !rda_districts[i].deleted;
    return current;
}();

// The range test comes first because current_in_list has no element for a place behind the list.
// Such a place is never current.
bool is_current(std::size_t place) {
    return place < list_size && current_in_list[place];
}

// A CSV field in quotes, its own quotes doubled.
std::string quoted(std::string_view field) {
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string number(std::uint64_t n) {
    return std::to_string(n);
}

// Every name printed, the list's as well as the log's, goes through the
// one escaping rule of the project's messages.
std::string shown(std::string_view name) {
    return common::escaped(name);
}

std::string oblast_label(const rda_oblast& o) {
    return shown(o.code) + ' ' + shown(o.name);
}

// The engine's writer for a run that writes nothing.
struct null_writer {
    // True for any bytes, as dropping them cannot fail.
    bool write(const void*, std::size_t) { return true; }
};

// Both arrays are indexed by the value of district_source, like the counts in `sources`, so their
// order must follow the enumeration and each source needs an entry in both.
constexpr const char* source_names[] = {"the log's CNTY", "the table", "the contest exchange"};
constexpr const char* source_codes[] = {"log", "table", "exchange"};

} // namespace

// add indexes counters with any place but no_place, so there has to be one counter for each place,
// those behind the list included.
district_summary::district_summary() : counters(district_places()) {}

// Takes the district as unconfirmed and as coming from the log, so it also raises the log's count
// among the sources.
void district_summary::add(std::string_view district) {
    add(contact_district{{}, district, district_source::log, false});
}

// Counts a contact in its district's counter and keeps the totals up to date along the way, so
// that they need no pass over all places. The source is counted before the district is looked up,
// so the source counts also include contacts whose value is no district.
void district_summary::add(const contact_district& contact) {
    ++sources[static_cast<std::size_t>(contact.source)];
    const std::size_t place = district_place(contact.district);
    if (place == no_place) {
        count_other(contact.district);
        return;
    }
    counter& k = counters[place];
    // Both flags must be taken before the counter changes. For three contacts with one current
    // district, the second and third confirmed, worked_current rises at the first,
    // confirmed_current at the second, and contacts_current at all three.
    const bool first = k.contacts == 0;
    const bool first_confirmed = contact.confirmed && k.confirmed == 0;
    ++k.contacts;
    k.confirmed += contact.confirmed ? 1 : 0;
    if (is_current(place)) {
        ++contacts_current;
        worked_current += first ? 1 : 0;
        confirmed_current += first_confirmed ? 1 : 0;
    } else {
        ++contacts_deleted;
        worked_deleted += first ? 1 : 0;
    }
}

// Keeps a count for each of the first shown_values different values in a hash table with linear
// probing. Each contact that comes here is in exactly one of three groups: a kept value's count,
// others_long or others_unkept, and together they make up `others`.
void district_summary::count_other(std::string_view value) {
    ++others;
    if (value.size() > value_bytes) {
        ++others_long;
        return;
    }
    // Twice as many slots as values kept: a probe always ends.
    if (values.empty())
        values.resize(2 * shown_values);
    // The unsigned arithmetic wraps by design. The cast keeps bytes above 127 from being
    // sign-extended where char is signed, which would make the hash depend on the platform.
    std::uint32_t hash = 2166136261u;
    for (char c : value)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    // The mask replaces a remainder, which holds only while 2 * shown_values is a power of two.
    const std::size_t mask = values.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        kept_value& v = values[i];
        // A slot without contacts is free. As no value is ever removed, reaching a free slot
        // proves that the value is not in the table, so it is either stored here or, when
        // shown_values are kept already, counted in others_unkept.
        if (v.contacts == 0) {
            if (values_kept == shown_values) {
                ++others_unkept;
                return;
            }
            std::memcpy(v.text.data(), value.data(), value.size());
            // The size is held in one byte, so value_bytes must not exceed 255.
            v.size = static_cast<unsigned char>(value.size());
            v.hash = hash;
            v.contacts = 1;
            ++values_kept;
            return;
        }
        if (v.hash == hash && v.size == value.size() &&
            std::memcmp(v.text.data(), value.data(), value.size()) == 0) {
            ++v.contacts;
            return;
        }
    }
}

std::size_t district_summary::listed() const {
    std::size_t n = 0;
    for (const rda_oblast& o : rda_oblasts)
        n += o.current;
    return n;
}

// Works for each place that has a counter. Behind the list there is no entry: the name stays
// empty, and is_current makes the district a deleted one.
district_summary::district district_summary::at(std::size_t place) const {
    const placed_district p = district_at(place);
    district d;
    d.code = p.code;
    d.entry = p.entry;
    d.of = p.oblast;
    d.name = p.entry ? p.entry->name : std::string_view();
    d.deleted = !is_current(place);
    d.contacts = counters[place].contacts;
    d.confirmed = counters[place].confirmed;
    return d;
}

// Builds one row for each oblast with current districts, worked or not, in the order of
// rda_oblasts. Each row points to its element there, so the loop variable has to stay a reference.
std::vector<district_summary::oblast> district_summary::every_oblast() const {
    std::vector<oblast> list;
    for (const rda_oblast& o : rda_oblasts) {
        if (o.current == 0)
            continue;
        oblast row;
        row.of = &o;
        row.code = o.code;
        row.name = o.name;
        row.listed = o.current;
        // The places from o.first on include deleted districts, which are skipped here, while
        // row.listed comes from o.current. Two current districts with 3 and 1 contacts, only the
        // first confirmed, give 2 districts, 1 confirmed and 4 contacts.
        for (std::size_t place = o.first; place < std::size_t(o.first) + o.listed; ++place) {
            const counter& k = counters[place];
            if (rda_districts[place].deleted || k.contacts == 0)
                continue;
            ++row.districts;
            row.confirmed += k.confirmed > 0 ? 1 : 0;
            row.contacts += k.contacts;
        }
        list.push_back(row);
    }
    return list;
}

std::vector<district_summary::oblast> district_summary::oblasts() const {
    std::vector<oblast> list = every_oblast();
    std::erase_if(list, [](const oblast& o) { return o.districts == 0; });
    return list;
}

// Gives the oblast's part of the list whole, with unworked and deleted districts, so callers have
// to filter it. The oblast must be the element of the list itself and not a copy, as the places
// behind the list are matched by its address.
std::vector<district_summary::district> district_summary::districts_of(const rda_oblast& o) const {
    std::vector<district> list;
    for (std::size_t place = o.first; place < std::size_t(o.first) + o.listed; ++place)
        list.push_back(at(place));
    // A deleted oblast's codes the list lacks have places behind the list's.
    if (o.deleted) {
        for (std::size_t place = list_size; place < counters.size(); ++place)
            if (counters[place].contacts > 0)
                if (district d = at(place); d.of == &o)
                    list.push_back(d);
        // The added codes stand after those of the list, so the two groups have to be sorted into
        // one.
        std::sort(list.begin(), list.end(),
                  [](const district& a, const district& b) { return a.code.text < b.code.text; });
    }
    return list;
}

// Goes through all places, as a deleted district may stand in the list or behind it; the sort then
// brings both kinds into one order by code.
std::vector<district_summary::district> district_summary::deleted() const {
    std::vector<district> list;
    for (std::size_t place = 0; place < counters.size(); ++place)
        if (counters[place].contacts > 0 && !is_current(place))
            list.push_back(at(place));
    std::sort(list.begin(), list.end(),
              [](const district& a, const district& b) { return a.code.text < b.code.text; });
    return list;
}

// The views point into the text of the kept slots, so they must not outlive the summary. Long and
// unkept values are missing here and are reported by their counts alone.
std::vector<district_summary::value_count> district_summary::not_counted_values() const {
    std::vector<value_count> list;
    for (const kept_value& v : values)
        if (v.contacts > 0)
            list.push_back({std::string_view(v.text.data(), v.size), v.contacts});
    // Slots lie in hash order, which would look random in a report. The most frequent value comes
    // first and equal counts go by value: B with 5 contacts, then A and C with 3 each.
    std::sort(list.begin(), list.end(), [](const value_count& a, const value_count& b) {
        return a.contacts != b.contacts ? a.contacts > b.contacts : a.value < b.value;
    });
    return list;
}

// Goes from the totals to the details and leaves out a section that has nothing to tell. Deleted
// districts and values that are no district get sections of their own, as the lines of the oblasts
// do not include them.
std::string district_summary::text() const {
    std::string out = number(districts()) + " of " + number(listed()) + " RDA districts worked, " +
                      number(confirmed()) + " confirmed, in " + number(contacts()) + " contacts\n";
    for (const oblast& o : oblasts())
        out += oblast_label(*o.of) + ": " + number(o.districts) + " of " + number(o.listed) +
               " districts, " + number(o.confirmed) + " confirmed, " + number(o.contacts) +
               " contacts\n";
    if (deleted_districts() > 0) {
        out += number(deleted_districts()) + " deleted RDA districts worked, counted apart, in " +
               number(deleted_contacts()) + " contacts\n";
        for (const district& d : deleted()) {
            out += "  " + std::string(d.code.view());
            if (!d.name.empty())
                out += ' ' + shown(d.name);
            out += " (" + oblast_label(*d.of) + "): ";
            out += d.entry ? "a deleted district, " : "a district of a deleted oblast, ";
            out += number(d.contacts) + " contacts\n";
        }
    }
    // The sum is 0 only when no contact was added, and the line is then left out.
    const std::uint64_t all =
        from(district_source::log) + from(district_source::table) + from(district_source::exchange);
    if (all > 0)
        out += "Contacts by the source of their district: " + number(from(district_source::log)) +
               " from " + source_names[0] + ", " + number(from(district_source::table)) + " from " +
               source_names[1] + ", " + number(from(district_source::exchange)) + " from " +
               source_names[2] + "\n";
    if (not_counted() > 0) {
        out += number(not_counted()) +
               " contacts with a district that is not an RDA district, not counted\n";
        for (const value_count& v : not_counted_values())
            out += "  " + shown(v.value) + ": " + number(v.contacts) + " contacts\n";
        if (long_values() > 0)
            out += "  values over " + number(value_bytes) + " bytes: " + number(long_values()) +
                   " contacts\n";
        if (other_values() > 0)
            out += "  other values: " + number(other_values()) + " contacts\n";
    }
    return out;
}

// Each row has the eight columns of the header, so a value that does not apply leaves its commas
// behind: a source row is the kind, its code, an empty STATE, the name, three empty columns and
// the contacts. Names are escaped first and then quoted, so that the doubled quotes are the last
// change made.
std::string district_summary::csv() const {
    std::string out = "kind,code,STATE,name,districts,of,confirmed,contacts\r\n";
    for (const oblast& o : oblasts())
        out += "oblast," + shown(o.code) + "," + shown(o.of->adif_state) + "," +
               quoted(shown(o.name)) + "," + number(o.districts) + "," + number(o.listed) + "," +
               number(o.confirmed) + "," + number(o.contacts) + "\r\n";
    out += "total,,," + quoted("all oblasts") + "," + number(districts()) + "," + number(listed()) +
           "," + number(confirmed()) + "," + number(contacts()) + "\r\n";
    // One row stands for one district, so its districts column is 1 and its confirmed column 0 or
    // 1, however many contacts were confirmed. The "of" column stays empty.
    for (const district& d : deleted())
        out += std::string(d.entry ? "deleted district," : "deleted oblast,") +
               std::string(d.code.view()) + "," + shown(d.of->adif_state) + "," +
               quoted(shown(d.name)) + ",1,," + (d.confirmed > 0 ? "1" : "0") + "," +
               number(d.contacts) + "\r\n";
    for (std::size_t s = 0; s < sources.size(); ++s)
        out += std::string("source,") + source_codes[s] + ",," + quoted(source_names[s]) + ",,,," +
               number(sources[s]) + "\r\n";
    for (const value_count& v : not_counted_values())
        out += "not counted," + quoted(shown(v.value)) + ",,,,,," + number(v.contacts) + "\r\n";
    if (long_values() > 0)
        out += "not counted,,," + quoted("values over " + number(value_bytes) + " bytes") + ",,,," +
               number(long_values()) + "\r\n";
    if (other_values() > 0)
        out += "not counted,,," + quoted("other values") + ",,,," + number(other_values()) + "\r\n";
    return out;
}

// Starts from every_oblast and not oblasts(), which would drop the oblasts without a worked
// district, where all current districts are still needed.
std::string district_summary::needed_text() const {
    const std::vector<oblast> all = every_oblast();
    std::size_t needed = 0;
    for (const oblast& o : all)
        needed += o.needed();
    std::string out = number(needed) + " of " + number(listed()) + " RDA districts needed\n";
    for (const oblast& o : all) {
        if (o.needed() == 0)
            continue;
        out += oblast_label(*o.of) + ": " + number(o.needed()) + " of " + number(o.listed) +
               " districts needed\n";
        // districts_of also returns worked and deleted districts, so each one is tested.
        for (const district& d : districts_of(*o.of))
            if (d.needed())
                out += "  " + std::string(d.code.view()) + ' ' + shown(d.name) + "\n";
    }
    return out;
}

// An oblast with nothing needed adds no row, so it takes no test of its own here.
std::string district_summary::needed_csv() const {
    std::string out = "code,STATE,oblast,name\r\n";
    for (const oblast& o : every_oblast())
        for (const district& d : districts_of(*o.of))
            if (d.needed())
                out += std::string(d.code.view()) + "," + shown(o.of->adif_state) + "," +
                       quoted(shown(o.name)) + "," + quoted(shown(d.name)) + "\r\n";
    return out;
}

// Runs the engine over the log with its output thrown away and collects the districts through a
// hook. An input that did not open gives a status and an error, leaves the summary untouched and
// still gets its elapsed time.
run_result count_districts(file_source input, const hashmapper* table, district_summary& summary,
                           progress hooks) {
    run_result result;
    const auto start = std::chrono::steady_clock::now();
    if (!input.opened()) {
        result.status = run_status::input_unopenable;
        result.error = input.open_error();
    } else {
        // Takes the place of a district hook the caller may have set. It holds a reference to the
        // summary, and contacts add to whatever the summary counted before.
        hooks.district = [&summary](const contact_district& c) { summary.add(c); };
        null_writer nothing;
        processor<65536, hashmapper, null_writer> engine(std::move(input), table, &nothing,
                                                         std::move(hooks));
        result.status = detail::run_engine(engine, result);
    }
    detail::set_elapsed(result, start);
    return result;
}

// Classifies the value, counts it under its kind and returns one line of text without a line end.
// A current district is counted and described too, so the caller decides which lines to show.
std::string table_check::add(std::size_t line, std::string_view key, std::string_view value) {
    const district_class c = classify(value);
    ++counts[static_cast<std::size_t>(c.kind)];
    std::string out = "line " + number(line) + ": " + shown(key) + "=" + shown(value) + ": ";
    switch (c.kind) {
    case district_kind::district:
        out += "a current RDA district";
        break;
    case district_kind::deleted:
        // Without an entry in the list only the oblast can be named, so classify has to set
        // c.oblast for a deleted district that has none.
        if (c.district)
            out += "a deleted RDA district (" + shown(c.district->name) + ")";
        else
            out += "a district of a deleted oblast (" + oblast_label(*c.oblast) + ")";
        break;
    case district_kind::other_spelling:
        out += std::string(c.district && c.district->deleted ? "another spelling of a deleted"
                                                             : "another spelling of an") +
               " RDA district (meant " + std::string(c.normal.view()) + ")";
        break;
    case district_kind::no_district:
        out += "not in the list of RDA districts";
        // Explains a STATE used in place of the oblast's code. If the normal form begins with AB
        // and the oblast found has the code CD, the line adds that AB is the STATE of that oblast,
        // whose districts are CD-nn.
        if (c.oblast && c.oblast->code != c.normal.view().substr(0, 2))
            out += " (" + std::string(c.normal.view().substr(0, 2)) + " is the STATE of " +
                   shown(c.oblast->name) + ", whose districts are " + shown(c.oblast->code) +
                   "-nn)";
        break;
    case district_kind::not_district:
        out += "not an RDA district";
        break;
    }
    return out;
}

// Dated lines have a count of their own, which faults() leaves out, so they do not lower the
// number of current districts in summary().
std::string table_check::add(const dated_problem& p) {
    ++dated;
    std::string out = "line " + number(p.line) + ": " + shown(p.key) + "=" + shown(p.value) + ": ";
    switch (p.fault) {
    case dated_fault::bad_date:
        return out + "not a range of ADIF dates CALL<YYYYMMDD,YYYYMMDD>, never applied";
    case dated_fault::from_after_to:
        return out + "its range ends before it begins, never applied";
    case dated_fault::overlap:
    case dated_fault::none:
        break;
    }
    return out + "its range overlaps that of line " + number(p.overlapped_line) +
           ", which wins where they overlap";
}

// Adds up each kind but the current district, so deleted districts and other spellings count as
// faults as well.
std::size_t table_check::faults() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (i != static_cast<std::size_t>(district_kind::district))
            n += counts[i];
    return n;
}

std::string table_check::summary(std::string_view table, std::size_t entries) const {
    // Current districts are what remains of the entries, not a count of their own, so each entry
    // that is none must have gone through add before. With 100 entries and 4 faults this gives 96.
    // The test keeps the unsigned difference from wrapping when entries is smaller than the faults
    // counted.
    const std::size_t current = entries >= faults() ? entries - faults() : 0;
    return shown(table) + ": " + number(entries) + " entries: " + number(current) +
           " current RDA districts, " + number(count(district_kind::deleted)) +
           " deleted RDA districts, " + number(count(district_kind::no_district)) +
           " not in the list of RDA districts, " + number(count(district_kind::other_spelling)) +
           " other spellings of RDA districts, " + number(count(district_kind::not_district)) +
           " not RDA districts" +
           (dated > 0 ? ", " + number(dated) + " dated lines with faults" : std::string());
}

} // namespace processing
