// SPDX-License-Identifier: GPL-3.0-or-later
// Loader of the district files: one pass over each file in blocks, each
// piece of a line cut where the file format cuts it and its entry put into
// its slot with one probe.
#include "hashmapper.h"

#include "rda.h"

#include "fileio/file.h"
#include "fileio/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace processing {

namespace {
constexpr char cr = 13;
constexpr char lf = 10;
constexpr char ctrl_z = 26;
constexpr adif_date open_to = 99999999;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An empty date is an open end; anything else must be an ADIF date.
bool read_end(std::string_view text, adif_date open, adif_date& date) {
    if (text.empty()) {
        date = open;
        return true;
    }
    const auto d = read_adif_date(text);
    if (d)
        date = *d;
    return d.has_value();
}

// The key text of a dated entry as its line has it.
std::string dated_key_text(std::string_view call, adif_date from, adif_date to) {
    std::string text(call);
    text += '<';
    if (from != 0)
        text += std::to_string(from);
    text += ',';
    if (to != open_to)
        text += std::to_string(to);
    text += '>';
    return text;
}

// The first LF, CR or zero byte in [p, end), or end.
const char* find_line_break(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lfs = _mm_set1_epi8(lf), crs = _mm_set1_epi8(cr), zeros = _mm_setzero_si128();
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int hits = _mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, lfs), _mm_cmpeq_epi8(x, crs)),
                         _mm_cmpeq_epi8(x, zeros)));
        if (hits)
            return p + __builtin_ctz(static_cast<unsigned>(hits));
        p += 16;
    }
#endif
    for (; p < end; ++p)
        if (*p == lf || *p == cr || *p == 0)
            return p;
    return end;
}

// The slots are never fuller than this (of 1024), and are sized for this
// share when the number of entries is known.
constexpr std::size_t most_full = 820, sized_full = 620;
// A table of many entries takes its slots from transparent huge pages:
// lookups land at random all over it, and each small page would cost a walk
// of the page tables.
constexpr std::size_t huge_bytes = std::size_t(4) << 20;
} // namespace

std::optional<adif_date> read_adif_date(std::string_view text) {
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), is_digit))
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t digits) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            n = n * 10 + static_cast<unsigned>(text[i] - '0');
        return n;
    };
    const unsigned year = number(0, 4), month = number(4, 2), day = number(6, 2);
    if (year < 1930 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    return year * 10000 + month * 100 + day;
}

std::optional<dated_key> read_dated_key(std::string_view key) {
    const std::size_t open = key.find('<');
    if (open == std::string_view::npos)
        return std::nullopt;
    dated_key d;
    d.call = key.substr(0, open);
    const std::string_view range = key.substr(open + 1);
    const std::size_t comma = range.find(',');
    if (d.call.empty() || comma == std::string_view::npos || !range.ends_with('>') ||
        !read_end(range.substr(0, comma), 0, d.from) ||
        !read_end(range.substr(comma + 1, range.size() - comma - 2), open_to, d.to)) {
        d.fault = dated_fault::bad_date;
        return d;
    }
    if (d.from > d.to)
        d.fault = dated_fault::from_after_to;
    return d;
}

std::string_view hashmapper::key_of(const slot& s) const {
    if (s.b[0] & 0x0F)
        return {reinterpret_cast<const char*>(s.b + 1), (s.b[0] & 0x0Fu) - 1};
    std::uint64_t at;
    std::memcpy(&at, s.b + 8, 8);
    return {arena.data() + at, s.b[1]};
}

district_ref hashmapper::on(const call_entry& e, adif_date date) const {
    if (e.ranges != no_ranges) {
        const range_span span = directory[e.ranges];
        for (std::uint32_t i = span.first; i < span.first + span.count; ++i) {
            const dated_range& r = ranges[i];
            if (r.from <= date && date <= r.to)
                return district_ref(std::string_view(arena.data() + r.value, r.value_length));
        }
    }
    return e.plain;
}

void hashmapper::release() noexcept {
    if (!cells)
        return;
    const std::size_t bytes = capacity * sizeof(slot);
    if (bytes < huge_bytes)
        ::operator delete(cells);
    else
        fileio::release_large(cells, bytes);
    cells = nullptr;
    capacity = 0;
}

hashmapper::~hashmapper() {
    release();
}

