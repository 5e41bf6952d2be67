// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging engine: streams an ADIF log from a file to a writer and inserts
// STATE and CNTY fields behind every CALL field whose callsign is in the
// district table. Plain C++, no Qt.
//
// It reads the log in blocks of BufferSize bytes into one window and scans
// it for the fields that matter: CALL, STATE, CNTY, the contact's end
// (<EOR>, or <EOH> for the header), and where they count QSO_DATE,
// SRX_STRING, QSL_RCVD and LOTW_QSL_RCVD. What goes behind a CALL field is
// decided once its contact has ended, since fields anywhere in the contact
// change it: a contact whose CALL field is looked up holds its output from
// the field behind the callsign to its end, in the window, up to HoldBytes
// (a contact longer than that is decided with what its first HoldBytes
// held). Bytes a decision does not need go out as they come, and a field
// cut by the window's end is read again from its start with the next block
// behind it, so the output never depends on how the reads split the input.
// The decisions of several contacts are made together so that their table
// lookups wait on memory at the same time. The table and the writer are
// borrowed: they must outlive process().
#pragma once

#include "hashmapper.h"
#include "progress.h"
#include "rda.h"
#include "source.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace processing {

class hashmapper;
class filewriter;

// Source: the input, as processing::file_source offers it (opened(),
// open_error(), length(), read()). HoldBytes: the most one contact holds.
template <std::size_t BufferSize, class Mapper, class Writer, class Source = file_source,
          std::size_t HoldBytes = (std::size_t(1) << 20)>
class processor {
    static_assert(BufferSize > 0 && HoldBytes > 0);

public:
    // Callsigns longer than this are never looked up: no district file can
    // hold such a key, as its lines are read in pieces of 127 bytes.
    static constexpr std::size_t max_callsign = 127;
    // A carried value longer than this (CNTY, STATE, SRX_STRING), or a
    // table district longer than this, is not compared: no RDA district
    // comes near it.
    static constexpr std::size_t district_bytes = 32;

    // Opens the named input.
    processor(std::string input, const Mapper* table, Writer* out, progress hooks = {})
        : processor(Source(input), table, out, std::move(hooks)) {}

    // Reads an input its caller has opened.
    processor(Source input, const Mapper* table, Writer* out, progress hooks = {})
        : buffer(new unsigned char[buffer_bytes]), source(std::move(input)), mapper(table),
          writer(out), hooks(std::move(hooks)) {
        want_date = mapper && mapper->dated_size() > 0;
        want_exchange = this->hooks.from_exchange;
        want_confirmed = static_cast<bool>(this->hooks.district);
    }

    processor(const processor&) = delete;
    processor& operator=(const processor&) = delete;

    // Copies the whole input to the writer, tagging as it goes. Once per engine.
    void process();

    bool opened() const { return source.opened(); }
    int open_error_code() const { return source.open_error(); }
    // A read failed: the output ends with what was read before it.
    bool read_failed() const { return read_error != 0; }
    int read_error_code() const { return read_error; }
    // The caller's stop point ended the run before the input's end.
    bool stopped() const { return was_stopped; }
    std::int64_t input_length() const { return source.length(); }
    // "<CALL:" tags met, and contacts that received fields.
    std::uint64_t examined() const { return calls_examined; }
    std::uint64_t tagged() const { return contacts_tagged; }
    // Callsigns looked up and not found; contacts that already carry their
    // district (or a STATE that disagrees with it) and so received nothing.
    std::uint64_t not_found() const { return calls_not_found; }
    std::uint64_t already_tagged() const { return contacts_already_tagged; }
    // Contacts in conflict (see progress): of those already tagged, the ones
    // whose district disagrees with the table; and the ones tagged from
    // their exchange where the table gives another district.
    std::uint64_t conflicts() const { return contacts_in_conflict; }
    // Of those already tagged, the ones whose CNTY is the table's district
    // written otherwise (KR21, kr-21 for KR-21): no conflict.
    std::uint64_t written_otherwise() const { return contacts_written_otherwise; }
    // Contacts longer than HoldBytes, decided with what their first
    // HoldBytes held.
    std::uint64_t too_long() const { return contacts_too_long; }

private:
    // A cut field is read again whole: the window keeps up to this many
    // bytes of it.
    static constexpr std::size_t slack = 512;
    static constexpr std::size_t buffer_bytes = HoldBytes + slack + BufferSize;
    static constexpr std::size_t batch_size = 16;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    std::unique_ptr<unsigned char[]> buffer;
    Source source;
    const Mapper* mapper;
    Writer* writer;

