// SPDX-License-Identifier: GPL-3.0-or-later
// A district table learned from logs: the districts that contacts carry
// (their CNTY, or on request the district of the contest exchange in
// SRX_STRING), gathered per callsign and turned into table entries. Plain
// C++, no Qt; what zelmora-tag --learn and the window's "Learn from logs"
// both run. Logs of any size are read in one pass; what is kept grows with
// the distinct callsigns (and the districts each was seen in), never with
// the logs' length.
#pragma once

#include "progress.h"
#include "run.h"
#include "source.h"
#include "table_forms.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace processing {

struct learn_options {
    // Take a district of the contest exchange (SRX_STRING: TB02, TB-02,
    // tb-02) ahead of the contact's CNTY.
    bool from_exchange = false;
};

// The contacts of one callsign in one district.
struct district_seen {
    std::string district;
    std::uint64_t contacts = 0;
    std::uint64_t confirmed = 0; // QSL_RCVD or LOTW_QSL_RCVD of Y or V
    std::uint64_t undated = 0;   // without a QSO_DATE of a real day
    // The first and last QSO_DATE of its dated contacts as YYYYMMDD; 0
    // when it has none.
    std::uint32_t first = 0, last = 0;
};

// A callsign whose districts disagree where nothing tells which is right:
// no entry is learned for it.
struct disagreement {
    std::string callsign;
    std::vector<district_seen> districts; // sorted by district
};

// Unconfirmed contacts in one district that disagreed with confirmed ones
// of the same callsign in another, and gave way.
struct outweighed_district {
    std::string callsign;
    district_seen unconfirmed;
    std::string by; // the confirmed district
};

struct learned_table {
    // Sorted by callsign; a callsign's plain entry first, then its dated
    // ones by their first day.
    std::vector<table_entry> entries;
    std::size_t plain = 0, dated = 0;
    std::size_t callsigns = 0;                   // distinct callsigns with a district
    std::vector<disagreement> disagreements;     // sorted by callsign
    std::vector<outweighed_district> outweighed; // sorted by callsign
};

// What the logs held, over every log read.
struct learn_counts {
    std::uint64_t contacts = 0;      // records with a CALL
    std::uint64_t with_district = 0; // of them, the ones learned from
    std::uint64_t by_exchange = 0;   // of those, by their SRX_STRING
    // Contacts whose exchange names a district other than their CNTY (the
    // exchange was taken).
    std::uint64_t exchange_differs = 0;
    // Contacts with a CNTY that is no current RDA district (a deleted one,
    // another country's county), not learned from.
    std::uint64_t not_current = 0;
    // Contacts with a district whose CALL is no callsign, not learned from.
    std::uint64_t no_callsign = 0;
};

// The outcome of reading one log.
struct learn_read {
    run_status status = run_status::done; // never output_unwritable
    int error = 0;                        // errno of a failure
    std::uint64_t contacts = 0;           // records with a CALL in this log
};

class table_learner {
public:
    explicit table_learner(learn_options options = {});

    // One contact, with its fields as the log has them (empty when absent).
    void add_contact(std::string_view call, std::string_view qso_date, std::string_view cnty,
                     std::string_view exchange, bool confirmed);

    // Reads a whole log into what is learned. `hooks` gives its length,
    // its progress and may stop it (begin, advance, stop).
    learn_read read_log(file_source input, const progress& hooks = {});

    const learn_counts& counts() const { return seen; }
    // Distinct callsigns with a district so far.
    std::size_t callsigns() const { return calls.size(); }

    // The table learned from everything added so far.
    learned_table result() const;

    // Whether a QSL_RCVD or LOTW_QSL_RCVD value confirms: Y or V, in either
    // case, blanks around it aside.
    static bool confirms(std::string_view qsl_rcvd);

private:
    static constexpr std::uint32_t none = 0xFFFFFFFF;
    // The contacts of one callsign in one district. Counts stop at their
    // largest value rather than wrap.
    struct tally {
        std::uint32_t first = 0, last = 0; // YYYYMMDD of the dated contacts; 0: none
        std::uint32_t contacts = 0, confirmed = 0, undated = 0;
        std::uint32_t next = none; // the callsign's next district, in `more`
        std::array<char, 5> district{};
    };
    // A callsign with its first district in place: most callsigns are seen
    // in one district only, so most cost this and their slot alone.
    struct station {
        std::uint32_t hash = 0;
        std::uint8_t size = 0;
        std::array<char, max_callsign> key{};
        tally first;
        std::string_view view() const { return {key.data(), size}; }
    };
    learn_options options;
    learn_counts seen;
    std::vector<station> calls;       // in the order first seen
    std::vector<tally> more;          // the further districts of callsigns
    std::vector<std::uint32_t> slots; // open addressing: 1 + an index of `calls`; 0 is free
    std::string key;                  // the callsign being added, in upper case

    station& find_or_add(std::string_view callsign);
    void grow();
    static district_seen shown(const tally& t);
};

} // namespace processing
