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
    std::vector<std::string> sources;   // "CALLSIGN DISTRICT SOURCE", "+" when confirmed
    std::uint64_t examined = 0, tagged = 0, not_found = 0, already_tagged = 0, conflicted = 0;
    std::uint64_t written_otherwise = 0, too_long = 0;
    bool operator==(const engine_report&) const = default;
};

inline const char* source_name(processing::district_source s) {
    switch (s) {
    case processing::district_source::log:
        return "log";
    case processing::district_source::table:
        return "table";
    case processing::district_source::exchange:
        return "exchange";
    }
    return "?";
}

// A run of the engine with a buffer of N bytes, holding at most Hold bytes of
// a contact, with every hook listening.
template <std::size_t N, std::size_t Hold = (std::size_t(1) << 20)>
engine_report run_reporting(const std::string& input_path, const processing::hashmapper& table,
                            bool from_exchange = false) {
    engine_report r;
    string_writer out;
    processing::progress hooks;
    hooks.from_exchange = from_exchange;
    hooks.missing = [&](std::string_view call) { r.missing.emplace_back(call); };
    hooks.conflict = [&](std::string_view call, std::string_view carried, std::string_view in) {
        r.conflicts.push_back(std::string(call) + " " + std::string(carried) + " " +
                              std::string(in));
    };
    hooks.district = [&](const processing::contact_district& c) {
        r.districts.push_back(std::string(c.callsign) + " " + std::string(c.district));
        r.sources.push_back(std::string(c.callsign) + " " + std::string(c.district) + " " +
                            source_name(c.source) + (c.confirmed ? "+" : ""));
    };
    processing::processor<N, processing::hashmapper, string_writer, processing::file_source, Hold>
        engine(input_path, &table, &out, hooks);
    engine.process();
    r.output = out.bytes;
    r.examined = engine.examined();
    r.tagged = engine.tagged();
    r.not_found = engine.not_found();
    r.already_tagged = engine.already_tagged();
    r.conflicted = engine.conflicts();
    r.written_otherwise = engine.written_otherwise();
    r.too_long = engine.too_long();
    return r;
}

} // namespace testsupport