    progress hooks;
    bool want_date = false;      // the table has dated entries: QSO_DATE counts
    bool want_exchange = false;  // SRX_STRING counts
    bool want_confirmed = false; // the district hook: QSL_RCVD, LOTW_QSL_RCVD count
    int read_error = 0;
    bool was_stopped = false;
    std::uint64_t calls_examined = 0;
    std::uint64_t contacts_tagged = 0;
    std::uint64_t calls_not_found = 0;
    std::uint64_t contacts_already_tagged = 0;
    std::uint64_t contacts_in_conflict = 0;
    std::uint64_t contacts_written_otherwise = 0;
    std::uint64_t contacts_too_long = 0;

    using hash_type = typename Mapper::hash_value;
    using entry_type =
        decltype(std::declval<const Mapper&>().lookup(std::string_view(), hash_type()));
    using district_type = decltype(std::declval<const Mapper&>().find(std::string_view()));

    // The window: buffer[0, end) holds input bytes from the first one not yet
    // written on; scanning stands at `pos`, bytes before `flushed` are
    // written.
    std::size_t end = 0;
    std::size_t pos = 0;
    std::size_t flushed = 0;
    // The newest CALL field's insertion point is beyond the window.
    bool awaiting_insert_point = false;

    // The data of a field as the contact carries it: present once "<NAME:"
    // is there; readable when its declared length is at most district_bytes
    // and its data is there whole.
    struct carried {
        bool present = false;
        bool readable = false;
        unsigned char length = 0;
        char text[district_bytes];
        std::string_view view() const { return {text, length}; }
    };
    // What a contact carries, from its start (the log's start, <EOR> or
    // <EOH>) to its end; the first field of each name counts.
    struct contact {
        carried state, cnty, date, exchange;
        bool confirmed = false;
        bool ended = false;  // its <EOR> (or <EOH>) is read
        bool forced = false; // longer than HoldBytes: decided with what it held
        unsigned calls = 0;  // its CALL fields still to be decided
        // Where its held output begins: the first insertion point of a CALL
        // field still to be decided; npos while there is none.
        std::size_t hold_from = npos;

        // Empty again for the next contact; the texts need no clearing.
        void clear() {
            state.present = state.readable = false;
            cnty.present = cnty.readable = false;
            date.present = date.readable = false;
            exchange.present = exchange.readable = false;
            confirmed = ended = forced = false;
            calls = 0;
            hold_from = npos;
        }
    };
    // A CALL field whose callsign is looked up.
    struct call {
        char callsign[max_callsign];
        unsigned char length;
        bool spaced;    // the callsign ended in whitespace
        bool looked_up; // `entry` holds the lookup's answer
        hash_type hash; // of the callsign
        entry_type entry;
        // The '<' of the field behind the callsign, where the fields go;
        // npos until it is read.
        std::size_t insert_at;
        std::size_t contact; // its contact's place in `contacts`
        std::string_view name() const { return {callsign, length}; }
    };
    // Contacts with CALL fields still to be decided, oldest first; the last
    // one is the contact being read.
    static constexpr std::size_t ring = 2 * batch_size; // a power of two
    contact contacts[ring];
    std::size_t contact_head = 0, contact_count = 1;
    call calls[batch_size];
    std::size_t call_head = 0, call_count = 0;

    contact& current() { return contacts[(contact_head + contact_count - 1) % ring]; }

