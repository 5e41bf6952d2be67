// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag: the tagging run without the window, for scripts and batch
// work. main only prepares the process and hands the command line to the
// unit of its command (commands.h).
#include "commands.h"
#include "exit_status.h"
#include "options.h"

#include "fileio/console.h"
#include "fileio/replacement.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    fileio::prepare_standard_streams();
    fileio::remove_temp_files_on_signals();
    // UTF-8 arguments on every system, the program's name left out.
    std::vector<std::string> args = fileio::program_arguments(argc, argv);
    if (!args.empty())
        args.erase(args.begin());

    cli::arguments parsed;
    const cli::parse_result read = cli::parse(args, parsed);
    if (read.what == cli::parse_result::kind::bad_usage) {
        std::fputs(read.message.c_str(), stderr);
        return cli::usage_error;
    }
    cli::console c = cli::console::process();
    switch (read.what) {
    case cli::parse_result::kind::help:
        return cli::finish(c, cli::help_command(c));
    case cli::parse_result::kind::version:
        return cli::finish(c, cli::version_command(c));
    case cli::parse_result::kind::run:
    case cli::parse_result::kind::bad_usage:
        break;
    }
    return cli::finish(c, cli::run_command(parsed, c));
}
