// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The same on every system: single in a path, doubled where an x or a
    // backslash follows in print.
    {"backslashInPath", "C:\\Logs\\my.adi", "C:\\Logs\\my.adi"},
    {"backslashBeforeX", "C:\\log\\x1b", "C:\\log\\\\x1b"},
    {"backslashBeforeBackslash", "a\\\\b", "a\\\\\\b"},
    {"backslashBeforeEscapedByte", "a\\\x1b", "a\\\\\\x1b"},
    {"backslashAtEnd", "a\\", "a\\"},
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

// In a column, blanks and quotes are escaped too and an empty value shows.
const Case column_cases[] = {
    {"empty", "", "\"\""},
    {"blanks", "MO 13 X1", "MO\\x2013\\x20X1"},
    {"quotes", "\"\"", "\\x22\\x22"},
    {"backslashBeforeBlank", "a\\ b", "a\\\\\\x20b"},
    {"plain", "MO-13", "MO-13"},
};

class EscapedColumn : public testing::TestWithParam<Case> {};

TEST_P(EscapedColumn, blanksAndQuotesShowAsHex) {
    EXPECT_EQ(common::escaped(GetParam().input, common::escape_use::column), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EscapedColumn, testing::ValuesIn(column_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The printed text read back by the rule: \\ is a backslash, \xHH a byte,
// any other backslash itself; "" alone an empty column.
std::string read_back(const std::string& shown, common::escape_use use) {
    if (use == common::escape_use::column && shown == "\"\"")
        return "";
    std::string out;
    for (std::size_t i = 0; i < shown.size();) {
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
            out += '\\';
            i += 2;
        } else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(shown.substr(i + 2, 2), nullptr, 16));
            i += 4;
        } else {
            out += shown[i++];
        }
    }
    return out;
}

// Every text of up to four characters from the troublesome ones reads back
// as it was, in both uses; a column holds no blank.
TEST(Escaped, shortTexts_readBackWhole) {
    const std::string alphabet[] = {"\\",   "x",    "1",    " ",    "\"",
                                    "\x1b", "\xc2", "\x9b", "\xd0", "\xd0\xb9"};
    std::vector<std::string> texts{""};
    for (std::size_t from = 0, length = 0; length < 4; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (const std::string& piece : alphabet)
                texts.push_back(texts[i] + piece);
        from = to;
    }
    for (const std::string& text : texts)
        for (common::escape_use use : {common::escape_use::text, common::escape_use::column}) {
            const std::string shown = common::escaped(text, use);
            ASSERT_EQ(read_back(shown, use), text) << shown;
            if (use == common::escape_use::column) {
                ASSERT_EQ(shown.find(' '), std::string::npos) << shown;
            }
        }
}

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
