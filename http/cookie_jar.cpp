// SPDX-License-Identifier: GPL-3.0-or-later
#include "http/cookie_jar.h"

#include "http/parse.h"

#include "common/ascii.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace http {

namespace {

using ascii::iequals;
using ascii::to_lower;

// One key per name, domain and path; the separator cannot occur in a
// domain, so no two triples share a key.
std::string key_of(std::string_view name, std::string_view domain, std::string_view path) {
    // erase() rebuilds this key from the stored cookie, so both sides must pass the same
    // lower-case domain and final path, or a stale index entry would stay behind.
    std::string key(domain);
    key += '\n';
    key += path;
    key += '\n';
    key += name;
    return key;
}

std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Digits and dots alone count as IPv4, a colon or bracket as IPv6; an empty host is no address.
bool is_ip_address(std::string_view host) {
    if (host.find(':') != std::string_view::npos || host.find('[') != std::string_view::npos)
        return true;
    return !host.empty() && std::all_of(host.begin(), host.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool domain_matches(std::string_view host, std::string_view domain) {
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.' && !is_ip_address(host);
}

// A prefix counts only where a path segment ends: cookie path "/docs" covers "/docs" and "/docs/a"
// but not "/docsx". Indexing at the prefix's size is in range because equal lengths are accepted
// first.
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    if (!request_path.starts_with(cookie_path))
        return false;
    return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
           request_path[cookie_path.size()] == '/';
}

// The folder of the request path, the path a cookie gets when it names none.
std::string default_path(std::string_view request_path) {
    if (request_path.empty() || request_path.front() != '/')
        return "/";
    // "/a/b.html" gives "/a", without the trailing slash; "/index.html" has its only slash at 0
    // and gives "/".
    const std::size_t last = request_path.rfind('/');
    return last == 0 ? "/" : std::string(request_path.substr(0, last));
}

// Splits at `sep`, outside double quotes when `honour_quotes`.
std::vector<std::string_view> split(std::string_view s, char sep, bool honour_quotes) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"' && honour_quotes)
            quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last separator is always added, so the result has at least one part, even
    // for empty input; store() relies on that when it takes the front. The parts are views into
    // `s`.
    parts.push_back(s.substr(start));
    return parts;
}

// A control byte other than the tab (a lone CR, say) makes the whole cookie
// invalid, as RFC 6265bis says: kept, it would be sent back inside the
// Cookie line.
bool holds_control(std::string_view cookie_text) {
    return std::any_of(cookie_text.begin(), cookie_text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and would
        // pass for control bytes.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7f;
    });
}

} // namespace

void cookie_jar::set_cookie(std::string_view header_value, std::string_view host,
                            std::string_view path, std::int64_t now) {
    // The value is taken as one cookie and not split at commas, because an Expires date has a
    // comma of its own, as in "Sun, 06 Nov 1994".
    store(header_value, false, host, path, now);
}

void cookie_jar::set_cookie2(std::string_view header_value, std::string_view host,
                             std::string_view path, std::int64_t now) {
    for (std::string_view one : split(header_value, ',', true))
        store(one, true, host, path, now);
}

