// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "exit_status.h"

#include "common/escape.h"
#include "shell/environment.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace cli {

namespace {

using namespace std::string_literals;

constexpr command_set tagging = with(command::tag);
constexpr command_set reading =
    with(command::tag) | with(command::districts) | with(command::check_table);
constexpr command_set learning = with(command::learn);

// The most seconds --max-time takes: a year.
constexpr double longest_wait = 86400.0 * 365;

std::string set_seconds(std::chrono::milliseconds& out, std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(copy.c_str(), &end);
    if (end == copy.c_str() || *end != '\0' || errno != 0 || !std::isfinite(seconds) ||
        seconds <= 0 || seconds > longest_wait)
        return "--max-time needs a number of seconds above 0";
    out = std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    return {};
}

// The table. A row's `set` is all the parser knows of what the option means.
const option table[] = {
    {'\0', "table", value_kind::required, "FILE", reading, false,
     "the district table (default: rda.txt, where Files: below says)",
     [](arguments& a, std::string_view v) {
         a.table = v;
         return ""s;
     }},
    {'o', "output", value_kind::required, "FILE", tagging | learning, false,
     "write the tagged log to FILE (a single LOG only; FILE may not be the log itself or the "
     "district table; - is standard output); with --learn, the table learned",
     [](arguments& a, std::string_view v) {
         a.output = v;
         return ""s;
     }},
    {'\0', "missing", value_kind::none, "", tagging, false,
     "after each log's line, list the callsigns looked up and not found in the table: "
     "CALLSIGN COUNT lines, most frequent first",
     [](arguments& a, std::string_view) {
         a.missing = true;
         return ""s;
     }},
    {'\0', "conflicts", value_kind::none, "", tagging, false,
     "after each log's line, list the contacts that already carry a district other than the "
     "table's (TB02 is TB-02 written otherwise, no conflict), or a STATE of another oblast "
     "than their CNTY's or the table's, left as they are: CALLSIGN LOG_DISTRICT "
     "TABLE_DISTRICT COUNT lines, most frequent first",
     [](arguments& a, std::string_view) {
         a.conflicts = true;
         return ""s;
     }},
    {'\0', "from-exchange", value_kind::none, "", tagging | with(command::districts) | learning,
     false,
     "a contact whose SRX_STRING (the contest exchange it received) is an RDA district (TB02, "
     "TB-02, tb-02) is tagged with that district ahead of the table's; where the table gives "
     "another, --conflicts lists it as CALLSIGN EXCHANGE_DISTRICT TABLE_DISTRICT; with "
     "--learn, the exchange's district is learned ahead of the contact's CNTY",
     [](arguments& a, std::string_view) {
         a.from_exchange = true;
         return ""s;
     }},
    {'q', "quiet", value_kind::none, "", reading | learning, false,
     "no line for each log, no progress bar and no count line of --check-table (errors, and "
     "the --missing and --conflicts lists, are still shown)",
     [](arguments& a, std::string_view) {
         a.quiet = true;
         return ""s;
     }},
    {'\0', "version", value_kind::none, "", every_command, false, "show the version and exit",
     nullptr},
    {'h', "help", value_kind::none, "", every_command, false, "show this text and exit", nullptr},
    {'\0', "districts", value_kind::optional, "csv", with(command::districts), true,
     "count the districts worked in the LOGs together and print them, or with =csv the same "
     "as CSV; nothing is written",
     [](arguments& a, std::string_view v) {
         if (v.empty() || v == "csv") {
             a.form = v.empty() ? districts_form::text : districts_form::csv;
             return ""s;
         }
         return "--districts takes no value but =csv: "s + common::escaped(v);
     }},
    {'\0', "needed", value_kind::none, "", with(command::districts), false,
     "instead, list the current RDA districts not worked in the LOGs, oblast by oblast: a "
     "line \"CODE Name: N of M districts needed\" and a line \"CODE Name\" for each district "
     "(with =csv a row code,STATE,oblast,name for each)",
     [](arguments& a, std::string_view) {
         a.needed = true;
         return ""s;
     }},
    {'\0', "check-table", value_kind::optional, "FILE", with(command::check_table), true,
     "list the entries of the district table FILE (or --check-table FILE; default: the "
     "--table FILE, else the program's rda.txt) whose district is not a current RDA district",
     [](arguments& a, std::string_view v) {
         a.check = v;
         return ""s;
     }},
    {'\0', "update", value_kind::none, "", with(command::update), true,
     "check for a newer district table and install it",
     [](arguments&, std::string_view) { return ""s; }},
    {'y', "yes", value_kind::none, "", with(command::update), false,
     "install without asking (else asked on a terminal; with no terminal a newer table is "
     "only reported)",
     [](arguments& a, std::string_view) {
         a.yes = true;
         return ""s;
     }},
    {'\0', "url", value_kind::required, "URL", with(command::update), false,
     "the table's address, http://HOST[:PORT][/PATH], instead of [Update] Url of Config.ini, "
     "or else the built-in one",
     [](arguments& a, std::string_view v) {
         if (!shell::is_http_url(v))
             return "--url needs an http address, http://HOST[:PORT][/PATH]: "s +
                    common::escaped(v);
         a.url = v;
         return ""s;
     }},
    {'\0', "max-time", value_kind::required, "SECONDS", with(command::update), false,
     "the longest each request may take (defaults: 60 for the check, 300 for the download)",
     [](arguments& a, std::string_view v) { return set_seconds(a.max_time, v); }},
    {'\0', "install-table", value_kind::required, "FILE", with(command::install_table), true,
     "check the district table FILE line by line and install its entries as the program's "
     "rda.txt",
     [](arguments& a, std::string_view v) {
         a.install = v;
         return ""s;
     }},
    {'\0', "local", value_kind::none, "", with(command::install_table), false,
     "add the entries of FILE to your own additions, rda-local.txt, instead: your entries stay "
     "as they are, rda.txt is not touched",
     [](arguments& a, std::string_view) {
         a.local = true;
         return ""s;
     }},
    {'\0', "learn", value_kind::none, "", learning, true,
     "learn a district table from the districts the LOGs' contacts carry and print it",
     [](arguments&, std::string_view) { return ""s; }},
    {'\0', "add", value_kind::none, "", learning, false,
     "add the entries learned to your own additions, rda-local.txt, instead of printing them: "
     "your entries stay as they are",
     [](arguments& a, std::string_view) {
         a.add = true;
         return ""s;
     }},
};

// What each command takes besides its options; an empty reason when the
// operands fit.
std::string tag_operands(arguments& a) {
    if (!a.output.empty() && a.logs.size() > 1)
        return "-o names the output of a single log";
    if (std::count(a.logs.begin(), a.logs.end(), "-") > 1)
        return "standard input (-) can be read only once";
    return {};
}

std::string check_operands(arguments& a) {
    const bool named = !a.check.empty();
    if (a.logs.size() + (named ? 1 : 0) > 1 || (a.logs.size() == 1 && a.logs[0].empty()) ||
        ((named || !a.logs.empty()) && !a.table.empty()))
        return "--check-table checks one table: --check-table FILE, or --table FILE "
               "--check-table";
    if (!a.logs.empty()) {
        a.check = a.logs[0];
        a.logs.clear();
    }
    if (a.check.empty())
        a.check = a.table;
    return {};
}

std::string learn_operands(const arguments& a) {
    if (a.logs.empty())
        return "--learn needs a LOG to learn from";
    if (a.add && !a.output.empty())
        return "--add and -o do not go together: the entries go into your additions or to FILE";
    if (std::count(a.logs.begin(), a.logs.end(), "-") > 1)
        return "standard input (-) can be read only once";
    return {};
}

std::string no_operands(const arguments& a, std::string_view chooser) {
    if (a.logs.empty())
        return {};
    return "--"s + std::string(chooser) + " takes no LOG: " + common::escaped(a.logs[0]);
}

const command_info command_table[] = {
    {command::tag, "LOG...",
     "Writes a copy of each ADIF log in which every contact with a station of the district "
     "table carries STATE and CNTY fields behind CALL. The copy is named after the log with "
     "_RDA in front of its extension: my.adi gives my_RDA.adi, my.adif gives my_RDA.adif, "
     "contest gives contest_RDA. A LOG of - reads standard input and writes the tagged log to "
     "standard output. Each log's line goes to standard output, or to standard error when the "
     "tagged log itself goes to standard output."},
    {command::districts, "LOG...",
     "Writes nothing. Prints the RDA districts worked in all the logs together, against the "
     "list of RDA districts, each contact counted with the district it carries, else (with "
     "--from-exchange) its exchange's, else the table's, in its normal form (TB02 counts as "
     "TB-02): the districts worked of the list's and the confirmed ones (a district is "
     "confirmed by a contact with QSL_RCVD or LOTW_QSL_RCVD of Y or V), then a line for each "
     "oblast with its letters, its name, its districts worked \"N of M\", the confirmed ones "
     "and their contacts; deleted districts counted apart, the contacts by the source of their "
     "district, and the values that are no district. --districts=csv prints the same as one "
     "CSV table."},
    {command::check_table, "",
     "Lists each entry of the district table whose value is not a current RDA district of the "
     "list, as a line \"line N: CALLSIGN=VALUE: KIND\": a deleted RDA district (KA-01, or AB-01 "
     "of an oblast that is no more), not in the list of RDA districts (MO-99; CT-01, as "
     "Zabaykalsky Kraj's districts are ZK-nn), another spelling of an RDA district (TB02 or "
     "tb-02, \"(meant TB-02)\"), or not an RDA district (Moscow); and the dated lines "
     "CALL<FROM,TO>=DISTRICT that never apply (a date that is no ADIF date YYYYMMDD, a range "
     "that ends before it begins) or whose range overlaps an earlier one of the same call. Then "
     "a line of the entries and the count of each kind. The table is never changed."},
    {command::update, "",
     "Checks the published district table, and downloads and installs a newer one as the "
     "program's rda.txt, remembering its size and date in Config.ini (see Files: below)."},
    {command::install_table, "",
     "Installs the district table FILE (the award's list, a club's table) as the program's "
     "rda.txt. FILE's lines may be in the award's forms, CALL DISTRICT and CALL <YYYY-MM-DD, "
     "YYYY-MM-DD> DISTRICT, or in rda.txt's, CALL=DISTRICT and CALL<YYYYMMDD,YYYYMMDD>=DISTRICT "
     "(an empty date is an open end); each line is checked, its district against the list of "
     "RDA districts, and installed in rda.txt's form. Prints how many lines of each form were "
     "taken and every line refused, with its number and why. A file of which no line is taken, "
     "or more are refused than taken, is no district table and changes nothing; Config.ini is "
     "not changed."},
    {command::learn, "LOG...",
     "Learns a district table from the logs: each contact whose CNTY is a current RDA district "
     "(with --from-exchange, whose SRX_STRING names one) tells its callsign's district. A "
     "callsign seen in one district gives a CALL=DISTRICT line; one seen in several districts "
     "on days apart gives CALL<FIRST,LAST>=DISTRICT lines for the days seen (and a plain line "
     "for a district seen before and after all the others). Confirmed contacts (QSL_RCVD or "
     "LOTW_QSL_RCVD of Y or V) outweigh unconfirmed ones of another district at the same "
     "time; any other disagreement is reported and learns nothing. The table goes to "
     "standard output sorted by callsign, in rda.txt's form with CR LF line ends, or to -o "
     "FILE, or with --add into your own additions; the report goes to standard error when the "
     "table goes to standard output. Nothing is written when a log cannot be read."},
};

const option* chooser_of(command c) {
    for (const option& o : table)
        if (o.chooses && o.commands == with(c))
            return &o;
    return nullptr;
}

// "--name", or "-n" for the short name alone when asked.
std::string name_of(const option& o, bool prefer_short) {
    if (prefer_short && o.short_name != '\0')
        return "-"s + o.short_name;
    return "--"s + std::string(o.long_name);
}

std::string value_part(const option& o) {
    switch (o.value) {
    case value_kind::none:
        break;
    case value_kind::required:
        return " " + std::string(o.value_name);
    case value_kind::optional:
        return "[=" + std::string(o.value_name) + "]";
    }
    return {};
}

// `text` wrapped into lines of at most 79 columns, each indented by `indent`
// blanks but the first, which continues a line already `first` columns wide.
std::string wrapped(std::string_view text, std::size_t first, std::size_t indent) {
    constexpr std::size_t width = 79;
    std::string out;
    std::size_t column = first;
    bool line_start = true;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
        if (!line_start && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            line_start = true;
        }
        if (!line_start) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        line_start = false;
    }
    return out + "\n";
}

