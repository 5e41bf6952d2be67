// SPDX-License-Identifier: GPL-3.0-or-later
// The RDA district form, the hint for values that miss it, and the compiled
// list of STATE codes against the data file it is generated from.
#include "processing/rda.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace {

using processing::district_kind;

struct FormCase {
    const char* name;
    const char* value;
    district_kind kind;
    bool district; // a current district in the normal form
    std::optional<std::string> meant;
    std::optional<std::string> counted;
    const char* oblast; // the oblast's letters, nullptr for none
};

const FormCase form_cases[] = {
    {"district", "MO-13", district_kind::district, true, std::nullopt, "MO-13", "MO"},
    {"zabaykalsky", "ZK-01", district_kind::district, true, std::nullopt, "ZK-01", "ZK"},
    {"kaliningrad", "KA-05", district_kind::district, true, std::nullopt, "KA-05", "KA"},
    {"deletedDistrict", "KA-01", district_kind::deleted, false, std::nullopt, "KA-01", "KA"},
    {"deletedOblast", "AB-01", district_kind::deleted, false, std::nullopt, "AB-01", "AB"},
    {"deletedOblastNumberZero", "AB-00", district_kind::no_district, false, std::nullopt,
     std::nullopt, "AB"},
    {"noSuchNumber", "MO-99", district_kind::no_district, false, std::nullopt, std::nullopt, "MO"},
    {"numberZero", "MO-00", district_kind::no_district, false, std::nullopt, std::nullopt, "MO"},
    {"adifStateOfZabaykalsky", "CT-01", district_kind::no_district, false, std::nullopt,
     std::nullopt, "ZK"},
    {"contestForm", "TB02", district_kind::other_spelling, false, "TB-02", "TB-02", "TB"},
    {"lowerCase", "tb-02", district_kind::other_spelling, false, "TB-02", "TB-02", "TB"},
    {"lowerCaseContestForm", "tb02", district_kind::other_spelling, false, "TB-02", "TB-02", "TB"},
    {"mixedCase", "Mo-13", district_kind::other_spelling, false, "MO-13", "MO-13", "MO"},
    {"contestFormOfDeleted", "ka01", district_kind::other_spelling, false, "KA-01", "KA-01", "KA"},
    {"lowerCaseNoSuchNumber", "mo-99", district_kind::no_district, false, std::nullopt,
     std::nullopt, "MO"},
    {"noSuchOblast", "XY-12", district_kind::no_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"noSuchOblastContestForm", "XY12", district_kind::no_district, false, std::nullopt,
     std::nullopt, nullptr},
    {"oneDigit", "MO-1", district_kind::not_district, false, std::nullopt, std::nullopt, nullptr},
    {"threeDigits", "MO-123", district_kind::not_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"letterForDigit", "MO-1A", district_kind::not_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"otherSeparator", "MO_13", district_kind::not_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"blankAround", " MO-13", district_kind::not_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"trailingBlank", "MO-13 ", district_kind::not_district, false, std::nullopt, std::nullopt,
     nullptr},
    {"cyrillicLetters", "\xD0\x9C\xD0\x9E-13", district_kind::not_district, false, std::nullopt,
     std::nullopt, nullptr},
    {"empty", "", district_kind::not_district, false, std::nullopt, std::nullopt, nullptr},
    {"regionOnly", "MO", district_kind::not_district, false, std::nullopt, std::nullopt, nullptr},
};

class Form : public ::testing::TestWithParam<FormCase> {};

