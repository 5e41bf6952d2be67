// SPDX-License-Identifier: GPL-3.0-or-later
#include "learn.h"

#include "adif_records.h"

#include "common/ascii.h"
#include "common/civil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace processing {

namespace {

// Only these four characters count, so a vertical tab or form feed stays part of the value.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view s) {
    return ascii::trim(s, is_blank);
}

// QSO_DATE as YYYYMMDD of a day that exists, from 1930 on as ADIF dates go;
// 0 for anything else.
std::uint32_t day_of(std::string_view date) {
    date = trimmed(date);
    // Exactly eight digits also keep n at 99999999 at most, well within 32 bits.
    if (date.size() != 8)
        return 0;
    std::uint32_t n = 0;
    for (char c : date) {
        if (!ascii::is_digit(c))
            return 0;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // For 20240229: 20240229 / 10000 is year 2024, 202402 % 100 is month 2, and 20240229 % 100 is
    // day 29.
    const int year = static_cast<int>(n / 10000), month = static_cast<int>(n / 100 % 100),
              day = static_cast<int>(n % 100);
    // The month's range is tested first, so days_in_month is only asked about months 1 to 12.
    if (year < 1930 || month < 1 || month > 12 || day < 1 ||
        day > civil::days_in_month(year, month))
        return 0;
    return n;
}

// Stopping at the top matters beyond the totals: add_contact takes a tally with 0 contacts for an
// unused one, so a wrapped count would let its district be overwritten.
void bump(std::uint32_t& count) {
    if (count != 0xFFFFFFFF)
        ++count;
}

// The min keeps the unsigned subtraction from wrapping should the number have more than eight
// digits.
std::string date_text(std::uint32_t day) {
    std::string text = std::to_string(day);
    return std::string(8 - std::min<std::size_t>(8, text.size()), '0') + text;
}

// The fields a learner reads, by their place in the reader's list.
enum field : std::size_t { f_call, f_date, f_cnty, f_exchange, f_qsl, f_lotw };

} // namespace

table_learner::table_learner(learn_options options) : options(options) {}

// The whole trimmed value must match, so "YES" does not confirm.
bool table_learner::confirms(std::string_view qsl_rcvd) {
    qsl_rcvd = trimmed(qsl_rcvd);
    return ascii::iequals(qsl_rcvd, "Y") || ascii::iequals(qsl_rcvd, "V");
}

// Chooses the contact's district, then checks the callsign, then updates the tally of that pair. A
// contact without a usable district leaves before its callsign is looked at, so no_callsign counts
// only contacts that had one.
void table_learner::add_contact(std::string_view call, std::string_view qso_date,
                                std::string_view cnty, std::string_view exchange, bool confirmed) {
    ++seen.contacts;
    checked_district from_log;
    if (const std::string_view c = trimmed(cnty); !c.empty())
        from_log = check_district(c);
    checked_district from_exchange;
    if (options.from_exchange)
        if (const std::string_view x = trimmed(exchange); !x.empty())
            from_exchange = check_district(x);

    // Points into one of the two locals above; which one it points to later tells whether the
    // exchange supplied the district.
    const std::string* district = nullptr;
    if (from_exchange.verdict == district_verdict::current) {
        district = &from_exchange.district;
        // Counted before the callsign is checked, so a contact dropped below for its CALL is still
        // included.
        if (from_log.verdict == district_verdict::current &&
            from_log.district != from_exchange.district)
            ++seen.exchange_differs;
    } else if (from_log.verdict == district_verdict::current) {
        district = &from_log.district;
    } else {
        // A blank CNTY is not counted here, even when an exchange was given and gave no current
        // district.
        if (!trimmed(cnty).empty())
            ++seen.not_current;
        return;
    }

    call = trimmed(call);
    if (!is_callsign_text(call)) {
        ++seen.no_callsign;
        return;
    }
    key.assign(call);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    ++seen.with_district;
    if (district == &from_exchange.district)
        ++seen.by_exchange;

    // The reference stays good through the rest of this function: what grows below is `more`, not
    // `calls`.
    station& c = find_or_add(key);
    tally* t = &c.first;
    // A station just added has an empty first tally, which is used directly. Otherwise the chain
    // is walked until the district matches or the last tally is reached, and the second comparison
    // tells these two cases apart.
    if (c.first.contacts != 0) {
        while (std::string_view(t->district.data(), t->district.size()) != *district &&
               t->next != none)
            t = &more[t->next];
        if (std::string_view(t->district.data(), t->district.size()) != *district) {
            // The link is set before the vector grows, because t may point into `more` and
            // emplace_back may move its elements. The size before growing is the new tally's
            // index.
            t->next = static_cast<std::uint32_t>(more.size());
            more.emplace_back();
            t = &more.back();
        }
    }
    // Copies exactly five bytes, so the district must have at least that many, as TB-02 has. No
    // terminator is stored, hence the views built with an explicit size.
    if (t->contacts == 0)
        std::memcpy(t->district.data(), district->data(), t->district.size());
    bump(t->contacts);
    if (confirmed)
        bump(t->confirmed);
    if (const std::uint32_t day = day_of(qso_date); day != 0) {
        // 0 means no date yet and would win every min, so the first dated contact sets it
        // directly; max needs no such case. Days 20230510 and then 20230102 give first 20230102
        // and last 20230510.
        t->first = t->first == 0 ? day : std::min(t->first, day);
        t->last = std::max(t->last, day);
    } else {
        bump(t->undated);
    }
}

