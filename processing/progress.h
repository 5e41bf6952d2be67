// What a tagging run reports while it reads, and where its caller may stop
// it: the engine's hooks, apart from the engine itself so that a window can
// drive a run without seeing the template. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace processing {

// What a run tells its caller while it reads, and where the caller may stop
// it. Every member may be left empty.
struct progress {
    // Once, before the first read: the input's length in bytes, -1 when the
    // input cannot be opened or its length cannot be told.
    std::function<void(std::int64_t length)> begin;
    // After every read that returned data: the bytes read so far in all.
    std::function<void(std::int64_t total)> advance;
    // After every read: true ends the run there.
    std::function<bool()> stop;
    // Every callsign that was looked up (a U or R call of its declared
    // length) and is not in the table, each time it is met.
    std::function<void(std::string_view callsign)> missing;
};

} // namespace processing
