// SPDX-License-Identifier: GPL-3.0-or-later
// Loader of the district file, byte by byte as the file format prescribes.
#include "hashmapper.h"

#include "rda.h"

#include "fileio/file.h"
#include "fileio/memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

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

// How many entries the file can give at most, counted in a first pass over
// it, so the table takes its final size at once: growing it on the way
// would hold the old and the new slots at the same time. Each piece gives at
// most one entry, and only a piece with an equals sign. A huge file that is
// no table must not claim a huge table before a single entry is read, hence
// the cap; a larger table grows.
std::size_t entries_at_most(fileio::native_file fd) {
    constexpr std::size_t cap = std::size_t(1) << 22;
    std::vector<char> block(1 << 16);
    std::size_t equals = 0, lines = 0, bytes = 0;
    std::int64_t at = 0;
    for (;;) {
        std::int64_t got = fileio::read_some_at(fd, block.data(), block.size(), at);
        if (got <= 0)
            break;
        const char* p = block.data();
        const char* end = p + got;
        if (const void* z = std::memchr(p, ctrl_z, static_cast<std::size_t>(got)))
            end = static_cast<const char*>(z);
        equals += static_cast<std::size_t>(std::count(p, end, '='));
        lines += static_cast<std::size_t>(std::count(p, end, lf));
        bytes += static_cast<std::size_t>(end - p);
        if (end != p + got || equals >= cap)
            break;
        at += got;
    }
    return std::min({equals, lines + bytes / hashmapper::piece_bytes + 1, cap});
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

// Reads the files into a table: plain entries straight into its map, dated
// entries gathered and indexed once every file is read.
struct table_loader {
    using map_type = hashmapper::map_type;

    table_loader(hashmapper& table, load_report* report) : table(table), report(report) {}

    void load(fileio::input& file, std::size_t file_index);
    // The dated entries into the table, and their problems reported.
    void finish();

private:
    // Entries of pieces, inserted into the table in file order, so an
    // earlier entry of a key still comes first, but each one some entries
    // after its piece was read: the table's memory for it is fetched
    // meanwhile, and the fetches of several entries overlap.
    class entry_queue {
    public:
        entry_queue(table_loader& loader) : loader(loader) {}
        // Where the next piece goes.
        char* piece() { return pieces[(head + count) % size]; }
        // The piece of `length` bytes at piece() is complete; gives where the
        // next one goes.
        char* take(std::size_t length) {
            const std::size_t at = (head + count) % size;
            const char* p = pieces[at];
            const std::size_t piece_line = line;
            if (p[length - 1] == lf)
                ++line;
            // The first equals sign, looked for up to the first zero byte.
            std::size_t text = length;
            if (const void* zero = std::memchr(p, 0, length))
                text = static_cast<std::size_t>(static_cast<const char*>(zero) - p);
            const char* eq = static_cast<const char*>(std::memchr(p, '=', text));
            if (!eq)
                return pieces[at];
            // The value runs to the first LF or zero byte, or to the end of
            // the piece.
            const char* value = eq + 1;
            const char* value_end = p + text;
            if (const void* nl =
                    std::memchr(value, lf, static_cast<std::size_t>(value_end - value)))
                value_end = static_cast<const char*>(nl);
            keys[at] = std::string_view(p, static_cast<std::size_t>(eq - p));
            values[at] = std::string_view(value, static_cast<std::size_t>(value_end - value));
            lines[at] = piece_line;
            hashes[at] = hashmapper::hash(keys[at]);
            loader.table.prefetch(hashes[at]);
            // One place stays free for the piece being read.
            if (++count == size)
                insert_oldest();
            return piece();
        }
        // Inserts every entry still waiting.
        void drain() {
            while (count > 0)
                insert_oldest();
        }

    private:
        static constexpr std::size_t size = 16;
        table_loader& loader;
        char pieces[size][hashmapper::piece_bytes];
        std::string_view keys[size];
        std::string_view values[size];
        std::size_t lines[size];
        hashmapper::hash_value hashes[size];
        std::size_t head = 0;
        std::size_t count = 0;
        std::size_t line = 1; // of the piece being read

        void insert_oldest() {
            loader.insert(keys[head], values[head], hashes[head], lines[head]);
            head = (head + 1) % size;
            --count;
        }
    };

    // A dated entry as read, before the table indexes it.
    struct dated {
        hashmapper::key_type call;
        adif_date from, to;
        hashmapper::value_type value;
        std::uint32_t file;
        std::size_t line;
    };
    // A dated line's fault, kept until the load ends.
    struct fault {
        dated_fault what;
        std::size_t file, line, overlapped_line;
        std::string key, value;
    };

    hashmapper& table;
    load_report* report;
    std::size_t file_index = 0;
    std::vector<dated> gathered;
    // The dated keys read so far and their lines: a repeated one is ignored.
    absl::flat_hash_map<std::string, std::pair<std::size_t, std::size_t>> dated_seen;
    std::vector<fault> faults;

    void insert(std::string_view key, std::string_view value, hashmapper::hash_value h,
                std::size_t line) {
        if (std::memchr(key.data(), '<', key.size())) {
            const dated_key d = *read_dated_key(key);
            if (d.fault == dated_fault::none) {
                insert_dated(key, d, value, line);
                return;
            }
            // Loaded as a program that knows no dated entries loads it.
            if (report)
                faults.push_back(
                    {d.fault, file_index, line, 0, std::string(key), std::string(value)});
        }
        const bool inserted =
            table.map.try_emplace(hashmapper::key_type(key), hashmapper::value_type(value)).second;
        static_cast<void>(h);
        if (inserted)
            check_value(key, value, line);
    }

    void insert_dated(std::string_view key, const dated_key& d, std::string_view value,
                      std::size_t line) {
        const auto [seen, fresh] = dated_seen.try_emplace(std::string(key), file_index, line);
        if (!fresh) {
            // The same call and range again: the earlier entry stays, and
            // where they share days the earlier one wins anyway.
            if (report && seen->second.first == file_index)
                faults.push_back({dated_fault::overlap, file_index, line, seen->second.second,
                                  std::string(key), std::string(value)});
            return;
        }
        gathered.push_back({hashmapper::key_type(d.call), d.from, d.to,
                            hashmapper::value_type(value), static_cast<std::uint32_t>(file_index),
                            line});
        check_value(key, value, line);
    }

    void check_value(std::string_view key, std::string_view value, std::size_t line) {
        if (report && !is_rda_district(value)) {
            ++report->entries_not_rda;
            if (report->each)
                report->each(table_problem{line, key, value, file_index});
        }
    }

    void find_overlaps(const std::vector<std::size_t>& group);
};

void table_loader::load(fileio::input& file, std::size_t index) {
    file_index = index;
    const fileio::native_file fd = file.file();
    if (file.length() > 0)
        table.map.reserve(table.map.size() + entries_at_most(fd));

    // The data is cut into pieces: a piece ends right after an LF, at 127
    // bytes, or where the data ends. CRs are dropped wherever they stand and a
    // Ctrl-Z ends the data.
    auto entries = std::make_unique<entry_queue>(*this);
    char* piece = entries->piece();
    std::size_t length = 0;
    std::vector<char> buffer(1 << 16);
    char* block = buffer.data();
    bool done = false;
    while (!done) {
        std::int64_t got = file.read(block, buffer.size());
        if (got <= 0)
            break;
        const char* p = block;
        const char* end = block + got;
        while (p < end) {
            char c = *p++;
            if (c == cr)
                continue;
            if (c == ctrl_z) {
                done = true;
                break;
            }
            piece[length++] = c;
            if (c == lf || length == hashmapper::piece_bytes) {
                piece = entries->take(length);
                length = 0;
            }
        }
    }
    if (length > 0)
        entries->take(length);
    entries->drain();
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
                              dated_key_text(r.call.view(), r.from, r.to),
                              std::string(r.value.view())});
        const std::size_t rank = static_cast<std::size_t>(
            std::lower_bound(starts.begin(), starts.end(), r.from) - starts.begin() + 1);
        for (std::size_t k = rank; k < best.size(); k += k & (~k + 1))
            best[k] = std::max(best[k], std::pair<adif_date, std::size_t>{r.to, r.line});
    }
}

