// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatch to the commands' units, and --help and --version.
#include "commands.h"
#include "exit_status.h"

#include "common/escape.h"
#include "settings/locations.h"

#ifndef ZELMORA_VERSION
#define ZELMORA_VERSION "unknown"
#endif

namespace cli {

namespace {

// The program's files with their names escaped. Escaping keeps every
// separator where it was, so the folders described are the escaped folders.
settings::locations shown_locations(settings::locations where) {
    for (std::string* name :
         {&where.config, &where.table, &where.table_update, &where.table_local, &where.shipped})
        *name = common::escaped(*name);
    return where;
}

} // namespace

int help_command(console& c) {
    std::fputs(usage_text().c_str(), c.out);
    std::fputs(("\n" + settings::describe(shown_locations(c.files))).c_str(), c.out);
    return ok;
}

int version_command(console& c) {
    std::fputs("zelmora-tag " ZELMORA_VERSION "\n", c.out);
    return ok;
}

int run_command(const arguments& args, console& c) {
    switch (args.what) {
    case command::tag:
        return tag_command(args, c);
    case command::districts:
        return districts_command(args, c);
    case command::check_table:
        return check_table_command(args, c);
    case command::update:
        return update_command(args, c);
    case command::install_table:
        return install_table_command(args, c);
    case command::learn:
        return learn_command(args, c);
    }
    return usage_error; // not reached: every command is handled above
}

} // namespace cli