// The option a token names: "--name", "--name=...", "-n", "-n=...".
const option* find_option(std::string_view token, std::string_view& value, bool& has_value) {
    has_value = false;
    const bool is_long = token.starts_with("--");
    std::string_view name = token.substr(is_long ? 2 : 1);
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        has_value = true;
    }
    for (const option& o : table)
        if (is_long ? name == o.long_name
                    : (name.size() == 1 && o.short_name != '\0' && name[0] == o.short_name))
            return &o;
    return nullptr;
}

struct given {
    const option* which;
    std::string spelled; // as the command line has it, for messages
    std::string value;
};

parse_result bad(std::string reason) {
    return {parse_result::kind::bad_usage, "zelmora-tag: " + reason + "\n"};
}

} // namespace

std::span<const option> options() {
    return table;
}

std::span<const command_info> commands() {
    return command_table;
}

std::string option_form(const option& o) {
    std::string form = o.short_name != '\0' ? "-"s + o.short_name + ", " : ""s;
    return form + "--" + std::string(o.long_name) + value_part(o);
}

std::string synopsis(command c) {
    std::string line = "zelmora-tag";
    if (const option* chooser = chooser_of(c))
        line += " " + name_of(*chooser, false) + value_part(*chooser);
    for (const option& o : table)
        if (!o.chooses && (o.commands & with(c)) && o.commands != every_command)
            line += " [" + name_of(o, true) + value_part(o) + "]";
    for (const command_info& info : command_table)
        if (info.id == c && !info.operands.empty())
            line += " " + std::string(info.operands);
    return line;
}

