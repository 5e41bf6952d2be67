// SPDX-License-Identifier: GPL-3.0-or-later
// Engine test helpers: a writer into memory and runs over any buffer size.
#pragma once

#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "support/tempdir.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct string_writer {
    std::string bytes;
    std::size_t calls = 0;
    bool write(const void* data, std::size_t count) {
        bytes.append(static_cast<const char*>(data), count);
        ++calls;
        return true;
    }
};

template <std::size_t N>
std::string run_engine(const std::string& input_path, const processing::hashmapper& table) {
    string_writer out;
    processing::processor<N, processing::hashmapper, string_writer> engine(input_path, &table,
                                                                           &out);
    engine.process();
    return out.bytes;
}

// Everything a run tells: the output, what the hooks heard and the counts.
struct engine_report {
    std::string output;
    std::vector<std::string> missing;
    std::vector<std::string> conflicts; // "CALLSIGN CARRIED TABLE"
    std::vector<std::string> districts; // "CALLSIGN DISTRICT"
    std::uint64_t examined = 0, tagged = 0, not_found = 0, already_tagged = 0, conflicted = 0;
    bool operator==(const engine_report&) const = default;
};

template <std::size_t N>
engine_report run_reporting(const std::string& input_path, const processing::hashmapper& table) {
    engine_report r;
    string_writer out;
    processing::progress hooks;
    hooks.missing = [&](std::string_view call) { r.missing.emplace_back(call); };
    hooks.conflict = [&](std::string_view call, std::string_view carried, std::string_view in) {
        r.conflicts.push_back(std::string(call) + " " + std::string(carried) + " " +
                              std::string(in));
    };
    hooks.district = [&](const processing::contact_district& c) {
        r.districts.push_back(std::string(c.callsign) + " " + std::string(c.district));
    };
    processing::processor<N, processing::hashmapper, string_writer> engine(input_path, &table, &out,
                                                                           hooks);
    engine.process();
    r.output = out.bytes;
    r.examined = engine.examined();
    r.tagged = engine.tagged();
    r.not_found = engine.not_found();
    r.already_tagged = engine.already_tagged();
    r.conflicted = engine.conflicts();
    return r;
}

} // namespace testsupport
