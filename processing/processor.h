// SPDX-License-Identifier: GPL-3.0-or-later
// The tagging engine: streams an ADIF log from a file to a writer and inserts
// STATE and CNTY fields behind every CALL field whose callsign is in the
// district table. Plain C++, no Qt. One buffer of BufferSize bytes; CALL
// fields that lie whole in it are parsed straight from it and their lookups
// made together, and a field cut by the buffer's end goes through a
// byte-by-byte examination whose state (at most 80 held bytes) is carried
// from read to read, so the output never depends on how the reads split the
// input. A contact that already carries its district has its STATE and CNTY
// values read from those held bytes and compared with the table's district.
// The table and the writer are borrowed: they must outlive process().
#pragma once

#include "progress.h"
#include "source.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace processing {

class hashmapper;
class filewriter;

// Source: the input, as processing::file_source offers it (opened(),
// open_error(), length(), read()).
template <std::size_t BufferSize, class Mapper, class Writer, class Source = file_source>
class processor {
    static_assert(BufferSize > 0);

public:
    // Callsigns longer than this are never looked up: no district file can
    // hold such a key, as its lines are read in pieces of 127 bytes.
    static constexpr std::size_t max_callsign = 127;

    // Opens the named input.
    processor(std::string input, const Mapper* table, Writer* out, progress hooks = {})
        : processor(Source(input), table, out, std::move(hooks)) {}

