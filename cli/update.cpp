// SPDX-License-Identifier: GPL-3.0-or-later
#include "update.h"

#include "common/escape.h"
#include "fileio/console.h"
#include "processing/hashmapper.h"
#include "settings/config.h"
#include "settings/locations.h"
#include "shell/environment.h"
#include "shell/table.h"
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
    table_unusable = 5,
    cant_connect = 10,
    cant_download = 11,
    save_failed = 12,
    settings_refused = 13,
};

struct options {
    bool yes = false;
    std::string url; // empty: [Update] Url of Config.ini, else the built-in address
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
            if (!shell::is_http_url(url)) {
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
    "  --url URL           the table's address, http://HOST[:PORT][/PATH], instead\n"
    "                      of [Update] Url of Config.ini, or else the built-in one\n"
    "  --max-time SECONDS  the longest each request may take (defaults: 60 for the\n"
    "                      check, 300 for the download)\n"
    "\n"
    "Update exit status: 0 when installed, not required or not installed by choice,\n"
    "2 for bad usage, 10 when the server or the file cannot be reached, 11 when the\n"
    "download fails or is no district table, 12 when rda.txt cannot be written,\n"
    "13 when Config.ini refuses the write (the new table is then in place).\n"
    "\n"
    "Usage: zelmora-tag --install-table FILE\n"
    "Installs the district table FILE (from a club or the award's site) as the\n"
    "program's rda.txt, with the checks of a download; Config.ini is not changed.\n"
    "\n"
    "  --install-table FILE  check FILE and install it as the district table\n"
    "\n"
    "Install exit status: 0 when installed, 2 for bad usage, 5 when FILE cannot be\n"
    "read or is no district table, 12 when rda.txt cannot be written.\n";

int update_command(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, o))
        return usage_error;

    const settings::locations files = settings::program_locations();
    settings::create_folders(files);
    update::target where;
    try {
        where = shell::update_target(files, update::database_url, o.url);
    } catch (const shell::bad_update_url& e) {
        std::fprintf(stderr, "zelmora-tag: %s\n", common::escaped(e.what()).c_str());
        return usage_error;
    }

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

int install_table_command(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "--install-table") != 0 || argv[2][0] == '\0') {
        std::fputs("zelmora-tag: --install-table takes one FILE and nothing else\n", stderr);
        return usage_error;
    }
    const std::string from = argv[2];
    const settings::locations files = settings::program_locations();
    settings::create_folders(files);
    const shell::installed_table r = shell::install_table_file(from, files.table_update);
    if (r.error != 0) {
        if (r.save_failed)
            std::fprintf(stderr, "zelmora-tag: cannot write %s: %s\n",
                         common::escaped(files.table_update).c_str(),
                         shell::table_error_text(r.error).c_str());
        else
            std::fprintf(stderr, "zelmora-tag: will not install %s: %s\n",
                         common::escaped(from).c_str(), shell::table_error_text(r.error).c_str());
        return r.save_failed ? save_failed : table_unusable;
    }
    std::printf("installed %s: %zu entries\n", common::escaped(files.table_update).c_str(),
                r.table->size());
    return done;
}
