// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists.h"

#include "common/escape.h"

#include <algorithm>
#include <utility>

namespace cli {

namespace {

// The columns as one key: each behind its length, so that no bytes of a
// column can pass for the border between two.
template <class Columns> std::string joined(const Columns& columns) {
    std::string key;
    for (std::string_view c : columns) {
        key += std::to_string(c.size());
        key += ':';
        key += c;
    }
    return key;
}

} // namespace

progress_bar::progress_bar(std::FILE* to, std::string name, bool shown)
    : to(to), name(std::move(name)), wanted(shown) {}

progress_bar::~progress_bar() {
    if (shown && last >= 0)
        std::fprintf(to, "\r\033[K");
}

void progress_bar::begin(std::int64_t length) {
    total = length;
    shown = wanted && length >= smallest;
}

void progress_bar::advance(std::int64_t done) {
    if (!shown || total <= 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == last)
        return;
    last = percent;
    std::string bar(static_cast<std::size_t>(percent / 4), '#');
    bar.resize(25, ' ');
    std::fprintf(to, "\r%s [%s] %3d%%", name.c_str(), bar.c_str(), percent);
    std::fflush(to);
}

ranked_counts::ranked_counts(std::size_t bound) : limit(bound > 0 ? bound : 1) {}

bool ranked_counts::less(std::size_t a, std::size_t b) const {
    return entries[heap[a]].count < entries[heap[b]].count;
}

void ranked_counts::swap_at(std::size_t a, std::size_t b) {
    std::swap(heap[a], heap[b]);
    entries[heap[a]].heap_at = a;
    entries[heap[b]].heap_at = b;
}

void ranked_counts::sift_down(std::size_t at) {
    for (;;) {
        std::size_t least = at;
        for (std::size_t child : {2 * at + 1, 2 * at + 2})
            if (child < heap.size() && less(child, least))
                least = child;
        if (least == at)
            return;
        swap_at(at, least);
        at = least;
    }
}

void ranked_counts::sift_up(std::size_t at) {
    while (at > 0 && less(at, (at - 1) / 2)) {
        swap_at(at, (at - 1) / 2);
        at = (at - 1) / 2;
    }
}

void ranked_counts::add(std::initializer_list<std::string_view> columns) {
    ++total;
    std::string key = joined(columns);
    if (auto it = index.find(key); it != index.end()) {
        entry& e = entries[it->second];
        ++e.count;
        sift_down(e.heap_at);
        return;
    }
    std::vector<std::string> parts(columns.begin(), columns.end());
    if (entries.size() < limit) {
        entries.push_back({std::move(parts), 1, 0, heap.size()});
        heap.push_back(entries.size() - 1);
        index.emplace(std::move(key), entries.size() - 1);
        sift_up(heap.size() - 1);
        return;
    }
    // The least counted key gives its place to the new one, which takes its
    // count over as meetings it may not have had.
    const std::size_t replaced = heap.front();
    entry& e = entries[replaced];
    index.erase(joined(e.columns));
    e.columns = std::move(parts);
    e.missed = e.count;
    ++e.count;
    index.emplace(std::move(key), replaced);
    sift_down(0);
}

std::vector<ranked_counts::line> ranked_counts::ranked() const {
    std::vector<line> lines;
    lines.reserve(entries.size());
    for (const entry& e : entries)
        lines.push_back({e.columns, e.count - e.missed});
    std::sort(lines.begin(), lines.end(), [](const line& a, const line& b) {
        if (a.count != b.count)
            return a.count > b.count;
        return a.columns < b.columns;
    });
    return lines;
}

std::uint64_t ranked_counts::rest() const {
    std::uint64_t kept = 0;
    for (const entry& e : entries)
        kept += e.count - e.missed;
    return total - kept;
}

void ranked_counts::print(std::FILE* to, std::string_view what) const {
    for (const line& l : ranked()) {
        std::string text;
        for (const std::string& column : l.columns)
            text += common::escaped(column, common::escape_use::column) + " ";
        text += std::to_string(l.count);
        std::fprintf(to, "%s\n", text.c_str());
    }
    if (const std::uint64_t missed = rest(); missed > 0)
        std::fprintf(to, "%llu more %.*s, not listed (the list keeps the %zu most frequent)\n",
                     static_cast<unsigned long long>(missed), static_cast<int>(what.size()),
                     what.data(), limit);
}

} // namespace cli