    // Reads an input its caller has opened.
    processor(Source input, const Mapper* table, Writer* out, progress hooks = {})
        : buffer(BufferSize, 0), source(std::move(input)), filled(0), mapper(table), writer(out),
          hooks(std::move(hooks)) {
        key.reserve(max_callsign);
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
    // district and so received nothing.
    std::uint64_t not_found() const { return calls_not_found; }
    std::uint64_t already_tagged() const { return contacts_already_tagged; }
    // Of those already tagged, the contacts in conflict (see progress).
    std::uint64_t conflicts() const { return contacts_in_conflict; }

    // A carried CNTY value longer than this, or a table district longer
    // than this, is not compared: no RDA district comes near it.
    static constexpr std::size_t district_bytes = 32;

private:
    std::vector<unsigned char> buffer;
    Source source;
    int filled;
    const Mapper* mapper;
    Writer* writer;

    progress hooks;
    int read_error = 0;
    bool was_stopped = false;
    std::uint64_t calls_examined = 0;
    std::uint64_t contacts_tagged = 0;
    std::uint64_t calls_not_found = 0;
    std::uint64_t contacts_already_tagged = 0;
    std::uint64_t contacts_in_conflict = 0;

    using value_pointer = decltype(std::declval<const Mapper&>().find(std::string_view()));

    // Where the byte-by-byte examination stands; kept across reads. Fields
    // that lie whole in the data at hand skip it (see scan).
    enum class state : unsigned char {
        scan,        // looking for "<CALL:", `match` characters matched so far
        length,      // the declared length's digits
        type_letter, // a ':' after the digits: the type indicator's letter
        type_close,  // after the type indicator: '>'
        first,       // the callsign's first byte, 'U' or 'R'
        callsign,    // the rest of the callsign, up to whitespace or '<'
        to_field,    // callsign found: up to the '<' of the next field
        lookahead,   // from that '<': does the contact carry its district?
    };
    state st = state::scan;
    unsigned match = 0;
    std::int64_t declared = 0;
    bool have_digit = false;
    std::string key;
    value_pointer value = nullptr;
    bool spaced = false;

    // What the field behind a found callsign says about the contact.
    enum class verdict : unsigned char {
        plain,     // neither STATE nor CNTY: both fields go in front of it
        has_state, // a STATE field: a CNTY field goes in front of it
        tagged,    // a CNTY field, or STATE then CNTY: nothing is inserted
        undecided, // more bytes are needed to tell
    };
    // Whether the contact carries its district is told from at most this
    // many bytes from the field's '<'.
    static constexpr std::size_t lookahead_bytes = 32;
    // The carried district is read from at most this many: a CNTY field
    // whose "<CNTY:" ends within lookahead_bytes, a length of a few digits,
    // a type indicator and a value of district_bytes.
    static constexpr std::size_t hold_bytes = 80;
    // Where the look-ahead found the fields of a contact that carries its
    // district, as offsets from the '<' of the field behind the callsign.
    struct carried_fields {
        unsigned char state_at = 0;     // the STATE field's data
        unsigned char state_length = 0; // 0: no STATE field, or an empty one
        unsigned char cnty_at = 0;      // the '<' of the CNTY field
    };
    // The bytes from the next field's '<' on, held back while the look-ahead
    // decides: the fields go in front of them.
    unsigned char held[hold_bytes];
    unsigned held_count = 0;
    std::string insertion;
    std::string carried_text;

    // CALL fields parsed straight from the data whose lookups are still to
    // be made; they are made together so their memory accesses overlap.
    struct pending {
        const unsigned char* callsign;
        std::size_t length;
        std::size_t terminator;           // index of the byte behind the callsign
        std::size_t next;                 // index of the next field's '<', or npos
        verdict found;                    // the look-ahead at `next`
        bool spaced;                      // the callsign ended in whitespace
        unsigned char seen;               // bytes the look-ahead had from `next`
        carried_fields fields;            // where the carried district is, if any
        typename Mapper::hash_value hash; // of the callsign, for the lookup
    };
    static constexpr std::size_t batch_size = 16;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    pending batch[batch_size];
    std::size_t batch_count = 0;

    static bool is_space(unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    static bool is_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
    // Letters compare without regard to case; '<' and ':' exactly.
    static bool same(unsigned char c, char pattern) {
        unsigned char p = static_cast<unsigned char>(pattern);
        if (p >= 'a' && p <= 'z')
            return (c | 0x20) == p;
        return c == p;
    }
    static unsigned next_match(unsigned match, unsigned char c) {
        static constexpr char tag[] = "<call:";
        if (same(c, tag[match]))
            return match + 1;
        return c == '<' ? 1 : 0;
    }
    static bool is_call_tag(const unsigned char* p) {
        return same(p[1], 'c') && same(p[2], 'a') && same(p[3], 'l') && same(p[4], 'l') &&
               p[5] == ':';
    }
    // The first '<' at or after `pos` that is followed by 'c' or 'C', or that
    // is the last byte; `end` when there is none.
    static std::size_t find_tag_start(const unsigned char* data, std::size_t pos, std::size_t end);
    static verdict judge(const unsigned char* field, std::size_t count, carried_fields& where);
    // The look-ahead's answer with the carried district complete: a contact
    // that carries its district stays undecided until its CNTY value is
    // there or cannot be read.
    static verdict decide(const unsigned char* field, std::size_t count, carried_fields& where);
    enum class reading : unsigned char { values, unreadable, needs_more };
    static reading read_carried(const unsigned char* field, std::size_t count,
                                const carried_fields& where, std::string_view& state,
                                std::string_view& cnty);
    static bool names_state(const unsigned char* field, std::size_t count);
    static bool same_text(std::string_view a, std::string_view b) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] &&
                !(is_letter(static_cast<unsigned char>(a[i])) && (a[i] | 0x20) == (b[i] | 0x20)))
                return false;
        return true;
    }

    void emit(const unsigned char* from, std::size_t count) {
        if (count > 0)
            writer->write(from, count);
    }
    // Inserted fields go to the writer like input bytes; a writer that wants
    // to tell them apart (a checking writer) offers write_inserted.
    void emit_inserted(const std::string& fields) {
        if constexpr (requires(Writer & w) { w.write_inserted(fields.data(), fields.size()); })
            writer->write_inserted(fields.data(), fields.size());
        else
            writer->write(fields.data(), fields.size());
    }
    void give_up() {
        st = state::scan;
        match = 0;
    }
    void not_in_table(std::string_view callsign) {
        ++calls_not_found;
        if (hooks.missing)
            hooks.missing(callsign);
    }
    void insert_fields(verdict found, std::string_view district, bool spaced_fields);
    void settle(verdict found, const unsigned char* field, std::size_t count,
                const carried_fields& where, std::string_view callsign, value_pointer table,
                bool spaced_fields);
    void scan(const unsigned char* data, std::size_t pos, std::size_t end, std::size_t& flushed);
    std::size_t parse_field(const unsigned char* data, std::size_t pos, std::size_t end,
                            std::size_t& flushed);
    bool resolve(const unsigned char* data, std::size_t& flushed);
    std::size_t step(const unsigned char* data, std::size_t pos, std::size_t end,
                     std::size_t& flushed);
    void replay_held(bool at_end);
};

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::process() {
    if (hooks.begin)
        hooks.begin(source.opened() ? source.length() : -1);
    if (!source.opened())
        return;
    std::int64_t total = 0;
    for (;;) {
        std::int64_t got = source.read(buffer.data(), BufferSize);
        if (got < 0)
            read_error = errno;
        if (got <= 0)
            break;
        filled = static_cast<int>(got);
        total += got;
        std::size_t flushed = 0;
        scan(buffer.data(), 0, static_cast<std::size_t>(filled), flushed);
        emit(buffer.data() + flushed, static_cast<std::size_t>(filled) - flushed);
        filled = 0;
        if (hooks.advance)
            hooks.advance(total);
        if (hooks.stop && hooks.stop()) {
            was_stopped = true;
            break;
        }
    }
    // The input ended inside a look-ahead: what is held is all there is.
    while (st == state::lookahead)
        replay_held(true);
    give_up();
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
std::size_t processor<BufferSize, Mapper, Writer, Source>::find_tag_start(const unsigned char* data,
                                                                          std::size_t pos,
                                                                          std::size_t end) {
#if defined(__SSE2__)
    const __m128i angle = _mm_set1_epi8('<');
    const __m128i c = _mm_set1_epi8('c');
    const __m128i lower = _mm_set1_epi8(0x20);
    while (end - pos >= 17) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos + 1));
        const int hits = _mm_movemask_epi8(_mm_and_si128(
            _mm_cmpeq_epi8(here, angle), _mm_cmpeq_epi8(_mm_or_si128(after, lower), c)));
        if (hits)
            return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
        pos += 16;
    }