// Reads the files into a table: plain entries straight into their slots,
// dated entries gathered and put in once every file is read.
struct table_loader {
    using slot = hashmapper::slot;

    table_loader(hashmapper& table, load_report* report, std::size_t read_bytes)
        : table(table), report(report), read_bytes(std::max<std::size_t>(read_bytes, 1)) {}

    void load(fileio::input& file, std::size_t file_index);
    // The dated entries into the table, and their problems reported.
    void finish();

private:
    hashmapper& table;
    load_report* report;
    const std::size_t read_bytes;
    std::size_t file_index = 0;
    std::size_t line = 1; // of the piece being read

    // Entries of pieces, put into the table in file order, so an earlier
    // entry of a key still comes first, but each one some entries after its
    // piece was read: the table's memory for it is fetched meanwhile, and
    // the fetches of several entries overlap. An entry's key and value are
    // in the block read, or, for a piece put together byte by byte, in the
    // queue's own copy of it.
    static constexpr std::size_t queue_size = 16;
    struct queued {
        std::string_view key, value;
        hashmapper::hash_value h;
        std::size_t line;
    };
    queued queue[queue_size];
    char copies[queue_size][hashmapper::piece_bytes];
    std::size_t head = 0, count = 0;

    // A dated entry as read, before the table takes it.
    struct dated {
        std::string call;
        adif_date from, to;
        std::string value;
        std::size_t file, line;
    };
    // A dated line's fault, kept until the load ends.
    struct fault {
        dated_fault what;
        std::size_t file, line, overlapped_line;
        std::string key, value;
    };
    std::vector<dated> gathered;
    // The dated keys read so far, with their file and line: a repeated one is
    // ignored.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> dated_seen;
    std::vector<fault> faults;

    void piece(const char* text, std::size_t length, bool ends_line, bool copy);
    void piece_of_bytes(const char* bytes, std::size_t length);
    void insert_oldest();
    void drain() {
        while (count > 0)
            insert_oldest();
    }
    void insert(std::string_view key, std::string_view value, hashmapper::hash_value h,
                std::size_t at_line);
    void insert_dated(std::string_view key, const dated_key& d, std::string_view value,
                      std::size_t at_line);
    void check_value(std::string_view key, std::string_view value, std::size_t at_line) {
        if (report && !is_rda_district(value)) {
            ++report->entries_not_rda;
            if (report->each)
                report->each(table_problem{at_line, key, value, file_index});
        }
    }
    void find_overlaps(const std::vector<std::size_t>& group);

    // Slots: sized for `entries` more entries, grown when one more would
    // fill them past most_full.
    void reserve(std::size_t entries);
    void make_room() {
        if ((table.used + 1) * 1024 > table.capacity * most_full)
            rehash(std::max<std::size_t>(2 * table.used * 1024 / sized_full, 16));
    }
    void rehash(std::size_t capacity);
    slot* empty_slot_for(std::string_view key, hashmapper::hash_value h) {
        return const_cast<slot*>(table.probe(key, h));
    }
    std::uint64_t to_arena(std::string_view a, std::string_view b = {}) {
        const std::uint64_t at = table.arena.size();
        table.arena.insert(table.arena.end(), a.begin(), a.end());
        table.arena.insert(table.arena.end(), b.begin(), b.end());
        return at;
    }
    void put_in_arena(slot& s, std::string_view key, std::string_view value,
                      hashmapper::hash_value h, unsigned char flags, std::uint32_t ranges) {
        const std::uint64_t at = to_arena(key, value);
        std::memset(s.b, 0, sizeof s.b);
        s.b[0] = hashmapper::arena_form | flags;
        s.b[1] = static_cast<unsigned char>(key.size());
        s.b[2] = static_cast<unsigned char>(value.size());
        s.b[3] = static_cast<unsigned char>(h);
        std::memcpy(s.b + 4, &ranges, 4);
        std::memcpy(s.b + 8, &at, 8);
    }
};

