// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/client.h"

#include "http/cookie_jar.h"
#include "http/reply.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

namespace http {

namespace {

std::int32_t clamp_count(std::size_t n) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

struct url_parts {
    std::string host;
    std::string path;
};

// The kind of a failure that libcurl reports by its code.
failure failure_of(CURLcode rc) {
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return failure::bad_url;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return failure::no_host;
    case CURLE_COULDNT_CONNECT:
        return failure::no_connection;
    case CURLE_OPERATION_TIMEDOUT:
        return failure::time_limit;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return failure::cut_off;
    default:
        return failure::other;
    }
}

url_parts split_url(const std::string& url) {
    CURLU* u = curl_url();
    if (u == nullptr)
        throw error("out of memory");
    url_parts parts;
    char* host = nullptr;
    char* path = nullptr;
    const bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
                    curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(u, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    if (ok) {
        parts.host = host;
        parts.path = path;
    }
    curl_free(host);
    curl_free(path);
    curl_url_cleanup(u);
    if (!ok)
        throw error("bad URL: " + url, failure::bad_url);
    if (parts.path.empty())
        parts.path = "/";
    return parts;
}

class header_list {
public:
    ~header_list() { curl_slist_free_all(list_); }
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list_, line.c_str());
        if (grown == nullptr)
            throw error("out of memory");
        list_ = grown;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// The longest body a Content-Length may announce: progress counts are
// signed 32-bit.
constexpr std::size_t max_announced = std::numeric_limits<std::int32_t>::max();

// One request under way: the reply head as the parser reads it, and the
// body with its progress and limits.
struct exchange {
    std::optional<reply_parser> reply;
    bool is_get = false;
    std::string* body = nullptr;
    const work_events* events = nullptr;
    std::size_t max_body = std::numeric_limits<std::size_t>::max();

    bool begun = false;
    bool too_large = false;  // the body went, or was announced, beyond its limit
    std::size_t limit = 0;   // that limit
    bool bad_length = false; // the Content-Length cannot frame the body
    std::size_t received = 0;
    std::exception_ptr callback_failure; // thrown by an event handler
    bool connected = false;
    std::chrono::steady_clock::time_point last_activity;

    void touch() { last_activity = std::chrono::steady_clock::now(); }

    // The final head has ended: a GET that succeeds begins its progress, or
    // stops before a byte of the body is read when its Content-Length is
    // unreadable (the body's end would be unknown) or announces more than
    // the caller takes or a 32-bit count can tell.
    bool begin_body() {
        if (!reply->accepted() || !is_get)
            return true;
        if (reply->has_content_length()) {
            const std::optional<std::int64_t> length = reply->body_length();
            if (!length) {
                bad_length = true;
                return false;
            }
            const std::size_t most = std::min<std::size_t>(max_body, max_announced);
            if (static_cast<std::uint64_t>(*length) > most) {
                too_large = true;
                limit = most;
                return false;
            }
        }
        begun = true;
        if (events->begin)
            events->begin(work_mode::read, reply->announced_length());
        return true;
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* x = static_cast<exchange*>(self);
        const std::size_t n = size * count;
        x->touch();
        try {
            if (x->reply->take_line(std::string_view(data, n), std::time(nullptr)) ==
                    reply_parser::step::head_done &&
                !x->begin_body())
                return 0;
        } catch (...) {
            // Nothing may escape into libcurl: stop the transfer, rethrow later.
            x->callback_failure = std::current_exception();
            return 0;
        }
        return n;
    }

    // A connection is made or reused: from now on the stall limit applies.
    static int on_connected(void* self, char*, char*, int, int) {
        auto* x = static_cast<exchange*>(self);
        x->connected = true;
        x->touch();
        return CURL_PREREQFUNC_OK;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto* x = static_cast<exchange*>(self);
        const std::size_t n = size * count;
        x->touch();
        if (!x->reply->accepted() || x->body == nullptr)
            return n; // the body of a failure reply is read and dropped
        if (n > x->max_body - x->received) {
            x->too_large = true;
            x->limit = x->max_body;
            return 0;
        }
        try {
            x->body->append(data, n);
            x->received += n;
            if (x->events->work)
                x->events->work(work_mode::read, clamp_count(x->received));
        } catch (...) {
            x->callback_failure = std::current_exception();
            return 0;
        }
        return n;
    }
};

void set(CURL* easy, CURLoption option, long value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw error("libcurl refused an option");
}

void set(CURL* easy, CURLoption option, const char* value) {
    if (curl_easy_setopt(easy, option, value) != CURLE_OK)
        throw error("libcurl refused an option");
}

struct limits {
    std::chrono::milliseconds stall;
    std::chrono::milliseconds overall;
    const std::function<bool()>* idle;
};

// How often the idle handler runs while a request waits.
constexpr std::chrono::milliseconds idle_interval{10};

// Drives one transfer until it ends, no byte (of the head or the body) has
// come for the stall limit since the connection was made or reused, the
// overall limit has run out, or the idle handler asks to stop.
CURLcode run(CURLM* multi, CURL* easy, exchange& x, const limits& limit, bool& cancelled) {
    using clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    const bool has_idle = limit.idle != nullptr && *limit.idle;
    const auto deadline = clock::now() + limit.overall;
    auto next_idle = clock::now();
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        bool done = false;
        while (CURLMsg* m = curl_multi_info_read(multi, &left))
            if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
                result = m->data.result;
                done = true;
            }
        if (done)
            break;
        const auto now = clock::now();
        if (has_idle && now >= next_idle) {
            if (!(*limit.idle)()) {
                cancelled = true;
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            next_idle = clock::now() + idle_interval;
        }
        if (now >= deadline) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        auto wait = std::chrono::ceil<milliseconds>(deadline - now);
        wait = std::min(wait, milliseconds(1000));
        if (x.connected) {
            const auto idle = now - x.last_activity;
            if (idle >= limit.stall) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            wait = std::min(wait, std::chrono::ceil<milliseconds>(limit.stall - idle));
        }
        if (has_idle)
            wait = std::min(wait, idle_interval);
        // libcurl hands the head over by whole lines, so a head that arrives
        // byte by byte would call back nothing for a long time: every wake-up
        // by the connection counts as a sign of life.
        int active = 0;
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), &active) !=
            CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (active > 0)
            x.touch();
    }
    // Removing a transfer that has not ended closes its connection.
    curl_multi_remove_handle(multi, easy);
    return result;
}

} // namespace