#endif
    for (; pos < end; ++pos)
        if (data[pos] == '<' && (pos + 1 == end || (data[pos + 1] | 0x20) == 'c'))
            return pos;
    return end;
}

// `field` holds `count` bytes from the '<' of the field behind a callsign.
// The answer depends only on its first lookahead_bytes bytes, and is
// undecided only while a byte it needs is missing. For a contact that
// carries its district, `where` tells where its fields are.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
auto processor<BufferSize, Mapper, Writer, Source>::judge(const unsigned char* field,
                                                          std::size_t count, carried_fields& where)
    -> verdict {
    static constexpr char cnty_name[] = "cnty:";
    static constexpr char state_name[] = "state:";
    bool can_be_cnty = true;
    bool can_be_state = true;
    for (std::size_t i = 1;; ++i) {
        if (i >= count)
            return verdict::undecided;
        if (can_be_cnty && !same(field[i], cnty_name[i - 1]))
            can_be_cnty = false;
        if (can_be_state && !same(field[i], state_name[i - 1]))
            can_be_state = false;
        if (can_be_cnty && i == 5) {
            where = carried_fields{};
            return verdict::tagged;
        }
        if (!can_be_cnty && !can_be_state)
            return verdict::plain;
        if (can_be_state && i == 6)
            break;
    }
    // A STATE field: its length, an optional type indicator, '>', its data,
    // optional whitespace, then "<CNTY:" ending within the look-ahead.
    std::size_t at = 7;
    // The byte at `at`, -1 when it is missing, -2 when it lies beyond the
    // look-ahead.
    auto byte = [&](std::size_t i) -> int {
        if (i >= lookahead_bytes)
            return -2;
        return i < count ? field[i] : -1;
    };
    std::size_t length = 0;
    bool digit = false;
    int c;
    while ((c = byte(at)) >= '0' && c <= '9') {
        length = length * 10 + static_cast<std::size_t>(c - '0');
        if (length > lookahead_bytes)
            return verdict::has_state;
        digit = true;
        ++at;
    }
    if (c == -1)
        return verdict::undecided;
    if (!digit)
        return verdict::has_state;
    if (c == ':') {
        c = byte(++at);
        if (c == -1)
            return verdict::undecided;
        if (c < 0 || !is_letter(static_cast<unsigned char>(c)))
            return verdict::has_state;
        c = byte(++at);
    }
    if (c == -1)
        return verdict::undecided;
    if (c != '>')
        return verdict::has_state;
    const std::size_t state_at = at + 1;
    at += 1 + length;
    while ((c = byte(at)) >= 0 && is_space(static_cast<unsigned char>(c)))
        ++at;
    const std::size_t cnty_at = at;
    static constexpr char cnty_tag[] = "<cnty:";
    for (std::size_t k = 0; k < 6; ++k, c = byte(++at)) {
        if (c == -1)
            return verdict::undecided;
        if (c < 0 || !same(static_cast<unsigned char>(c), cnty_tag[k]))
            return verdict::has_state;
    }
    where.state_at = static_cast<unsigned char>(state_at);
    where.state_length = static_cast<unsigned char>(length);
    where.cnty_at = static_cast<unsigned char>(cnty_at);
    return verdict::tagged;
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
auto processor<BufferSize, Mapper, Writer, Source>::decide(const unsigned char* field,
                                                           std::size_t count, carried_fields& where)
    -> verdict {
    const verdict found = judge(field, count, where);
    if (found != verdict::tagged)
        return found;
    std::string_view state, cnty;
    return read_carried(field, count, where, state, cnty) == reading::needs_more
               ? verdict::undecided
               : verdict::tagged;
}

// The carried STATE data (empty without one) and CNTY value, from `count`
// bytes of which no more than hold_bytes are ever needed. A CNTY field
// without a length, or whose value is longer than district_bytes or ends
// beyond hold_bytes, is unreadable.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
auto processor<BufferSize, Mapper, Writer, Source>::read_carried(const unsigned char* field,
                                                                 std::size_t count,
                                                                 const carried_fields& where,
                                                                 std::string_view& state,
                                                                 std::string_view& cnty)
    -> reading {
    auto byte = [&](std::size_t i) -> int {
        if (i >= hold_bytes)
            return -2;
        return i < count ? field[i] : -1;
    };
    std::size_t at = where.cnty_at + std::size_t(6);
    std::size_t length = 0;
    bool digit = false;
    int c;
    while ((c = byte(at)) >= '0' && c <= '9') {
        length = length * 10 + static_cast<std::size_t>(c - '0');
        if (length > district_bytes)
            return reading::unreadable;
        digit = true;
        ++at;
    }
    if (c == -1)
        return reading::needs_more;
    if (!digit)
        return reading::unreadable;
    if (c == ':') {
        c = byte(++at);
        if (c == -1)
            return reading::needs_more;
        if (c < 0 || !is_letter(static_cast<unsigned char>(c)))
            return reading::unreadable;
        c = byte(++at);
    }
    if (c == -1)
        return reading::needs_more;
    if (c != '>')
        return reading::unreadable;
    ++at;
    if (at + length > hold_bytes)
        return reading::unreadable;
    if (at + length > count)
        return reading::needs_more;
    cnty = std::string_view(reinterpret_cast<const char*>(field + at), length);
    state =
        std::string_view(reinterpret_cast<const char*>(field + where.state_at), where.state_length);
    return reading::values;
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
bool processor<BufferSize, Mapper, Writer, Source>::names_state(const unsigned char* field,
                                                                std::size_t count) {
    static constexpr char state_tag[] = "<state:";
    if (count < 7)
        return false;
    for (std::size_t i = 0; i < 7; ++i)
        if (!same(field[i], state_tag[i]))
            return false;
    return true;
}

template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::insert_fields(verdict found,
                                                                  std::string_view district,
                                                                  bool spaced_fields) {
    if (found == verdict::tagged) {
        ++contacts_already_tagged;
        return;
    }
    insertion.clear();
    if (found == verdict::plain) {
        insertion += "<STATE:2>";
        insertion += district.substr(0, 2);
        if (spaced_fields)
            insertion += ' ';
    }
    insertion += "<CNTY:";
    if (district.size() < 10)
        insertion += static_cast<char>('0' + district.size());
    else
        insertion += std::to_string(district.size());
    insertion += '>';
    insertion += district;
    if (spaced_fields)
        insertion += ' ';
    emit_inserted(insertion);
    ++contacts_tagged;
}

// The look-ahead has decided for a contact whose callsign was looked up:
// `table` is its district, or null when the callsign is not in the table
// (only looked at for the district hook). `field` holds `count` bytes from
// the '<' of the field behind the callsign; the bytes in front of it have
// been written.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::settle(
    verdict found, const unsigned char* field, std::size_t count, const carried_fields& where,
    std::string_view callsign, value_pointer table, bool spaced_fields) {
    if (found != verdict::tagged) {
        if (!table)
            return;
        insert_fields(found, *table, spaced_fields);
        if (hooks.district)
            hooks.district({callsign, *table, district_source::table, false});
        return;
    }
    std::string_view state, cnty;
    const bool readable = read_carried(field, count, where, state, cnty) == reading::values;
    if (table) {
        insert_fields(found, *table, spaced_fields);
        const std::string_view district = *table;
        if (readable && district.size() <= district_bytes) {
            const bool pair_disagrees = !state.empty() && !same_text(state, cnty.substr(0, 2));
            if (pair_disagrees || !same_text(cnty, district)) {
                ++contacts_in_conflict;
                if (hooks.conflict) {
                    carried_text.clear();
                    if (pair_disagrees) {
                        carried_text += state;
                        carried_text += '/';
                    }
                    carried_text += cnty;
                    hooks.conflict(callsign, carried_text, district);
                }
            }
        }
    }
    if (readable && hooks.district)
        hooks.district({callsign, cnty, district_source::log, false});
}

// Scans data[pos, end). Bytes before `flushed` have been handed to the
// writer or are held; the caller writes the rest. A CALL field that lies
// whole in the data, with the look-ahead behind it, is parsed straight from
// it; the byte-by-byte examination takes over wherever the data ends first,
// and carries its state into the next call.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::scan(const unsigned char* data, std::size_t pos,
                                                         std::size_t end, std::size_t& flushed) {
    while (pos < end) {
        if (st != state::scan || match != 0) {
            resolve(data, flushed);
            pos = step(data, pos, end, flushed);
            continue;
        }
        const std::size_t lt = find_tag_start(data, pos, end);
        if (lt == end)
            break;
        if (end - lt < 6) {
            // A tag may be cut by the end of the data.
            resolve(data, flushed);
            pos = step(data, lt, end, flushed);
        } else if (is_call_tag(data + lt)) {
            ++calls_examined;
            pos = parse_field(data, lt + 6, end, flushed);
        } else {
            pos = lt + 1;
        }
    }
    resolve(data, flushed);
}