// The pieces of a file: a piece ends right after an LF, at 127 bytes (CRs not
// counted), or where the data ends. CRs are dropped wherever they stand and a
// Ctrl-Z ends the data. A piece that lies whole in the block, with no CR but
// one right before its LF and no zero byte, is taken from the block as it
// stands; any other is put together byte by byte.
void table_loader::load(fileio::input& file, std::size_t index) {
    file_index = index;
    line = 1;
    std::vector<char> buffer(read_bytes);
    char assembled[hashmapper::piece_bytes];
    std::size_t assembled_length = 0;
    bool sized = false;
    for (;;) {
        const std::int64_t got = file.read(buffer.data(), buffer.size());
        if (got <= 0)
            break;
        const char* p = buffer.data();
        const char* end = p + got;
        const char* stop = static_cast<const char*>(std::memchr(p, ctrl_z, end - p));
        if (stop)
            end = stop;
        if (!sized) {
            // As many entries as the first block promises for the whole file:
            // pieces with an equals sign, at most one a piece.
            const auto equals = static_cast<std::size_t>(std::count(p, end, '='));
            const auto lines = static_cast<std::size_t>(std::count(p, end, lf));
            const std::size_t bytes = static_cast<std::size_t>(end - p);
            std::size_t entries = std::min(equals, lines + bytes / hashmapper::piece_bytes + 1);
            if (!stop && file.length() > got && bytes > 0)
                entries = static_cast<std::size_t>(static_cast<double>(entries) *
                                                   static_cast<double>(file.length()) /
                                                   static_cast<double>(bytes));
            // A huge file that is no table must not claim a huge table before
            // a single entry is read; a larger table grows.
            reserve(std::min<std::size_t>(entries, std::size_t(1) << 22));
            sized = true;
        }
        while (p < end) {
            if (assembled_length == 0) {
                const char* limit = p + std::min<std::size_t>(end - p, hashmapper::piece_bytes);
                const char* q = find_line_break(p, limit);
                if (q < limit && *q == lf) {
                    piece(p, static_cast<std::size_t>(q - p), true, false);
                    p = q + 1;
                    continue;
                }
                if (q < limit && q + 1 < end && *q == cr && q[1] == lf) {
                    piece(p, static_cast<std::size_t>(q - p), true, false);
                    p = q + 2;
                    continue;
                }
            }
            while (p < end) {
                const char c = *p++;
                if (c == cr)
                    continue;
                assembled[assembled_length++] = c;
                if (c == lf || assembled_length == hashmapper::piece_bytes) {
                    piece_of_bytes(assembled, assembled_length);
                    assembled_length = 0;
                    break;
                }
            }
        }
        // The entries still waiting point into the block.
        drain();
        if (stop)
            break;
    }
    if (assembled_length > 0)
        piece_of_bytes(assembled, assembled_length);
    drain();
}

// A piece put together byte by byte: its text ends at its first zero byte,
// and an LF that ends it is no part of its value.
void table_loader::piece_of_bytes(const char* bytes, std::size_t length) {
    const bool ends_line = bytes[length - 1] == lf;
    std::size_t text = length;
    if (const void* zero = std::memchr(bytes, 0, length))
        text = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    else if (ends_line)
        --text;
    piece(bytes, text, ends_line, true);
}

// A piece whose text holds no LF and no zero byte: an entry when it holds an
// equals sign.
void table_loader::piece(const char* text, std::size_t length, bool ends_line, bool copy) {
    const std::size_t piece_line = line;
    if (ends_line)
        ++line;
    const char* eq = static_cast<const char*>(std::memchr(text, '=', length));
    if (!eq)
        return;
    const std::size_t at = (head + count) % queue_size;
    if (copy) {
        std::memcpy(copies[at], text, length);
        eq = copies[at] + (eq - text);
        text = copies[at];
    }
    queued& e = queue[at];
    e.key = std::string_view(text, static_cast<std::size_t>(eq - text));
    e.value = std::string_view(eq + 1, static_cast<std::size_t>(text + length - eq - 1));
    e.line = piece_line;
    e.h = hashmapper::hash(e.key);
    table.prefetch(e.h);
    if (++count == queue_size)
        insert_oldest();
}

void table_loader::insert_oldest() {
    const queued& e = queue[head];
    insert(e.key, e.value, e.h, e.line);
    head = (head + 1) % queue_size;
    --count;
}

