#include "http/client.h"

#include "http/cookie_jar.h"
#include "http/parse.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

namespace http {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool icontains(std::string_view haystack, std::string_view needle) {
    for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
        if (iequals(haystack.substr(i, needle.size()), needle))
            return true;
    return false;
}

std::int32_t clamp_count(std::size_t n) {
    return static_cast<std::int32_t>(
        std::min<std::size_t>(n, std::numeric_limits<std::int32_t>::max()));
}

struct url_parts {
    std::string host;
    std::string path;
};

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
        throw error("bad URL: " + url);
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

// What one request learns from the replies to it. The reply fields start
// afresh at every status line, so an interim 100 reply leaves nothing behind.
struct exchange {
    cookie_jar* cookies = nullptr;
    url_parts target;
    bool is_get = false;
    std::string* body = nullptr;
    const work_events* events = nullptr;

    long status = 0;
    bool has_location = false;
    bool chunked = false;
    std::optional<std::string> content_length;
    std::optional<std::string> last_modified;
    bool headers_done = false;
    bool accepted = false; // final reply that succeeds: its body is kept
    bool begun = false;
    std::size_t received = 0;
    std::exception_ptr callback_failure; // thrown by an event handler
    bool connected = false;
    std::chrono::steady_clock::time_point last_activity;

    void touch() { last_activity = std::chrono::steady_clock::now(); }

    void start_reply(std::string_view status_line) {
        status = 0;
        has_location = false;
        chunked = false;
        content_length.reset();
        last_modified.reset();
        headers_done = false;
        accepted = false;
        const std::size_t blank = status_line.find(' ');
        if (blank != std::string_view::npos) {
            for (std::size_t i = blank + 1; i < status_line.size() && i < blank + 4; ++i) {
                if (status_line[i] < '0' || status_line[i] > '9') {
                    status = 0;
                    break;
                }
                status = status * 10 + (status_line[i] - '0');
            }
        }
    }

    void end_headers() {
        if (status < 200)
            return; // an interim reply: the real one follows
        headers_done = true;
        accepted = status >= 200 && status <= 299 && !has_location;
        if (accepted && is_get) {
            std::int32_t announced = 0;
            if (!chunked && content_length)
                announced = std::max<std::int32_t>(0, parse_content_length(*content_length));
            begun = true;
            if (events->begin)
                events->begin(work_mode::read, announced);
        }
    }

    void header(std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (iequals(name, "Set-Cookie"))
            cookies->set_cookie(value, target.host, target.path, std::time(nullptr));
        else if (iequals(name, "Set-Cookie2"))
            cookies->set_cookie2(value, target.host, target.path, std::time(nullptr));
        else if (iequals(name, "Location"))
            has_location = true;
        else if (iequals(name, "Transfer-Encoding"))
            chunked = chunked || icontains(value, "chunked");
        else if (iequals(name, "Content-Length") && !content_length)
            content_length = std::string(value);
        else if (iequals(name, "Last-Modified") && !last_modified)
            last_modified = std::string(value);
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
        auto* x = static_cast<exchange*>(self);
        const std::size_t n = size * count;
        x->touch();
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        try {
            if (line.starts_with("HTTP/"))
                x->start_reply(line);
            else if (x->headers_done)
                ; // trailers of a chunked body
            else if (line.empty())
                x->end_headers();
            else
                x->header(line);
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
        if (!x->accepted || x->body == nullptr)
            return n; // the body of a failure reply is read and dropped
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

// Drives one transfer until it ends or no byte has come for `stall` since the
// connection was made or reused.
CURLcode run(CURLM* multi, CURL* easy, exchange& x, std::chrono::milliseconds stall) {
    using clock = std::chrono::steady_clock;
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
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
        int wait_ms = 1000;
        if (x.connected) {
            const auto idle = clock::now() - x.last_activity;
            if (idle >= stall) {
                result = CURLE_OPERATION_TIMEDOUT;
                break;
            }
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(stall - idle);
            wait_ms = static_cast<int>(std::min<std::int64_t>(rest.count(), 1000));
        }
        if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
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
    char error_text[CURL_ERROR_SIZE] = {};

    void perform(exchange& x, const std::string& url);
};

// libcurl reuses the open connection when the last reply allowed it, and
// retries once on a fresh one when a reused connection turns out to be dead
// before any byte of the reply arrived.
void client::impl::perform(exchange& x, const std::string& url) {
    x.cookies = &cookies;
    x.target = split_url(url);

    header_list headers;
    headers.add("Accept: text/html, */*");
    headers.add("Accept-Encoding: identity");
    headers.add("User-Agent: Mozilla/3.0 (compatible; Indy Library)");
    const std::string cookie =
        cookies.cookie_header(x.target.host, x.target.path, std::time(nullptr));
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

    const CURLcode rc = run(multi, easy, x, stall);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);

    if (x.callback_failure)
        std::rethrow_exception(x.callback_failure);
    const std::string what = (x.is_get ? "GET " : "HEAD ") + url + ": ";
    if (rc == CURLE_OPERATION_TIMEDOUT && error_text[0] == '\0')
        throw error(what + "no bytes within the time limit");
    if (rc != CURLE_OK)
        throw error(what + (error_text[0] ? error_text : curl_easy_strerror(rc)));
    if (!x.headers_done)
        throw error(what + "reply cut off");
    if (x.status < 200 || x.status > 299)
        throw error(what + "status " + std::to_string(x.status));
    if (x.has_location)
        throw error(what + "redirected");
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
    if (x.content_length)
        reply.content_length = parse_content_length(*x.content_length);
    if (x.last_modified)
        reply.last_modified = parse_http_date(*x.last_modified);
    return reply;
}

void client::get(const std::string& url, std::string& body, const work_events& events) {
    exchange x;
    x.is_get = true;
    x.body = &body;
    x.events = &events;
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
