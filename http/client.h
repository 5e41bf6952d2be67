// SPDX-License-Identifier: GPL-3.0-or-later
// The program's HTTP/1.1 client: HEAD and GET of one plain-http URL, with its
// own cookies and a kept-open connection, over libcurl. No Qt. One client is
// used from one thread at a time; requests block until they have ended, but
// call back an idle handler meanwhile so a window can go on handling events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace http {

// What kind of failure a request met, for callers that tell it in words of
// their own: what() is English.
enum class failure {
    other,         // code(): libcurl's error code, or 0
    bad_url,       // the address cannot be requested
    no_host,       // the host's name is not known (or there is no network)
    no_connection, // the server cannot be reached or refuses the connection
    time_limit,    // a time limit ran out
    status,        // a reply other than 2xx; code(): the status
    redirected,    // a reply with Location
    cut_off,       // the reply ended early or the connection broke
    too_large,     // a body beyond the caller's limit; code(): the limit
    bad_length,    // a Content-Length that is no plain number
    cancelled,     // the idle handler stopped the request
};

// Every failure of a request: a refused or lost connection, an unknown host,
// a time limit run out, a reply other than 2xx, a redirect, a cut-off body,
// a body beyond the caller's limit.
class error : public std::runtime_error {
public:
    explicit error(const std::string& what, failure kind = failure::other, long long code = 0)
        : std::runtime_error(what), kind_(kind), code_(code) {}
    failure kind() const { return kind_; }
    long long code() const { return code_; }

private:
    failure kind_;
    long long code_;
};

// The idle handler asked to stop the request.
class cancelled : public error {
public:
    cancelled() : error("request cancelled", failure::cancelled) {}
};

enum class work_mode { read, write };

// Progress of a reply body. `work` gets the running total, not an increment.
// Any of the three may be left empty.
struct work_events {
    std::function<void(work_mode, std::int32_t count_max)> begin;
    std::function<void(work_mode, std::int32_t count)> work;
    std::function<void(work_mode)> end;
};

struct head_reply {
    // Content-Length as parse_content_length reads it; -1 when missing or bad.
    std::int32_t content_length = -1;
    // Last-Modified in seconds since 1970 UTC; nothing when missing or bad.
    std::optional<std::int64_t> last_modified;
};

class client {
public:
    client();
    ~client();
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    // `connect` bounds name lookup and connecting; `stall` bounds a wait with
    // no bytes arriving. Defaults 15 s and 30 s.
    void set_time_limits(std::chrono::milliseconds connect, std::chrono::milliseconds stall);

    // The longest a whole HEAD and a whole GET may take, however steadily
    // bytes arrive. Defaults 60 s and 300 s.
    void set_overall_limits(std::chrono::milliseconds head, std::chrono::milliseconds get);

    // Called about every 10 ms while a request runs (never from inside
    // libcurl's callbacks); returning false ends the request with
    // http::cancelled. Empty: no calls.
    void set_idle(std::function<bool()> idle);

    // Throws http::error unless the reply has a 2xx status and no Location.
    head_reply head(const std::string& url);

    // Appends the reply body to `body`, reporting its progress to `events`.
    // Throws http::error as head does, for a body cut short, for a body
    // beyond `max_body` bytes, of which no more than that is read, and
    // before any byte of the body for a Content-Length that is no plain
    // decimal number (or two that differ) or that announces more than
    // `max_body` or 2^31 - 1 bytes; `body` is then left as it was.
    void get(const std::string& url, std::string& body, const work_events& events = {},
             std::size_t max_body = std::numeric_limits<std::size_t>::max());

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace http