    static bool is_space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    static bool is_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
    // Whitespace and '<' end a callsign.
    static constexpr std::array<bool, 256> ends_callsign = [] {
        std::array<bool, 256> table{};
        for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r', '<'})
            table[c] = true;
        return table;
    }();
    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static char upper(char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // Letters compare without regard to case; everything else exactly.
    static bool same(unsigned char c, char pattern) {
        const auto p = static_cast<unsigned char>(pattern);
        if (p >= 'a' && p <= 'z')
            return (c | 0x20) == p;
        return c == p;
    }
    static bool same_text(std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (upper(a[i]) != upper(b[i]))
                return false;
        return true;
    }
    // Codes compare in their normal form (TB02, tb-02 and TB-02 alike);
    // values that have none by their text, letter case aside.
    static bool same_district(std::string_view a, std::string_view b) {
        const auto na = normal_district(a), nb = normal_district(b);
        if (na && nb)
            return *na == *nb;
        return same_text(a, b);
    }
    // ADIF's STATE of a district's oblast (adif_state): its first two letters
    // but for ZK, which only the list can answer for.
    static std::string_view state_of(std::string_view district) {
        if (district.size() >= 2 && (district[0] | 0x20) == 'z' && (district[1] | 0x20) == 'k')
            return adif_state(district);
        return district.substr(0, 2);
    }
    // Whether a carried STATE names the oblast of `district`: its ADIF
    // STATE code, or the district's own two letters (ZK for ZK-05, whose
    // ADIF code is CT).
    static bool state_names(std::string_view state, std::string_view district) {
        return same_text(state, adif_state(district)) || same_text(state, district.substr(0, 2));
    }

    enum class match : unsigned char { no, yes, more };
    // A field's name (its letters in lower case, then ':' or '>') as two
    // words to compare 16 bytes of the window with at once: a byte matches
    // a letter when it is that letter with bit 5 set, anything else exactly.
    struct name_pattern {
        std::string_view text;
        std::uint64_t word[2] = {0, 0};
        std::uint64_t lower[2] = {0, 0};
        std::uint64_t used[2] = {0, 0};
        constexpr explicit name_pattern(std::string_view name) : text(name) {
            for (std::size_t i = 0; i < name.size(); ++i) {
                const auto c = static_cast<unsigned char>(name[i]);
                const unsigned shift = 8 * (i % 8);
                word[i / 8] |= std::uint64_t(c) << shift;
                used[i / 8] |= std::uint64_t(0xFF) << shift;
                if (c >= 'a' && c <= 'z')
                    lower[i / 8] |= std::uint64_t(0x20) << shift;
            }
        }
    };
    static constexpr name_pattern call_name{"call:"}, cnty_name{"cnty:"}, state_name{"state:"},
        exchange_name{"srx_string:"}, eor_name{"eor>"}, eoh_name{"eoh>"}, date_name{"qso_date:"},
        qsl_name{"qsl_rcvd:"}, lotw_name{"lotw_qsl_rcvd:"};

    // Whether data[at...] begins with `name` (letters in any case), or the
    // window ends before that is known.
    match names(std::size_t at, const name_pattern& name, bool at_end) const {
        const unsigned char* data = buffer.get();
        if (end - at >= 16) {
            std::uint64_t w[2];
            std::memcpy(w, data + at, sizeof w);
            return (((w[0] | name.lower[0]) ^ name.word[0]) & name.used[0]) == 0 &&
                           (((w[1] | name.lower[1]) ^ name.word[1]) & name.used[1]) == 0
                       ? match::yes
                       : match::no;
        }
        for (std::size_t i = 0; i < name.text.size(); ++i) {
            if (at + i >= end)
                return at_end ? match::no : match::more;
            if (!same(data[at + i], name.text[i]))
                return match::no;
        }
        return match::yes;
    }

    void emit(const unsigned char* from, std::size_t count) {
        if (count > 0)
            writer->write(from, count);
    }
    // Inserted fields go to the writer like input bytes; a writer that wants
    // to tell them apart (a checking writer) offers write_inserted.
    void emit_inserted(const char* fields, std::size_t count) {
        if constexpr (requires(Writer & w) { w.write_inserted(fields, count); })
            writer->write_inserted(fields, count);
        else
            writer->write(fields, count);
    }

    template <bool Extended>
    [[gnu::always_inline]] std::size_t find_tag_start(std::size_t from, std::size_t stop) const;
    bool scan(bool at_end);
    [[gnu::always_inline]] std::size_t examine(std::size_t lt, bool at_end);
    std::size_t parse_call(std::size_t lt, bool at_end);
    std::size_t read_field(carried& into, std::size_t at, bool at_end);
    std::size_t read_confirmation(contact& k, std::size_t at, bool at_end);
    void end_contact();
    void add_call(std::size_t first, std::size_t terminator);
    void resolve(bool final_current, bool at_end);
    void decide(call& c, const contact& k, bool at_end);
    void insert(const call& c, std::string_view state, std::string_view district);
    void report_district(const call& c, const contact& k, std::string_view district,
                         district_source from);
    void forget_decided();
    void keep_from(std::size_t keep);
};

template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::process() {
    if (hooks.begin)
        hooks.begin(source.opened() ? source.length() : -1);
    if (!source.opened())
        return;
    std::int64_t total = 0;
    for (;;) {
        const std::int64_t got = source.read(buffer.get() + end, BufferSize);
        if (got < 0)
            read_error = errno;
        if (got <= 0)
            break;
        end += static_cast<std::size_t>(got);
        total += got;
        const bool cut = scan(false);
        resolve(false, false);
        // What the next window needs: a field cut by its end, the held
        // output of the contact being read.
        std::size_t keep = cut ? pos : end;
        const contact& k = current();
        if (k.calls > 0 && k.hold_from != npos)
            keep = std::min(keep, k.hold_from);
        keep_from(keep);
        if (hooks.advance)
            hooks.advance(total);
        if (hooks.stop && hooks.stop()) {
            was_stopped = true;
            break;
        }
    }
    // The input has ended: what is held is all there is.
    scan(true);
    resolve(true, true);
    emit(buffer.get() + flushed, end - flushed);
    flushed = end;
}

// Writes the window up to `keep` and moves the rest to its front.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::keep_from(std::size_t keep) {
    emit(buffer.get() + flushed, keep - flushed);
    flushed = keep;
    if (keep == 0)
        return;
    std::memmove(buffer.get(), buffer.get() + keep, end - keep);
    end -= keep;
    pos -= keep;
    flushed = 0;
    for (std::size_t i = 0; i < contact_count; ++i) {
        contact& k = contacts[(contact_head + i) % ring];
        if (k.hold_from != npos)
            k.hold_from -= keep;
    }
    for (std::size_t i = 0; i < call_count; ++i) {
        call& c = calls[(call_head + i) % batch_size];
        if (c.insert_at != npos)
            c.insert_at -= keep;
    }
}