std::string usage_text() {
    std::size_t column = 0;
    for (const option& o : table)
        column = std::max(column, option_form(o).size());
    column += 4; // two blanks in front, two behind
    std::string out;
    command_set listed = 0;
    for (const command_info& info : command_table) {
        if (!out.empty())
            out += "\n";
        out += "Usage: " + wrapped(synopsis(info.id), 7, 19);
        out += wrapped(info.description, 0, 0);
        std::string lines;
        // An option is listed with the first command it goes with.
        for (const option& o : table) {
            if (!(o.commands & with(info.id)) || (listed & (1u << (&o - table))))
                continue;
            listed |= 1u << (&o - table);
            std::string form = "  " + option_form(o);
            form.resize(column, ' ');
            lines += form + wrapped(o.help, column, column);
        }
        if (!lines.empty())
            out += "\n" + lines;
    }
    out += "\n";
    out += wrapped("Names, callsigns, addresses and server messages are printed with every "
                   "control character, DEL and byte that is no part of valid UTF-8 as \\xHH, and "
                   "a backslash as \\\\ where an x or a backslash follows it (elsewhere as it "
                   "is: C:\\Logs\\my.adi); in the columns of the --missing and --conflicts lists "
                   "a blank and a double quote show as \\x20 and \\x22 too, and an empty value "
                   "as \"\". The tagged log keeps its bytes.",
                   0, 0);
    out += "\nExit status:\n";
    for (const exit_row& row : exit_rows) {
        const std::string form = "  " + std::string(row.codes) + "  ";
        out += form + wrapped(row.meaning, form.size(), form.size());
    }
    out += "With several failed logs, the status of the first failure.\n";
    return out;
}

