// SPDX-License-Identifier: GPL-3.0-or-later
// Reading of reply header values: Content-Length and HTTP dates. Pure
// functions over byte strings; no libcurl, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace http {

// The value with blanks and control characters removed from both ends.
std::string_view trim(std::string_view value);

// A Content-Length value: trimmed, an optional sign and decimal digits that
// fit a signed 32-bit integer; -1 for anything else, empty included.
std::int32_t parse_content_length(std::string_view value);

// A Content-Length value as it frames a body: trimmed, one or more decimal
// digits and nothing else, at most 2^63 - 1; nothing for anything else (a
// sign, letters, a list, an empty value, a number too long to hold).
std::optional<std::int64_t> parse_body_length(std::string_view value);

// An HTTP date (RFC 1123, RFC 850 or asctime form, numeric zone allowed) as
// seconds since 1 January 1970 UTC; nothing when it cannot be read. The
// settings turn it into a local day number.
std::optional<std::int64_t> parse_http_date_utc(std::string_view value);

} // namespace http