// The first '<' in [from, stop) followed by the first letter of a field that
// matters, or one whose next byte is not in the window yet; `stop` when
// there is none. `Extended`: the fields of dates and confirmations (q, l)
// matter too.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
template <bool Extended>
inline std::size_t
processor<BufferSize, Mapper, Writer, Source, HoldBytes>::find_tag_start(std::size_t from,
                                                                         std::size_t stop) const {
    const unsigned char* data = buffer.get();
    const std::size_t window_end = end;
#if defined(__SSE2__)
    // Blocks of 16 whose next bytes are in the window too.
    const std::size_t blocks_end = std::min(stop, window_end - 1);
    const __m128i angle = _mm_set1_epi8('<');
    const __m128i lower = _mm_set1_epi8(0x20);
    const __m128i c = _mm_set1_epi8('c'), s = _mm_set1_epi8('s'), e = _mm_set1_epi8('e');
    while (from + 16 <= blocks_end) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
        const __m128i next =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from + 1)), lower);
        __m128i letter =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(next, c), _mm_cmpeq_epi8(next, s)),
                         _mm_cmpeq_epi8(next, e));
        if constexpr (Extended)
            letter = _mm_or_si128(letter, _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('q')),
                                                       _mm_cmpeq_epi8(next, _mm_set1_epi8('l'))));
        const int hits = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, angle), letter));
        if (hits)
            return from + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        from += 16;
    }
#endif
    for (; from < stop; ++from) {
        if (data[from] != '<')
            continue;
        if (from + 1 == window_end)
            return from;
        const char n = static_cast<char>(data[from + 1] | 0x20);
        if (n == 'c' || n == 's' || n == 'e' || (Extended && (n == 'q' || n == 'l')))
            return from;
    }
    return stop;
}

