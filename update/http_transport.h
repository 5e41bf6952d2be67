// SPDX-License-Identifier: GPL-3.0-or-later
// The update's requests over the program's HTTP client (libcurl): the real
// update::transport. Apart from update.h, so that only what makes one
// needs the HTTP library. No Qt.
#pragma once

#include "http/client.h"
#include "update/update.h"

namespace update {

class http_transport : public transport {
public:
    explicit http_transport(http::client& client) : client_(client) {}
    http::head_reply head(const std::string& url) override { return client_.head(url); }
    void get(const std::string& url, std::string& body, const http::work_events& events,
             std::size_t max_body) override {
        client_.get(url, body, events, max_body);
    }

private:
    http::client& client_;
};

} // namespace update
