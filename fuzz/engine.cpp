// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the tagging engine: a log, and optionally extra table lines
// (dated ones too), from the fuzzer's bytes; the first byte's lowest bit
// asks for the district of the contest exchange. The output with the
// inserted fields taken out must be the input byte for byte, every
// insertion must be well formed from a table value or an exchange's
// district, and tiny buffers must give the output of the real one, with the
// same counts, conflicts and districts reported, also when a contact may
// hold only a few bytes.
#include "memfile.h"

#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "processing/rda.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Table lines in front of the log, when the input holds this separator.
constexpr std::string_view separator = "\n==LOG==\n";

constexpr std::string_view base_table = "UA9XYZ=XY-12\r\n"
                                        "R0AAA=QW-07\r\n"
                                        "UA1ONE=AB-01\n"
                                        "RA3A=MO\n"
                                        "UA3LONG=ZZ-99-LONG\n"
                                        "RZ9Z=A\n"
                                        "R9=QQ-01\n"
                                        "RA3AAA=TB-02\n"
                                        "RA0UAA=ZK-05\n"
                                        "UA9XYZ<20200101,20201231>=NS-13\n"
                                        "UA9XYZ<20210101,>=ZK-07\n"
                                        "UA9XYZ<20200601,20200630>=NS-15\n"
                                        "RA1DAT<,20191231>=MO-01\n";

struct checking_writer {
    std::string input;                   // the bytes that came through write
    std::string all;                     // everything, in order
    std::vector<std::string> insertions; // what came through write_inserted

    bool write(const void* data, std::size_t count) {
        input.append(static_cast<const char*>(data), count);
        all.append(static_cast<const char*>(data), count);
        return true;
    }
    bool write_inserted(const void* data, std::size_t count) {
        insertions.emplace_back(static_cast<const char*>(data), count);
        all.append(static_cast<const char*>(data), count);
        return true;
    }
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "engine property broken: %s\n", what);
    std::abort();
}

// What a run counted, each callsign reported as not found, each conflict
// and each contact's district.
struct counts {
    std::uint64_t examined, tagged, not_found, already_tagged, conflicts, otherwise, too_long;
    std::vector<std::string> missing, conflicted, districts;
    bool operator==(const counts&) const = default;
};

template <std::size_t N, std::size_t Hold = (std::size_t(1) << 20)>
checking_writer run(const std::string& path, const processing::hashmapper& table, bool exchange,
                    counts* counted = nullptr) {
    checking_writer out;
    std::vector<std::string> missing, conflicted, districts;
    processing::progress hooks;
    hooks.from_exchange = exchange;
    hooks.missing = [&](std::string_view call) { missing.emplace_back(call); };
    hooks.conflict = [&](std::string_view call, std::string_view carried, std::string_view in) {
        conflicted.push_back(std::string(call) + ' ' + std::string(carried) + ' ' +
                             std::string(in));
    };
    hooks.district = [&](const processing::contact_district& c) {
        districts.push_back(std::string(c.callsign) + ' ' + std::string(c.district) + ' ' +
                            std::to_string(static_cast<int>(c.source)) + (c.confirmed ? "+" : ""));
    };
    processing::processor<N, processing::hashmapper, checking_writer, processing::file_source, Hold>
        engine(path, &table, &out, hooks);
    engine.process();
    if (engine.not_found() != missing.size())
        fail("not-found count differs from the callsigns reported");
    if (engine.tagged() + engine.already_tagged() > engine.examined())
        fail("more outcomes than tags examined");
    if (engine.conflicts() != conflicted.size())
        fail("conflict count differs from the conflicts reported");
    if (engine.conflicts() > engine.already_tagged() + engine.tagged())
        fail("more conflicts than contacts with a district");
    if (engine.written_otherwise() > engine.already_tagged())
        fail("more districts written otherwise than contacts already tagged");
    if (districts.size() < engine.tagged())
        fail("a tagged contact without its district reported");
    if (counted)
        *counted = {engine.examined(),       engine.tagged(),    engine.not_found(),
                    engine.already_tagged(), engine.conflicts(), engine.written_otherwise(),
                    engine.too_long(),       std::move(missing), std::move(conflicted),
                    std::move(districts)};
    if (!engine.opened() || engine.read_failed())
        fail("the log could not be read");
    if (engine.tagged() != out.insertions.size())
        fail("tagged count differs from the insertions made");
    return out;
}

bool consume(std::string_view& s, std::string_view prefix) {
    if (!s.starts_with(prefix))
        return false;
    s.remove_prefix(prefix.size());
    return true;
}

