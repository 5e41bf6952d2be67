// SPDX-License-Identifier: GPL-3.0-or-later
#include "environment.h"

#include "common/ascii.h"
#include "settings/config.h"

#include <algorithm>
#include <cstring>

namespace shell {

environment environment::program() {
    environment env;
    env.files = settings::program_locations();
    env.manual = settings::manual_folder();
    return env;
}

// Only the file locations are set; `manual` keeps its default, unlike in program().
environment environment::in_folder(const std::string& folder) {
    environment env;
    env.files = settings::portable_locations(folder);
    return env;
}

// Cuts the address into host, port and the rest, and checks each against its own characters. A
// user name before the host fails, as '@' is allowed in neither host nor port.
bool is_http_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !ascii::iequals(url.substr(0, scheme.size()), scheme))
        return false;
    url.remove_prefix(scheme.size());
    // Without a slash the whole remainder is the authority. The cap also keeps the later
    // substr(path) in range, where npos would throw.
    const std::size_t path = std::min(url.find('/'), url.size());
    std::string_view authority = url.substr(0, path);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed address has colons of its own, so the port is looked for only after the ']':
    // "[::1]:8080" gives "[::1]" and ":8080".
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        for (char c : host.substr(1, close - 1))
            if (!ascii::is_digit(c) && !std::strchr("abcdefABCDEF:.", c))
                return false;
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() != ':')
            return false;
    } else {
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty())
            return false;
        for (char c : host)
            if (!ascii::is_letter(c) && !ascii::is_digit(c) && c != '-' && c != '.' && c != '_')
                return false;
    }
    if (!port.empty()) {
        port.remove_prefix(1); // the ':'
        // An empty `port` earlier meant no colon at all; here it means a bare "host:", which is
        // refused. Five digits at most also keep the sum below from overflowing.
        if (port.empty() || port.size() > 5)
            return false;
        long number = 0;
        for (char c : port) {
            if (!ascii::is_digit(c))
                return false;
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535)
            return false;
    }
    // Covers path and query: only visible ASCII passes, so spaces, control characters and other
    // letters must come percent-encoded.
    for (char c : url.substr(path))
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

update::target update_target(const settings::locations& files, const std::string& built_in,
                             const std::string& given) {
    update::target where;
    where.url = given.empty() ? built_in : given;
    // The stored address is read only when none was given, so an unusable one in the config cannot
    // block a given one. It wins over the built-in address.
    if (auto url = given.empty() ? settings::read_update_url(files.config) : std::nullopt) {
        if (!is_http_url(*url))
            throw bad_update_url(files.config, *url);
        where.url = *url;
    }
    where.table_path = files.table_update;
    where.config_path = files.config;
    // The size and date come from the config whichever address was chosen.
    const settings::stored_values stored = settings::read_config(files.config);
    where.stored_size = stored.size;
    where.stored_date = stored.date;
    return where;
}

} // namespace shell