// Scans the window from `pos`. True when it stopped at a field cut by the
// window's end (at `pos`), to be read again with the next block.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
bool processor<BufferSize, Mapper, Writer, Source, HoldBytes>::scan(bool at_end) {
    const unsigned char* data = buffer.get();
    if (awaiting_insert_point &&
        (call_count == 0 || calls[(call_head + call_count - 1) % batch_size].insert_at != npos))
        awaiting_insert_point = false;
    if (awaiting_insert_point) {
        // The newest CALL field waits for the '<' behind its callsign.
        const void* lt = std::memchr(data + pos, '<', end - pos);
        if (!lt) {
            pos = end;
            return false;
        }
        awaiting_insert_point = false;
        call& c = calls[(call_head + call_count - 1) % batch_size];
        c.insert_at = static_cast<std::size_t>(static_cast<const unsigned char*>(lt) - data);
        contact& k = current();
        if (k.hold_from == npos)
            k.hold_from = c.insert_at;
    }
    while (pos < end) {
        // A contact holds at most HoldBytes: a field beyond is not seen by
        // the decisions it waits for.
        const std::size_t held = current().hold_from;
        const std::size_t stop =
            held != npos && held + HoldBytes < end ? std::max(pos, held + HoldBytes) : end;
        const std::size_t lt = want_date || want_confirmed ? find_tag_start<true>(pos, stop)
                                                           : find_tag_start<false>(pos, stop);
        if (lt == stop) {
            pos = stop;
            if (stop == end)
                break;
            current().forced = true;
            ++contacts_too_long;
            resolve(true, false);
            continue;
        }
        const std::size_t next = examine(lt, at_end);
        if (next == npos) {
            pos = lt;
            return true;
        }
        pos = next;
        if (awaiting_insert_point) {
            pos = end;
            break;
        }
    }
    return false;
}

// The field whose '<' is at `lt`: gives where scanning goes on, npos when
// the window ends before the field is read.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
inline std::size_t processor<BufferSize, Mapper, Writer, Source, HoldBytes>::examine(std::size_t lt,
                                                                                     bool at_end) {
    if (lt + 1 >= end)
        return at_end ? lt + 1 : npos;
    contact& k = current();
    const unsigned char* data = buffer.get();
    bool cut = false;
    auto is = [&](const name_pattern& name) {
        const match m = names(lt + 1, name, at_end);
        cut = cut || m == match::more;
        return m == match::yes;
    };
    switch (data[lt + 1] | 0x20) {
    case 'c':
        if (is(call_name)) {
            const std::size_t next = parse_call(lt + 6, at_end);
            // Counted once, when it is read whole.
            if (next != npos)
                ++calls_examined;
            return next;
        }
        if (is(cnty_name))
            return read_field(k.cnty, lt + 6, at_end);
        break;
    case 's':
        if (is(state_name))
            return read_field(k.state, lt + 7, at_end);
        if (want_exchange && is(exchange_name))
            return read_field(k.exchange, lt + 12, at_end);
        break;
    case 'e':
        if (is(eor_name) || is(eoh_name)) {
            end_contact();
            return lt + 5;
        }
        break;
    case 'q':
        if (want_date && is(date_name))
            return read_field(k.date, lt + 10, at_end);
        if (want_confirmed && is(qsl_name))
            return read_confirmation(k, lt + 10, at_end);
        break;
    case 'l':
        if (want_confirmed && is(lotw_name))
            return read_confirmation(k, lt + 15, at_end);
        break;
    }
    return cut ? npos : lt + 1;
}

// A QSL_RCVD or LOTW_QSL_RCVD field from `at`, the byte after its name's
// colon: Y or V (any case) confirms the contact.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
std::size_t processor<BufferSize, Mapper, Writer, Source, HoldBytes>::read_confirmation(
    contact& k, std::size_t at, bool at_end) {
    carried answer;
    const std::size_t next = read_field(answer, at, at_end);
    if (answer.readable && answer.length == 1 &&
        (upper(answer.text[0]) == 'Y' || upper(answer.text[0]) == 'V'))
        k.confirmed = true;
    return next;
}

