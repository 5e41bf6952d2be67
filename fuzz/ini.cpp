// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the Config.ini rules: reading any text never fails, a value
// text reads as the integer rules say, and a written value reads back as
// written while every other line stays byte for byte and other keys read as
// before.
#include "settings/inifile.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "INI property broken: %s\n", what);
    std::abort();
}

// A section or key name as the program uses them: a known one, or letters
// and digits.
std::string pick_name(FuzzedDataProvider& in, const char* const* known, std::size_t count) {
    if (in.ConsumeBool())
        return known[in.ConsumeIntegralInRange<std::size_t>(0, count - 1)];
    std::string name;
    const std::size_t length = in.ConsumeIntegralInRange<std::size_t>(1, 8);
    static constexpr char letters[] = "abcXYZ019_";
    for (std::size_t i = 0; i < length; ++i)
        name += letters[in.ConsumeIntegralInRange<std::size_t>(0, sizeof letters - 2)];
    return name;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The integer rules, stated apart from the reader: "0x" with at least one hex
// digit; else a sign, then "$" and hex digits or decimal digits; the number
// must fit a signed 32-bit integer.
std::optional<std::int32_t> integer_model(std::string_view text) {
    auto digits = [](std::string_view s, int base) -> std::optional<unsigned long long> {
        unsigned long long v = 0;
        if (s.empty())
            return std::nullopt;
        auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
        if (ec != std::errc() || ptr != s.data() + s.size())
            return std::nullopt;
        return v;
    };
    std::optional<unsigned long long> magnitude;
    bool negative = false;
    if (text.size() >= 3 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        magnitude = digits(text.substr(2), 16);
    } else {
        if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
            negative = text[0] == '-';
            text.remove_prefix(1);
        }
        if (!text.empty() && text[0] == '$')
            magnitude = digits(text.substr(1), 16);
        else
            magnitude = digits(text, 10);
    }
    if (!magnitude)
        return std::nullopt;
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    if (*magnitude > limit)
        return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<long long>(*magnitude)
                                              : static_cast<long long>(*magnitude));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const sections[] = {"General", "Version", "general", "VERSION", "S"};
    static const char* const keys[] = {"Language", "Size", "Date", "LANGUAGE", "k"};
    FuzzedDataProvider in(data, size);
    const std::string section = pick_name(in, sections, std::size(sections));
    const std::string key = pick_name(in, keys, std::size(keys));
    const std::string other_section = pick_name(in, sections, std::size(sections));
    const std::string other_key = pick_name(in, keys, std::size(keys));
    const std::int32_t value = in.ConsumeIntegral<std::int32_t>();
    const std::string contents = in.ConsumeRemainingBytesAsString();

    const auto before = settings::profile_value(contents, section, key);
    if (before) {
        if (before->size() > 2047)
            fail("value text longer than 2047 characters");
        if (settings::profile_integer(*before) != integer_model(*before))
            fail("integer reading differs from the rules");
    }
    // The whole text as one value text, too: any bytes at all.
    if (settings::profile_integer(contents) != integer_model(contents))
        fail("integer reading of raw text differs from the rules");

    const std::string written = std::to_string(value);
    const std::string after = settings::with_value(contents, section, key, written);
    if (settings::profile_value(after, section, key) != written)
        fail("written value does not read back as written");
    if (settings::profile_integer(written) != value)
        fail("written value does not read as its integer");

    // Only one line may change: what was taken out holds no line end.
    std::size_t prefix = 0;
    while (prefix < contents.size() && prefix < after.size() && contents[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < contents.size() - prefix && suffix < after.size() - prefix &&
           contents[contents.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::string_view removed =
        std::string_view(contents).substr(prefix, contents.size() - prefix - suffix);
    if (removed.find_first_of("\r\n") != std::string_view::npos)
        fail("a line other than the key's changed");

    if (!(same_name(section, other_section) && same_name(key, other_key)) &&
        settings::profile_value(contents, other_section, other_key) !=
            settings::profile_value(after, other_section, other_key))
        fail("another key reads differently after the write");

    // Writing the same value again changes nothing.
    if (settings::with_value(after, section, key, written) != after)
        fail("a second identical write changed the text");
    return 0;
}
