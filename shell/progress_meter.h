// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar's rules, one place for the tagging run and the download:
// a length of any size scaled into the bar's int range, a range of at least
// 1 (0 to 0 would draw a busy indicator), and at most about thirty repaints
// a second (one costs about half a millisecond), the last position always
// shown. Plain C++, no Qt.
#pragma once

#include "port.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace shell {

// A length in bytes as the bar counts it: in steps of a power of two bytes
// when it exceeds an int.
class progress_scale {
public:
    explicit progress_scale(std::int64_t length);
    // At least 1.
    int maximum() const;
    // `total` bytes, kept within 0 and the length.
    int position(std::int64_t total) const;

private:
    std::int64_t length;
    int shift = 0;
};

class progress_meter {
public:
    using clock = std::chrono::steady_clock;
    // Shortest time between two repaints.
    static constexpr std::chrono::milliseconds repaint_interval{33};

    explicit progress_meter(port& window, std::function<clock::time_point()> now = clock::now);

    // A transfer of `length` bytes begins (0 or less: of unknown length).
    void begin(std::int64_t length);
    // `total` bytes are done. Shown when the interval has passed since the
    // last repaint, or when the transfer is complete; true when shown.
    bool advance(std::int64_t total);
    // The share of the length done at the last advance, 0 to 100; -1 for a
    // transfer of unknown length.
    int percent() const;
    // The bar back at 0.
    void end();

private:
    port& window;
    std::function<clock::time_point()> now;
    progress_scale scale{0};
    std::int64_t length = 0;
    std::int64_t done = 0;
    bool painted = false;
    clock::time_point last;
};

} // namespace shell
