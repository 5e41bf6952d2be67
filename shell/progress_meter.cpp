// SPDX-License-Identifier: GPL-3.0-or-later
#include "progress_meter.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

namespace shell {

progress_scale::progress_scale(std::int64_t bytes) : length(std::max<std::int64_t>(bytes, 0)) {
    // A length beyond INT_MAX is halved until it fits. 3221225472 bytes give shift 1 and a maximum
    // of 1610612736, so one step of the bar stands for two bytes.
    while ((length >> shift) > INT_MAX)
        ++shift;
}

int progress_scale::maximum() const {
    // Length 0 would give a range of 0 to 0, hence the floor of 1.
    return std::max(1, static_cast<int>(length >> shift));
}

int progress_scale::position(std::int64_t total) const {
    // Of unknown length: full as soon as anything arrived.
    if (length == 0)
        return total > 0 ? 1 : 0;
    // Clamping before the shift keeps the result within maximum(), and so within an int, even when
    // more bytes arrive than announced.
    return static_cast<int>(std::clamp<std::int64_t>(total, 0, length) >> shift);
}

progress_meter::progress_meter(port& window, std::function<clock::time_point()> now)
    : window(window), now(std::move(now)) {}

void progress_meter::begin(std::int64_t bytes) {
    length = bytes;
    done = 0;
    scale = progress_scale(bytes);
    // Makes the first advance() of this transfer show at once, whatever time `last` kept from the
    // one before.
    painted = false;
    window.set_progress_range(scale.maximum());
}

bool progress_meter::advance(std::int64_t total) {
    done = total;
    const clock::time_point at = now();
    // With an unknown length nothing counts as complete, so such a transfer is throttled to its
    // end.
    const bool complete = length > 0 && total >= length;
    if (!complete && painted && at - last < repaint_interval)
        return false;
    window.set_progress_position(scale.position(total));
    painted = true;
    last = at;
    return true;
}

int progress_meter::percent() const {
    if (length <= 0)
        return -1;
    const std::int64_t part = std::clamp<std::int64_t>(done, 0, length);
    // Without overflow for lengths up to 2^63 / 100.
    const std::int64_t share =
        length > INT64_MAX / 100 ? part / (length / 100) : part * 100 / length;
    return static_cast<int>(std::min<std::int64_t>(share, 100));
}

void progress_meter::end() {
    window.set_progress_position(0);
}

} // namespace shell
