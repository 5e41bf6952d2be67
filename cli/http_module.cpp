// SPDX-License-Identifier: GPL-3.0-or-later
// The update's transport over the HTTP client: on Linux built as the module
// that zelmora-tag loads for --update only, on Windows linked into it.
#include "http_module.h"

#include "http/client.h"
#include "update/update.h"

#include <chrono>

namespace {

// The client and the transport over it, as one object.
class owned_transport : public update::transport {
public:
    explicit owned_transport(std::chrono::milliseconds max_time) {
        if (max_time.count() > 0)
            client.set_overall_limits(max_time, max_time);
    }
    http::head_reply head(const std::string& url) override { return client.head(url); }
    void get(const std::string& url, std::string& body, const http::work_events& events,
             std::size_t max_body) override {
        client.get(url, body, events, max_body);
    }

private:
    http::client client;
};

} // namespace

// The module hides every other symbol; this one is what the program asks.
#ifdef _WIN32
#define ZELMORA_ENTRY
#else
#define ZELMORA_ENTRY __attribute__((visibility("default")))
#endif

extern "C" ZELMORA_ENTRY update::transport* zelmora_http_transport_1(std::int64_t max_time_ms) {
    return new owned_transport(std::chrono::milliseconds(max_time_ms));
}
