// SPDX-License-Identifier: GPL-3.0-or-later
// The head of one request's replies, line by line as they arrive: the status,
// the headers that decide success and framing, cookies handed to the jar.
// Pure C++ over byte strings: no libcurl, no Qt, no I/O, so the fuzzer and
// the tests drive it without a connection.
#pragma once

#include "http/cookie_jar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace http {

class reply_parser {
public:
    // Cookies of every reply, failures included, go to `jar` with the
    // request's `host` and `path`. The jar must outlive the parser.
    reply_parser(cookie_jar& jar, std::string host, std::string path);

    enum class step {
        more,      // a header line or an interim reply: read on
        head_done, // the empty line after a final status: the body follows
        trailer,   // a line after the head (a chunked body's trailer)
    };

    // Takes one line of the reply head, with or without its line end. A
    // status line ("HTTP/...") starts a reply afresh, so an interim 100
    // reply leaves nothing behind. `now` is seconds since 1970 UTC.
    step take_line(std::string_view line, std::int64_t now);

    // The final reply's head has ended.
    bool head_done() const { return head_done_; }
    // The final reply succeeds: a 2xx status without Location.
    bool accepted() const { return accepted_; }
    // The three-digit status of the latest status line; 0 when unreadable.
    long status() const { return status_; }
    bool redirected() const { return has_location_; }
    bool chunked() const { return chunked_; }

    // The length the progress begins with: Content-Length unless the body is
    // chunked or announces none (then 0), never negative.
    std::int32_t announced_length() const;
    // Content-Length as parse_content_length reads it; -1 when missing or bad.
    std::int32_t content_length() const;
    // The final reply has a Content-Length header.
    bool has_content_length() const { return content_length_.has_value(); }
    // The length that frames the body, as parse_body_length reads it; nothing
    // when it is unreadable, or when two Content-Length headers differ.
    std::optional<std::int64_t> body_length() const;
    // Last-Modified in seconds since 1970 UTC; nothing when missing or bad.
    std::optional<std::int64_t> last_modified() const;

private:
    void start_reply(std::string_view status_line);
    void header(std::string_view line, std::int64_t now);

    cookie_jar& jar_;
    std::string host_;
    std::string path_;

    long status_ = 0;
    bool has_location_ = false;
    bool chunked_ = false;
    std::optional<std::string> content_length_; // the first one
    bool lengths_differ_ = false;               // a later one differs from it
    std::optional<std::string> last_modified_;
    bool head_done_ = false;
    bool accepted_ = false;
};

} // namespace http