// Linear probing over `slots`, which index into `calls`. The callsign must fit in max_callsign
// bytes, since the copy below does not check. The reference returned holds only until the next
// call that adds a callsign, as `calls` may then move.
table_learner::station& table_learner::find_or_add(std::string_view callsign) {
    const std::uint64_t wide = std::hash<std::string_view>()(callsign);
    const auto hash = static_cast<std::uint32_t>(wide ^ (wide >> 32));
    // Keeps the slots at most half used, so a probe meets a free one and the loop ends. With 1024
    // slots, 512 callsigns fit; the next call makes 2 * 513 = 1026 and doubles them. The first
    // call finds no slots and creates 1024.
    if (2 * (calls.size() + 1) > slots.size())
        grow();
    // Masking replaces a modulo only because the slot count is a power of two, which grow()
    // maintains.
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        if (slots[i] == 0) {
            // Written before emplace_back, while the size is still the new station's index; the 1
            // added keeps index 0 distinct from a free slot.
            slots[i] = static_cast<std::uint32_t>(calls.size() + 1);
            station& fresh = calls.emplace_back();
            fresh.hash = hash;
            fresh.size = static_cast<std::uint8_t>(callsign.size());
            std::memcpy(fresh.key.data(), callsign.data(), callsign.size());
            return fresh;
        }
        station& c = calls[slots[i] - 1];
        // The stored hash rules out most other callsigns cheaply; the text decides, since
        // different callsigns can share a hash.
        if (c.hash == hash && c.view() == callsign)
            return c;
    }
}

// Rebuilds the slots from the hashes kept in `calls`, whose order does not change. The callsigns
// there are distinct, so finding a free slot is enough and no text is compared.
void table_learner::grow() {
    slots.assign(std::max<std::size_t>(1024, slots.size() * 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        std::size_t i = calls[k].hash & mask;
        while (slots[i] != 0)
            i = (i + 1) & mask;
        slots[i] = static_cast<std::uint32_t>(k + 1);
    }
}

// Contacts added before a read failure or a stop remain learned; nothing is rolled back.
learn_read table_learner::read_log(file_source input, const progress& hooks) {
    learn_read r;
    // Called even when the input did not open, with a length of -1.
    if (hooks.begin)
        hooks.begin(input.opened() ? input.length() : -1);
    if (!input.opened()) {
        r.status = run_status::input_unopenable;
        r.error = input.open_error();
        return r;
    }
    // The names must stand in the order of the `field` enum, whose values index them in the
    // callback.
    adif_records reader({"CALL", "QSO_DATE", "CNTY", "SRX_STRING", "QSL_RCVD", "LOTW_QSL_RCVD"},
                        [&](const adif_records::record& rec) {
                            if (!rec.has(f_call))
                                return;
                            ++r.contacts;
                            add_contact(rec.value(f_call), rec.value(f_date), rec.value(f_cnty),
                                        rec.value(f_exchange),
                                        confirms(rec.value(f_qsl)) || confirms(rec.value(f_lotw)));
                        });
    std::vector<char> buffer(65536);
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t n = input.read(buffer.data(), buffer.size());
        if (n < 0) {
            r.status = run_status::input_unreadable;
            // A failure is reported with a nonzero code even if errno was left at 0.
            r.error = errno != 0 ? errno : EIO;
            return r;
        }
        if (n == 0)
            break;
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        total += n;
        if (hooks.advance)
            hooks.advance(total);
        // Asked after each block is fed, so a stop takes effect between blocks of at most 65536
        // bytes.
        if (hooks.stop && hooks.stop()) {
            r.status = run_status::stopped;
            return r;
        }
    }
    reader.finish();
    return r;
}

district_seen table_learner::shown(const tally& t) {
    district_seen d;
    d.district.assign(t.district.data(), t.district.size());
    d.contacts = t.contacts;
    d.confirmed = t.confirmed;
    d.undated = t.undated;
    d.first = t.first;
    d.last = t.last;
    return d;
}

