// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a text that a terminal would act on, for the tests of what
// the programs print. POSIX test code only: Windows allows no control
// character in a file's name, so the tests that need it are POSIX ones.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// The positions of the controls in `text` other than the line feed, of DEL
// and of the C1 controls in UTF-8, each followed by a blank.
inline std::string raw_controls(const std::string& text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool c1 = c == 0xc2 && i + 1 < text.size() &&
                        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9f;
        if ((c < 0x20 && c != '\n') || c == 0x7f || c1)
            found += std::to_string(i) + " ";
    }
    return found;
}

} // namespace testsupport
