// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case cases[] = {
    {"empty", "", ""},
    {"plainAscii", "UA9XYZ my log.adi", "UA9XYZ my log.adi"},
    {"cyrillic", "/home/оператор/журнал.adi", "/home/оператор/журнал.adi"},
    {"threeAndFourByteCharacters", "€ 𝄞", "€ 𝄞"},
    {"titleSequence", "\x1b]0;owned\a", "\\x1b]0;owned\\x07"},
    {"csiSequence", "\x1b[2J", "\\x1b[2J"},
    {"lineEndsAndTab", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c"},
    {"zeroByte", std::string("a\0b", 3), "a\\x00b"},
    {"del", "a\x7f", "a\\x7f"},
#ifdef _WIN32
    // The folder separator stays as Windows prints it.
    {"backslash", "C:\\log\\x1b", "C:\\log\\x1b"},
#else
    {"backslash", "C:\\log\\x1b", "C:\\\\log\\\\x1b"},
#endif
    // U+009B is the one-character CSI, U+0085 the next-line control.
    {"c1Controls",
     "\xc2\x9b"
     "2J\xc2\x85",
     "\\xc2\\x9b2J\\xc2\\x85"},
    {"firstAfterC1", "\xc2\xa0", "\xc2\xa0"},
    {"loneContinuation", "a\x80z", "a\\x80z"},
    {"cutSequence", "\xd0", "\\xd0"},
    {"cutBeforeAscii", "\xe2\x82/x", "\\xe2\\x82/x"},
    {"overlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlongThreeBytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"beyondUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"latin1Byte", "caf\xe9", "caf\\xe9"},
    {"invalidLeads", "\xf8\xff", "\\xf8\\xff"},
};

class Escaped : public testing::TestWithParam<Case> {};

TEST_P(Escaped, controlsAndInvalidBytesShowAsHex) {
    EXPECT_EQ(common::escaped(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Escaped, testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Whatever the bytes, the result holds no control byte, DEL or C1 control.
TEST(Escaped, everyByteValue_givesNoControlByte) {
    for (int first = 0; first < 256; ++first)
        for (int second = 0; second < 256; ++second) {
            const std::string text{static_cast<char>(first), static_cast<char>(second)};
            const std::string out = common::escaped(text);
            for (std::size_t i = 0; i < out.size(); ++i) {
                const auto c = static_cast<unsigned char>(out[i]);
                ASSERT_TRUE(c >= 0x20 && c != 0x7f) << first << " " << second;
                if (c == 0xc2 && i + 1 < out.size()) {
                    ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xa0)
                        << first << " " << second;
                }
            }
        }
}

} // namespace
