// SPDX-License-Identifier: GPL-3.0-or-later
// Every place that states the output name's rule in words gives examples
// that the code makes: the README, both manual pages, the --help text and
// the run's header. A document that drifts from the code fails here.
#include "processing/run.h"
#include "shell/texts.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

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

// The manual's page of each language names the window's captions as the
// window shows them (the mnemonic's '&' aside), and says what each key does.
struct ManualPage {
    const char* name;
    const char* path;
    std::int32_t language;
};
void PrintTo(const ManualPage& p, std::ostream* out) {
    *out << p.name;
}

const ManualPage manualPages[] = {
    {"english", "data/manual/zelmora.en.html", 1},
    {"russian", "data/manual/zelmora.ru.html", 0},
};

class ManualPages : public testing::TestWithParam<ManualPage> {};

TEST_P(ManualPages, captionsOfTheLanguageAndTheKeys) {
    const std::string page =
        testsupport::read_file(std::string(ZELMORA_SOURCE) + "/" + GetParam().path);
    ASSERT_FALSE(page.empty());
    for (shell::text id : {shell::text::open, shell::text::update, shell::text::start,
                           shell::text::cancel, shell::text::load_table, shell::text::learn,
                           shell::text::districts, shell::text::settings, shell::text::table_menu,
                           shell::text::help_menu, shell::text::about, shell::text::manual,
                           shell::text::language_menu, shell::text::button_save}) {
        std::string caption(shell::tr(GetParam().language, id));
        caption.erase(caption.find('&'), 1);
        EXPECT_NE(page.find(caption), std::string::npos) << caption;
    }
    for (const char* key : {"<kbd>F1</kbd>", "<kbd>F10</kbd>", "<kbd>Esc</kbd>", "<kbd>Alt</kbd>",
                            "<kbd>Ctrl</kbd>+<kbd>O</kbd>", "<kbd>Tab</kbd>"})
        EXPECT_NE(page.find(key), std::string::npos) << key;
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Documents, ManualPages, testing::ValuesIn(manualPages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