void table_loader::insert(std::string_view key, std::string_view value, hashmapper::hash_value h,
                          std::size_t at_line) {
    if (std::memchr(key.data(), '<', key.size())) {
        const dated_key d = *read_dated_key(key);
        if (d.fault == dated_fault::none) {
            insert_dated(key, d, value, at_line);
            return;
        }
        // Loaded as a program that knows no dated entries loads it.
        if (report)
            faults.push_back(
                {d.fault, file_index, at_line, 0, std::string(key), std::string(value)});
    }
    make_room();
    slot* s = empty_slot_for(key, h);
    if (s->b[0] != 0)
        return; // the first entry of a key wins
    if (key.size() < hashmapper::in_place_bytes &&
        key.size() + value.size() <= hashmapper::in_place_bytes &&
        value.size() <= hashmapper::in_place_value) {
        s->b[0] = static_cast<unsigned char>((key.size() + 1) | value.size() << 4);
        std::memcpy(s->b + 1, key.data(), key.size());
        std::memcpy(s->b + 1 + key.size(), value.data(), value.size());
    } else {
        put_in_arena(*s, key, value, h, hashmapper::has_plain, hashmapper::no_ranges);
    }
    ++table.used;
    ++table.plain_count;
    check_value(key, value, at_line);
}

void table_loader::insert_dated(std::string_view key, const dated_key& d, std::string_view value,
                                std::size_t at_line) {
    const auto [seen, fresh] =
        dated_seen.try_emplace(std::string(key), std::pair(file_index, at_line));
    if (!fresh) {
        // The same call and range again: the earlier entry stays, and
        // where they share days the earlier one wins anyway.
        if (report && seen->second.first == file_index)
            faults.push_back({dated_fault::overlap, file_index, at_line, seen->second.second,
                              std::string(key), std::string(value)});
        return;
    }
    gathered.push_back(
        {std::string(d.call), d.from, d.to, std::string(value), file_index, at_line});
    check_value(key, value, at_line);
}

void table_loader::reserve(std::size_t entries) {
    const std::size_t wanted = (table.used + entries) * 1024 / sized_full + 1;
    if (wanted > table.capacity && entries > 0)
        rehash(std::max<std::size_t>(wanted, 16));
}

void table_loader::rehash(std::size_t capacity) {
    if (capacity > std::size_t(-1) / sizeof(slot))
        throw std::length_error("district table");
    const std::size_t bytes = capacity * sizeof(slot);
    slot* fresh;
    if (bytes < huge_bytes) {
        fresh = static_cast<slot*>(::operator new(bytes));
        std::memset(fresh, 0, bytes);
    } else {
        fresh = static_cast<slot*>(fileio::allocate_large(bytes));
    }
    slot* old = table.cells;
    const std::size_t old_capacity = table.capacity;
    table.cells = fresh;
    table.capacity = capacity;
    for (std::size_t i = 0; i < old_capacity; ++i) {
        if (old[i].b[0] == 0)
            continue;
        std::size_t at = table.home(hashmapper::hash(table.key_of(old[i])));
        while (fresh[at].b[0] != 0)
            if (++at == capacity)
                at = 0;
        fresh[at] = old[i];
    }
    table.cells = old;
    table.capacity = old_capacity;
    table.release();
    table.cells = fresh;
    table.capacity = capacity;
}

// The ranges of one call in one file, in load order: each that shares a day
// with an earlier one is reported with the line of one such. The earlier
// ranges are kept in a tree of maxima over their FROM dates, so each range
// asks it once: of the earlier ranges that begin on or before its TO, which
// reaches furthest.
void table_loader::find_overlaps(const std::vector<std::size_t>& group) {
    std::vector<adif_date> starts;
    starts.reserve(group.size());
    for (std::size_t i : group)
        starts.push_back(gathered[i].from);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // best[k]: the furthest TO (and its line) among the ranges entered whose
    // FROM has a rank in the span that k covers.
    std::vector<std::pair<adif_date, std::size_t>> best(starts.size() + 1, {0, 0});
    for (std::size_t i : group) {
        const dated& r = gathered[i];
        // Ranks of FROM dates up to this range's TO, counted from 1.
        const std::size_t upto = static_cast<std::size_t>(
            std::upper_bound(starts.begin(), starts.end(), r.to) - starts.begin());
        std::pair<adif_date, std::size_t> reach{0, 0};
        for (std::size_t k = upto; k > 0; k -= k & (~k + 1))
            reach = std::max(reach, best[k]);
        if (reach.second != 0 && reach.first >= r.from)
            faults.push_back({dated_fault::overlap, r.file, r.line, reach.second,
                              dated_key_text(r.call, r.from, r.to), r.value});
        const std::size_t rank = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), r.from) - starts.begin() + 1);
        for (std::size_t k = rank; k < best.size(); k += k & (~k + 1))
            best[k] = std::max(best[k], std::pair<adif_date, std::size_t>{r.to, r.line});
    }
}

