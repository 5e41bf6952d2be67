// The program's HTTP/1.1 client: HEAD and GET of one plain-http URL, with its
// own cookies and a kept-open connection, over libcurl. No Qt. One client is
// used from one thread at a time; requests block until they have ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace http {

// Every failure of a request: a refused or lost connection, an unknown host,
// a time limit run out, a reply other than 2xx, a redirect, a cut-off body.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // Last-Modified as parse_http_date reads it; 0 when missing.
    double last_modified = 0.0;
};

class client {
public:
    client();
    ~client();
    client(const client&) = delete;
    client& operator=(const client&) = delete;

    // `connect` bounds name lookup and connecting; `stall` bounds a wait with
    // no bytes arriving, rounded up to whole seconds. Defaults 15 s and 30 s.
    void set_time_limits(std::chrono::milliseconds connect, std::chrono::milliseconds stall);

    // Throws http::error unless the reply has a 2xx status and no Location.
    head_reply head(const std::string& url);

    // Appends the reply body to `body`, reporting its progress to `events`.
    // Throws http::error as head does, and for a body cut short; `body` is
    // then left as it was.
    void get(const std::string& url, std::string& body, const work_events& events = {});

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace http
