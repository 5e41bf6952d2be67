// SPDX-License-Identifier: GPL-3.0-or-later
// What zelmora-tag shows beside a run: the progress bar of a large log and
// the lists of --missing and --conflicts, in memory that stays bounded
// however many distinct values a log holds. Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cli {

// A bar on a terminal's standard error for logs large enough to wait for.
class progress_bar {
public:
    // `name` as messages show it (escaped); nothing shows unless `shown`.
    progress_bar(std::FILE* to, std::string name, bool shown);
    ~progress_bar();
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;
    void begin(std::int64_t length);
    void advance(std::int64_t done);

    // The smallest log that shows a bar.
    static constexpr std::int64_t smallest = std::int64_t(16) << 20;

private:
    std::FILE* to;
    std::string name;
    bool wanted;
    bool shown = false;
    std::int64_t total = 0;
    int last = -1;
};

// How often each key (a few columns: a callsign, or a callsign and two
// districts) was met, most frequent first, in bounded memory. Up to `bound`
// distinct keys every count is exact. Beyond it a new key takes the place of
// the least counted one (the space-saving rule of Metwally, Agrawal and El
// Abbadi): whatever was met more often than once in `bound` times stays
// listed, each kept key counts from when it entered the list, and what the
// kept counts miss is the rest, told as one number.
class ranked_counts {
public:
    explicit ranked_counts(std::size_t bound = default_bound);

    // One meeting of the key made of `columns`.
    void add(std::initializer_list<std::string_view> columns);

    struct line {
        std::vector<std::string> columns;
        std::uint64_t count;
    };
    // The kept keys, most frequent first, equal counts in byte order of
    // their columns.
    std::vector<line> ranked() const;
    // The meetings the kept counts do not hold; 0 while every count is exact.
    std::uint64_t rest() const;
    std::size_t bound() const { return limit; }

    // "COLUMN... COUNT" lines, each column escaped for a column, then a
    // line "N more <what>, not listed (the list keeps the <bound> most
    // frequent)" when there is a rest.
    void print(std::FILE* to, std::string_view what) const;

    static constexpr std::size_t default_bound = 10000;

private:
    struct entry {
        std::vector<std::string> columns;
        std::uint64_t count = 0;
        std::uint64_t missed = 0; // meetings counted for the key it replaced
        std::size_t heap_at = 0;
    };
    std::size_t limit;
    std::uint64_t total = 0;
    std::vector<entry> entries;
    std::vector<std::size_t> heap;                      // entry indices, least counted at the top
    std::unordered_map<std::string, std::size_t> index; // joined columns: entry

    void sift_down(std::size_t at);
    void sift_up(std::size_t at);
    bool less(std::size_t a, std::size_t b) const;
    void swap_at(std::size_t a, std::size_t b);
};

} // namespace cli