// A field's declared length, type indicator and data from `at`, the byte
// after its name's colon, into `into` unless it has them already (the
// first field of a name counts). Gives where scanning goes on: the field's
// data is scanned too.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
std::size_t processor<BufferSize, Mapper, Writer, Source, HoldBytes>::read_field(carried& into,
                                                                                 std::size_t at,
                                                                                 bool at_end) {
    if (into.present)
        return at;
    const unsigned char* data = buffer.get();
    // The field is there, its data cannot be read: scanning goes on behind
    // its name.
    auto unreadable = [&] {
        into.present = true;
        return at;
    };
    // The window ends first: read again with more data, or at the input's
    // end, unreadable.
    auto cut = [&] { return at_end ? unreadable() : npos; };
    std::size_t length = 0;
    bool digit = false;
    std::size_t i = at;
    for (; i < end && is_digit(data[i]); ++i) {
        length = length * 10 + (data[i] - '0');
        if (length > district_bytes)
            return unreadable();
        digit = true;
    }
    if (i == end)
        return cut();
    if (!digit)
        return unreadable();
    if (data[i] == ':') {
        if (++i == end)
            return cut();
        if (!is_letter(data[i]))
            return unreadable();
        if (++i == end)
            return cut();
    }
    if (data[i] != '>')
        return unreadable();
    ++i;
    if (end - i < length)
        return cut();
    std::memcpy(into.text, data + i, length);
    into.length = static_cast<unsigned char>(length);
    into.readable = true;
    into.present = true;
    return i;
}

// The contact being read ends: its CALL fields can be decided.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::end_contact() {
    contact& k = current();
    if (k.calls == 0) {
        k.clear();
        return;
    }
    k.ended = true;
    if (contact_count == ring)
        resolve(false, false);
    ++contact_count;
    current().clear();
}

// A CALL field from `at`, the byte after its colon: its declared length,
// optional type indicator and callsign, which must be as long as declared
// and begin with U or R. Gives the index where scanning goes on.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
std::size_t processor<BufferSize, Mapper, Writer, Source, HoldBytes>::parse_call(std::size_t at,
                                                                                 bool at_end) {
    const unsigned char* data = buffer.get();
    // The field runs past the window: it is read again with more data, or,
    // at the input's end, given up.
    const std::size_t cut = at_end ? end : npos;
    std::size_t i = at;
    std::int64_t length = 0;
    bool digit = false;
    for (;; ++i) {
        if (i == end)
            return cut;
        const unsigned char c = data[i];
        if (!is_digit(c))
            break;
        length = length * 10 + (c - '0');
        if (length > std::numeric_limits<std::int32_t>::max())
            return i;
        digit = true;
    }
    if (!digit)
        return i;
    if (data[i] == ':') {
        if (++i == end)
            return cut;
        if (!is_letter(data[i]))
            return i;
        if (++i == end)
            return cut;
    }
    if (data[i] != '>' || length <= 3)
        return i;
    if (++i == end)
        return cut;
    if (data[i] != 'U' && data[i] != 'R')
        return i;
    const std::size_t first = i;
    for (++i;; ++i) {
        if (i == end)
            return cut;
        const unsigned char c = data[i];
        if (ends_callsign[c])
            break;
        const std::size_t read = i - first;
        if (static_cast<std::int64_t>(read) == length || read >= max_callsign)
            return i;
    }
    if (static_cast<std::int64_t>(i - first) != length || !mapper)
        return i;
    add_call(first, i);
    return i;
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::add_call(std::size_t first,
                                                                        std::size_t terminator) {
    if (call_count == batch_size) {
        resolve(false, false);
        // Every one waits for the contact being read: it is decided now.
        if (call_count == batch_size) {
            current().forced = true;
            ++contacts_too_long;
            resolve(true, false);
        }
    }
    const unsigned char* data = buffer.get();
    call& c = calls[(call_head + call_count++) % batch_size];
    c.length = static_cast<unsigned char>(terminator - first);
    // Most callsigns in one move of 16 bytes: the window has room behind.
    if (c.length <= 16 && first + 16 <= buffer_bytes)
        std::memcpy(c.callsign, data + first, 16);
    else
        std::memcpy(c.callsign, data + first, c.length);
    c.spaced = is_space(data[terminator]);
    c.looked_up = false;
    c.hash = Mapper::hash(c.name());
    // The table's memory for this callsign is fetched while the rest of its
    // contact is read.
    mapper->prefetch(c.hash);
    c.contact = (contact_head + contact_count - 1) % ring;
    contact& k = current();
    ++k.calls;
    c.insert_at = npos;
    // The next field's '<' stands mostly right behind the callsign's end.
    std::size_t at = npos;
    if (data[terminator] == '<')
        at = terminator;
    else if (terminator + 1 < end && data[terminator + 1] == '<')
        at = terminator + 1;
    else if (const void* lt = std::memchr(data + terminator, '<', end - terminator))
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(lt) - data);
    if (at == npos) {
        awaiting_insert_point = true;
        return;
    }
    c.insert_at = at;
    if (k.hold_from == npos)
        k.hold_from = at;
}

