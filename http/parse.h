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

// An HTTP date (RFC 1123, RFC 850 or asctime form, numeric zone allowed) as
// seconds since 1 January 1970 UTC; nothing when it cannot be read.
std::optional<std::int64_t> parse_http_date_utc(std::string_view value);

// The machine's offset from UTC at this moment, daylight time included, in
// seconds (positive east of Greenwich). Rereads TZ on every call.
std::int64_t current_utc_offset();

// A Last-Modified value as a local date-time: days since 30 December 1899,
// the fraction being the time of day, moved by the machine's current UTC
// offset. An empty value gives exactly 0; an unreadable one counts as 0 UTC
// and is still moved by the offset.
double parse_http_date(std::string_view value);

} // namespace http