void cookie_jar::store(std::string_view cookie_text, bool version2, std::string_view host,
                       std::string_view request_path, std::int64_t now) {
    if (holds_control(cookie_text))
        return;
    // Set-Cookie values keep their quotes, so only Set-Cookie2 honours them.
    const std::vector<std::string_view> fields = split(cookie_text, ';', version2);
    const std::string_view pair = fields.front();
    // Only the first equals sign separates, so "a=b=c" is the name "a" with the value "b=c". Text
    // without one is ignored, which also drops the empty pieces of a Set-Cookie2 list.
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
        return;
    cookie c;
    c.name = std::string(trim(pair.substr(0, eq)));
    std::string_view value = trim(pair.substr(eq + 1));
    c.value = std::string(version2 ? unquote(value) : value);
    if (c.name.empty())
        return;

    const std::string lower_host = to_lower(host);
    std::optional<std::int64_t> max_age;
    std::optional<std::int64_t> expires;
    std::string domain;
    std::string path;
    for (std::size_t i = 1; i < fields.size(); ++i) {
        const std::string_view field = fields[i];
        // An attribute without "=" such as Secure makes `feq` npos: substr then takes the whole
        // field as the name, and the value stays empty.
        const std::size_t feq = field.find('=');
        const std::string_view name = trim(field.substr(0, feq));
        const std::string_view raw =
            feq == std::string_view::npos ? std::string_view{} : trim(field.substr(feq + 1));
        const std::string_view attr = version2 ? unquote(raw) : raw;
        if (iequals(name, "expires") && !version2) {
            expires = parse_http_date_utc(attr);
        } else if (iequals(name, "max-age")) {
            std::int64_t seconds = 0;
            const char* end = attr.data() + attr.size();
            if (!attr.empty() && std::from_chars(attr.data(), end, seconds).ptr == end)
                max_age = seconds;
        } else if (iequals(name, "domain")) {
            std::string_view d = attr;
            if (d.starts_with('.'))
                d.remove_prefix(1);
            if (!d.empty())
                domain = to_lower(d);
        } else if (iequals(name, "path")) {
            path = std::string(attr);
        } else if (iequals(name, "secure")) {
            c.secure = true;
        }
    }

    // A Max-Age beyond the end of time saturates instead of overflowing.
    if (max_age)
        c.expires = *max_age <= 0 ? now - 1
                    : *max_age > std::numeric_limits<std::int64_t>::max() - now
                        ? std::numeric_limits<std::int64_t>::max()
                        : now + *max_age;
    else if (expires)
        c.expires = expires;

    if (domain.empty()) {
        c.domain = lower_host;
        c.host_only = true;
    } else {
        if (!domain_matches(lower_host, domain))
            return;
        c.domain = domain;
        c.host_only = false;
    }
    // Either way the stored path starts with a slash: a missing or relative Path falls back to the
    // folder of the request.
    c.path = path.empty() || path.front() != '/' ? default_path(request_path) : path;

    if (c.name.size() + c.value.size() > max_cookie_bytes)
        return;
    // A cookie expires at the very second `now` reaches, the same test as in cookie_header() and
    // evict(). With Max-Age 0 the expiry is now - 1, so the cookie counts as expired at once.
    const bool expired = c.expires && *c.expires <= now;
    std::string key = key_of(c.name, c.domain, c.path);
    // An expired cookie with a known key is how a server deletes one.
    if (auto same = index_.find(key); same != index_.end()) {
        const std::uint64_t serial = same->second;
        if (expired) {
            erase(serial);
        } else {
            // A replaced cookie keeps its age.
            c.serial = serial;
            // The key is the same, so name, domain and path are too, and `index_` and `by_domain_`
            // need no update.
            cookies_[serial] = std::move(c);
        }
        return;
    }
    if (expired)
        return;
    c.serial = next_serial_++;
    // A copy, because `c` is moved into the map before evict() needs the domain; evict() may also
    // erase cookies while it still uses the name.
    const std::string domain_name = c.domain;
    index_.emplace(std::move(key), c.serial);
    by_domain_[domain_name].insert(c.serial);
    cookies_.emplace(c.serial, std::move(c));
    // The new cookie has the highest serial and is not expired, so eviction, which takes the
    // oldest, cannot remove it.
    evict(now, domain_name);
}

void cookie_jar::erase(std::uint64_t serial) {
    auto it = cookies_.find(serial);
    if (it == cookies_.end())
        return;
    const cookie& c = it->second;
    // `c` refers into the map node, so the two side tables are cleared first and the node goes
    // last.
    index_.erase(key_of(c.name, c.domain, c.path));
    if (auto d = by_domain_.find(c.domain); d != by_domain_.end()) {
        d->second.erase(serial);
        if (d->second.empty())
            by_domain_.erase(d);
    }
    cookies_.erase(it);
}

// Over the domain's limit its expired cookies go first, then its oldest; over
// the jar's limit the oldest of all. Each step costs O(log n), so a flood of
// cookies costs no more per cookie than a few.
void cookie_jar::evict(std::int64_t now, const std::string& domain) {
    if (auto d = by_domain_.find(domain);
        d != by_domain_.end() && d->second.size() > max_per_domain) {
        // Serials are gathered first because erase() changes the very set being walked.
        std::vector<std::uint64_t> expired;
        for (std::uint64_t serial : d->second)
            if (const cookie& c = cookies_.at(serial); c.expires && *c.expires <= now)
                expired.push_back(serial);
        for (std::uint64_t serial : expired)
            erase(serial);
        // The domain is looked up afresh on each round, since erase() drops its entry once the set
        // is empty and would leave `d` dangling. Serials grow with age order, so the set's first
        // element is the oldest.
        while ((d = by_domain_.find(domain)) != by_domain_.end() &&
               d->second.size() > max_per_domain)
            erase(*d->second.begin());
    }
    while (cookies_.size() > max_cookies)
        erase(cookies_.begin()->first);
}

std::string cookie_jar::cookie_header(std::string_view host, std::string_view path,
                                      std::int64_t now) const {
    const std::string lower_host = to_lower(host);
    std::vector<const cookie*> matching;
    for (const auto& [serial, c] : cookies_) {
        // Secure cookies are stored but not sent, as the client speaks plain http only. Expired
        // ones are merely skipped here; the method is const and leaves their removal to store()
        // and evict().
        if (c.secure || (c.expires && *c.expires <= now))
            continue;
        const bool host_ok =
            c.host_only ? lower_host == c.domain : domain_matches(lower_host, c.domain);
        if (host_ok && path_matches(path.empty() ? "/" : path, c.path))
            matching.push_back(&c);
    }
    // Longer paths come first, then older cookies: with "/a" stored before "/a/b", a request for
    // "/a/b/c" sends the "/a/b" cookie first.
    std::stable_sort(matching.begin(), matching.end(), [](const cookie* a, const cookie* b) {
        return a->path.size() != b->path.size() ? a->path.size() > b->path.size()
                                                : a->serial < b->serial;
    });
    std::string line;
    for (const cookie* c : matching) {
        if (!line.empty())
            line += "; ";
        line += c->name;
        line += '=';
        line += c->value;
    }
    return line;
}

} // namespace http
