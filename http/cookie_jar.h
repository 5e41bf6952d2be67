// SPDX-License-Identifier: GPL-3.0-or-later
// In-memory cookies of one HTTP client: taken from Set-Cookie and Set-Cookie2
// reply headers, given back as the value of a Cookie request header where
// host and path match. Pure C++: no libcurl, no Qt, nothing kept on disk.
// Bounded as RFC 6265 section 6.1 allows: a server cannot grow the jar, or
// the Cookie line, without limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace http {

class cookie_jar {
public:
    // A cookie whose name and value are longer is ignored.
    static constexpr std::size_t max_cookie_bytes = 4096;
    // Beyond these counts the oldest cookies go first.
    static constexpr std::size_t max_per_domain = 50;
    static constexpr std::size_t max_cookies = 3000;

    // `host` and `path` are those of the request that the reply answers;
    // `now` is seconds since 1970 UTC, used for Expires and Max-Age. A
    // cookie whose text holds a control byte other than the tab is ignored.
    void set_cookie(std::string_view header_value, std::string_view host, std::string_view path,
                    std::int64_t now);
    // Set-Cookie2 may list several cookies, separated by commas, with quoted values.
    void set_cookie2(std::string_view header_value, std::string_view host, std::string_view path,
                     std::int64_t now);

    // "name=value; name2=value2" for a request to host and path, longer
    // cookie paths first; empty when no cookie applies.
    std::string cookie_header(std::string_view host, std::string_view path, std::int64_t now) const;

    bool empty() const { return cookies_.empty(); }
    std::size_t size() const { return cookies_.size(); }

private:
    struct cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case, no leading dot
        std::string path;
        bool host_only = true;
        bool secure = false;
        std::optional<std::int64_t> expires;
        std::uint64_t serial = 0; // order of creation
    };

    void store(std::string_view cookie_text, bool version2, std::string_view host,
               std::string_view path, std::int64_t now);

    void erase(std::uint64_t serial);
    void evict(std::int64_t now, const std::string& domain);

    // Every cookie by age, oldest first; looked up by name, domain and path
    // through `index_`, counted per domain through `by_domain_`.
    std::map<std::uint64_t, cookie> cookies_;
    std::unordered_map<std::string, std::uint64_t> index_;
    std::unordered_map<std::string, std::set<std::uint64_t>> by_domain_;
    std::uint64_t next_serial_ = 0;
};

} // namespace http
