// SPDX-License-Identifier: GPL-3.0-or-later
#include "districts.h"

#include "hashmapper.h"
#include "processor.h"
#include "rda.h"
#include "run_source.h"

#include <chrono>
#include <utility>

namespace processing {

void district_summary::add(std::string_view district) {
    if (auto counted_as = counted_district(district)) {
        ++worked[*counted_as];
    } else {
        ++others;
        return;
    }
    ++counted;
}

void district_summary::add(const contact_district& contact) {
    add(contact.district);
}

std::vector<district_summary::oblast> district_summary::oblasts() const {
    std::vector<oblast> list;
    // The map is sorted by district, so an oblast's districts are together.
    for (const auto& [district, contacts] : worked) {
        const std::string_view code = std::string_view(district).substr(0, 2);
        if (list.empty() || list.back().code != code) {
            const rda_oblast* of = find_oblast(code); // counted districts have one
            list.push_back({of->code, of->name, 0, 0});
        }
        ++list.back().districts;
        list.back().contacts += contacts;
    }
    return list;
}

std::string district_summary::text() const {
    std::string out = std::to_string(districts()) + " RDA districts worked in " +
                      std::to_string(contacts()) + " contacts\n";
    for (const oblast& o : oblasts()) {
        out += o.code;
        out += ' ';
        out += o.name;
        out += ": " + std::to_string(o.districts) + " districts, " + std::to_string(o.contacts) +
               " contacts\n";
    }
    if (others > 0)
        out += std::to_string(others) +
               " contacts with a district that is not an RDA district, not "
               "counted\n";
    return out;
}

namespace {

// A CSV field in quotes, its own quotes doubled.
std::string quoted(std::string_view field) {
    std::string out = "\"";
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

// The engine's writer for a run that writes nothing.
struct null_writer {
    bool write(const void*, std::size_t) { return true; }
};

} // namespace

std::string district_summary::csv() const {
    std::string out = "STATE,name,districts,contacts\r\n";
    for (const oblast& o : oblasts())
        out += std::string(o.code) + "," + quoted(o.name) + "," + std::to_string(o.districts) +
               "," + std::to_string(o.contacts) + "\r\n";
    out += ",\"total\"," + std::to_string(districts()) + "," + std::to_string(contacts()) + "\r\n";
    return out;
}

run_result count_districts(file_source input, const hashmapper* table, district_summary& summary,
                           progress hooks) {
    run_result result;
    const auto start = std::chrono::steady_clock::now();
    if (!input.opened()) {
        result.status = run_status::input_unopenable;
        result.error = input.open_error();
    } else {
        hooks.district = [&summary](const contact_district& c) { summary.add(c); };
        null_writer nothing;
        processor<65536, hashmapper, null_writer> engine(std::move(input), table, &nothing,
                                                         std::move(hooks));
        result.status = detail::run_engine(engine, result);
    }
    detail::set_elapsed(result, start);
    return result;
}

} // namespace processing