// Each dated call gets its ranges, in load order, and a slot that points to
// them: its plain entry's slot, or a slot of its own without a plain entry.
void table_loader::finish() {
    dated_seen = {};
    std::vector<std::size_t> order(gathered.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return gathered[a].call < gathered[b].call;
    });
    table.ranges.reserve(gathered.size());
    std::vector<std::size_t> group;
    for (std::size_t at = 0; at < order.size();) {
        const std::string& call = gathered[order[at]].call;
        if (table.directory.size() >= hashmapper::no_ranges)
            throw std::length_error("district table");
        const auto directory_entry = static_cast<std::uint32_t>(table.directory.size());
        const auto first = static_cast<std::uint32_t>(table.ranges.size());
        for (; at < order.size() && gathered[order[at]].call == call; ++at) {
            const dated& r = gathered[order[at]];
            table.ranges.push_back(
                {r.from, r.to, to_arena(r.value), static_cast<std::uint32_t>(r.value.size())});
            if (!report)
                continue;
            if (!group.empty() && gathered[group.front()].file != r.file) {
                find_overlaps(group);
                group.clear();
            }
            group.push_back(order[at]);
        }
        if (!group.empty())
            find_overlaps(group);
        group.clear();
        table.directory.push_back({first, static_cast<std::uint32_t>(table.ranges.size() - first)});

        make_room();
        const hashmapper::hash_value h = hashmapper::hash(call);
        slot* s = empty_slot_for(call, h);
        const unsigned char b = s->b[0];
        if (b == 0) {
            ++table.used;
            if (call.size() <= hashmapper::in_place_dated_bytes &&
                directory_entry < hashmapper::plain_too) {
                s->b[0] =
                    static_cast<unsigned char>((call.size() + 1) | hashmapper::dated_in_place);
                std::memcpy(s->b + 1, call.data(), call.size());
                s->b[13] = static_cast<unsigned char>(directory_entry);
                s->b[14] = static_cast<unsigned char>(directory_entry >> 8);
                s->b[15] = static_cast<unsigned char>(directory_entry >> 16);
            } else {
                put_in_arena(*s, call, {}, h, hashmapper::has_dated, directory_entry);
            }
        } else if (b & 0x0F) {
            const std::size_t value_length = (b >> 4) & 7u;
            const std::string_view value(reinterpret_cast<const char*>(s->b + 1 + call.size()),
                                         value_length);
            if (call.size() + value_length <= hashmapper::in_place_dated_bytes &&
                directory_entry < hashmapper::plain_too) {
                const std::uint32_t d = directory_entry | hashmapper::plain_too;
                s->b[0] |= hashmapper::dated_in_place;
                s->b[13] = static_cast<unsigned char>(d);
                s->b[14] = static_cast<unsigned char>(d >> 8);
                s->b[15] = static_cast<unsigned char>(d >> 16);
            } else {
                const std::string kept(value);
                put_in_arena(*s, call, kept, h, hashmapper::has_plain | hashmapper::has_dated,
                             directory_entry);
            }
        } else {
            s->b[0] |= hashmapper::has_dated;
            std::memcpy(s->b + 4, &directory_entry, 4);
        }
    }
    table.dated_count = gathered.size();
    gathered = {};
    if (!report)
        return;
    std::sort(faults.begin(), faults.end(), [](const fault& a, const fault& b) {
        return std::pair(a.file, a.line) < std::pair(b.file, b.line);
    });
    report->dated_problems += faults.size();
    if (report->each_dated)
        for (const fault& f : faults)
            report->each_dated(
                dated_problem{f.what, f.line, f.key, f.value, f.file, f.overlapped_line});
}

hashmapper::hashmapper(const std::string& path, load_report* report)
    : hashmapper(std::vector<std::string>{path}, report) {}

hashmapper::hashmapper(const std::vector<std::string>& paths, load_report* report,
                       std::size_t read_bytes) {
    try {
        auto loader = std::make_unique<table_loader>(*this, report, read_bytes);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Only a regular file is read: a FIFO or a device adds nothing.
            fileio::input file(paths[i]);
            if (file.is_open())
                loader->load(file, i);
        }
        loader->finish();
    } catch (...) {
        release();
        throw;
    }
}

} // namespace processing