// Decides the CALL fields of the contacts that have ended, in input order,
// and of the contact being read too when `final_current`.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::resolve(bool final_current,
                                                                       bool at_end) {
    // The lookups first, together.
    for (std::size_t i = 0; i < call_count; ++i) {
        call& c = calls[(call_head + i) % batch_size];
        if (!c.looked_up) {
            c.entry = mapper->lookup(c.name(), c.hash);
            c.looked_up = true;
        }
    }
    while (call_count > 0) {
        call& c = calls[call_head];
        contact& k = contacts[c.contact];
        if (!k.ended && !k.forced && !final_current)
            break;
        decide(c, k, at_end);
        call_head = (call_head + 1) % batch_size;
        --call_count;
        if (--k.calls == 0)
            k.hold_from = npos;
    }
    forget_decided();
}

// Contacts whose CALL fields are all decided leave the batch.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::forget_decided() {
    while (contact_count > 1 && contacts[contact_head].calls == 0) {
        contact_head = (contact_head + 1) % ring;
        --contact_count;
    }
    contact& k = current();
    if (k.calls == 0)
        k.hold_from = npos;
    k.forced = false;
}

// What goes behind the callsign of `c`, in contact `k`.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::decide(call& c, const contact& k,
                                                                      bool at_end) {
    const auto& e = c.entry;
    // The contact carries nothing that counts, the table has one district
    // for the call: it goes in.
    if (e.plain && !e.dated() && !k.cnty.present && !k.state.present && !want_exchange &&
        e.plain->size() >= 2 && c.insert_at != npos && (k.ended || !at_end)) {
        insert(c, state_of(*e.plain), *e.plain);
        report_district(c, k, *e.plain, district_source::table);
        return;
    }
    const bool in_table = e.plain || e.dated();
    if (!in_table) {
        ++calls_not_found;
        if (hooks.missing)
            hooks.missing(c.name());
    }
    // The table's district on the contact's date, when the call has dated
    // entries and the contact a date.
    district_type table_district = e.plain;
    if (e.dated() && k.date.readable)
        if (const auto date = read_adif_date(k.date.view()))
            table_district = mapper->on(e, *date);
    std::string_view from_table;
    if (table_district && table_district->size() >= 2)
        from_table = *table_district;
    // The exchange's district, when asked for, ahead of the table.
    std::optional<district_code> exchanged;
    if (want_exchange && k.exchange.readable)
        if (const auto code = normal_district(k.exchange.view()); code && find_district(*code))
            exchanged = code;
    const std::string_view district = exchanged ? exchanged->view() : from_table;
    const district_source source = exchanged ? district_source::exchange : district_source::table;

    // The input ended inside the field behind the callsign's name: what it
    // is cannot be told, and nothing goes in.
    if (at_end && c.insert_at != npos && !k.ended) {
        const std::size_t rest = end - c.insert_at;
        const unsigned char* data = buffer.get() + c.insert_at;
        auto prefix_of = [&](std::string_view name) {
            if (rest >= name.size())
                return false;
            for (std::size_t i = 0; i < rest; ++i)
                if (!same(data[i], name[i]))
                    return false;
            return true;
        };
        if (prefix_of("<cnty:") || prefix_of("<state:"))
            return;
    }

    if (k.cnty.present) {
        // The contact carries its district: it stays as it is.
        if (!district.empty()) {
            ++contacts_already_tagged;
            if (k.cnty.readable && district.size() <= district_bytes) {
                const std::string_view cnty = k.cnty.view();
                const bool pair_disagrees =
                    k.state.readable && k.state.length > 0 && !state_names(k.state.view(), cnty);
                const bool same = same_district(cnty, district);
                if (pair_disagrees || !same) {
                    ++contacts_in_conflict;
                    if (hooks.conflict) {
                        char carried_text[2 * district_bytes + 1];
                        std::size_t n = 0;
                        if (pair_disagrees) {
                            std::memcpy(carried_text, k.state.text, k.state.length);
                            n = k.state.length;
                            carried_text[n++] = '/';
                        }
                        std::memcpy(carried_text + n, cnty.data(), cnty.size());
                        n += cnty.size();
                        hooks.conflict(c.name(), std::string_view(carried_text, n), district);
                    }
                } else if (!same_text(cnty, district)) {
                    ++contacts_written_otherwise;
                }
            }
        }
        if (k.cnty.readable)
            report_district(c, k, k.cnty.view(), district_source::log);
        return;
    }
    if (district.empty() || c.insert_at == npos)
        return;
    if (k.state.present && k.state.readable && k.state.length > 0) {
        // A STATE that names another oblast than the district's: the contact
        // stays as it is rather than disagree with itself.
        if (!state_names(k.state.view(), district)) {
            ++contacts_already_tagged;
            ++contacts_in_conflict;
            if (hooks.conflict) {
                char carried_text[district_bytes + 1];
                std::memcpy(carried_text, k.state.text, k.state.length);
                carried_text[k.state.length] = '/';
                hooks.conflict(c.name(), std::string_view(carried_text, k.state.length + 1u),
                               district);
            }
            return;
        }
    }
    insert(c, k.state.present ? std::string_view() : state_of(district), district);
    if (exchanged && !from_table.empty() && !same_district(district, from_table)) {
        ++contacts_in_conflict;
        if (hooks.conflict)
            hooks.conflict(c.name(), district, from_table);
    }
    report_district(c, k, district, source);
}

