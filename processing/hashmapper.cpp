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
#include <vector>

namespace processing {

namespace {
constexpr char cr = 13;
constexpr char lf = 10;
constexpr char ctrl_z = 26;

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
// Entries of pieces, inserted into the table in file order, so an earlier
// entry of a key still comes first, but each one some entries after its
// piece was read: the table's memory for it is fetched meanwhile, and the
// fetches of several entries overlap.
template <class Map> class entry_queue {
public:
    entry_queue(Map& map, load_report* report) : map(map), report(report) {}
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
        // The value runs to the first LF or zero byte, or to the end of the
        // piece.
        const char* value = eq + 1;
        const char* value_end = p + text;
        if (const void* nl = std::memchr(value, lf, static_cast<std::size_t>(value_end - value)))
            value_end = static_cast<const char*>(nl);
        keys[at] = std::string_view(p, static_cast<std::size_t>(eq - p));
        values[at] = std::string_view(value, static_cast<std::size_t>(value_end - value));
        lines[at] = piece_line;
        map.prefetch(keys[at]);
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
    Map& map;
    load_report* report;
    char pieces[size][hashmapper::piece_bytes];
    std::string_view keys[size];
    std::string_view values[size];
    std::size_t lines[size];
    std::size_t head = 0;
    std::size_t count = 0;
    std::size_t line = 1; // of the piece being read

    void insert_oldest() {
        const bool inserted =
            map.try_emplace(hashmapper::key_type(keys[head]), values[head]).second;
        if (inserted && report && !is_rda_district(values[head])) {
            ++report->entries_not_rda;
            if (report->each)
                report->each(table_problem{lines[head], keys[head], values[head]});
        }
        head = (head + 1) % size;
        --count;
    }
};
} // namespace

hashmapper::hashmapper(const std::string& path, load_report* report) {
    // Only a regular file is read: a FIFO or a device gives an empty table.
    fileio::input file(path);
    if (!file.is_open())
        return;
    // The table is built apart and moved in whole. When memory runs out while
    // the map grows, the half-grown map is in a state its destructor cannot
    // undo (absl sets the new capacity of a resize before it allocates): it
    // is let go of, its memory lost, and the exception goes on to the caller,
    // never a crash.
    auto building = std::make_unique<map_type>();
    try {
        load(file, *building, report);
    } catch (...) {
        static_cast<void>(building.release());
        throw;
    }
    map = std::move(*building);
}

void hashmapper::load(fileio::input& file, map_type& map, load_report* report) {
    const fileio::native_file fd = file.file();
    if (file.length() > 0)
        map.reserve(entries_at_most(fd));

    // The data is cut into pieces: a piece ends right after an LF, at 127
    // bytes, or where the data ends. CRs are dropped wherever they stand and a
    // Ctrl-Z ends the data.
    entry_queue<map_type> entries(map, report);
    char* piece = entries.piece();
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
            if (c == lf || length == piece_bytes) {
                piece = entries.take(length);
                length = 0;
            }
        }
    }
    if (length > 0)
        entries.take(length);
    entries.drain();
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