// A CALL field from `pos`, the byte after its colon, by the rules of the
// byte-by-byte examination. Gives the index where scanning goes on.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
std::size_t processor<BufferSize, Mapper, Writer, Source>::parse_field(const unsigned char* data,
                                                                       std::size_t pos,
                                                                       std::size_t end,
                                                                       std::size_t& flushed) {
    const std::size_t after_colon = pos;
    // The field runs past the data: the examination takes it from the start.
    auto examine = [&] {
        resolve(data, flushed);
        st = state::length;
        declared = 0;
        have_digit = false;
        return step(data, after_colon, end, flushed);
    };
    std::int64_t length = 0;
    bool digit = false;
    for (;; ++pos) {
        if (pos == end)
            return examine();
        const unsigned char c = data[pos];
        if (c < '0' || c > '9')
            break;
        length = length * 10 + (c - '0');
        if (length > std::numeric_limits<std::int32_t>::max())
            return pos;
        digit = true;
    }
    if (!digit)
        return pos;
    if (data[pos] == ':') {
        if (++pos == end)
            return examine();
        if (!is_letter(data[pos]))
            return pos;
        if (++pos == end)
            return examine();
    }
    if (data[pos] != '>' || length <= 3)
        return pos;
    if (++pos == end)
        return examine();
    if (data[pos] != 'U' && data[pos] != 'R')
        return pos;
    const std::size_t first = pos;
    for (++pos;; ++pos) {
        if (pos == end)
            return examine();
        const unsigned char c = data[pos];
        if (is_space(c) || c == '<')
            break;
        const std::size_t read = pos - first;
        if (static_cast<std::int64_t>(read) == length || read >= max_callsign)
            return pos;
    }
    const std::size_t terminator = pos;
    if (static_cast<std::int64_t>(terminator - first) != length || !mapper)
        return terminator;

    pending& p = batch[batch_count++];
    p.callsign = data + first;
    p.length = terminator - first;
    p.terminator = terminator;
    p.spaced = is_space(data[terminator]);
    p.found = verdict::undecided;
    p.next = npos;
    p.seen = 0;
    // The table's memory for this callsign is fetched while the next fields
    // are parsed.
    p.hash = Mapper::hash(std::string_view(reinterpret_cast<const char*>(p.callsign), p.length));
    mapper->prefetch(p.hash);
    if (auto* lt = static_cast<const unsigned char*>(
            std::memchr(data + terminator, '<', end - terminator))) {
        p.next = static_cast<std::size_t>(lt - data);
        p.seen = static_cast<unsigned char>(std::min(end - p.next, hold_bytes));
        p.found = decide(lt, p.seen, p.fields);
    }
    const std::size_t next = p.next == npos ? end : p.next;
    if (p.found == verdict::undecided) {
        // A hit needs bytes beyond the data: the examination goes on from
        // the callsign's end.
        if (resolve(data, flushed))
            return step(data, terminator, end, flushed);
    } else if (batch_count == batch_size) {
        resolve(data, flushed);
    }
    return next;
}

