// SPDX-License-Identifier: GPL-3.0-or-later
// The RDA district form, the hint for values that miss it, and the compiled
// list of STATE codes against the data file it is generated from.
#include "processing/rda.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

namespace {

struct FormCase {
    const char* name;
    const char* value;
    bool district;
    std::optional<std::string> meant;
};

const FormCase form_cases[] = {
    {"district", "MO-12", true, std::nullopt},
    {"deletedOblast", "AB-01", true, std::nullopt},
    {"kaliningrad", "KA-05", true, std::nullopt},
    {"contestForm", "TB02", false, "TB-02"},
    {"lowerCase", "tb-02", false, "TB-02"},
    {"lowerCaseContestForm", "tb02", false, "TB-02"},
    {"mixedCase", "Mo-12", false, "MO-12"},
    {"noSuchOblast", "XY-12", false, std::nullopt},
    {"noSuchOblastContestForm", "XY12", false, std::nullopt},
    {"oneDigit", "MO-1", false, std::nullopt},
    {"threeDigits", "MO-123", false, std::nullopt},
    {"letterForDigit", "MO-1A", false, std::nullopt},
    {"otherSeparator", "MO_12", false, std::nullopt},
    {"blankAround", " MO-12", false, std::nullopt},
    {"trailingBlank", "MO-12 ", false, std::nullopt},
    {"empty", "", false, std::nullopt},
    {"regionOnly", "MO", false, std::nullopt},
};

class Form : public ::testing::TestWithParam<FormCase> {};

TEST_P(Form, districtAndMeantDistrict) {
    const FormCase& c = GetParam();
    EXPECT_EQ(processing::is_rda_district(c.value), c.district);
    EXPECT_EQ(processing::meant_district(c.value), c.meant);
    const std::optional<std::string> counted =
        c.district ? std::optional<std::string>(c.value) : c.meant;
    EXPECT_EQ(processing::counted_district(c.value), counted);
}

INSTANTIATE_TEST_SUITE_P(Values, Form, ::testing::ValuesIn(form_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateCodes, namesOfCodes_currentNameOfARenamedCode) {
    EXPECT_EQ(processing::state_name("MO"), "Moscowskaya oblast");
    EXPECT_EQ(processing::state_name("AB"), "Aginsky Buryatsky Autonomous Okrug");
    EXPECT_EQ(processing::state_name("PM"), "Perm`");
    EXPECT_EQ(processing::state_name("XY"), "");
    EXPECT_EQ(processing::state_name("mo"), "");
    EXPECT_TRUE(processing::is_state_code("YR"));
    EXPECT_FALSE(processing::is_state_code("yr"));
    EXPECT_FALSE(processing::is_state_code("Y"));
}

// Every code of the data file is compiled in, sorted and once, with the
// name that is valid today and whether it is deleted.
TEST(StateCodes, compiledList_matchesDataFile) {
    const std::string text = testsupport::read_file(ZELMORA_ADIF_RUSSIA);
    std::istringstream lines(text);
    std::size_t listed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream columns(line);
        std::string dxcc, code, name, valid;
        std::getline(columns, dxcc, '|');
        std::getline(columns, code, '|');
        std::getline(columns, name, '|');
        std::getline(columns, valid);
        SCOPED_TRACE(line);
        EXPECT_TRUE(processing::is_state_code(code));
        if (!valid.starts_with("before ")) {
            EXPECT_EQ(processing::state_name(code), name);
        }
        ++listed;
    }
    const auto& states = processing::rda_states;
    EXPECT_TRUE(std::is_sorted(std::begin(states), std::end(states),
                               [](const auto& a, const auto& b) { return a.code < b.code; }));
    EXPECT_EQ(std::adjacent_find(std::begin(states), std::end(states),
                                 [](const auto& a, const auto& b) { return a.code == b.code; }),
              std::end(states));
    // PM is listed twice: once before and once from its renaming.
    EXPECT_EQ(std::size(states), listed - 1);
    EXPECT_EQ(std::count_if(std::begin(states), std::end(states),
                            [](const auto& s) { return s.deleted; }),
              6);
}

} // namespace