namespace {

// Two districts of one callsign disagree by date unless the days of their
// dated contacts lie apart; one without a dated contact cannot be told
// apart from any other.
template <class Tally> bool overlap(const Tally& a, const Tally& b) {
    if (a.first == 0 || b.first == 0)
        return true;
    // Both ends are inclusive: a range ending on 20230105 overlaps one starting that day, but not
    // one starting on 20230106.
    return a.first <= b.last && b.first <= a.last;
}

// `inner` lies strictly within `outer`: outer's first and last contacts
// came before and after all of inner's.
template <class Tally> bool strictly_within(const Tally& inner, const Tally& outer) {
    // Sharing even one end day with the outer range is enough to fail.
    return inner.first != 0 && outer.first != 0 && outer.first < inner.first &&
           inner.last < outer.last;
}

// Two districts disagree where one does not lie within the other: the
// station's home around an activation is no disagreement.
template <class Tally> bool disagree(const Tally& a, const Tally& b) {
    return overlap(a, b) && !strictly_within(a, b) && !strictly_within(b, a);
}

} // namespace

// Each callsign passes through the same steps: a single district gives a plain entry, outweighed
// districts drop out, and what remains becomes a plain entry, dated entries or a disagreement.
// What was gathered is not changed, so more logs may be added afterwards.
learned_table table_learner::result() const {
    learned_table learned;
    std::vector<std::uint32_t> sorted(calls.size());
    for (std::size_t k = 0; k < calls.size(); ++k)
        sorted[k] = static_cast<std::uint32_t>(k);
    // Sorts indices rather than stations, since `slots` refers to stations by position.
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return calls[a].view() < calls[b].view(); });
    learned.callsigns = sorted.size();

    std::vector<tally> ts;
    for (const std::uint32_t k : sorted) {
        const std::string callsign(calls[k].view());
        ts.clear();
        for (const tally* t = &calls[k].first;; t = &more[t->next]) {
            ts.push_back(*t);
            if (t->next == none)
                break;
        }
        // Fixes the order in which districts are compared and listed, whatever order the logs gave
        // them in.
        std::sort(ts.begin(), ts.end(),
                  [](const tally& a, const tally& b) { return a.district < b.district; });
        auto add = [&](const tally& t, bool dated) {
            table_entry e;
            e.callsign = callsign;
            e.district.assign(t.district.data(), t.district.size());
            e.dated = dated;
            if (dated) {
                e.from = date_text(t.first);
                e.to = date_text(t.last);
                ++learned.dated;
            } else {
                ++learned.plain;
            }
            learned.entries.push_back(std::move(e));
        };
        if (ts.size() == 1) {
            add(ts[0], false);
            continue;
        }

        // Confirmed contacts outweigh unconfirmed ones that disagree with
        // them: such a district gives way.
        std::vector<tally> kept;
        // At least one district is kept: a tally gives way only to one with confirmed contacts,
        // and such a tally is never dropped itself.
        for (const tally& t : ts) {
            const tally* by = nullptr;
            if (t.confirmed == 0)
                for (const tally& other : ts)
                    if (!by && other.confirmed > 0 && disagree(t, other))
                        by = &other;
            if (!by) {
                kept.push_back(t);
                continue;
            }
            learned.outweighed.push_back(
                {callsign, shown(t), std::string(by->district.data(), by->district.size())});
        }
        if (kept.size() == 1) {
            add(kept[0], false);
            continue;
        }

        // One district whose contacts came before and after all the others'
        // (the station's home, with activations elsewhere in between) gives
        // the plain entry; the others must lie apart from each other.
        std::sort(kept.begin(), kept.end(),
                  [](const tally& a, const tally& b) { return a.first < b.first; });
        // At most one district can qualify, as two ranges cannot lie strictly within each other.
        // With TB-02 from 20230101 to 20231201 and TB-05 from 20230510 to 20230512, TB-02 is the
        // home.
        const tally* home = nullptr;
        for (const tally& t : kept) {
            bool covers = true;
            for (const tally& other : kept)
                if (&other != &t && !strictly_within(other, t))
                    covers = false;
            if (covers)
                home = &t;
        }
        // Pairs with the home are skipped, since it spans the others by definition. An undated
        // district among several kept ones cannot be the home or lie within it, so it leads to a
        // disagreement.
        bool apart = true;
        for (std::size_t i = 0; i < kept.size(); ++i)
            for (std::size_t j = i + 1; j < kept.size(); ++j)
                if (&kept[i] != home && &kept[j] != home && overlap(kept[i], kept[j]))
                    apart = false;
        if (!apart) {
            disagreement d{callsign, {}};
            // Lists every district seen, including any already recorded as outweighed.
            for (const tally& t : ts)
                d.districts.push_back(shown(t));
            learned.disagreements.push_back(std::move(d));
            continue;
        }
        if (home)
            add(*home, false);
        // `kept` is sorted by first day, so the entries come out in that order. Each has real
        // dates here, because an undated district would have failed the test above.
        for (const tally& t : kept)
            if (&t != home)
                add(t, true);
    }
    return learned;
}

} // namespace processing
