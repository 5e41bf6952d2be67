// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming reader of ADIF records: the same records whatever the size
// of the pieces fed, fields read by their declared length, the header and
// odd specifiers passed over.
#include "processing/adif_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// Each record as "CALL|QSO_DATE|CNTY" with "-" for a field it lacks and
// "+" after a value that was cut.
std::vector<std::string> records_of(const std::string& log, std::size_t piece) {
    std::vector<std::string> out;
    processing::adif_records reader({"CALL", "QSO_DATE", "CNTY"},
                                    [&](const processing::adif_records::record& r) {
                                        std::string line;
                                        for (std::size_t f = 0; f < 3; ++f) {
                                            if (f)
                                                line += '|';
                                            line += r.has(f) ? std::string(r.value(f)) : "-";
                                            if (r.cut(f))
                                                line += '+';
                                        }
                                        out.push_back(line);
                                    });
    for (std::size_t at = 0; at < log.size(); at += piece)
        reader.feed(std::string_view(log).substr(at, piece));
    reader.finish();
    EXPECT_EQ(reader.records(), out.size());
    return out;
}

struct Case {
    const char* name;
    std::string log;
    std::vector<std::string> records;
};

const Case cases[] = {
    {"plain",
     "<CALL:4>R0AA<QSO_DATE:8>20240101<CNTY:5>KK-08<EOR>\n<CALL:5>UA1ZZ<EOR>",
     {"R0AA|20240101|KK-08", "UA1ZZ|-|-"}},
    {"header_fieldsDropped",
     "Exported by a logger <CALL:4>XXXX\n<ADIF_VER:5>3.1.4 <eoh>\n<CALL:4>R0AA<EOR>",
     {"R0AA|-|-"}},
    {"lowerCaseNamesAndTypes", "<call:4:s>R0AA <cnty:5:E>KK-08 <eor>", {"R0AA|-|KK-08"}},
    {"dataHoldsSpecifiers", "<COMMENT:20><CALL:4>XXXX<EOR>...<CALL:4>R0AA<EOR>", {"R0AA|-|-"}},
    {"lengthShorterThanText", "<CALL:4>R0AAXYZ<CNTY:5>KK-08<EOR>", {"R0AA|-|KK-08"}},
    {"fieldTwice_firstCounts", "<CALL:4>R0AA<CALL:4>UA1A<EOR>", {"R0AA|-|-"}},
    {"zeroLength_presentAndEmpty", "<CALL:4>R0AA<CNTY:0><EOR>", {"R0AA|-|"}},
    {"lastRecordWithoutEor", "<CALL:4>R0AA<EOR><CALL:4>UA1A", {"R0AA|-|-", "UA1A|-|-"}},
    {"recordWithoutWantedField_notHanded", "<BAND:3>20M<EOR><CALL:4>R0AA<EOR>", {"R0AA|-|-"}},
    {"oddSpecifiersPassedOver",
     "<Logger> <CALL:x>AB <CALL:>CD <:4>EF <CALL:4R0AA <CALL:4>R0AA<EOR>",
     {"R0AA|-|-"}},
    {"unclosedBracketThenField", "a < b <CALL:4>R0AA<EOR>", {"R0AA|-|-"}},
    {"longValue_cut",
     "<CALL:70>" + std::string(70, 'A') + "<CNTY:5>KK-08<EOR>",
     {std::string(64, 'A') + "+|-|KK-08"}},
    {"hugeField_skippedByLength",
     "<NOTES:100000>" + std::string(100000, '<') + "<CALL:4>R0AA<EOR>",
     {"R0AA|-|-"}},
    {"eorWithLength", "<CALL:4>R0AA<EOR:0><CALL:4>UA1A<EOR>", {"R0AA|-|-", "UA1A|-|-"}},
    {"lengthTooLong", "<CALL:1234567890123456789>R0AA<CALL:4>UA1A<EOR>", {"UA1A|-|-"}},
    {"endsInsideField", "<CALL:4>R0AA<CNTY:5>KK", {"R0AA|-|KK"}},
    {"empty", "", {}},
};

class AdifRecords : public ::testing::TestWithParam<Case> {};

TEST_P(AdifRecords, anyPieceSize_sameRecords) {
    const Case& c = GetParam();
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(64), c.log.size() + 1})
        EXPECT_EQ(records_of(c.log, piece), c.records) << "pieces of " << piece;
}

INSTANTIATE_TEST_SUITE_P(Adif, AdifRecords, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
