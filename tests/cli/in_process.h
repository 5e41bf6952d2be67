// SPDX-License-Identifier: GPL-3.0-or-later
// Test helper: zelmora-tag's command line run in the test's own process,
// through the parser and the units of its commands, with its reports,
// messages, standard input and the tagged log of standard output in files
// of a folder of its own. Test code only.
#pragma once

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/options.h"
#include "update/update.h"

#include "common/escape.h"
#include "fileio/file.h"
#include "settings/locations.h"
#include "support/child_process.h"
#include "support/tempdir.h"

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

struct command_outcome {
    int status = -1;
    std::string out;  // reports
    std::string err;  // messages
    std::string data; // what went to standard output as data (a tagged log)
};

// A name as zelmora-tag's messages show it.
inline std::string shown(const std::string& name) {
    return common::escaped(name);
}

class in_process {
public:
    // The program's own files (rda.txt, Config.ini) are those of a portable
    // copy in `folder`.
    explicit in_process(const std::string& folder) {
        base.files = settings::portable_locations(folder);
        base.transport = [](std::chrono::milliseconds, std::string& error) {
            error = "no transport in this test";
            return std::unique_ptr<update::transport>();
        };
    }

    // What each run starts from: the program's files, terminals, the transport.
    cli::console base;

    struct streams {
        std::string in;       // bytes behind a LOG of "-"
        std::string in_file;  // or: this file as standard input
        std::string out_file; // this file as standard output's data
    };

    // zelmora-tag `args`: parsed, then run by the unit of its command.
    command_outcome run(const std::vector<std::string>& args, const streams& s = {}) {
        const std::string in_name = s.in_file.empty() ? own.file("in") : s.in_file;
        const std::string data_name = s.out_file.empty() ? own.file("data") : s.out_file;
        if (s.in_file.empty())
            write_file(in_name, s.in);
        if (s.out_file.empty())
            write_file(data_name, "");
        cli::console c = base;
        int error = 0;
        c.in = fileio::open_file(in_name, fileio::open_mode::read, error);
        c.data_out = fileio::open_file(data_name, fileio::open_mode::write, error);
        if (!s.out_file.empty() && c.data_out.valid()) {
            // Appended to, as a shell's >> would.
            fileio::seek_to(c.data_out, static_cast<std::int64_t>(read_file(data_name).size()),
                            error);
        }
        c.out = open_stream(own.file("out"));
        c.err = open_stream(own.file("err"));

        command_outcome o;
        cli::arguments parsed;
        const cli::parse_result read = cli::parse(args, parsed);
        switch (read.what) {
        case cli::parse_result::kind::bad_usage:
            std::fputs(read.message.c_str(), c.err);
            o.status = cli::usage_error;
            break;
        case cli::parse_result::kind::help:
            o.status = cli::finish(c, cli::help_command(c));
            break;
        case cli::parse_result::kind::version:
            o.status = cli::finish(c, cli::version_command(c));
            break;
        case cli::parse_result::kind::run:
            o.status = cli::finish(c, cli::run_command(parsed, c));
            break;
        }
        std::fclose(c.out);
        std::fclose(c.err);
        fileio::close_file(c.in);
        fileio::close_file(c.data_out);
        o.out = read_file(own.file("out"));
        o.err = read_file(own.file("err"));
        if (s.out_file.empty())
            o.data = read_file(data_name);
        return o;
    }

private:
    tempdir own; // the streams' files, apart from the test's folder

    static std::FILE* open_stream(const std::string& path) {
#ifdef _WIN32
        return ::_wfopen(utf8_path(path).c_str(), L"w+b");
#else
        return std::fopen(path.c_str(), "w+b");
#endif
    }
};

} // namespace testsupport
