// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag's command line: every option defined once, in one table (its
// names, its argument, the commands it goes with, its help text and what it
// sets), the one parser over that table, and the usage text made from it.
// Adding an option is a row of the table in options.cpp and the code that
// reads its field in the unit of its command. Plain C++, no Qt, no I/O.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The program's commands, one unit each (commands.h). Tagging is the
// default; each other one is chosen by its own option (--districts, ...).
enum class command : unsigned char { tag, districts, check_table, update, install_table, learn };

// Which commands an option goes with: one bit per command.
using command_set = unsigned;
constexpr command_set with(command c) {
    return 1u << static_cast<unsigned>(c);
}
constexpr command_set every_command = (1u << 6) - 1;

enum class districts_form : unsigned char { text, csv };

// What the command line asks for, as the options set it: each unit reads the
// fields of its own options.
struct arguments {
    command what = command::tag;
    std::string table;          // --table; empty: the program's rda.txt
    std::string output;         // -o; empty: derived from each log's name
    bool missing = false;       // --missing
    bool conflicts = false;     // --conflicts
    bool from_exchange = false; // --from-exchange: SRX_STRING's district ahead of the table's
    bool quiet = false;         // -q
    districts_form form = districts_form::text;
    bool needed = false;                   // --needed: the districts not worked
    std::string check;                     // --check-table=FILE, or its FILE operand
    bool yes = false;                      // --yes
    std::string url;                       // --url; empty: Config.ini's, else the built-in one
    std::chrono::milliseconds max_time{0}; // --max-time; 0: the client's own limits
    std::string install;                   // --install-table FILE
    bool local = false;                    // --local: into the user's own additions
    bool add = false;                      // --add: the entries learned into the additions
    std::vector<std::string> logs;         // the operands; "-" is standard input
};

enum class value_kind : unsigned char {
    none,     // --quiet
    required, // --table FILE or --table=FILE
    optional, // --districts or --districts=csv (only in the = form)
};

struct option {
    char short_name;            // '\0': none
    std::string_view long_name; // without the leading dashes
    value_kind value;
    std::string_view value_name; // FILE, URL, SECONDS, csv
    command_set commands;        // the commands it goes with
    bool chooses;                // it chooses its one command
    std::string_view help;       // one paragraph, wrapped when printed
    // Sets what the option means; a reason (for "zelmora-tag: ") when the
    // value is refused, else empty. `value` is empty for an option given
    // without one.
    std::string (*set)(arguments& args, std::string_view value);
};

// Every option, in the order the usage text lists them.
std::span<const option> options();

struct command_info {
    command id;
    std::string_view operands;    // after the options in the usage line: "LOG..."
    std::string_view description; // one paragraph, wrapped when printed
};

// Every command, in the order of the usage text.
std::span<const command_info> commands();

// "zelmora-tag --districts[=csv] [--table FILE] [-q] LOG...": the option
// that chooses the command, then the others that go with it, then its
// operands.
std::string synopsis(command c);

// How an option is written in the usage text: "-o, --output FILE",
// "--districts[=csv]".
std::string option_form(const option& o);

struct parse_result {
    enum class kind { run, help, version, bad_usage } what = kind::run;
    // For bad usage: what to print on standard error, whole lines.
    std::string message;
};

// Reads `args` (the arguments after the program's name) into `out`, from
// left to right: --help and --version end the reading where they stand; an
// unknown option or one without its value is bad usage there. Then every
// option must go with the command chosen, each value must be one its option
// takes, and the operands must be what the command takes.
parse_result parse(std::span<const std::string> args, arguments& out);

// The usage text of --help: each command's usage line, description and
// options, the escaping rule of printed names and the exit statuses.
std::string usage_text();

} // namespace cli
