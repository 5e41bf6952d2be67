// SPDX-License-Identifier: GPL-3.0-or-later
// The lists of --missing and --conflicts: exact counts up to their bound,
// the most frequent kept beyond it in bounded memory, the rest counted.
#include "cli/lists.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> shown(const cli::ranked_counts& counts) {
    std::vector<std::string> lines;
    for (const auto& l : counts.ranked()) {
        std::string line;
        for (const std::string& c : l.columns)
            line += c + "|";
        lines.push_back(line + std::to_string(l.count));
    }
    return lines;
}

TEST(RankedCounts, withinTheBound_exactCountsMostFrequentFirstThenByteOrder) {
    cli::ranked_counts counts(4);
    for (const char* call : {"UA9B", "UA9A", "UA9C", "UA9B", "UA9C", "UA9B", "UA9D"})
        counts.add({call});
    EXPECT_EQ(shown(counts), (std::vector<std::string>{"UA9B|3", "UA9C|2", "UA9A|1", "UA9D|1"}));
    EXPECT_EQ(counts.rest(), 0u);
}

// Columns are compared one by one, not as one text: ("A", "BC") and
// ("AB", "C") are two keys, in the order of their first column.
TEST(RankedCounts, columns_areKeptApart) {
    cli::ranked_counts counts;
    counts.add({"AB", "C"});
    counts.add({"A", "BC"});
    counts.add({"A", "BC"});
    counts.add({"A", "B C"});
    EXPECT_EQ(shown(counts), (std::vector<std::string>{"A|BC|2", "A|B C|1", "AB|C|1"}));
}

// Beyond the bound the least counted key gives way: a key met often stays,
// its count exact when it was kept from its first meeting; what the kept
// counts miss is the rest.
TEST(RankedCounts, beyondTheBound_frequentKeysStayTheRestIsCounted) {
    cli::ranked_counts counts(3);
    for (int i = 0; i < 100; ++i) {
        counts.add({"OFTEN"});
        counts.add({"ONCE" + std::to_string(i)});
    }
    const auto lines = counts.ranked();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].columns, std::vector<std::string>{"OFTEN"});
    EXPECT_EQ(lines[0].count, 100u);
    EXPECT_EQ(lines[1].count, 1u);
    EXPECT_EQ(lines[2].count, 1u);
    EXPECT_EQ(counts.rest(), 200u - 102u);
    EXPECT_EQ(counts.bound(), 3u);
}

// What print() writes for `counts`.
std::string printed(const cli::ranked_counts& counts) {
    testsupport::tempdir dir;
    std::FILE* to = std::fopen(dir.file("list").c_str(), "w+b");
    if (!to)
        return "(no file)";
    counts.print(to, "conflicts");
    std::fclose(to);
    return testsupport::read_file(dir.file("list"));
}

TEST(RankedCounts, print_escapesColumnsAndNamesTheRest) {
    cli::ranked_counts counts(1);
    counts.add({"UA9 X", ""});
    counts.add({"UA9Y", "MO-13"});
    EXPECT_EQ(printed(counts),
              "UA9Y MO-13 1\n1 more conflicts, not listed (the list keeps the 1 most frequent)\n");
    cli::ranked_counts blank;
    blank.add({"UA9 X", ""});
    EXPECT_EQ(printed(blank), "UA9\\x20X \"\" 1\n");
}

} // namespace
