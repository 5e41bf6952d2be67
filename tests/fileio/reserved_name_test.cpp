// SPDX-License-Identifier: GPL-3.0-or-later
// The rule of the names Windows keeps for devices, as text: the same on
// every system. (Wine takes COM¹ for a plain name, so only the rule itself
// shows that Windows 10 and 11 do not.)
#include "fileio/reserved_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct ReservedCase {
    const char* name;
    std::string path;
    bool reserved;
};
void PrintTo(const ReservedCase& c, std::ostream* out) {
    *out << c.name;
}

const ReservedCase reserved_cases[] = {
    {"con", "CON", true},
    {"conLowerCaseInFolder", "C:\\Logs\\con", true},
    {"nulWithExtension", "logs/nul.adi", true},
    {"nulWithTwoExtensions", "NUL.tar.gz", true},
    {"auxBlankBeforeDot", "aux .adi", true},
    {"prnAfterDrive", "D:prn", true},
    {"conout", "conout$.txt", true},
    {"com1", "COM1", true},
    {"com9WithExtension", "com9.txt", true},
    {"lpt5MixedCase", "lPt5.log", true},
    {"comSuperscriptOne", "COM\xC2\xB9", true},
    {"comSuperscriptTwoWithExtension", "com\xC2\xB2.adi", true},
    {"comSuperscriptThreeInFolder", "logs\\Com\xC2\xB3", true},
    {"lptSuperscriptOneBlankBeforeDot", "LPT\xC2\xB9 .txt", true},
    {"lptSuperscriptTwo", "lpt\xC2\xB2", true},
    {"lptSuperscriptThreeWithExtension", "LPT\xC2\xB3.log", true},
    {"comSuperscriptFourIsAFile", "COM\xE2\x81\xB4", false},
    {"comSuperscriptOneThenLetterIsAFile", "COM\xC2\xB9x.adi", false},
    {"lptSuperscriptOneTwiceIsAFile", "LPT\xC2\xB9\xC2\xB9", false},
    {"lonePrefixOfSuperscriptIsAFile", "COM\xC2", false},
    {"comNoDigitIsAFile", "COM.adi", false},
    {"com10IsAFile", "COM10.adi", false},
    {"com0IsAFile", "COM0", false},
    {"nullIsAFile", "nullog.adi", false},
    {"deviceAsFolderOnlyIsAFile", "NUL/log.adi", false},
    {"plainLog", "my.adi", false},
    {"emptyName", "", false},
};

class ReservedName : public ::testing::TestWithParam<ReservedCase> {};

TEST_P(ReservedName, deviceNamesKnown_otherNamesAreFiles) {
    const ReservedCase& c = GetParam();
    EXPECT_EQ(fileio::detail::is_reserved_name(c.path), c.reserved) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Table, ReservedName, ::testing::ValuesIn(reserved_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
