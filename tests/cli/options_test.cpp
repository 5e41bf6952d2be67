// SPDX-License-Identifier: GPL-3.0-or-later
// zelmora-tag's command line in process: the one table of options, its
// parser (bad usage, both forms of a value, which options go with which
// command), and the usage text, the manual and the README held against it.
#include "in_process.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#ifndef _WIN32
#include <cstdio>
#endif

using testsupport::in_process;
using testsupport::names_in;
using testsupport::read_file;
using testsupport::tempdir;
using testsupport::write_file;

namespace {

// Holds the command line's parser, usage text, manual and README against the tables of options,
// commands and exit statuses. Small helpers turn an option's row into a full command line, which
// the parser tests pass straight to cli::parse. Loops over the tables do most of the checking, so
// a new row is tested without a case of its own. Bad usage is listed case by case and run through
// the whole program in a temporary folder, to see also that nothing is written there.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every field the parser sets, as one text to compare.
std::string described(const cli::arguments& a) {
    // The bars keep neighbouring texts apart, so a value read into the output instead of the table
    // gives a different result. Enumerators are written as their numbers.
    std::string text = std::to_string(static_cast<int>(a.what)) + "|" + a.table + "|" + a.output +
                       "|" + std::to_string(a.missing) + std::to_string(a.conflicts) +
                       std::to_string(a.quiet) + std::to_string(static_cast<int>(a.form)) + "|" +
                       a.check + "|" + std::to_string(a.yes) + "|" + a.url + "|" +
                       std::to_string(a.max_time.count()) + "|" + a.install;
    // The logs come last because their number varies.
    for (const std::string& log : a.logs)
        text += "|" + log;
    return text;
}

// Finds the option whose set of commands is exactly this one and which chooses it. Null means that
// no option chooses the command, and line_of then puts nothing in front. The pointer is to the row
// in the table itself, so line_of can compare addresses.
const cli::option* chooser_of(cli::command c) {
    for (const cli::option& o : cli::options())
        if (o.chooses && o.commands == cli::with(c))
            return &o;
    return nullptr;
}

// A value the option takes, by the name of its value.
std::string sample_value(const cli::option& o) {
    // The value has to pass the parser's own checks: an address must be http, and seconds must be
    // above 0.
    if (o.value_name == "URL")
        return "http://127.0.0.1:8080/rda.txt";
    if (o.value_name == "SECONDS")
        return "2.5";
    if (o.value_name == "csv")
        return "csv";
    // The space shows that a value is taken whole and not split.
    return "some file.txt";
}

// The operands a command takes.
std::vector<std::string> operands_of(cli::command c) {
    // Tagging, listing districts and learning are refused without a log. The other commands get
    // none, since some of them refuse one.
    return c == cli::command::tag || c == cli::command::districts || c == cli::command::learn
               ? std::vector<std::string>{"a.adi"}
               : std::vector<std::string>{};
}

// The command line of `o` given as `spelled` in command `c`: the option that
// chooses `c` first (unless `o` is that option), then `o`, then operands.
std::vector<std::string> line_of(cli::command c, const cli::option& o,
                                 std::vector<std::string> spelled) {
    std::vector<std::string> args;
    const cli::option* chooser = chooser_of(c);
    // When the option under test is itself the chooser it must not be given twice, so nothing is
    // put in front.
    if (chooser && chooser != &o) {
        args.push_back("--" + std::string(chooser->long_name));
        // A chooser with a required value needs it directly behind its name, or the option under
        // test would be read as that value.
        if (chooser->value == cli::value_kind::required)
            args.push_back(sample_value(*chooser));
    }
    // Goes in as one piece ahead of the operands, so that a value given as a separate argument
    // stays next to its option.
    args.insert(args.end(), spelled.begin(), spelled.end());
    for (const std::string& operand : operands_of(c))
        args.push_back(operand);
    return args;
}

cli::parse_result parsed(const std::vector<std::string>& args, cli::arguments& out) {
    return cli::parse(args, out);
}

// Every option that takes a value takes it as --name=VALUE and as --name
// VALUE alike (and -n VALUE, -n=VALUE for a short name), in its command.
TEST(Options, everyValue_bothFormsReadAlike) {
    // Counts the options tried, so that the test cannot pass by skipping all the rows.
    int checked = 0;
    for (const cli::option& o : cli::options()) {
        if (o.value != cli::value_kind::required)
            continue;
        SCOPED_TRACE(std::string(o.long_name));
        // Replaced by the first command, in table order, that the option goes with. One command is
        // enough here; the next test tries them all.
        cli::command first = cli::command::tag;
        for (const cli::command_info& info : cli::commands())
            if (o.commands & cli::with(info.id)) {
                first = info.id;
                break;
            }
        const std::string value = sample_value(o);
        const std::string name = "--" + std::string(o.long_name);
        // The first form is one argument, the second is two. A short name adds the same pair, for
        // example -o=VALUE and -o VALUE.
        std::vector<std::vector<std::string>> forms = {{name + "=" + value}, {name, value}};
        if (o.short_name != '\0') {
            forms.push_back({std::string("-") + o.short_name, value});
            forms.push_back({std::string("-") + o.short_name + "=" + value});
        }
        // Filled from the first form and then the measure for the others, so no expected text is
        // needed for each option.
        std::string expected;
        for (const auto& form : forms) {
            // New for each form, so that nothing read from the form before can hide a value that
            // was lost.
            cli::arguments args;
            const cli::parse_result r = parsed(line_of(first, o, form), args);
            ASSERT_EQ(r.what, cli::parse_result::kind::run) << form[0] << ": " << r.message;
            if (expected.empty())
                expected = described(args);
            EXPECT_EQ(described(args), expected) << form[0];
            // Equal results would also come from forms that all drop the value, so its first nine
            // characters, such as "some file", must appear. Seconds are left out because they are
            // stored as a count of time and not as the text given.
            EXPECT_TRUE(contains(described(args), value.substr(0, 9)) || o.value_name == "SECONDS")
                << described(args);
        }
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

// An option goes with exactly the commands its row names: with any other it
// is bad usage that names both.
TEST(Options, everyOption_goesWithItsCommandsOnly) {
    for (const cli::option& o : cli::options()) {
        // These two end the reading with any command, so they have no wrong command to try.
        if (o.long_name == "help" || o.long_name == "version")
            continue;
        for (const cli::command_info& info : cli::commands()) {
            // An option that chooses a command chooses it where no other does.
            if (o.chooses && !chooser_of(info.id))
                continue;
            std::vector<std::string> spelled{"--" + std::string(o.long_name)};
            if (o.value == cli::value_kind::required)
                spelled.push_back(sample_value(o));
            const std::vector<std::string> args = line_of(info.id, o, spelled);
            // A line may hold a single argument, such as a chooser without operands; the index
            // then falls back to 0 instead of running past the end.
            SCOPED_TRACE(args[0] + " " + args[1 < args.size() ? 1 : 0]);
            cli::arguments out;
            const cli::parse_result r = parsed(args, out);
            // The row's set of commands decides which outcome is expected, so both sides of the
            // rule are checked for each pair of option and command.
            if (o.commands & cli::with(info.id)) {
                EXPECT_EQ(r.what, cli::parse_result::kind::run) << r.message;
                // Running is not enough: the option must also leave the command that was chosen in
                // place.
                EXPECT_EQ(out.what, info.id);
            } else {
                EXPECT_EQ(r.what, cli::parse_result::kind::bad_usage);
                EXPECT_TRUE(contains(r.message, "--" + std::string(o.long_name))) << r.message;
                // Short enough to match both wordings of the refusal, "does not go with" and "goes
                // only with".
                EXPECT_TRUE(contains(r.message, "go")) << r.message;
            }
        }
    }
}

// --help and --version end the reading where they stand, with any command.
TEST(Options, helpAndVersion_endTheReadingWhereTheyStand) {
    cli::arguments out;
    // The unknown option stands behind --help and is never reached. Three lines below the order is
    // reversed, and there the unknown option is met first and wins.
    EXPECT_EQ(parsed({"--help", "--frobnicate"}, out).what, cli::parse_result::kind::help);
    EXPECT_EQ(parsed({"-h"}, out).what, cli::parse_result::kind::help);
    // The command chosen ahead of it does not keep --version from ending the reading.
    EXPECT_EQ(parsed({"--update", "--version"}, out).what, cli::parse_result::kind::version);
    EXPECT_EQ(parsed({"--frobnicate", "--help"}, out).what, cli::parse_result::kind::bad_usage);
    // After --, everything is a log.
    cli::arguments logs;
    EXPECT_EQ(parsed({"--", "--help", "-"}, logs).what, cli::parse_result::kind::run);
    EXPECT_EQ(logs.logs, (std::vector<std::string>{"--help", "-"}));
}

// Bad usage: exit status 2, the reason on standard error, nothing written.
struct BadCase {
    const char* name;
    std::vector<std::string> args; // in the test's folder: a.adi, b.adi exist
    // Only a part of the message, so the rest of the wording may change without breaking the row.
    const char* says;              // in the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase. Failures then show the row's name instead of the bytes of the struct.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

// Many mistakes appear in both spellings, since --table= with nothing behind it and --table at the
// end of the line reach the parser in different ways but must both be refused. Messages name an
// option as it was typed, so -o is not reported as --output.
const BadCase bad_cases[] = {
    {"nothing", {}, "Usage: zelmora-tag"},
    {"unknownOption", {"--frobnicate", "a.adi"}, "unknown option --frobnicate"},
    {"unknownShortOption", {"-x", "a.adi"}, "unknown option -x"},
    {"tableWithoutValue", {"--table"}, "--table needs FILE"},
    {"tableEmpty", {"--table=", "a.adi"}, "--table needs FILE"},
    {"outputWithoutValue", {"-o"}, "-o needs FILE"},
    {"outputWithoutValueAfterLog", {"a.adi", "-o"}, "-o needs FILE"},
    {"outputOfTwoLogs", {"-o", "x.adi", "a.adi", "b.adi"}, "single log"},
    {"outputOfTwoLogsEqualsForm", {"--output=x.adi", "a.adi", "b.adi"}, "single log"},
    {"standardInputTwice", {"-", "-"}, "only once"},
    {"flagWithValue", {"--missing=yes", "a.adi"}, "--missing takes no value"},
    {"districtsOtherForm", {"--districts=xml", "a.adi"}, "=csv"},
    {"districtsEmptyForm", {"--districts=", "a.adi"}, "--districts= needs csv"},
    {"districtsWithoutLog", {"--districts"}, "Usage: zelmora-tag"},
    {"districtsWithOutput", {"--districts", "-o", "x.adi", "a.adi"}, "-o does not go with"},
    {"districtsWithMissing", {"--districts", "--missing", "a.adi"}, "--missing does not go"},
    {"districtsCsvWithConflicts", {"--districts=csv", "--conflicts", "a.adi"}, "--conflicts"},
    {"neededWithoutDistricts", {"--needed", "a.adi"}, "--needed goes only with --districts"},
    {"neededWithCheckTable", {"--check-table", "--needed"}, "--needed does not go with"},
    {"neededWithValue", {"--districts", "--needed=yes", "a.adi"}, "--needed takes no value"},
    {"checkTableTwoFiles", {"--check-table", "a.txt", "b.txt"}, "checks one table"},
    {"checkTableAndTableFile", {"--table", "a.txt", "--check-table", "b.txt"}, "one table"},
    {"checkTableEqualsAndTable", {"--check-table=b.txt", "--table", "a.txt"}, "one table"},
    {"checkTableEmptyForm", {"--check-table="}, "needs FILE"},
    {"checkTableEmptyOperand", {"--check-table", ""}, "one table"},
    {"checkTableWithConflicts", {"--check-table", "--conflicts", "a.txt"}, "--conflicts"},
    {"checkTableWithOutput", {"--check-table", "-o", "x.adi", "a.txt"}, "-o does not go"},
    {"twoCommands", {"--districts", "--check-table", "a.adi"}, "does not go with --districts"},
    {"updateWithoutUrl", {"--update", "--url"}, "--url needs URL"},
    {"updateUrlEmpty", {"--update", "--url="}, "--url needs URL"},
    {"updateOtherScheme", {"--update", "--url=ftp://h/rda.txt"}, "needs an http address"},
    {"updateWithoutSeconds", {"--update", "--max-time"}, "--max-time needs SECONDS"},
    {"updateZeroSeconds", {"--update", "--max-time", "0"}, "above 0"},
    {"updateZeroSecondsEqualsForm", {"--update", "--max-time=0"}, "above 0"},
    {"updateNoNumber", {"--update", "--max-time", "soon"}, "above 0"},
    {"updateWithLog", {"--update", "a.adi"}, "--update takes no LOG"},
    {"updateWithTable", {"--update", "--table", "x.txt"}, "--table does not go with --update"},
    {"yesWithoutUpdate", {"--yes", "a.adi"}, "--yes goes only with --update"},
    {"installWithoutFile", {"--install-table"}, "--install-table needs FILE"},
    {"installTwoFiles", {"--install-table", "a.txt", "b.txt"}, "takes no LOG"},
    {"installWithYes", {"--install-table", "a.txt", "--yes"}, "--yes does not go with"},
    {"localWithoutInstall", {"--local", "a.adi"}, "--local goes only with --install-table"},
    {"learnWithoutLog", {"--learn"}, "--learn needs a LOG"},
    {"learnAddAndOutput", {"--learn", "--add", "-o", "x.txt", "a.adi"}, "do not go together"},
    {"learnStandardInputTwice", {"--learn", "-", "-"}, "only once"},
    {"learnWithTable", {"--learn", "--table", "x.txt", "a.adi"}, "--table does not go with"},
    {"addWithoutLearn", {"--add", "a.adi"}, "--add goes only with --learn"},
};

class BadUsage : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadUsage, exitsTwoSaysWhyWritesNothing) {
    tempdir dir;
    in_process program(dir.folder());
    // Both logs exist and can be read, so a refusal can only come from the command line and not
    // from a missing file.
    write_file(dir.file("a.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    write_file(dir.file("b.adi"), "<CALL:6>UA9XYZ <EOR>\r\n");
    std::vector<std::string> args;
    // Plain file names become paths in the test's folder, where the listing at the end would show
    // a file written by mistake. Arguments that begin with a dash, such as --output=x.adi, are
    // passed on as they are.
    for (const std::string& a : GetParam().args)
        args.push_back(
            !a.starts_with("-") && (a.ends_with(".adi") || a.ends_with(".txt")) ? dir.file(a) : a);
    const auto o = program.run(args);
    EXPECT_EQ(o.status, 2);
    // The reason goes to standard error alone, so output piped to another program stays empty.
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(contains(o.err, GetParam().says)) << o.err;
    EXPECT_TRUE(o.err.ends_with("\n")) << o.err;
    // The whole listing is compared, so a tagged copy, an output file or a leftover temporary file
    // would fail the test whatever its name.
    EXPECT_EQ(names_in(testsupport::utf8_path(dir.folder())),
              (std::vector<std::string>{"a.adi", "b.adi"}));
}

INSTANTIATE_TEST_SUITE_P(Table, BadUsage, ::testing::ValuesIn(bad_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The usage text is made from the table: every option with its form and
// its help, every command's usage line, every exit status.
TEST(Usage, listsEveryOptionCommandAndStatus) {
    const std::string text = cli::usage_text();
    for (const cli::option& o : cli::options()) {
        // The spaces on both sides tie the match to the start of an option's line and to the gap
        // before its help, so a mention within running text does not count.
        EXPECT_TRUE(contains(text, "  " + cli::option_form(o) + "  ")) << o.long_name;
        // Takes the help up to the first space at or after index 12, or all of it if there is
        // none. The whole help may be wrapped over several lines of the usage text and would then
        // not be found in one piece.
        const std::string first_words(o.help.substr(0, o.help.find(' ', 12)));
        EXPECT_TRUE(contains(text, first_words)) << first_words;
    }
    // A usage line too long for the terminal goes on, indented, on the next.
    const std::string joined = std::regex_replace(text, std::regex("\n {19}"), " ");
    // Looked up in the text with its continuation lines joined again. Those are indented by 19
    // columns, the width of "Usage: zelmora-tag " (7 + 11 + 1), so arguments line up below the
    // first one.
    for (const cli::command_info& info : cli::commands())
        EXPECT_TRUE(contains(joined, "Usage: " + cli::synopsis(info.id) + "\n"))
            << cli::synopsis(info.id);
    for (const cli::exit_row& row : cli::exit_rows)
        EXPECT_TRUE(contains(text, "\n  " + std::string(row.codes) + "  ")) << row.codes;
    // Wrapped for a terminal of 80 columns.
    std::size_t line_start = 0;
    // The length is measured without the line end, so 79 leaves the last column free. The step
    // moves line_start behind the line end first and then searches from there.
    for (std::size_t at = text.find('\n'); at != std::string::npos;
         line_start = at + 1, at = text.find('\n', line_start))
        EXPECT_LE(at - line_start, 79u) << text.substr(line_start, at - line_start);
    // The loop above compares the usage text with synopsis() itself and would not notice if that
    // were wrong, so two synopses are also spelled out in full.
    EXPECT_EQ(
        cli::synopsis(cli::command::tag),
        "zelmora-tag [--table FILE] [-o FILE] [--missing] [--conflicts] [--from-exchange] [-q] "
        "LOG...");
    EXPECT_EQ(cli::synopsis(cli::command::update),
              "zelmora-tag --update [-y] [--url URL] [--max-time SECONDS]");
}

TEST(Usage, helpAndVersion_inProcess) {
    tempdir dir;
    in_process program(dir.folder());
    const auto help = program.run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the beginning is compared, because the program adds the names of its files behind the
    // usage text.
    EXPECT_TRUE(help.out.starts_with(cli::usage_text())) << help.out;
    EXPECT_TRUE(contains(help.out, "\nFiles: ")) << help.out;
    EXPECT_TRUE(contains(help.out, "rda-local.txt (your own additions)")) << help.out;
    const auto version = program.run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is a string literal from the build, joined to its neighbours by the compiler, so
    // this is an exact match of the whole output.
    EXPECT_EQ(version.out, "zelmora-tag " ZELMORA_VERSION "\n");
}

// The text as a reader of the manual sees it: no font escapes or dashes.
std::string man_text(std::string text) {
    // Font changes go first, then the escaped hyphens: \fB\-\-table\fR becomes --table, which a
    // plain search can find.
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    // Done last, so that a backslash made here cannot be taken for the start of an escape by the
    // replacements above.
    text = std::regex_replace(text, std::regex(R"(\\\(rs)"), "\\");
    return text;
}

// The part of the manual from `.SH NAME` to the next section.
std::string section(const std::string& page, const std::string& name) {
    // The line end is part of the search, so a heading that merely begins with the name does not
    // match. A section that is not there gives an empty text, which the caller has to check for.
    const std::size_t from = page.find(".SH " + name + "\n");
    if (from == std::string::npos)
        return {};
    // The last section has no heading behind it and runs to the end of the page.
    const std::size_t to = page.find("\n.SH ", from + 1);
    return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The manual's option list holds every option of the table, with its short
// name and its value, and nothing else; its synopsis names every option;
// its exit statuses are the table's.
TEST(ManPage, optionsSynopsisAndStatuses_matchTheTable) {
    // Escapes are removed before the page is cut into sections, so the searches below can use
    // option names as they are typed.
    const std::string page = man_text(read_file(testsupport::build_path(ZELMORA_MANPAGE)));
    const std::string options = section(page, "OPTIONS");
    const std::string synopsis = section(page, "SYNOPSIS");
    // Stops here if the heading is gone, since without a list the check for unknown options would
    // have nothing to look at and would pass.
    ASSERT_FALSE(options.empty());
    // Each item of the list: the line behind .TP.
    std::vector<std::string> items;
    for (std::size_t at = options.find(".TP\n"); at != std::string::npos;
         at = options.find(".TP\n", at + 1)) {
        // Skips the four characters of ".TP" and its line end, to the start of the line that names
        // the option.
        const std::size_t start = at + 4;
        items.push_back(options.substr(start, options.find('\n', start) - start));
    }
    for (const cli::option& o : cli::options()) {
        const std::string name = "--" + std::string(o.long_name);
        bool listed = false;
        for (const std::string& item : items) {
            std::smatch m;
            // The characters allowed around the name keep a longer option that begins the same way
            // from matching, while --name=VALUE and --name[=VALUE] still do.
            if (!std::regex_search(item, m, std::regex("(^|[ \"])" + name + "($|[ =\"\\[])")))
                continue;
            listed = true;
            if (o.short_name != '\0') {
                EXPECT_TRUE(std::regex_search(
                    item, m, std::regex(std::string("(^|[ \"])-") + o.short_name + "($|[ \",])")))
                    << item;
            }
            // Also covers values that may be left out, not only required ones: the manual must
            // name them too.
            if (o.value != cli::value_kind::none) {
                EXPECT_TRUE(contains(item, std::string(o.value_name))) << item;
            }
        }
        EXPECT_TRUE(listed) << name << " is not in the manual's OPTIONS";
        std::smatch s;
        // The synopsis may give an option by its short name alone, as in [-o FILE]; either name is
        // enough.
        const bool short_named =
            o.short_name != '\0' && std::regex_search(synopsis, s,
                                                      std::regex(std::string("(^|[ \\[])-") +
                                                                 o.short_name + "($|[ \\]\n])"));
        EXPECT_TRUE(contains(synopsis, name) || short_named) << name << " is not in the SYNOPSIS";
    }
    // The opposite direction: an item whose option has been taken out of the table must not stay
    // in the manual.
    for (const std::string& item : items) {
        std::smatch m;
        if (!std::regex_search(item, m, std::regex(R"(--([a-z][a-z-]*))")))
            continue; // "--" alone, the end of the options
        bool known = false;
        for (const cli::option& o : cli::options())
            known = known || m[1].str() == o.long_name;
        EXPECT_TRUE(known) << item << " is no option of the table";
    }
    const std::string statuses = section(page, "EXIT STATUS");
    for (const cli::exit_row& row : cli::exit_rows) {
        // A row may cover several codes separated by commas. Only the first is looked for, and a
        // row without a comma is taken whole.
        std::string first(row.codes.substr(0, row.codes.find(',')));
        // The manual may set the code in bold alone on its line, or as the first word of a .BR
        // line with more behind it.
        EXPECT_TRUE(contains(statuses, ".B " + first + "\n") ||
                    contains(statuses, ".BR " + first + " "))
            << first;
    }
}

// The README's command-line sections name every option.
TEST(Readme, namesEveryOption) {
    // Any mention of the long name will do, wherever it stands; the README's wording and order are
    // left free.
    const std::string readme = read_file(testsupport::build_path(ZELMORA_README));
    for (const cli::option& o : cli::options())
        EXPECT_TRUE(contains(readme, "--" + std::string(o.long_name))) << o.long_name;
}

#ifndef _WIN32
// POSIX only: groff.
// The manual page renders without a warning.
TEST(ManPage, rendersCleanly) {
    const std::string page = ZELMORA_MANPAGE;
    // All warnings are switched on with -ww, and -z suppresses the formatted page. With standard
    // error sent into the pipe, whatever arrives there is a complaint.
    std::FILE* groff = ::popen(("groff -man -ww -z '" + page + "' 2>&1").c_str(), "r");
    ASSERT_NE(groff, nullptr);
    std::string warnings;
    char chunk[512];
    // A chunk may be only partly filled, so just the bytes read are appended. Reading goes on to
    // the end of the output before pclose waits for groff.
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, groff))
        warnings.append(chunk, n);
    // Checked besides the text, so that a command that failed without printing anything does not
    // count as a clean page.
    EXPECT_EQ(::pclose(groff), 0);
    EXPECT_EQ(warnings, "");
}
#endif

} // namespace