void table_loader::finish() {
    dated_seen = {};
    // The ranges of each call together, each call's in load order.
    std::vector<std::size_t> order(gathered.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return gathered[a].call.view() < gathered[b].call.view();
    });
    std::vector<std::size_t> group;
    for (std::size_t at = 0; at < order.size();) {
        const std::string_view call = gathered[order[at]].call.view();
        auto& ranges = table.dated_map[hashmapper::key_type(call)];
        for (; at < order.size() && gathered[order[at]].call.view() == call; ++at) {
            const dated& r = gathered[order[at]];
            ranges.push_back({r.from, r.to, r.value, r.file, r.line});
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

hashmapper::hashmapper(const std::vector<std::string>& paths, load_report* report) {
    // The table is built apart and moved in whole. When memory runs out while
    // the map grows, the half-grown map is in a state its destructor cannot
    // undo (absl sets the new capacity of a resize before it allocates): it
    // is let go of, its memory lost, and the exception goes on to the caller,
    // never a crash.
    auto building = std::make_unique<map_type>();
    std::swap(map, *building);
    try {
        table_loader loader(*this, report);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            // Only a regular file is read: a FIFO or a device adds nothing.
            fileio::input file(paths[i]);
            if (file.is_open())
                loader.load(file, i);
        }
        loader.finish();
    } catch (...) {
        std::swap(map, *building);
        static_cast<void>(building.release());
        throw;
    }
}

void* hashmapper::allocate_bytes(std::size_t bytes) {
    if (bytes < huge_bytes)
        return ::operator new(bytes);
    return fileio::allocate_large(bytes);
}

void hashmapper::release_bytes(void* block, std::size_t bytes) noexcept {
    if (bytes < huge_bytes)
        ::operator delete(block);
    else
        fileio::release_large(block, bytes);
}

} // namespace processing
