// SPDX-License-Identifier: GPL-3.0-or-later
// Award progress: the RDA districts worked and confirmed in one or more
// logs, counted through the engine with nothing written, against the list
// of districts, and shown as text or CSV; the districts still needed; and
// the check of a district table's entries against the list. Plain C++, no
// Qt; what the window and zelmora-tag show.
#pragma once

#include "progress.h"
#include "rda.h"
#include "run.h"
#include "source.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

class hashmapper;
struct dated_problem;

// The districts of contacts, over as many logs as are added. A contact
// counts with its district in the normal form (TB02 and tb-02 count as
// TB-02), by the oblast of the list that district belongs to. A district
// counts once however often it was worked; it is confirmed when one of its
// contacts is (QSL_RCVD or LOTW_QSL_RCVD of Y or V, as the engine tells).
// Districts the list marks deleted and districts of oblasts that are no more
// (AB-01) are counted apart. A value that is no district (MO-99, Moscow, one
// of any length) counts only as a contact not counted, with its value.
// Counting is a few array reads per contact: one counter pair per district
// of the list, and a bounded table for values that are no district.
class district_summary {
public:
    district_summary();

    void add(const contact_district& contact);
    // A contact that carries `district` in the log, not confirmed.
    void add(std::string_view district);

    // An oblast's progress: its current districts worked, of how many the
    // list has.
    struct oblast {
        const rda_oblast* of = nullptr;
        std::string_view code;      // its districts' letters (ZK)
        std::string_view name;      // ADIF's English name
        std::size_t districts = 0;  // current districts worked
        std::size_t listed = 0;     // current districts of the list
        std::size_t confirmed = 0;  // of those worked, the confirmed ones
        std::uint64_t contacts = 0; // contacts counted for them
        std::size_t needed() const { return listed - districts; }
    };
    // The oblasts with a current district worked, sorted by code.
    std::vector<oblast> oblasts() const;
    // Every oblast that has current districts, worked or not, sorted by
    // code: the rows of a table of progress.
    std::vector<oblast> every_oblast() const;

    // A district and what was counted for it.
    struct district {
        district_code code;
        const rda_district* entry = nullptr; // in the list; null: a deleted oblast's code
        const rda_oblast* of = nullptr;
        std::string_view name; // the list's name, empty when it has none
        bool deleted = false;  // the list marks it deleted, or its oblast is no more
        std::uint64_t contacts = 0;
        std::uint64_t confirmed = 0; // contacts confirmed
        bool needed() const { return !deleted && contacts == 0; }
    };
    // The districts of an oblast in the list, worked or not, then its
    // districts the list lacks that were worked (a deleted oblast's),
    // sorted by code.
    std::vector<district> districts_of(const rda_oblast& oblast) const;
    // The deleted districts worked, sorted by code.
    std::vector<district> deleted() const;

    // Current districts worked, of the list's current districts; the
    // confirmed ones; the contacts counted for them.
    std::size_t districts() const { return worked_current; }
    std::size_t listed() const;
    std::size_t confirmed() const { return confirmed_current; }
    std::uint64_t contacts() const { return contacts_current; }
    // Deleted districts worked and their contacts.
    std::size_t deleted_districts() const { return worked_deleted; }
    std::uint64_t deleted_contacts() const { return contacts_deleted; }

    // Contacts whose value is no district, and the values: each with its
    // contacts, most frequent first, equal counts in byte order. Only the
    // first `shown_values` distinct values of at most `value_bytes` bytes
    // are kept: the contacts of longer values are counted in long_values(),
    // those of any other value in other_values().
    static constexpr std::size_t shown_values = 64;
    static constexpr std::size_t value_bytes = 32;
    std::uint64_t not_counted() const { return others; }
    struct value_count {
        std::string_view value;
        std::uint64_t contacts;
    };
    std::vector<value_count> not_counted_values() const;
    std::uint64_t long_values() const { return others_long; }
    std::uint64_t other_values() const { return others_unkept; }

    // Contacts by the source of their district, counted or not.
    std::uint64_t from(district_source source) const {
        return sources[static_cast<std::size_t>(source)];
    }

    // "N of M RDA districts worked, C confirmed, in K contacts", then
    // "CODE Name: N of M districts, C confirmed, K contacts" for each oblast
    // worked, then the deleted districts worked, the contacts by source of
    // their district, and the contacts not counted with their values. Lines
    // end with LF; names are UTF-8, values from logs escaped.
    std::string text() const;
    // The same as CSV, one table: a header, a row for each oblast worked,
    // a row of the totals, a row for each deleted district worked, one for
    // each source, one for each value not counted. Lines end with CR LF.
    std::string csv() const;
    // The current districts not worked: "N of M RDA districts needed", then
    // for each oblast with districts needed "CODE Name: N of M districts
    // needed" and a line "CODE Name" for each of them.
    std::string needed_text() const;
    // The same as CSV: a header, a row for each district needed.
    std::string needed_csv() const;

private:
    struct counter {
        std::uint64_t contacts = 0;
        std::uint64_t confirmed = 0;
    };
    // One counter per place (district_place): the districts of the list,
    // then the codes of the deleted oblasts.
    std::vector<counter> counters;
    std::size_t worked_current = 0, confirmed_current = 0, worked_deleted = 0;
    std::uint64_t contacts_current = 0, contacts_deleted = 0;
    std::array<std::uint64_t, 3> sources{};

    // Values that are no district: open addressing, a power of two of
    // slots, kept to shown_values entries.
    struct kept_value {
        std::uint64_t contacts = 0; // 0: a free slot
        std::uint32_t hash = 0;     // compared first
        unsigned char size = 0;
        std::array<char, value_bytes> text;
    };
    std::vector<kept_value> values;
    std::size_t values_kept = 0;
    std::uint64_t others = 0;
    std::uint64_t others_long = 0;
    std::uint64_t others_unkept = 0;

    void count_other(std::string_view value);
    district at(std::size_t place) const;
};

// Reads a log through the engine and the table into `summary`; nothing is
// written. The result tells the outcome and the engine's counts (its
// `output` stays empty).
run_result count_districts(file_source input, const hashmapper* table, district_summary& summary,
                           progress hooks = {});

// The check of a district table's entries against the list: the entries
// the table's load reports (those that are not a current district) are
// classified, counted by kind and named; so are the dated lines the load
// reports with a fault.
class table_check {
public:
    // Counts the entry and gives its line: "line N: KEY=VALUE: what it is"
    // (the district meant, for another spelling), key and value escaped.
    std::string add(std::size_t line, std::string_view key, std::string_view value);
    // Counts the dated line and gives its line: "line N: KEY=VALUE: " and
    // why it never applies, or which earlier line wins where it overlaps.
    std::string add(const dated_problem& problem);
    // Entries added of a kind.
    std::size_t count(district_kind kind) const { return counts[static_cast<std::size_t>(kind)]; }
    // Entries added: those that are not a current district.
    std::size_t faults() const;
    // Dated lines added.
    std::size_t dated_faults() const { return dated; }
    // Whether nothing was added: every entry is a current district and
    // every dated line applies on its own.
    bool passed() const { return faults() == 0 && dated == 0; }
    // "TABLE: E entries: D current RDA districts, N deleted RDA districts,
    // ...": the count of each kind as its lines name it, for a table of
    // `entries` entries in all, then ", F dated lines with faults" when
    // there are some.
    std::string summary(std::string_view table, std::size_t entries) const;

private:
    std::array<std::size_t, 5> counts{};
    std::size_t dated = 0;
};

} // namespace processing