TEST_P(Form, kindAndDistrictAndMeantDistrict) {
    const FormCase& c = GetParam();
    EXPECT_EQ(processing::is_rda_district(c.value), c.district);
    EXPECT_EQ(processing::meant_district(c.value), c.meant);
    EXPECT_EQ(processing::counted_district(c.value), c.counted);
    const processing::district_class k = processing::classify(c.value);
    EXPECT_EQ(k.kind, c.kind);
    if (c.oblast) {
        ASSERT_NE(k.oblast, nullptr);
        EXPECT_EQ(k.oblast->code, c.oblast);
    } else {
        EXPECT_EQ(k.oblast, nullptr);
    }
    // The normal form is there for every value of a district's shape, and a
    // district of the list is found by it.
    const auto normal = processing::normal_district(c.value);
    EXPECT_EQ(normal.has_value(), c.kind != district_kind::not_district);
    if (normal) {
        EXPECT_EQ(k.normal, *normal);
        EXPECT_EQ(k.district, processing::find_district(normal->view()));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Form, ::testing::ValuesIn(form_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Districts, findDistrict_namesAndOblastsFromTheList) {
    const processing::rda_district* d = processing::find_district("TB-02");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "Oktyabrsky District of Tambov");
    EXPECT_FALSE(d->deleted);
    EXPECT_EQ(processing::oblast_of(*d).code, "TB");
    EXPECT_EQ(processing::oblast_of(*d).name_ru, "Тамбовская область");
    // A code listed under two DXCC entities is one district, named by its
    // first line.
    ASSERT_NE(processing::find_district("AR-32"), nullptr);
    EXPECT_EQ(processing::find_district("AR-32")->name, "Franz Joseph Land");
    EXPECT_EQ(processing::find_district("tb-02"), nullptr);
    EXPECT_EQ(processing::find_district("TB02"), nullptr);
    EXPECT_EQ(processing::find_district("AB-01"), nullptr);
    EXPECT_TRUE(processing::find_district("KA-04")->deleted);
}

TEST(Districts, zabaykalsky_lettersZkAdifStateCt) {
    const processing::rda_oblast* zk = processing::find_oblast("ZK");
    ASSERT_NE(zk, nullptr);
    EXPECT_EQ(processing::find_oblast("CT"), zk);
    EXPECT_EQ(zk->adif_state, "CT");
    EXPECT_EQ(zk->name_ru, "Забайкальский край");
    EXPECT_EQ(zk->current, 41u);
    const auto list = processing::districts_of(*zk);
    ASSERT_EQ(list.size(), 41u);
    EXPECT_EQ(list.front().code, "ZK-01");
    EXPECT_EQ(list.back().code, "ZK-41");
    EXPECT_EQ(processing::adif_state("ZK-01"), "CT");
    EXPECT_EQ(processing::adif_state("zk-07"), "CT");
    EXPECT_EQ(processing::adif_state("MO-13"), "MO");
    EXPECT_EQ(processing::adif_state("mo-13"), "mo");
    EXPECT_EQ(processing::adif_state("XY-01"), "XY");
    EXPECT_EQ(processing::adif_state("M"), "M");
    EXPECT_EQ(processing::find_oblast("zk"), nullptr);
    EXPECT_EQ(processing::find_oblast("XY"), nullptr);
    EXPECT_EQ(processing::find_oblast("ZK-01"), nullptr);
}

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

// Every place for counting gives back a code whose place it is, and a value
// has its normal form's place: the list's districts first, then the codes
// of the deleted oblasts; no place for a value that is no district.
TEST(Districts, placesForCounting_roundTripAndNormalForm) {
    const std::size_t places = processing::district_places();
    EXPECT_EQ(places, std::size(processing::rda_districts) + 6 * 99);
    for (std::size_t place = 0; place < places; ++place) {
        const processing::placed_district d = processing::district_at(place);
        SCOPED_TRACE(std::string(d.code.view()));
        ASSERT_NE(d.oblast, nullptr);
        EXPECT_EQ(processing::district_place(d.code.view()), place);
        EXPECT_EQ(d.entry != nullptr, place < std::size(processing::rda_districts));
        EXPECT_EQ(d.code.view().substr(0, 2), d.oblast->code);
        const auto kind = processing::classify(d.code.view()).kind;
        EXPECT_TRUE(kind == district_kind::district || kind == district_kind::deleted);
    }
    EXPECT_EQ(processing::district_place("tb02"), processing::district_place("TB-02"));
    EXPECT_EQ(processing::district_place("ab-07"), processing::district_place("AB-07"));
    for (const char* none : {"MO-99", "CT-01", "AB-00", "XY-01", "Moscow", "", "TB-2"})
        EXPECT_EQ(processing::district_place(none), processing::no_place) << none;
}

// Every district of the data file is compiled in once, by its first line,
// with its name, deleted mark and oblast; every oblast names an ADIF STATE
// code and has its Russian name, and its counts agree with the list.
TEST(Districts, compiledList_matchesDataFiles) {
    std::istringstream lines(testsupport::read_file(ZELMORA_RDA_DISTRICTS));
    std::map<std::string, std::pair<std::string, bool>> first;
    std::size_t listed = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream columns(line);
        std::string dxcc, code, name, deleted;
        std::getline(columns, dxcc, '|');
        std::getline(columns, code, '|');
        std::getline(columns, name, '|');
        std::getline(columns, deleted);
        first.emplace(code, std::make_pair(name, deleted == "1"));
        ++listed;
    }
    EXPECT_EQ(listed, 2763u);
    ASSERT_EQ(std::size(processing::rda_districts), first.size());
    for (const auto& [code, entry] : first) {
        SCOPED_TRACE(code);
        const processing::rda_district* d = processing::find_district(code);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, code);
        EXPECT_EQ(d->name, entry.first);
        EXPECT_EQ(d->deleted, entry.second);
        EXPECT_EQ(processing::oblast_of(*d).code, code.substr(0, 2));
        EXPECT_EQ(processing::is_rda_district(code), !entry.second);
    }

    std::istringstream oblast_lines(testsupport::read_file(ZELMORA_RDA_OBLASTS));
    std::size_t oblasts = 0, current = 0;
    for (std::string line; std::getline(oblast_lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream columns(line);
        std::string letters, state, name_ru;
        std::getline(columns, letters, '|');
        std::getline(columns, state, '|');
        std::getline(columns, name_ru);
        SCOPED_TRACE(line);
        const processing::rda_oblast* o = processing::find_oblast(letters);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(processing::find_oblast(state), o);
        EXPECT_EQ(o->adif_state, state);
        EXPECT_EQ(o->name_ru, name_ru);
        EXPECT_EQ(o->name, processing::state_name(state));
        EXPECT_EQ(o->deleted, processing::find_state(state)->deleted);
        std::size_t of_oblast = 0, current_of_oblast = 0;
        for (const auto& [code, entry] : first)
            if (code.starts_with(letters)) {
                ++of_oblast;
                current_of_oblast += entry.second ? 0 : 1;
            }
        EXPECT_EQ(o->listed, of_oblast);
        EXPECT_EQ(o->current, current_of_oblast);
        EXPECT_EQ(processing::districts_of(*o).size(), of_oblast);
        // A deleted oblast has no current district of the list.
        if (o->deleted) {
            EXPECT_EQ(o->current, 0u);
        }
        current += o->current;
        ++oblasts;
    }
    EXPECT_EQ(oblasts, 89u);
    EXPECT_EQ(std::size(processing::rda_oblasts), 89u);
    EXPECT_EQ(current, 2685u);
}

} // namespace