// Writes the held output up to the field behind the callsign of `c`, then
// a STATE field (unless `state` is empty) and a CNTY field.
template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::insert(const call& c,
                                                                      std::string_view state,
                                                                      std::string_view district) {
    emit(buffer.get() + flushed, c.insert_at - flushed);
    flushed = c.insert_at;
    // "<STATE:2>XX <CNTY:nnn>" and a district of at most a piece's bytes.
    char fields[32 + max_callsign];
    std::size_t n = 0;
    auto put = [&](std::string_view s) {
        std::memcpy(fields + n, s.data(), s.size());
        n += s.size();
    };
    if (!state.empty()) {
        put("<STATE:2>");
        put(state.substr(0, 2));
        if (c.spaced)
            fields[n++] = ' ';
    }
    put("<CNTY:");
    const std::size_t size = district.size();
    if (size >= 100)
        fields[n++] = static_cast<char>('0' + size / 100);
    if (size >= 10)
        fields[n++] = static_cast<char>('0' + size / 10 % 10);
    fields[n++] = static_cast<char>('0' + size % 10);
    fields[n++] = '>';
    put(district);
    if (c.spaced)
        fields[n++] = ' ';
    emit_inserted(fields, n);
    ++contacts_tagged;
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source, std::size_t HoldBytes>
void processor<BufferSize, Mapper, Writer, Source, HoldBytes>::report_district(
    const call& c, const contact& k, std::string_view district, district_source from) {
    if (hooks.district)
        hooks.district(contact_district{c.name(), district, from, k.confirmed});
}

// The program's engine.
using cprocessor = processor<65536, hashmapper, filewriter>;

} // namespace processing