// Makes the pending lookups and inserts what they found, in input order.
// True when the last one found its callsign but needs bytes beyond the data:
// the examination is then set to go on from its callsign's end.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
bool processor<BufferSize, Mapper, Writer, Source>::resolve(const unsigned char* data,
                                                            std::size_t& flushed) {
    if (batch_count == 0)
        return false;
    auto callsign = [](const pending& p) {
        return std::string_view(reinterpret_cast<const char*>(p.callsign), p.length);
    };
    bool goes_on = false;
    for (std::size_t i = 0; i < batch_count; ++i) {
        const pending& p = batch[i];
        value_pointer found = mapper->find(callsign(p), p.hash);
        if (!found)
            not_in_table(callsign(p));
        else if (std::string_view(*found).size() < 2)
            found = nullptr;
        // A callsign without a district matters only to the district hook.
        if (!found && !hooks.district)
            continue;
        if (p.found == verdict::undecided) {
            key.assign(callsign(p));
            value = found;
            spaced = p.spaced;
            st = state::to_field;
            goes_on = true;
            continue;
        }
        if (p.found != verdict::tagged && found) {
            emit(data + flushed, p.next - flushed);
            flushed = p.next;
        }
        settle(p.found, data + p.next, p.seen, p.fields, callsign(p), found, p.spaced);
    }
    batch_count = 0;
    return goes_on;
}

