// SPDX-License-Identifier: GPL-3.0-or-later
// What a tagging run reports while it reads, and where its caller may stop
// it: the engine's hooks, apart from the engine itself so that a window can
// drive a run without seeing the template. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace processing {

// Where a contact's district comes from.
enum class district_source : unsigned char {
    log,      // the CNTY value the contact carries (also when its callsign is
              // not in the table)
    table,    // the table's district, which the contact receives
    exchange, // the district sent in the contest exchange (SRX_STRING)
};

// A contact with a district, as the district hook sees it.
struct contact_district {
    std::string_view callsign;
    std::string_view district; // as the contact carries it or receives it
    district_source source;
    bool confirmed; // QSL_RCVD or LOTW_QSL_RCVD is Y or V
};

// What a run tells its caller while it reads, and where the caller may stop
// it. Every member may be left empty.
struct progress {
    // Once, before the first read: the input's length in bytes, -1 when the
    // input cannot be opened or its length cannot be told.
    std::function<void(std::int64_t length)> begin;
    // After every read that returned data: the bytes read so far in all.
    std::function<void(std::int64_t total)> advance;
    // After every read: true ends the run there.
    std::function<bool()> stop;
    // Every callsign that was looked up (a U or R call of its declared
    // length) and is not in the table, each time it is met.
    std::function<void(std::string_view callsign)> missing;
    // Every contact whose callsign is in the table and that already carries
    // a district (so nothing is inserted) in conflict with it: its CNTY
    // differs from the table's district (letter case aside), or its STATE
    // differs from the first two letters of its CNTY. `carried` is the CNTY
    // value as the log has it, or "STATE/CNTY" when the two disagree.
    std::function<void(std::string_view callsign, std::string_view carried,
                       std::string_view table_district)>
        conflict;
    // Every contact with a district, in input order (see contact_district).
    // Setting it makes the engine read the carried district of callsigns
    // that are not in the table too.
    std::function<void(const contact_district&)> district;

    // Not a hook but a rule of the run: a contact whose SRX_STRING holds an
    // RDA district (TB02, TB-02, tb-02) is tagged with that district ahead of
    // the table's (zelmora-tag --from-exchange).
    bool from_exchange = false;
};

} // namespace processing
