// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag --update: the district table update from the command line,
// over the same Qt-free sequence as the window's Update command, with one
// line on standard output and an exit status for each outcome.
#include "commands.h"
#include "exit_status.h"

#include "common/escape.h"
#include "fileio/file.h"
#include "processing/hashmapper.h"
#include "settings/locations.h"
#include "shell/environment.h"
#include "update/update.h"

#include <cstdio>
#include <string>

namespace cli {

namespace {

// The question on a terminal; false for anything but yes.
bool ask_on_terminal(std::int32_t size, const console& c) {
    if (size >= 0)
        std::fprintf(c.err, "A new district table is available (%d bytes). Download it? [y/N] ",
                     size);
    else
        std::fputs("A new district table is available. Download it? [y/N] ", c.err);
    std::fflush(c.err);
    // One line of the answer, byte by byte, so that nothing after it is read.
    char first = '\0';
    for (std::size_t n = 0;; ++n) {
        char byte = '\0';
        if (fileio::read_some(c.in, &byte, 1) != 1)
            break;
        if (n == 0)
            first = byte;
        if (byte == '\n')
            break;
    }
    return first == 'y' || first == 'Y';
}

} // namespace

int update_command(const arguments& args, console& c) {
    settings::create_folders(c.files);
    update::target where;
    try {
        where = shell::update_target(c.files, update::database_url, args.url);
    } catch (const shell::bad_update_url& e) {
        std::fprintf(c.err, "zelmora-tag: %s\n", common::escaped(e.what()).c_str());
        return usage_error;
    }

    std::string why;
    const std::unique_ptr<update::transport> net =
        c.transport ? c.transport(args.max_time, why) : nullptr;
    if (!net) {
        std::fprintf(c.err, "zelmora-tag: can't connect to the server: %s\n",
                     common::escaped(why).c_str());
        return cant_connect;
    }

    bool unasked = false;
    std::size_t entries = 0;
    update::callbacks hooks;
    hooks.ask = [&](std::int32_t size, std::int32_t) {
        if (args.yes)
            return true;
        if (!c.in_terminal) {
            unasked = true;
            return false;
        }
        return ask_on_terminal(size, c);
    };
    hooks.installed = [&](std::unique_ptr<processing::hashmapper> table, std::int32_t,
                          std::int32_t) { entries = table->size(); };

    const update::result r = update::run(*net, where, hooks);
    // The paths, the address and the failure's text (which may quote the
    // server) as messages show them.
    const std::string table = common::escaped(where.table_path);
    const std::string url = common::escaped(where.url);
    const std::string detail = common::escaped(r.detail);
    switch (r.what) {
    case update::outcome::installed:
        std::fprintf(c.out, "installed %s: %zu entries, %d bytes announced, day %d\n",
                     table.c_str(), entries, r.size, r.day);
        return ok;
    case update::outcome::not_required:
        std::fprintf(c.out, "update not required: %s is the published copy\n", table.c_str());
        return ok;
    case update::outcome::declined:
        if (unasked)
            std::fprintf(c.out,
                         "a newer district table is available at %s; run zelmora-tag --update "
                         "--yes to install it\n",
                         url.c_str());
        else
            std::fprintf(c.out, "update declined; nothing changed\n");
        return ok;
    case update::outcome::check_failed:
        std::fprintf(c.err,
                     "zelmora-tag: can't connect to the server or the file does not "
                     "exist: %s\n",
                     detail.c_str());
        return cant_connect;
    case update::outcome::download_failed:
    case update::outcome::refused:
    case update::outcome::cancelled:
        std::fprintf(c.err, "zelmora-tag: can't download the file: %s\n", detail.c_str());
        return cant_download;
    case update::outcome::save_failed:
        std::fprintf(c.err, "zelmora-tag: %s\n", detail.c_str());
        return save_failed;
    case update::outcome::settings_refused:
        std::fprintf(c.err,
                     "zelmora-tag: the new table is in place, but Config.ini refused the "
                     "write: %s\n",
                     detail.c_str());
        return settings_refused;
    }
    return cant_download; // not reached: every outcome is handled above
}

} // namespace cli