// The look-ahead has decided, or the input has ended inside it: the fields
// go in, then the held bytes are scanned like any others, since scanning goes
// on at the '<' of the field behind the callsign.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
void processor<BufferSize, Mapper, Writer, Source>::replay_held(bool at_end) {
    unsigned char bytes[hold_bytes];
    const std::size_t count = held_count;
    std::memcpy(bytes, held, count);
    held_count = 0;
    carried_fields where;
    verdict found = judge(bytes, count, where);
    if (found == verdict::undecided) {
        // Only at the end: a STATE field with nothing behind it still gets
        // its CNTY field; a field whose name was cut off gets nothing.
        found = at_end && names_state(bytes, count) ? verdict::has_state : verdict::undecided;
    }
    give_up();
    if (found != verdict::undecided)
        settle(found, bytes, count, where, key, value, spaced);
    std::size_t flushed = 0;
    scan(bytes, 0, count, flushed);
    emit(bytes + flushed, count - flushed);
}

// The byte-by-byte examination, from `pos` until it is back to looking for
// a '<' or the data ends. Gives the index where it stopped.
template <std::size_t BufferSize, class Mapper, class Writer, class Source>
std::size_t processor<BufferSize, Mapper, Writer, Source>::step(const unsigned char* data,
                                                                std::size_t pos, std::size_t end,
                                                                std::size_t& flushed) {
    while (pos < end) {
        const unsigned char c = data[pos];
        switch (st) {
        case state::scan:
            if (match == 0) {
                auto* lt =
                    static_cast<const unsigned char*>(std::memchr(data + pos, '<', end - pos));
                if (!lt)
                    return end;
                pos = static_cast<std::size_t>(lt - data) + 1;
                match = 1;
                break;
            }
            match = next_match(match, c);
            ++pos;
            if (match == 6) {
                ++calls_examined;
                st = state::length;
                declared = 0;
                have_digit = false;
            }
            break;
        case state::length:
            if (c >= '0' && c <= '9') {
                declared = declared * 10 + (c - '0');
                if (declared > std::numeric_limits<std::int32_t>::max()) {
                    give_up();
                    break;
                }
                have_digit = true;
                ++pos;
            } else if (c == '>' && have_digit) {
                if (declared <= 3) {
                    give_up();
                    break;
                }
                st = state::first;
                ++pos;
            } else if (c == ':' && have_digit) {
                st = state::type_letter;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::type_letter:
            if (is_letter(c)) {
                st = state::type_close;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::type_close:
            if (c == '>' && declared > 3) {
                st = state::first;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::first:
            if (c == 'U' || c == 'R') {
                key.assign(1, static_cast<char>(c));
                st = state::callsign;
                ++pos;
            } else {
                give_up();
            }
            break;
        case state::callsign:
            if (is_space(c) || c == '<') {
                value = nullptr;
                bool looked_up = false;
                if (static_cast<std::int64_t>(key.size()) == declared && mapper) {
                    looked_up = true;
                    value = mapper->find(key);
                    if (!value)
                        not_in_table(key);
                    else if (std::string_view(*value).size() < 2)
                        value = nullptr;
                }
                if (value || (looked_up && hooks.district)) {
                    spaced = is_space(c);
                    st = state::to_field;
                } else {
                    give_up();
                }
            } else if (static_cast<std::int64_t>(key.size()) == declared ||
                       key.size() >= max_callsign) {
                give_up();
            } else {
                key.push_back(static_cast<char>(c));
                ++pos;
            }
            break;
        case state::to_field: {
            auto* lt = static_cast<const unsigned char*>(std::memchr(data + pos, '<', end - pos));
            if (!lt)
                return end;
            pos = static_cast<std::size_t>(lt - data);
            emit(data + flushed, pos - flushed);
            held[0] = '<';
            held_count = 1;
            flushed = ++pos;
            st = state::lookahead;
            break;
        }
        case state::lookahead: {
            const std::size_t take = std::min(end - pos, hold_bytes - held_count);
            std::memcpy(held + held_count, data + pos, take);
            held_count += static_cast<unsigned>(take);
            flushed = pos += take;
            carried_fields where;
            if (decide(held, held_count, where) != verdict::undecided)
                replay_held(false);
            break;
        }
        }
        if (st == state::scan && match == 0)
            break;
    }
    return pos;
}

// The program's engine.
using cprocessor = processor<65536, hashmapper, filewriter>;

} // namespace processing