parse_result parse(std::span<const std::string> args, arguments& out) {
    // Read the tokens: options with their values, and the operands.
    std::vector<given> options_given;
    bool more_options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& token = args[i];
        if (!more_options || token == "-" || token.empty() || token[0] != '-') {
            out.logs.push_back(token);
            continue;
        }
        if (token == "--") {
            more_options = false;
            continue;
        }
        std::string_view value;
        bool has_value = false;
        const option* o = find_option(token, value, has_value);
        if (!o)
            return bad("unknown option " + common::escaped(token) +
                       " (zelmora-tag --help lists them)");
        const std::string spelled = common::escaped(token.substr(0, token.find('=')));
        if (o->long_name == "help")
            return {parse_result::kind::help, {}};
        if (o->long_name == "version")
            return {parse_result::kind::version, {}};
        if (o->value == value_kind::none && has_value)
            return bad(spelled + " takes no value");
        if (o->value == value_kind::required && !has_value) {
            if (i + 1 == args.size())
                return bad(spelled + " needs " + std::string(o->value_name));
            value = args[++i];
            has_value = true;
        }
        if (o->value == value_kind::required && value.empty())
            return bad(spelled + " needs " + std::string(o->value_name) + ", not an empty one");
        if (o->value == value_kind::optional && has_value && value.empty())
            return bad(spelled + "= needs " + std::string(o->value_name));
        options_given.push_back({o, spelled, std::string(value)});
    }

    // The command: the one an option chooses.
    const given* chooser = nullptr;
    for (const given& g : options_given) {
        if (!g.which->chooses)
            continue;
        if (chooser && chooser->which != g.which)
            return bad(g.spelled + " does not go with " + chooser->spelled);
        chooser = chooser ? chooser : &g;
    }
    for (const command_info& info : command_table)
        if (chooser && chooser->which->commands == with(info.id))
            out.what = info.id;
    for (const given& g : options_given) {
        if (g.which->commands & with(out.what))
            continue;
        if (chooser)
            return bad(g.spelled + " does not go with " + chooser->spelled);
        std::string choosers;
        for (const option& o : table)
            if (o.chooses && (g.which->commands & o.commands))
                choosers += (choosers.empty() ? "" : " or ") + name_of(o, false);
        return bad(g.spelled + " goes only with " + choosers);
    }
    for (const given& g : options_given)
        if (std::string refused = g.which->set(out, g.value); !refused.empty())
            return bad(refused);

    std::string refused;
    switch (out.what) {
    case command::tag:
    case command::districts:
        if (out.logs.empty()) {
            std::string lines;
            for (const command_info& info : command_table)
                lines += (lines.empty() ? "Usage: " : "       ") + synopsis(info.id) + "\n";
            return {parse_result::kind::bad_usage, lines + "zelmora-tag --help tells more.\n"};
        }
        refused = tag_operands(out);
        break;
    case command::check_table:
        refused = check_operands(out);
        break;
    case command::update:
        refused = no_operands(out, "update");
        break;
    case command::install_table:
        refused = no_operands(out, "install-table");
        break;
    case command::learn:
        refused = learn_operands(out);
        break;
    }
    if (!refused.empty())
        return bad(refused);
    return {};
}

} // namespace cli