// "<STATE:2>" the ADIF STATE of the value, then "<CNTY:n>" the value, each
// followed by one blank or neither; the value a table's value or, with the
// exchange asked for, a district of the list in its normal form.
void check_insertion(std::string_view s, const std::vector<std::string>& values, bool exchange) {
    std::string_view state;
    bool state_spaced = false;
    if (consume(s, "<STATE:2>")) {
        if (s.size() < 2)
            fail("STATE field cut short");
        state = s.substr(0, 2);
        s.remove_prefix(2);
        state_spaced = consume(s, " ");
    }
    if (!consume(s, "<CNTY:"))
        fail("no CNTY field");
    std::size_t length = 0;
    std::size_t digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
        length = length * 10 + static_cast<std::size_t>(s.front() - '0');
        s.remove_prefix(1);
        ++digits;
    }
    if (digits == 0 || !consume(s, ">") || s.size() < length)
        fail("CNTY length malformed");
    std::string_view value = s.substr(0, length);
    s.remove_prefix(length);
    const bool cnty_spaced = consume(s, " ");
    if (!s.empty())
        fail("bytes after the CNTY field");
    if (!state.empty() && (state != processing::adif_state(value) || state_spaced != cnty_spaced))
        fail("STATE is not the ADIF STATE of CNTY");
    if (value.size() < 2)
        fail("value of fewer than two bytes inserted");
    if (exchange && processing::normal_district(value) &&
        *processing::normal_district(value) == value && processing::find_district(value))
        return;
    for (const std::string& v : values)
        if (v == value)
            return;
    fail("inserted value is no table value");
}

// Every value a piece of the table text can give, cut where the loader cuts:
// a superset of the table's values, dated ones included.
std::vector<std::string> possible_values(std::string_view text) {
    std::vector<std::string> values;
    std::string line;
    auto take = [&](std::string piece) {
        piece = piece.substr(0, piece.find('\0'));
        if (!piece.empty() && piece.back() == '\n')
            piece.pop_back();
        if (auto eq = piece.find('='); eq != std::string::npos)
            values.push_back(piece.substr(eq + 1));
    };
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == 26)
            break;
        line += c;
        if (c == '\n' || line.size() == processing::hashmapper::piece_bytes) {
            take(line);
            line.clear();
        }
    }
    take(line);
    return values;
}

template <std::size_t N, std::size_t Hold>
void expect_same(const std::string& path, const processing::hashmapper& table, bool exchange,
                 const checking_writer& big, const counts& big_counts, const char* what) {
    counts small_counts;
    if (run<N, Hold>(path, table, exchange, &small_counts).all != big.all)
        fail(what);
    if (small_counts != big_counts)
        fail(what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::memfile log_file("log");
    static fuzzsupport::memfile table_file("table");

    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool exchange = size > 0 && (data[0] & 1) != 0;
    std::string table_text;
    std::string_view log = bytes;
    if (auto at = bytes.find(separator); at != std::string_view::npos) {
        table_text.assign(bytes.substr(0, at));
        table_text += '\n';
        log = bytes.substr(at + separator.size());
    }
    table_text += base_table;
    table_file.assign(table_text);
    log_file.assign(log);
    processing::hashmapper table(table_file.path());

    counts big_counts;
    checking_writer big = run<65536>(log_file.path(), table, exchange, &big_counts);
    if (big.input != log)
        fail("output without insertions differs from the input");
    const std::vector<std::string> values = possible_values(table_text);
    for (const std::string& insertion : big.insertions)
        check_insertion(insertion, values, exchange);

    // The hooks only listen: without them, the same output and counts.
    {
        checking_writer quiet;
        processing::progress hooks;
        hooks.from_exchange = exchange;
        processing::processor<65536, processing::hashmapper, checking_writer> engine(
            log_file.path(), &table, &quiet, hooks);
        engine.process();
        if (quiet.all != big.all)
            fail("the hooks change the output");
        if (engine.conflicts() != big_counts.conflicts ||
            engine.already_tagged() != big_counts.already_tagged)
            fail("the hooks change the counts");
    }

    // Small buffers put read boundaries inside tags, callsigns and the
    // contacts held; the counts must not change either.
    constexpr std::size_t hold = std::size_t(1) << 20;
    expect_same<1, hold>(log_file.path(), table, exchange, big, big_counts, "1-byte buffer");
    expect_same<7, hold>(log_file.path(), table, exchange, big, big_counts, "7-byte buffer");
    expect_same<33, hold>(log_file.path(), table, exchange, big, big_counts, "33-byte buffer");
    expect_same<64, hold>(log_file.path(), table, exchange, big, big_counts, "64-byte buffer");

    // A contact that may hold only 48 bytes: decided as early whatever the
    // buffer.
    counts short_counts;
    const checking_writer short_hold =
        run<65536, 48>(log_file.path(), table, exchange, &short_counts);
    if (short_hold.input != log)
        fail("output without insertions differs from the input, short hold");
    expect_same<1, 48>(log_file.path(), table, exchange, short_hold, short_counts,
                       "1-byte buffer, short hold");
    expect_same<7, 48>(log_file.path(), table, exchange, short_hold, short_counts,
                       "7-byte buffer, short hold");
    return 0;
}
