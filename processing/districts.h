// SPDX-License-Identifier: GPL-3.0-or-later
// Award progress: the RDA districts worked in one or more logs, counted
// through the engine with nothing written, and shown as text or CSV. Plain
// C++, no Qt; what the window and zelmora-tag --districts both show.
#pragma once

#include "progress.h"
#include "run.h"
#include "source.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

class hashmapper;

// The districts of contacts, over as many logs as are added. A contact
// counts with the district it carries, else the table's (the engine's
// district hook); a district counts once however often it was worked. Only
// RDA districts count, in upper case: a contest log's TB02 or tb-02 counts as
// TB-02, anything else only as a contact that was not counted. A district's
// oblast is its first two letters, whatever STATE its record carries. Holds
// one entry per district worked, so a few thousand at most.
class district_summary {
public:
    void add(std::string_view district);
    void add(const contact_district& contact);

    struct oblast {
        std::string_view code;
        std::string_view name; // its ADIF name
        std::size_t districts = 0;
        std::uint64_t contacts = 0;
    };
    // The oblasts worked, sorted by code.
    std::vector<oblast> oblasts() const;
    // Distinct districts worked, and the contacts counted for them.
    std::size_t districts() const { return worked.size(); }
    std::uint64_t contacts() const { return counted; }
    // Contacts whose district is no RDA district.
    std::uint64_t not_counted() const { return others; }

    // "N RDA districts worked in M contacts", then "CODE Name: N districts,
    // M contacts" for each oblast, then a line for the contacts not counted
    // when there are any. Lines end with LF; names are UTF-8.
    std::string text() const;
    // The same as CSV: a header, a row for each oblast, a row of the totals.
    std::string csv() const;

private:
    std::map<std::string, std::uint64_t> worked; // district: contacts
    std::uint64_t counted = 0;
    std::uint64_t others = 0;
};

// Reads a log through the engine and the table into `summary`; nothing is
// written. The result tells the outcome and the engine's counts (its
// `output` stays empty).
run_result count_districts(file_source input, const hashmapper* table, district_summary& summary,
                           progress hooks = {});

} // namespace processing
