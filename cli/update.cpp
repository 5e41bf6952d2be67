#include "update.h"

#include "common/escape.h"
#include "fileio/console.h"
#include "processing/hashmapper.h"
#include "settings/config.h"
#include "settings/locations.h"
#include "update/update.h"

#include "common/ascii.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Exit status of each kind of outcome; 2 is bad usage, as for tagging.
enum update_exit {
    done = 0,
    usage_error = 2,
    cant_connect = 10,
    cant_download = 11,
    save_failed = 12,
    settings_refused = 13,
};

struct options {
    bool yes = false;
    std::string url = update::database_url;
    std::chrono::milliseconds max_time{0}; // 0: the client's own limits
};

bool parse_seconds(const char* text, std::chrono::milliseconds& out) {
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 86400.0 * 365)
        return false;
    out = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    return true;
}

// Whether `url` is a plain http address: "http://", a host (letters, digits,
// '-', '.' and '_', or an IPv6 address in brackets), an optional port from 1
// to 65535 and an optional path from '/' on. No blank, control byte or byte
// above 127 anywhere: the address goes into the request line as it stands.
bool is_http_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || !ascii::iequals(url.substr(0, scheme.size()), scheme))
        return false;
    url.remove_prefix(scheme.size());
    const std::size_t path = std::min(url.find('/'), url.size());
    std::string_view authority = url.substr(0, path);
    std::string_view host = authority;
    std::string_view port;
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
    for (char c : url.substr(path))
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return true;
}

// Reads the arguments after the program name; false with a message for bad usage.
bool parse(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (++i == argc) {
                std::fprintf(stderr, "zelmora-tag: %s needs a value\n", name);
                return nullptr;
            }
            return argv[i];
        };
        if (arg == "--update") {
            continue;
        } else if (arg == "--yes" || arg == "-y") {
            o.yes = true;
        } else if (arg == "--url") {
            const char* url = value("--url");
            if (url == nullptr)
                return false;
            if (!is_http_url(url)) {
                std::fprintf(stderr,
                             "zelmora-tag: --url needs an http address, "
                             "http://HOST[:PORT][/PATH]: %s\n",
                             common::escaped(url).c_str());
                return false;
            }
            o.url = url;
        } else if (arg == "--max-time") {
            const char* seconds = value("--max-time");
            if (seconds == nullptr)
                return false;
            if (!parse_seconds(seconds, o.max_time)) {
                std::fprintf(stderr, "zelmora-tag: --max-time needs a number of seconds above 0\n");
                return false;
            }
        } else {
            std::fprintf(stderr, "zelmora-tag: %s cannot go with --update\n",
                         common::escaped(arg).c_str());
            return false;
        }
    }
    return true;
}

// The question on a terminal; false for anything but yes.
bool ask_on_terminal(std::int32_t size) {
    if (size >= 0)
        std::fprintf(stderr, "A new district table is available (%d bytes). Download it? [y/N] ",
                     size);
    else
        std::fputs("A new district table is available. Download it? [y/N] ", stderr);
    std::fflush(stderr);
    char answer[16] = {};
    if (std::fgets(answer, sizeof answer, stdin) == nullptr)
        return false;
    return answer[0] == 'y' || answer[0] == 'Y';
}

} // namespace

const char update_usage[] =
    "\n"
    "Usage: zelmora-tag --update [--yes] [--url URL] [--max-time SECONDS]\n"
    "Checks the published district table, and downloads and installs a newer one\n"
    "as the program's rda.txt, remembering its size and date in Config.ini (see\n"
    "Files: below).\n"
    "\n"
    "  --update            check for a newer district table and install it\n"
    "  --yes, -y           install without asking (else asked on a terminal; with no\n"
    "                      terminal a newer table is only reported)\n"
    "  --url URL           the table's address instead of the built-in one:\n"
    "                      http://HOST[:PORT][/PATH]\n"
    "  --max-time SECONDS  the longest each request may take (defaults: 60 for the\n"
    "                      check, 300 for the download)\n"
    "\n"
    "Update exit status: 0 when installed, not required or not installed by choice,\n"
    "2 for bad usage, 10 when the server or the file cannot be reached, 11 when the\n"
    "download fails or is no district table, 12 when rda.txt cannot be written,\n"
    "13 when Config.ini refuses the write (the new table is then in place).\n";

int update_command(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, o))
        return usage_error;

    const settings::locations files = settings::program_locations();
    settings::create_folders(files);
    update::target where;
    where.url = o.url;
    where.table_path = files.table_update;
    where.config_path = files.config;
    const settings::stored_values stored = settings::read_config(where.config_path);
    where.stored_size = stored.size;
    where.stored_date = stored.date;

    http::client client;
    if (o.max_time.count() > 0)
        client.set_overall_limits(o.max_time, o.max_time);
    update::http_transport net(client);

    bool unasked = false;
    std::size_t entries = 0;
    update::callbacks hooks;
    hooks.ask = [&](std::int32_t size, std::int32_t) {
        if (o.yes)
            return true;
        if (!fileio::is_terminal(fileio::standard_input())) {
            unasked = true;
            return false;
        }
        return ask_on_terminal(size);
    };
    hooks.installed = [&](std::unique_ptr<processing::hashmapper> table, std::int32_t,
                          std::int32_t) { entries = table->size(); };

    const update::result r = update::run(net, where, hooks);
    // The paths, the address and the failure's text (which may quote the
    // server) as messages show them.
    const std::string table = common::escaped(where.table_path);
    const std::string url = common::escaped(where.url);
    const std::string detail = common::escaped(r.detail);
    switch (r.what) {
    case update::outcome::installed:
        std::printf("installed %s: %zu entries, %d bytes announced, day %d\n", table.c_str(),
                    entries, r.size, r.day);
        return done;
    case update::outcome::not_required:
        std::printf("update not required: %s is the published copy\n", table.c_str());
        return done;
    case update::outcome::declined:
        if (unasked)
            std::printf("a newer district table is available at %s; run zelmora-tag --update "
                        "--yes to install it\n",
                        url.c_str());
        else
            std::printf("update declined; nothing changed\n");
        return done;
    case update::outcome::check_failed:
        std::fprintf(stderr,
                     "zelmora-tag: can't connect to the server or the file does not "
                     "exist: %s\n",
                     detail.c_str());
        return cant_connect;
    case update::outcome::download_failed:
    case update::outcome::refused:
    case update::outcome::cancelled:
        std::fprintf(stderr, "zelmora-tag: can't download the file: %s\n", detail.c_str());
        return cant_download;
    case update::outcome::save_failed:
        std::fprintf(stderr, "zelmora-tag: %s\n", detail.c_str());
        return save_failed;
    case update::outcome::settings_refused:
        std::fprintf(stderr,
                     "zelmora-tag: the new table is in place, but Config.ini refused the "
                     "write: %s\n",
                     detail.c_str());
        return settings_refused;
    }
    return cant_download; // not reached: every outcome is handled above
}
