// SPDX-License-Identifier: GPL-3.0-or-later
#include "adif_records.h"

#include "common/ascii.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace processing {

namespace {

// A data specifier is <NAME:LENGTH[:TYPE]>, or <EOR> and <EOH>; a longer
// text between '<' and '>' is none, and the '<' was part of some data.
constexpr std::size_t max_specifier = 96;

// The declared length: one to 18 digits (no log field comes near 10^18).
bool parse_length(std::string_view digits, std::uint64_t& length) {
    if (digits.empty() || digits.size() > 18)
        return false;
    length = 0;
    for (char c : digits) {
        if (!ascii::is_digit(c))
            return false;
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

} // namespace

adif_records::adif_records(std::vector<std::string> fields, std::function<void(const record&)> each)
    : names(std::move(fields)), each(std::move(each)) {
    current.values.resize(names.size());
    current.present.assign(names.size(), 0);
    current.cuts.assign(names.size(), 0);
    for (std::string& v : current.values)
        v.reserve(value_bytes);
    tag.reserve(max_specifier);
}

void adif_records::feed(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        switch (now) {
        case state::text: {
            // The next specifier mostly follows at once (a blank or a line
            // end between fields); a longer stretch of text is searched.
            std::size_t j = i;
            const std::size_t near = std::min(n, i + 8);
            while (j < near && p[j] != '<')
                ++j;
            if (j == near && j < n) {
                const void* lt = std::memchr(p + j, '<', n - j);
                j = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - p) : n;
            }
            if (j == n)
                return;
            i = j + 1;
            tag.clear();
            now = state::tag;
            // A specifier whole within these bytes is read where it stands.
            std::size_t k = i;
            const std::size_t end = std::min(n, i + max_specifier + 1);
            while (k < end && p[k] != '>' && p[k] != '<')
                ++k;
            if (k < end && p[k] == '>') {
                i = k + 1;
                end_tag(std::string_view(p + j + 1, k - j - 1));
            }
            break;
        }
        case state::tag:
            while (i < n && now == state::tag) {
                const char c = p[i++];
                if (c == '>')
                    end_tag(tag);
                else if (c == '<')
                    tag.clear(); // the earlier '<' was no specifier's
                else if (tag.size() == max_specifier)
                    now = state::text;
                else
                    tag += c;
            }
            break;
        case state::data: {
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(remaining, n - i));
            if (field < names.size()) {
                std::string& value = current.values[field];
                const std::size_t room = value_bytes - value.size();
                value.append(p + i, std::min(room, take));
                if (take > room)
                    current.cuts[field] = 1;
            }
            i += take;
            remaining -= take;
            if (remaining == 0)
                now = state::text;
            break;
        }
        }
    }
}

void adif_records::end_tag(std::string_view spec) {
    now = state::text;
    // Specifiers are short: a plain loop beats a library search here.
    std::size_t colon = 0;
    while (colon < spec.size() && spec[colon] != ':')
        ++colon;
    const std::string_view name = spec.substr(0, colon);
    if (ascii::iequals(name, "EOR")) {
        end_record();
        return;
    }
    if (ascii::iequals(name, "EOH")) {
        clear_record(); // the header's fields are no contact's
        return;
    }
    if (colon == spec.size() || name.empty())
        return;
    std::size_t type = colon + 1;
    while (type < spec.size() && spec[type] != ':')
        ++type;
    const std::string_view digits = spec.substr(colon + 1, type - colon - 1);
    std::uint64_t length = 0;
    if (!parse_length(digits, length))
        return;
    field = names.size();
    for (std::size_t k = 0; k < names.size(); ++k)
        if (names[k].size() == name.size() && ascii::iequals(names[k], name)) {
            if (!current.present[k]) {
                field = k;
                current.present[k] = 1;
                any = true;
            }
            break;
        }
    if (length > 0) {
        remaining = length;
        now = state::data;
    }
}

void adif_records::end_record() {
    if (any) {
        ++handed;
        each(current);
    }
    clear_record();
}

void adif_records::clear_record() {
    if (!any)
        return;
    for (std::size_t k = 0; k < names.size(); ++k) {
        current.values[k].clear();
        current.present[k] = 0;
        current.cuts[k] = 0;
    }
    any = false;
}

void adif_records::finish() {
    end_record();
    now = state::text;
    remaining = 0;
}

} // namespace processing
