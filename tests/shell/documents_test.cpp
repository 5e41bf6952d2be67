// SPDX-License-Identifier: GPL-3.0-or-later
// Every place that states the output name's rule in words gives examples
// that the code makes: the README, both manual pages, the --help text and
// the run's header. A document that drifts from the code fails here.
#include "processing/run.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

struct Document {
    const char* name;
    const char* path; // from the source folder
};
void PrintTo(const Document& d, std::ostream* out) {
    *out << d.name;
}

const Document documents[] = {
    {"readme", "README.md"},
    {"windowManual", "data/zelmora.1"},
    {"taggerManual", "cli/zelmora-tag.1"},
    {"taggerHelp", "cli/options.cpp"},
    {"runHeader", "processing/run.h"},
};

// The text as a reader sees it: no roff requests, quoting or line breaks.
std::string plain(std::string text) {
    text = std::regex_replace(text, std::regex(R"((^|\n)\.[A-Z]+ )"), "$1");
    text = std::regex_replace(text, std::regex(R"(\\n"\s*"|\\-|[`"])"), "");
    text = std::regex_replace(text, std::regex(R"(\s+(//\s*)?)"), " ");
    return text;
}

class OutputNameRule : public testing::TestWithParam<Document> {};

TEST_P(OutputNameRule, everyExample_isWhatTheCodeMakes) {
    const std::string text =
        plain(testsupport::read_file(std::string(ZELMORA_SOURCE) + "/" + GetParam().path));
    const std::regex example(R"(([^\s(,]+) gives ([^\s),;:]+?)[.,;:)]?(?=\s|$))");
    int examples = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), example), end; it != end; ++it) {
        const std::string input = (*it)[1].str();
        const std::string output = (*it)[2].str();
        if (input.find("_RDA") == std::string::npos && output.find("_RDA") == std::string::npos)
            continue;
        ++examples;
        EXPECT_EQ(processing::output_name(input), output) << input;
    }
    EXPECT_GE(examples, 1) << "no example of the output name";
    // The rule of an earlier version, which cut the name four characters
    // from its end.
    EXPECT_EQ(text.find("last four characters"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Documents, OutputNameRule, testing::ValuesIn(documents),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
