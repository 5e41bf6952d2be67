// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the client's reply handling: the fuzzer's bytes are reply
// head lines (status lines, Content-Length, Location, Last-Modified,
// cookies) fed to the pure reply parser the client uses, followed by the
// value parsers and the cookie header they lead to, which never holds a
// control byte.
#include "http/cookie_jar.h"
#include "http/parse.h"
#include "http/reply.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "reply handling broken: %s\n", what);
    std::abort();
}

std::int32_t content_length_model(std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ')
        v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ')
        v.remove_suffix(1);
    bool negative = false;
    if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    v.remove_prefix(std::min(v.find_first_not_of('0'), v.size()));
    if (v.size() > 10)
        return -1;
    const long long n = v.empty() ? 0 : std::stoll(std::string(v));
    const long long signed_n = negative ? -n : n;
    if (signed_n > 2147483647LL || signed_n < -2147483648LL)
        return -1;
    return static_cast<std::int32_t>(signed_n);
}

// Digits alone, blanks and controls around them, at most 2^63 - 1.
std::optional<std::int64_t> body_length_model(std::string_view v) {
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= ' ')
        v.remove_prefix(1);
    while (!v.empty() && static_cast<unsigned char>(v.back()) <= ' ')
        v.remove_suffix(1);
    if (v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    v.remove_prefix(std::min(v.find_first_not_of('0'), v.size()));
    if (v.size() > 19 || (v.size() == 19 && v > "9223372036854775807"))
        return std::nullopt;
    return v.empty() ? 0 : std::stoll(std::string(v));
}

bool holds_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

struct civil {
    long long year;
    int month, day, hour, minute, second, weekday; // weekday 0 is Sunday
};

civil civil_from_seconds(long long t) {
    long long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    long long rest = t - days * 86400;
    civil c{};
    c.weekday = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    c.hour = static_cast<int>(rest / 3600);
    c.minute = static_cast<int>(rest / 60 % 60);
    c.second = static_cast<int>(rest % 60);
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = yoe + era * 400 + (c.month <= 2);
    return c;
}

// A date the parser read must read the same when written in each of the
// three forms of HTTP/1.1.
void check_date_round_trip(long long t) {
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const long_weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const civil c = civil_from_seconds(t);
    if (c.year < 1 || c.year > 9999)
        return; // written with four digits, so never taken for a two-digit year
    char text[80];
    std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT", weekdays[c.weekday],
                  c.day, months[c.month - 1], c.year, c.hour, c.minute, c.second);
    if (http::parse_http_date_utc(text) != t)
        fail("RFC 1123 form of a read date reads differently");
    std::snprintf(text, sizeof text, "%s %s %2d %02d:%02d:%02d %04lld", weekdays[c.weekday],
                  months[c.month - 1], c.day, c.hour, c.minute, c.second, c.year);
    if (http::parse_http_date_utc(text) != t)
        fail("asctime form of a read date reads differently");
    if (c.year >= 1980 && c.year <= 2079) {
        std::snprintf(text, sizeof text, "%s, %02d-%s-%02lld %02d:%02d:%02d GMT",
                      long_weekdays[c.weekday], c.day, months[c.month - 1], c.year % 100, c.hour,
                      c.minute, c.second);
        if (http::parse_http_date_utc(text) != t)
            fail("RFC 850 form of a read date reads differently");
    }
}

void check_values(std::string_view text) {
    if (http::parse_content_length(text) != content_length_model(text))
        fail("Content-Length reading differs from the rules");
    if (http::parse_body_length(text) != body_length_model(text))
        fail("body length reading differs from the rules");
    if (auto t = http::parse_http_date_utc(text))
        check_date_round_trip(*t);
    else if (http::trim(text).empty() && http::parse_http_date_utc(text))
        fail("an empty date read as a date");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::int64_t now = 1700000000;
    http::cookie_jar jar;
    http::reply_parser reply(jar, "www.example.org", "/files/rda.txt");

    // Lines up to the empty line that follows a final status; what comes
    // after that would be the body, and lines after it a chunked trailer.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view line =
            bytes.substr(0, lf == std::string_view::npos ? bytes.size() : lf + 1);
        bytes.remove_prefix(line.size());
        const bool done_before = reply.head_done();
        const auto step = reply.take_line(line, now);
        if (step == http::reply_parser::step::head_done && (done_before || !reply.head_done()))
            fail("head ended twice or not at all");
        if (step == http::reply_parser::step::trailer && !reply.head_done())
            fail("trailer before the head ended");
        check_values(line.substr(std::min(line.find(':') + 1, line.size())));
    }

    if (reply.status() < 0 || reply.status() > 999)
        fail("status out of three digits");
    if (reply.head_done()) {
        if (reply.accepted() !=
            (reply.status() >= 200 && reply.status() <= 299 && !reply.redirected()))
            fail("reply accepted against its status or Location");
        if (reply.status() < 200)
            fail("an interim reply ended the head");
    } else if (reply.accepted()) {
        fail("reply accepted before its head ended");
    }
    if (reply.announced_length() < 0)
        fail("negative announced length");
    if (reply.chunked() && reply.announced_length() != 0)
        fail("a chunked body announces a length");
    if (reply.body_length() && !reply.has_content_length())
        fail("a body length without Content-Length");

    // Cookies for the request's own host and path are sent back; a secure
    // one never is, over plain http. The jar keeps its limits.
    if (jar.size() > http::cookie_jar::max_cookies)
        fail("cookie jar beyond its limit");
    std::size_t sent = 0;
    for (const char* host : {"www.example.org", "example.org", "WWW.EXAMPLE.ORG", "other.org"})
        for (const char* path : {"/", "/files/rda.txt", "/files", "/filesx", ""}) {
            const std::string line = jar.cookie_header(host, path, now);
            if (holds_control(line))
                fail("a control byte in the Cookie line");
            sent += line.size();
        }
    if (sent > 0 && jar.empty())
        fail("cookies sent from an empty jar");
    return 0;
}
