// In-memory cookies of one HTTP client: taken from Set-Cookie and Set-Cookie2
// reply headers, given back as the value of a Cookie request header where
// host and path match. Pure C++: no libcurl, no Qt, nothing kept on disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace http {

class cookie_jar {
public:
    // `host` and `path` are those of the request that the reply answers;
    // `now` is seconds since 1970 UTC, used for Expires and Max-Age.
    void set_cookie(std::string_view header_value, std::string_view host, std::string_view path,
                    std::int64_t now);
    // Set-Cookie2 may list several cookies, separated by commas, with quoted values.
    void set_cookie2(std::string_view header_value, std::string_view host, std::string_view path,
                     std::int64_t now);

    // "name=value; name2=value2" for a request to host and path, longer
    // cookie paths first; empty when no cookie applies.
    std::string cookie_header(std::string_view host, std::string_view path, std::int64_t now) const;

    bool empty() const { return cookies_.empty(); }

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

    std::vector<cookie> cookies_;
    std::uint64_t next_serial_ = 0;
};

} // namespace http
