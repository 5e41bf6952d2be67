// SPDX-License-Identifier: GPL-3.0-or-later
// A seam for the number of processors: while an object lives, the file
// library acts as on a machine with that many (one: every read and write on
// the caller's thread; two or more: read ahead and written behind on helper
// threads), whatever the machine has. Test code only.
#pragma once

#include "fileio/threads.h"

#include <ostream>

namespace testsupport {

class cores {
public:
    explicit cores(unsigned count) : before(fileio::detail::cores_for_tests) {
        fileio::detail::cores_for_tests = count;
    }
    ~cores() { fileio::detail::cores_for_tests = before; }
    cores(const cores&) = delete;
    cores& operator=(const cores&) = delete;

private:
    unsigned before;
};

// The two ways a run goes, for tests that must hold in both.
struct CoresCase {
    const char* name;
    unsigned count;
};

inline void PrintTo(const CoresCase& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr CoresCase both_ways[] = {
    {"oneCore", 1},
    {"twoCores", 2},
};

} // namespace testsupport