struct client::impl {
    // The multi handle holds the connection cache, so an open connection
    // outlives a request and serves the next one.
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    cookie_jar cookies;
    std::chrono::milliseconds stall{30000};
    std::chrono::milliseconds head_limit{60000};
    std::chrono::milliseconds get_limit{300000};
    std::function<bool()> idle;
    char error_text[CURL_ERROR_SIZE] = {};

    void perform(exchange& x, const std::string& url);
};

// libcurl reuses the open connection when the last reply allowed it, and
// retries once on a fresh one when a reused connection turns out to be dead
// before any byte of the reply arrived.
void client::impl::perform(exchange& x, const std::string& url) {
    const url_parts target = split_url(url);
    x.reply.emplace(cookies, target.host, target.path);

    header_list headers;
    headers.add("Accept: text/html, */*");
    headers.add("Accept-Encoding: identity");
    headers.add("User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    const std::string cookie = cookies.cookie_header(target.host, target.path, std::time(nullptr));
    if (!cookie.empty())
        headers.add("Cookie: " + cookie);

    set(easy, CURLOPT_URL, url.c_str());
    if (x.is_get) {
        set(easy, CURLOPT_HTTPGET, 1L);
        set(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
    } else {
        set(easy, CURLOPT_NOBODY, 1L);
        // The HEAD reply's Content-Length is ours to read, however odd.
        set(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &x);
    error_text[0] = '\0';

    bool stopped = false;
    const CURLcode rc =
        run(multi, easy, x, {stall, x.is_get ? get_limit : head_limit, &idle}, stopped);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

    if (x.callback_failure)
        std::rethrow_exception(x.callback_failure);
    if (stopped)
        throw cancelled();
    const std::string what = (x.is_get ? "GET " : "HEAD ") + url + ": ";
    if (x.too_large)
        throw error(what + "body larger than " + std::to_string(x.limit) + " bytes",
                    failure::too_large, static_cast<long long>(x.limit));
    if (x.bad_length)
        throw error(what + "unreadable Content-Length", failure::bad_length);
    if (rc == CURLE_OPERATION_TIMEDOUT && error_text[0] == '\0')
        throw error(what + "time limit run out", failure::time_limit);
    if (rc != CURLE_OK)
        throw error(what + (error_text[0] ? error_text : curl_easy_strerror(rc)), failure_of(rc),
                    rc);
    if (!x.reply->head_done())
        throw error(what + "reply cut off", failure::cut_off);
    if (x.reply->status() < 200 || x.reply->status() > 299)
        throw error(what + "status " + std::to_string(x.reply->status()), failure::status,
                    x.reply->status());
    if (x.reply->redirected())
        throw error(what + "redirected", failure::redirected);
}

client::client() : impl_(std::make_unique<impl>()) {
    impl_->multi = curl_multi_init();
    impl_->easy = curl_easy_init();
    if (impl_->multi == nullptr || impl_->easy == nullptr) {
        curl_easy_cleanup(impl_->easy);
        curl_multi_cleanup(impl_->multi);
        throw error("libcurl could not start");
    }
    CURL* e = impl_->easy;
    try {
        set(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        // An empty proxy and a no-proxy list that covers every host keep the
        // proxy environment variables out of play.
        set(e, CURLOPT_PROXY, "");
        set(e, CURLOPT_NOPROXY, "*");
        set(e, CURLOPT_PROTOCOLS_STR, "http");
        set(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
        set(e, CURLOPT_FOLLOWLOCATION, 0L);
        set(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl_->error_text);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &exchange::on_header);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &exchange::on_body);
        curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &exchange::on_connected);
        set_time_limits(std::chrono::seconds(15), std::chrono::seconds(30));
    } catch (...) {
        curl_easy_cleanup(e);
        curl_multi_cleanup(impl_->multi);
        throw;
    }
}

client::~client() {
    curl_multi_cleanup(impl_->multi);
    curl_easy_cleanup(impl_->easy);
}

void client::set_time_limits(std::chrono::milliseconds connect, std::chrono::milliseconds stall) {
    set(impl_->easy, CURLOPT_CONNECTTIMEOUT_MS,
        std::max<long>(1, static_cast<long>(connect.count())));
    impl_->stall = std::max(stall, std::chrono::milliseconds(1));
}

head_reply client::head(const std::string& url) {
    exchange x;
    x.is_get = false;
    impl_->perform(x, url);
    head_reply reply;
    reply.content_length = x.reply->content_length();
    reply.last_modified = x.reply->last_modified();
    return reply;
}

void client::set_overall_limits(std::chrono::milliseconds head, std::chrono::milliseconds get) {
    impl_->head_limit = std::max(head, std::chrono::milliseconds(1));
    impl_->get_limit = std::max(get, std::chrono::milliseconds(1));
}

void client::set_idle(std::function<bool()> idle) {
    impl_->idle = std::move(idle);
}

void client::get(const std::string& url, std::string& body, const work_events& events,
                 std::size_t max_body) {
    exchange x;
    x.is_get = true;
    x.body = &body;
    x.events = &events;
    x.max_body = max_body;
    const std::size_t kept = body.size();
    try {
        impl_->perform(x, url);
    } catch (...) {
        body.resize(kept);
        if (x.begun && events.end)
            events.end(work_mode::read);
        throw;
    }
    if (x.begun && events.end)
        events.end(work_mode::read);
}

} // namespace http
