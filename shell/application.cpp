// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "award.h"
#include "table.h"
#include "table_reports.h"
#include "table_sources.h"
#include "texts.h"

#include "fileio/file.h"
#include "fileio/paths.h"
#include "fileio/replacement.h"
#include "processing/districts.h"
#include "processing/hashmapper.h"
#include "processing/learn.h"
#include "processing/run.h"
#include "settings/config.h"
#include "settings/inifile.h"
#include "update/http_transport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <stdexcept>
#include <utility>

#ifndef ZELMORA_VERSION
// A build that defines no version of its own still compiles, and about_click then shows this word
// in its place.
#define ZELMORA_VERSION "unknown"
#endif

// Owning raw pointer to the table in use, null while there is none. reload_table swaps it, and
// close_requested or the destructor frees it. A run is handed the bare pointer, so the table must
// not be replaced while one is under way; the busy() checks in the click handlers keep that rule.
processing::hashmapper* Mapper = nullptr;
// 0 and 1 pick the two languages that have texts. Another value may come from the config: captions
// then fall back to 0 and shows_boxes() turns message boxes off.
std::int32_t LangIndex = 0;
// StoredSize and StoredDate describe the last table installed by an update. show() reads them from
// the config, update_click passes them along with the request, and its installed hook sets them
// again.
std::int32_t StoredSize = 0;
std::int32_t StoredDate = 0;

namespace shell {

namespace {

// A language index without texts of its own means a silent program: message() and choice() then
// answer by themselves instead of asking, and close_requested stops the work without a question.
bool shows_boxes() {
    return LangIndex == 0 || LangIndex == 1;
}

// The language of the captions: another LangIndex keeps the design's Russian.
std::int32_t caption_language() {
    return LangIndex == 1 ? 1 : 0;
}

std::string str(std::string_view text) {
    return std::string(text);
}

// The most lines a message box shows; a longer text goes into a report.
constexpr std::size_t report_box_lines = 25;

// Counts the breaks and adds one, so an empty text is one line, "a\r\nb" is two, and a text that
// ends in a break counts the empty line after it. A bare "\n" is not counted.
std::size_t line_count(const std::string& text) {
    std::size_t lines = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// The host (and port) of an http address, for the line by the bar.
std::string host_of(const std::string& url) {
    std::string rest = url.substr(std::min(url.size(), url.find("://") + 3));
    return rest.substr(0, rest.find('/'));
}

// The host alone, for the reason of an unknown host.
std::string name_of_host(const std::string& url) {
    std::string host = host_of(url);
    if (!host.empty() && host.front() == '[')
        return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

// Why a request failed, in the language.
std::string request_reason(std::int32_t l, const update::result& r, const std::string& url) {
    switch (r.failure) {
    case http::failure::no_host:
        return fill(tr(l, text::net_no_host), {name_of_host(url)});
    case http::failure::no_connection:
    case http::failure::cancelled:
        return str(tr(l, text::net_no_connection));
    case http::failure::time_limit:
        return str(tr(l, text::net_time_limit));
    case http::failure::status:
        if (r.failure_code == 404)
            return str(tr(l, text::net_not_found));
        return fill(tr(l, text::net_status), {std::to_string(r.failure_code)});
    case http::failure::redirected:
        return str(tr(l, text::net_redirected));
    case http::failure::cut_off:
        return str(tr(l, text::net_cut_off));
    // A limit that is a whole number of mebibytes is shown in them: 4194304 % 1048576 is 0, and
    // 4194304 >> 20 gives 4 MiB. A limit such as 5000000 leaves a remainder and is shown in full,
    // so that no rounded figure is reported.
    case http::failure::too_large: {
        const std::uint64_t limit = static_cast<std::uint64_t>(r.failure_code);
        const std::string size = limit % (1u << 20) == 0
                                     ? grouped(l, limit >> 20) + (l == 0 ? " МиБ" : " MiB")
                                     : grouped(l, limit);
        return fill(tr(l, text::net_too_large), {size});
    }
    case http::failure::bad_length:
        return str(tr(l, text::net_bad_length));
    case http::failure::bad_url:
        return str(tr(l, text::net_bad_url));
    // Leaves the switch for the lines below it: a code other than 0 is worth showing, while 0 says
    // nothing and gets the general text about the connection.
    case http::failure::other:
        break;
    }
    if (r.failure_code != 0)
        return fill(tr(l, text::net_other), {std::to_string(r.failure_code)});
    return str(tr(l, text::net_no_connection));
}

// A run the output policy refused, as the run would report it: the output
// cannot be written, and why (the log itself, the table in use, or a name
// that cannot be reached).
processing::run_result refused_output(const processing::output_decision& output) {
    processing::run_result result;
    result.status = processing::run_status::output_unwritable;
    result.output = output.name;
    switch (output.refusal) {
    case processing::output_refusal::is_table:
        result.error = table_is_output;
        break;
    case processing::output_refusal::unreachable:
        result.error = output.error;
        break;
    // start_click calls this for a real refusal, so none is listed to keep the switch complete.
    // Both log cases come down to the same reason: the output would be a file that is a log
    // itself.
    case processing::output_refusal::none:
    case processing::output_refusal::is_log:
    case processing::output_refusal::is_other_log:
        result.error = fileio::same_file;
        break;
    }
    return result;
}

// A negative duration becomes 0, so the completion text, which splits the value by / and % 1000,
// does not get negative parts.
int milliseconds_of(std::chrono::steady_clock::duration d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return static_cast<int>(ms < 0 ? 0 : ms);
}

} // namespace

// A transport passed in is used as it is. Otherwise the application makes its own HTTP client and
// hooks request_idle into it, which is what keeps the window alive and lets a cancel through
// during a request. The hook captures this, so the object must stay at its address while the
// client exists.
application::application(port& window, environment environment,
                         std::unique_ptr<update::transport> transport)
    : window(window), env(std::move(environment)), net(std::move(transport)), meter(window) {
    if (!net) {
        client = std::make_unique<http::client>();
        client->set_idle([this] { return request_idle(); });
        net = std::make_unique<update::http_transport>(*client);
    }
    table_path = env.files.table;
}

// The table is freed here if close_requested has not done it already; that method leaves Mapper
// null, and deleting null does nothing. If work is still under way the pointer is left alone,
// since the run may be reading through it.
application::~application() {
    // A window that was never closed still owns the table.
    if (now == activity::idle) {
        delete Mapper;
        Mapper = nullptr;
    }
}

// Turns two expected failures, a settings file that cannot be written and a bad update address,
// into a box, and the caller goes on after it. Other exceptions pass through. Work cut short by a
// throw is not resumed, so a caller that must know whether it finished sets a flag as its last
// step, as settings_click does.
template <class Work> void application::guarded(Work&& work) {
    try {
        work();
    } catch (const settings::write_error&) {
        exception(std::current_exception(), env.executable);
    } catch (const bad_update_url&) {
        exception(std::current_exception(), env.executable);
    }
}

// Runs its body once, however often it is called. The folders come first because the config and
// the table may live in them. reload_table refreshes the captions before the language is known,
// and apply_language at the end refreshes them again with the language just read.
void application::show() {
    if (shown)
        return;
    shown = true;
    settings::create_folders(env.files);
    reload_table(table_path);
    const settings::stored_values stored = settings::read_config(env.files.config);
    LangIndex = stored.language;
    StoredSize = stored.size;
    StoredDate = stored.date;
    log_folder = settings::read_log_folder(env.files.config);
    exchange = settings::read_from_exchange(env.files.config);
    guarded([this] { apply_language(); });
}

// Returns true when the window may close now. While work is under way it returns false and sets
// activity::closing instead: the stop hook and request_idle see that, the work unwinds, finish()
// reports the wish, and the click handler closes the window itself.
bool application::close_requested() {
    if (busy()) {
        if (now == activity::closing || asking_close)
            return false;
        // Asked first: the work is stopped only when the user says so. With
        // no boxes at all it stops at once, as the close asks.
        if (shows_boxes()) {
            // The box may let further window events in, among them a second close. The flag makes
            // that one return false at once instead of putting up a second question.
            asking_close = true;
            const box_answer answer =
                message(str(tr(LangIndex, now == activity::running ? text::close_running
                                                                   : text::close_requesting)),
                        caption(false), box_kind::yes_no);
            asking_close = false;
            // The work may have ended while the question was open, so busy() is asked again.
            // Setting closing with nothing under way would leave a state that no finish() comes to
            // clear.
            if (answer != box_answer::yes || !busy())
                return false;
        }
        now = activity::closing;
        return false;
    }
    // Nothing is running here, so no one holds the pointer. Nulling it keeps the destructor from
    // freeing the table a second time.
    delete Mapper;
    Mapper = nullptr;
    return true;
}

// Sets a flag and returns; the work notices it at its next call of the stop hook or request_idle.
// Ignored while idle, and begin() clears the flag too, so an old cancel cannot stop a later run.
void application::cancel() {
    if (busy())
        stop_asked = true;
}

// Collects every caption in one value, so a change of language, table or exchange rule is shown by
// sending the whole set again. Texts come from caption_language(), while the language field
// carries LangIndex itself, which may be a value without texts.
captions application::captions_now() const {
    const std::int32_t l = caption_language();
    captions c;
    c.label = tr(l, text::label);
    c.open = tr(l, text::open);
    c.update = tr(l, text::update);
    c.start = tr(l, text::start);
    c.cancel = tr(l, text::cancel);
    c.load_table = tr(l, text::load_table);
    c.learn = tr(l, text::learn);
    c.districts = tr(l, text::districts);
    c.check_table = tr(l, text::check_table);
    c.from_exchange = tr(l, text::from_exchange);
    c.exchange_on = exchange;
    c.settings = tr(l, text::settings);
    c.table_menu = tr(l, text::table_menu);
    c.help_menu = tr(l, text::help_menu);
    c.language_menu = tr(l, text::language_menu);
    c.about = tr(l, text::about);
    c.manual = tr(l, text::manual);
    c.table_status = table_status();
    c.language = LangIndex;
    c.button_ok = tr(l, text::button_ok);
    c.button_yes = tr(l, text::button_yes);
    c.button_no = tr(l, text::button_no);
    c.button_cancel = tr(l, text::button_cancel);
    c.filter_logs = tr(l, text::filter_logs);
    c.filter_tables = tr(l, text::filter_tables);
    c.filter_csv = tr(l, text::filter_csv);
    c.filter_all = tr(l, text::filter_all);
    return c;
}

std::string application::table_status() const {
    return shell::table_status(caption_language(), table_path, env.files.table_local, table_info,
                               false);
}

// Empty when no folder for the manual is set; manual_click tests for that before it looks for the
// file. Any language other than 1 leads to the Russian page, by the same fallback as the captions.
std::string application::manual_path() const {
    if (env.manual.empty())
        return {};
    return fileio::with_separator(env.manual) +
           (caption_language() == 0 ? "zelmora.ru.html" : "zelmora.en.html");
}

void application::refresh_captions() {
    window.set_captions(captions_now());
}

// The captions change before the setting is written, so a write_error leaves the window in the new
// language even though the choice was not stored. Callers wrap this in guarded().
void application::apply_language() {
    refresh_captions();
    settings::write_language(env.files.config, LangIndex);
}

void application::language_click(std::int32_t language) {
    LangIndex = language;
    // A refused write while a run is under way waits for its end, like
    // every box.
    guarded([this] { apply_language(); });
    // The activity line was composed in the old language and is not part of the captions, so it
    // has to be built again.
    if (busy())
        show_activity();
}

// The window is refreshed in both cases. While busy, exchange has not changed, so sending the
// captions puts the menu item back to the rule in force.
void application::exchange_click(bool on) {
    // A run under way keeps the rule it started with.
    if (!busy()) {
        exchange = on;
        guarded([this] { settings::write_from_exchange(env.files.config, exchange); });
    }
    refresh_captions();
}

std::string application::caption(bool error) const {
    return str(tr(LangIndex, error ? text::caption_error : text::caption_warning));
}

// Shows a box and waits for the answer. Without boxes a question is answered no, so nothing is
// downloaded or replaced unasked, and a plain notice counts as read.
box_answer application::message(const std::string& text, const std::string& caption,
                                box_kind kind) {
    if (!shows_boxes())
        return kind == box_kind::yes_no ? box_answer::no : box_answer::ok;
    // Whether work is under way is noted before the box opens. The time the box stays up is added
    // to paused, which start_click takes off the run's time. A box shown while idle must not
    // count.
    const bool holding = busy();
    const clock::time_point from = env.now();
    const box_answer answer = window.show_box(text, caption, kind);
    if (holding)
        paused += env.now() - from;
    return answer;
}

// Returns the index of the button pressed, in the order of the list. Without boxes it returns -1,
// which matches no button, so callers treat it like a cancel.
int application::choice(const std::string& text, const std::string& caption,
                        const std::vector<std::string>& buttons) {
    if (!shows_boxes())
        return -1;
    return window.show_choice(text, caption, buttons);
}

// For notices that arise beside the work: while busy the text is queued and show_held puts it up
// after finish(). The strings are stored as composed, so a later change of language does not alter
// them.
void application::message_later(const std::string& text, const std::string& caption) {
    if (!shows_boxes())
        return;
    if (busy())
        held.push_back({text, caption, false});
    else
        window.show_box(text, caption, box_kind::ok);
}

void application::show_held() {
    // The queue is emptied before the first box opens. A box may let events in that lead back
    // here, and those must neither show the same entries again nor change the list being walked.
    std::vector<held_box> boxes = std::move(held);
    held.clear();
    for (const held_box& b : boxes) {
        if (b.exception)
            window.show_exception(b.text, b.caption);
        else
            window.show_box(b.text, b.caption, box_kind::ok);
    }
}

// Puts all state of the work back to its start before the window hears of it. now must be set
// first, since busy() and the handlers depend on it. Each begin() needs one finish() on every way
// out, thrown exceptions included, or the buttons stay disabled.
void application::begin(activity what, text line, const std::string& about) {
    now = what;
    stop_asked = false;
    paused = {};
    doing = line;
    subject = about;
    waiting_since = env.now();
    // No second has been shown yet. With -1 the first idle call differs even at 0 seconds and so
    // refreshes the line, while show_activity prints the -1 as 0.
    waited = -1;
    window.set_busy(true);
    show_activity();
}

// Ends the work and tells whether the window was asked to close meanwhile. That has to be read
// before now is reset. The caller closes the window after this call, when now is idle and
// close_requested can release the table.
bool application::finish() {
    const bool closing = now == activity::closing;
    now = activity::idle;
    stop_asked = false;
    window.set_activity(std::string());
    window.set_busy(false);
    return closing;
}

void application::show_activity() {
    const std::int32_t l = caption_language();
    // The line ends in one of three measures: seconds while waiting for a server, a percentage
    // once the meter can give one, or an ellipsis when it has no share to show, which it signals
    // by a negative number.
    std::string how_far;
    if (doing == text::busy_waiting)
        how_far = seconds_text(l, waited < 0 ? 0 : waited);
    else if (const int share = meter.percent(); share >= 0)
        how_far = percent_text(l, share);
    else
        how_far = "…";
    window.set_activity(fill(tr(l, doing), {subject, how_far}) + " (" +
                        str(tr(l, text::busy_escape)) + ")");
}

// A bare file name has no folder: log_folder then becomes empty, but nothing is written, so the
// folder stored in the config stays for the next start.
void application::remember_folder(const std::string& file) {
    log_folder = fileio::folder_of(file);
    if (!log_folder.empty())
        settings::write_log_folder(env.files.config, log_folder);
}

void application::open_click() {
    if (busy())
        return;
    const std::string start = chosen.empty() ? log_folder : chosen;
    std::string picked;
    const bool confirmed = window.choose_file(file_purpose::log, start, picked);
    if (confirmed)
        chosen = picked;
    // Done after a cancelled dialog as well, so the box shows the file that chosen really holds.
    window.set_file_box(chosen);
    if (confirmed)
        guarded([this] { remember_folder(chosen); });
}

// A dropped file with exactly this name is taken for a table and installed; the comparison
// respects case. Any other name becomes the chosen log. A name that did not come by dropping is
// chosen too, but its folder is not remembered.
void application::file_given(const std::string& name, bool dropped) {
    if (dropped && fileio::file_name_of(name) == "rda.txt") {
        install_table(name);
        return;
    }
    chosen = name;
    window.set_file_box(chosen);
    if (dropped)
        guarded([this] { remember_folder(chosen); });
}

// Returns true when the run must not start, after telling the user why. Taking one of the offered
// ways to a table does not resume the run: the result is still true, and the user starts again.
bool application::refuse_run(const std::string& input) {
    if (input.empty()) {
        message(str(tr(LangIndex, text::no_file_selected)), caption(true), box_kind::ok);
        return true;
    }
    // Without a table every contact would go untagged: nothing is written.
    // The box offers the two ways to a table.
    if (!Mapper || Mapper->size() == 0) {
        const auto [file, error] = why_no_table();
        const std::int32_t l = LangIndex;
        // Buttons are numbered from 0 in the order of the list, so the cases must follow it.
        // Cancel, a closed box and the -1 of choice() all end in default. settings_click returns
        // true once an address is saved, and then the download follows at once.
        switch (choice(fill(tr(l, text::no_table), {file, reason_text(l, error)}), caption(true),
                       {str(tr(l, text::choice_load)), str(tr(l, text::choice_settings)),
                        str(tr(l, text::button_cancel))})) {
        case 0:
            load_table_click();
            break;
        case 1:
            if (settings_click())
                update_click();
            break;
        default:
            break;
        }
        return true;
    }
    return false;
}

// Ties a run to the window. Each advance report moves the meter, redraws the line if the meter
// says so, and handles waiting events. That is where Escape or a close gets in; the stop hook then
// sees the flag they set. Without process_events the window would freeze and no stop could arrive.
processing::progress application::run_hooks() {
    processing::progress hooks;
    hooks.begin = [this](std::int64_t length) {
        meter.begin(length);
        show_activity();
    };
    hooks.advance = [this](std::int64_t total) {
        if (meter.advance(total))
            show_activity();
        window.process_events();
    };
    hooks.stop = [this] { return stop_asked || now == activity::closing; };
    // The item's rule as the run starts: a later click waits for the next run.
    hooks.from_exchange = exchange;
    return hooks;
}

void application::start_click() {
    // The buttons are disabled meanwhile; a second run would share the bar
    // and could outlive the table.
    if (busy())
        return;
    // A copy, because file_given may change chosen while events are handled during the run; the
    // reports must still name the log that was read.
    const std::string input = chosen;
    if (refuse_run(input))
        return;
    // Where the copy goes is decided as zelmora-tag decides it, by the one
    // output policy: a copy that would be the log itself or the table in use
    // is refused before anything is read or written.
    const processing::output_decision output = processing::decide_output(input, table_path);
    if (output.refusal != processing::output_refusal::none) {
        report_failure(refused_output(output), input);
        return;
    }

    // The districts are counted in the same pass that tags the log.
    processing::district_summary summary;
    processing::progress hooks = run_hooks();
    hooks.district = [&summary](const processing::contact_district& c) { summary.add(c); };

    processing::run_result result;
    begin(activity::running, text::busy_tagging, fileio::file_name_of(input));
    const clock::time_point from = env.now();
    try {
        result =
            processing::tag_log(processing::file_source(input), output, Mapper, std::move(hooks));
    } catch (...) {
        // The window must leave the busy state whatever was thrown, otherwise no button would work
        // again. The closing wish is honoured here too, since nothing after the throw would do it;
        // the exception then goes on to the caller.
        const bool closing = finish();
        meter.end();
        if (closing)
            window.close_window();
        throw;
    }
    // The run's own time: a box the user kept open meanwhile is left out.
    const clock::duration took = env.now() - from - paused;
    if (finish()) {
        meter.end();
        window.close_window();
        return;
    }
    // finish() has run, so the boxes no longer add to paused. The meter is ended after the report,
    // which keeps the bar in place while the box is up. Held boxes come last, once the result has
    // been told.
    report_run(result, input, summary.districts(), took);
    meter.end();
    show_held();
}

// Follows the steps of start_click but writes no output: count_districts gets no output decision,
// and the summary itself is the result. It is passed to the count directly instead of through the
// district hook.
void application::districts_click() {
    // The same rules as Start: one run at a time, and the table stays.
    if (busy())
        return;
    const std::string input = chosen;
    if (refuse_run(input))
        return;

    processing::district_summary summary;
    processing::run_result result;
    begin(activity::running, text::busy_counting, fileio::file_name_of(input));
    try {
        result = processing::count_districts(processing::file_source(input), Mapper, summary,
                                             run_hooks());
    } catch (...) {
        const bool closing = finish();
        meter.end();
        if (closing)
            window.close_window();
        throw;
    }
    if (finish()) {
        meter.end();
        window.close_window();
        return;
    }
    // The bar stands full while the summary is up, as after a run.
    if (!report_failure(result, input) && result.status == processing::run_status::done)
        show_award(summary, input);
    meter.end();
    show_held();
}

// Returns true when it has told the user of a failure, which ends the caller's report. Done and
// stopped both return false, so a caller must still check for done before it reports success.
bool application::report_failure(const processing::run_result& r, const std::string& input) {
    auto failure = [&](text what, const std::string& file) {
        message(str(tr(LangIndex, what)) + "\r\n" + file + ": " + reason_text(LangIndex, r.error),
                caption(true), box_kind::ok);
        return true;
    };
    switch (r.status) {
    case processing::run_status::input_unopenable:
        return failure(text::cant_open_input, input);
    case processing::run_status::input_unreadable:
        return failure(text::cant_read_input, input);
    case processing::run_status::output_unwritable:
        return failure(text::cant_write_output, r.output);
    case processing::run_status::done:
    case processing::run_status::stopped:
        // Escape stops without a box: the user asked for it.
        break;
    }
    return false;
}

void application::report_run(const processing::run_result& r, const std::string& input,
                             std::size_t districts, clock::duration took) {
    const std::int32_t l = LangIndex;
    if (report_failure(r, input) || r.status != processing::run_status::done)
        return;
    // Split into seconds and the rest for the text: 12345 ms gives 12 and 345.
    const int ms = milliseconds_of(took);
    // The Russian text takes the bare number, the other one the number together with its noun, so
    // the plural agrees with the count.
    const std::string district_count =
        l == 0 ? grouped(l, districts) : counted(l, text::noun_districts, districts);
    message(
        str(tr(l, text::operation_completed)) + completion_time(l, ms / 1000, ms % 1000) + "\r\n" +
            fill(tr(l, text::completion_output), {r.output}) + "\r\n" +
            fill(tr(l, text::completion_counts),
                 {grouped(l, r.tagged), grouped(l, r.already_tagged), grouped(l, r.not_found)}) +
            "\r\n" + fill(tr(l, text::completion_districts), {district_count}) +
            // Contacts whose district disagrees with the table are left as
            // they were: the box counts them and names the list of them.
            (r.conflicts > 0
                 ? "\r\n" + fill(tr(l, text::completion_conflicts), {grouped(l, r.conflicts)})
                 : std::string()),
        caption(false), box_kind::ok);
}

void application::show_text(const std::string& title, const std::string& lines) {
    // A message box grows with its text: a long one goes into a dialog that
    // scrolls.
    if (line_count(lines) > report_box_lines)
        window.show_report(title, lines);
    else
        message(lines, title, box_kind::ok);
}

void application::show_award(const processing::district_summary& summary,
                             const std::string& input) {
    if (!shows_boxes())
        return;
    award_view view = award_of(LangIndex, summary);
    // The save button works on the caller's summary and input by reference. Both live in the frame
    // of districts_click, so the view must not be used after show_award has returned.
    view.save = [this, &summary, &input] { save_award(summary, input); };
    window.show_award(view);
}

void application::save_award(const processing::district_summary& summary,
                             const std::string& input) {
    const std::int32_t l = LangIndex;
    // Beside the log, named after it.
    std::string stem = fileio::file_name_of(input);
    // Drops the last extension: "contest.log" gives "contest", and "a.b.log" gives "a.b". A dot at
    // the very front is part of the name, so ".log" stays whole instead of becoming empty.
    if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    const std::string start = fileio::folder_of(input) + fill(tr(l, text::award_file), {stem});
    std::string picked;
    if (!window.choose_new_file(file_purpose::csv, start, picked))
        return;
    // Stays 0 when the write succeeds; both failure paths put their reason here, and the one
    // report below covers them.
    int error = 0;
    // A FIFO or a device would be replaced by a file, not written into.
    if (fileio::is_special_file(picked) || fileio::is_special_file(fileio::link_end(picked)))
        error = fileio::not_regular_file;
    else
        fileio::write_file_atomically(picked, award_csv(l, summary), error);
    if (error != 0)
        message(fill(tr(l, text::award_not_saved), {picked, reason_text(l, error)}), caption(true),
                box_kind::ok);
    else
        message(fill(tr(l, text::award_saved), {picked}), caption(false), box_kind::ok);
}

void application::check_table_click() {
    if (busy() || !shows_boxes())
        return;
    const std::int32_t l = LangIndex;
    // Asked before the file is read: with no table in use the box gives the state of the table,
    // not the error of a single file.
    if (!Mapper || Mapper->size() == 0) {
        message(fill(tr(l, text::check_no_table), {table_status()}), caption(true), box_kind::ok);
        return;
    }
    std::string report;
    int error = 0;
    try {
        if (!table_check_text(l, table_path, report, error)) {
            message(fill(tr(l, text::check_no_table), {table_path + ": " + reason_text(l, error)}),
                    caption(true), box_kind::ok);
            return;
        }
    } catch (const std::bad_alloc&) {
        // The check can need a lot of memory. Running out is told as a failure of this one check,
        // with the usual ENOMEM reason, and the table in use stays as it is.
        message(fill(tr(l, text::check_no_table), {table_path + ": " + reason_text(l, ENOMEM)}),
                caption(true), box_kind::ok);
        return;
    }
    show_text(str(tr(l, text::caption_table_check)), report);
}

// Fills where and returns true if there is an address worth trying. Otherwise it explains the
// problem and offers the settings. After a new address is saved it starts a fresh update_click and
// still returns false, so the call that asked stops instead of going on with the old target.
bool application::update_address(update::target& where) {
    const std::int32_t l = LangIndex;
    std::string problem;
    try {
        where = update_target(env.files, env.database_url);
        // The build's own address reaches no one: ask for one instead of
        // trying it.
        if (where.url == update::placeholder_url)
            problem = fill(tr(l, text::update_no_address), {where.url});
    } catch (const bad_update_url& e) {
        problem = fill(tr(l, text::update_bad_url), {e.config, e.value});
    }
    if (problem.empty())
        return true;
    if (choice(problem, caption(true),
               {str(tr(l, text::choice_settings)), str(tr(l, text::button_cancel))}) == 0 &&
        settings_click())
        update_click();
    return false;
}

void application::update_click() {
    // Replacing the table while a run holds it is not allowed, and one
    // request at a time.
    if (busy())
        return;
    update::target where;
    if (!update_address(where))
        return;
    where.stored_size = StoredSize;
    where.stored_date = StoredDate;
    // Taken before the request, because the installed hook replaces Mapper. Both the question
    // about a shrunken table and the final report need the old count.
    const std::size_t entries_before = Mapper ? Mapper->size() : 0;

    update::callbacks hooks;
    hooks.ask = [this](std::int32_t, std::int32_t) {
        return message(str(tr(LangIndex, text::new_database)), caption(false), box_kind::yes_no) ==
               box_answer::yes;
    };
    hooks.downloaded = [this] {
        // Shown before anything is written: rda.txt holds the old copy until OK.
        message(str(tr(LangIndex, text::file_downloaded)), caption(false), box_kind::ok);
    };
    hooks.replace = [this, entries_before](std::size_t entries) {
        // Far fewer entries than the table in use: a cut-off or wrong file,
        // more likely than a table that shrank so.
        if (entries_before == 0 || entries * 2 >= entries_before)
            return true;
        const std::int32_t l = LangIndex;
        return message(fill(tr(l, text::update_shrink),
                            {counted(l, text::noun_entries, entries),
                             counted(l, text::noun_entries, entries_before)}),
                       caption(false), box_kind::yes_no) == box_answer::yes;
    };
    hooks.installed = [this, &where](std::unique_ptr<processing::hashmapper> table,
                                     std::int32_t size, std::int32_t day) {
        // Read again with the user's additions ahead of it, as at start.
        table.reset();
        reload_table(where.table_path);
        StoredSize = size;
        StoredDate = day;
    };
    hooks.progress.begin = [this](http::work_mode m, std::int32_t max) { http_work_begin(m, max); };
    hooks.progress.work = [this](http::work_mode m, std::int32_t count) { http_work(m, count); };
    hooks.progress.end = [this](http::work_mode m) { http_work_end(m); };

    // The line starts by counting seconds for the host. It turns into a download with a percentage
    // once http_work_begin learns a length.
    begin(activity::requesting, text::busy_waiting, host_of(where.url));
    update::result result;
    try {
        result = update::run(*net, where, hooks);
    } catch (...) {
        // There is no meter.end() here as there is in the runs: the meter of a request is closed
        // by http_work_end.
        if (finish())
            window.close_window();
        throw;
    }
    if (finish()) {
        // The window was closed during a request; nothing was written.
        window.close_window();
        return;
    }
    report_update(result, where, entries_before);
    show_held();
}

void application::report_update(const update::result& result, const update::target& where,
                                std::size_t entries_before) {
    const std::int32_t l = LangIndex;
    // A failure names the address and what went wrong on a line of its own.
    const std::string at = "\r\n" + where.url + ": ";
    switch (result.what) {
    case update::outcome::check_failed: {
        std::string text =
            str(tr(l, text::cant_connect)) + at + request_reason(l, result, where.url);
        // Without a host there is no server to reach: say where the address
        // is set.
        if (result.failure == http::failure::no_host)
            text += "\r\n" + fill(tr(l, text::update_where_to_set), {where.config_path});
        message(text, caption(true), box_kind::ok);
        break;
    }
    case update::outcome::not_required:
        message(str(tr(l, text::update_not_required)), caption(false), box_kind::ok);
        break;
    case update::outcome::download_failed:
        message(str(tr(l, text::cant_download)) + at + request_reason(l, result, where.url),
                caption(true), box_kind::ok);
        break;
    case update::outcome::refused:
        // An answer without a body has its own reason; otherwise the body is judged, so that the
        // box can say what is wrong with its content.
        message(
            str(tr(l, text::cant_download)) + at +
                reason_text(l, result.body_empty ? table_body_empty : table_judgement(result.body)),
            caption(true), box_kind::ok);
        break;
    case update::outcome::save_failed:
        message(
            fill(tr(l, text::update_save_failed), {where.table_path, reason_text(l, result.error)}),
            caption(true), box_kind::ok);
        break;
    // Both outcomes leave the new table in use, so both get the success text, and Mapper already
    // holds the new count. A refused settings write adds a second box about the config; finish()
    // has run by now, so it is shown at once instead of being held.
    case update::outcome::settings_refused:
    case update::outcome::installed:
        message(fill(tr(l, text::update_installed), {where.table_path, grouped(l, entries_before),
                                                     grouped(l, Mapper ? Mapper->size() : 0)}),
                caption(false), box_kind::ok);
        // The table is in use; the next check offers it again.
        if (result.what == update::outcome::settings_refused)
            exception(std::make_exception_ptr(settings::write_error(where.config_path)),
                      env.executable);
        break;
    case update::outcome::cancelled:
    case update::outcome::declined:
        break;
    }
}

// Called again and again while a request waits. It keeps the seconds current, lets window events
// in, and answers whether to go on: false after a cancel or a close. The events are handled before
// the flags are read, so an Escape takes effect in the same call.
bool application::request_idle() {
    if (doing == text::busy_waiting) {
        const std::int64_t seconds =
            std::chrono::duration_cast<std::chrono::seconds>(env.now() - waiting_since).count();
        // The line is redrawn when the whole second changes: calls at 3.1 s and 3.8 s both give 3,
        // and the second one leaves the line alone.
        if (seconds != waited) {
            waited = seconds;
            show_activity();
        }
    }
    window.process_events();
    return !stop_asked && now != activity::closing;
}

void application::http_work_begin(http::work_mode mode, std::int32_t count_max) {
    if (mode != http::work_mode::read)
        return;
    meter.begin(count_max);
    // With a known length a share can be shown, so the line changes from waiting to downloading,
    // and request_idle stops counting seconds. Without one the seconds go on, as they still show
    // that time passes.
    if (busy() && count_max > 0) {
        doing = text::busy_downloading;
        show_activity();
    }
}

void application::http_work(http::work_mode mode, std::int32_t count) {
    // The order of the conditions matters: each read report must reach meter.advance, even when
    // the line is not redrawn. The tests after it decide on the redraw alone.
    if (mode == http::work_mode::read && meter.advance(count) && busy() &&
        doing == text::busy_downloading)
        show_activity();
}

void application::http_work_end(http::work_mode mode) {
    if (mode == http::work_mode::read)
        meter.end();
}

// Puts the table at path, together with the local additions, in place of the current one. Loading
// comes before the delete, so an exception from load_table leaves the old table in use. A failed
// load without an exception still replaces it, and table_info keeps the reason for why_no_table.
void application::reload_table(const std::string& path) {
    loaded_table loaded = load_table(path, env.files.table_local);
    delete Mapper;
    // Ownership passes from the unique_ptr to the global pointer. What stays in table_info is the
    // account of the load, without the table.
    Mapper = loaded.table.release();
    table_path = path;
    table_info = std::move(loaded);
    refresh_captions();
}

// Gives the file to blame and the reason. An error in the additions comes first, then the error of
// the table itself; if neither is set, the table was read but holds no entries.
std::pair<std::string, int> application::why_no_table() const {
    if (table_info.additions_error != 0)
        return {env.files.table_local, table_info.additions_error};
    return {table_path, table_info.error != 0 ? table_info.error : table_empty};
}

void application::load_table_click() {
    if (busy())
        return;
    std::string picked;
    if (window.choose_file(file_purpose::table, log_folder, picked))
        install_table(picked);
}

// Takes a table from a file the user picked or dropped, stores it under the update path and loads
// it from there. While busy it does nothing, which also covers a file dropped during a run.
void application::install_table(const std::string& path) {
    if (busy())
        return;
    const std::int32_t l = LangIndex;
    const std::string& to = env.files.table_update;
    const installed_from_file result = install_table_forms(path, to);
    if (result.error != 0) {
        int reason = result.error;
        // No line of a callsign at all (a text, a list of something else):
        // the file holds no callsigns, as a download of it would be told.
        if (reason == table_refused && result.read.lines_taken() == 0 &&
            result.read.candidates() > 0 &&
            std::all_of(result.read.refused.begin(), result.read.refused.end(), [](const auto& r) {
                return r.why == processing::refusal::no_form ||
                       r.why == processing::refusal::bad_callsign;
            }))
            reason = table_empty;
        std::string text = fill(tr(l, text::table_refused),
                                {result.write_failed ? to : path, reason_text(l, reason)});
        // A failed write says nothing about the lines of the source, so their account is added
        // when the content itself was refused.
        if (!result.write_failed && result.read.candidates() > 0)
            text += "\r\n" + lines_report(l, result.read);
        show_text(caption(true), text);
        return;
    }
    reload_table(to);
    show_text(caption(false),
              fill(tr(l, text::table_installed),
                   {to, counted(l, text::noun_entries, result.read.entries.size())}) +
                  "\r\n" + lines_report(l, result.read));
}

void application::learn_click() {
    if (busy())
        return;
    std::vector<std::string> logs;
    if (!window.choose_files(file_purpose::log, chosen.empty() ? log_folder : chosen, logs) ||
        logs.empty())
        return;
    const std::int32_t l = LangIndex;
    processing::table_learner learner({exchange});
    // Stays at its defaults unless a log ends in another way than done. The tests after the loop
    // rely on the default status being done.
    processing::learn_read failed;
    std::string failed_log;
    begin(activity::running, text::busy_learning, fileio::file_name_of(logs.front()));
    try {
        // All logs feed one learner, so its result covers them together. Each log gets its own
        // hooks and its own pass of the meter, while begin() and finish() enclose the whole list
        // and the buttons stay disabled in between.
        for (const std::string& log : logs) {
            subject = fileio::file_name_of(log);
            show_activity();
            const processing::learn_read r =
                learner.read_log(processing::file_source(log), run_hooks());
            meter.end();
            if (r.status != processing::run_status::done) {
                // The first log that was stopped or failed ends the loop; its name is kept,
                // because the message must name it and not the first of the list.
                failed = r;
                failed_log = log;
                break;
            }
        }
    } catch (...) {
        const bool closing = finish();
        meter.end();
        if (closing)
            window.close_window();
        throw;
    }
    if (finish()) {
        window.close_window();
        return;
    }
    // Escape stops without a box; a log that cannot be read leaves nothing
    // learned, since a table of some of the logs would pass for one of all.
    if (failed.status == processing::run_status::stopped) {
        show_held();
        return;
    }
    if (failed.status != processing::run_status::done) {
        message(str(tr(l, failed.status == processing::run_status::input_unopenable
                              ? text::cant_open_input
                              : text::cant_read_input)) +
                    "\r\n" + failed_log + ": " + reason_text(l, failed.error) + "\r\n" +
                    str(tr(l, text::learn_failed)),
                caption(true), box_kind::ok);
        show_held();
        return;
    }
    show_held();
    const processing::learned_table learned = learner.result();
    const std::string report = learn_report(l, learner.counts(), learned, logs.size());
    const std::string title = str(tr(l, text::caption_learn));
    if (learned.entries.empty()) {
        show_text(title, report + "\r\n" + str(tr(l, text::learn_nothing)));
        return;
    }
    const std::string offer =
        fill(tr(l, text::learn_offer),
             {counted(l, text::noun_entries, learned.entries.size()), env.files.table_local});
    // A long report in its own window first; the question stays short.
    const bool long_report = line_count(report) > report_box_lines;
    if (long_report && shows_boxes())
        window.show_report(title, report);
    if (choice((long_report ? std::string() : report + "\r\n\r\n") + offer, title,
               {str(tr(l, text::learn_add)), str(tr(l, text::button_cancel))}) != 0)
        return;
    add_learned(learned.entries);
}

// Merges the entries into the local additions file. On an error the reload is left out and the
// table in memory stays as it was.
void application::add_learned(const std::vector<processing::table_entry>& entries) {
    const std::int32_t l = LangIndex;
    const std::string& to = env.files.table_local;
    const added_entries added = add_to_additions(to, entries);
    if (added.error != 0) {
        message(fill(tr(l, text::learn_not_added), {to, reason_text(l, added.error)}),
                caption(true), box_kind::ok);
        return;
    }
    // The additions win over the table from now on.
    reload_table(table_path);
    show_text(str(tr(l, text::caption_learn)), added_report(l, to, added.merged));
}

// Returns true when an address was really written, which is what lets callers go straight on to
// update_click. A cancel, a refused address, a failed write and a busy or silent program all give
// false.
bool application::settings_click() {
    if (busy() || !shows_boxes())
        return false;
    const std::int32_t l = LangIndex;
    settings_form form;
    form.caption = tr(l, text::caption_settings);
    form.url_label = tr(l, text::settings_url);
    form.hint = fill(tr(l, text::settings_url_hint), {env.database_url, env.files.config});
    form.save = tr(l, text::button_save);
    form.cancel = tr(l, text::button_cancel);
    // With no address stored the field starts empty, which the check accepts.
    form.url = settings::read_update_url(env.files.config).value_or(std::string());
    // The rule [Update] Url is read by; empty stands for the built-in address.
    form.check = [l](const std::string& url) {
        return url.empty() || is_http_url(url) ? std::string() : str(tr(l, text::settings_bad_url));
    };
    // edit_settings changes the form in place. The address is checked again here, so what gets
    // written does not depend on the window having applied the check.
    if (!window.edit_settings(form) || !form.check(form.url).empty())
        return false;
    // Set after the write inside guarded(). A write_error skips that line and is shown as a box,
    // so false is returned.
    bool saved = false;
    guarded([this, &form, &saved] {
        settings::write_update_url(env.files.config, form.url);
        saved = true;
    });
    return saved;
}

void application::about_click() {
    // A box would hold a run or a request until it closed.
    if (busy())
        return;
    std::string url;
    // A bad address must not keep the box from opening: the description of the problem takes the
    // place of the address.
    try {
        url = update_target(env.files, env.database_url).url;
    } catch (const bad_update_url& e) {
        url = fill(tr(LangIndex, text::update_bad_url), {e.config, e.value});
    }
    const std::string folders =
        "Config.ini: " + env.files.config + "\r\nrda.txt: " + env.files.table_update + "\r\n" +
        fileio::file_name_of(env.files.table_local) + ": " + env.files.table_local;
    message(fill(tr(LangIndex, text::about_text),
                 {ZELMORA_VERSION, folders,
                  table_path + " (" +
                      shell::table_status(caption_language(), table_path, env.files.table_local,
                                          table_info) +
                      ")",
                  url}),
            str(tr(LangIndex, text::caption_about)), box_kind::ok);
}

// Allowed during a run, unlike the other boxes of the help menu, so its failures go through
// message_later. A missing folder, a missing file and a document that does not open have a text
// each.
void application::manual_click() {
    const std::int32_t l = LangIndex;
    const std::string path = manual_path();
    const std::string title = str(tr(l, text::caption_about));
    // The browser starts beside the program: a run goes on meanwhile, and a
    // failure is told once it has ended.
    if (path.empty() || !fileio::is_regular_file(path)) {
        message_later(path.empty() ? str(tr(l, text::manual_text))
                                   : fill(tr(l, text::manual_missing), {path}),
                      title);
        return;
    }
    if (!window.open_document(path))
        message_later(fill(tr(l, text::manual_not_opened), {path}), title);
}

// Rethrows the stored exception to sort it by type. std::bad_alloc derives from std::exception, so
// its handler has to stand before the general one. Something that is no std::exception gives an
// empty text.
std::string exception_message(std::int32_t language, std::exception_ptr failure) {
    const std::int32_t l = language == 1 ? 1 : 0;
    try {
        std::rethrow_exception(failure);
    } catch (const settings::write_error& e) {
        return fill(tr(l, text::unable_to_write), {e.path()});
    } catch (const bad_update_url& e) {
        return fill(tr(l, text::update_bad_url), {e.config, e.value});
    } catch (const std::bad_alloc&) {
        return str(tr(l, text::out_of_memory));
    } catch (const std::exception& e) {
        return fill(tr(l, text::internal_error), {e.what()});
    } catch (...) {
        return {};
    }
}

std::string exception_caption(std::int32_t language, const std::string& executable) {
    return fill(tr(language == 1 ? 1 : 0, text::caption_exception), {default_title(executable)});
}

// The text is composed at once, in the language of the moment, so what is queued is plain strings
// and the exception object need not be kept. The true marks the entry for show_held, which then
// uses the exception box instead of an ordinary one.
void application::exception(std::exception_ptr failure, const std::string& executable) {
    const std::string text = exception_text(exception_message(LangIndex, failure));
    const std::string title = exception_caption(LangIndex, executable);
    // Nothing may hold a run or a request: the box waits for its end.
    if (busy()) {
        held.push_back({text, title, true});
        return;
    }
    window.show_exception(text, title);
}

void application::exception(const std::string& message, const std::string& executable) {
    window.show_exception(exception_text(message), exception_caption(LangIndex, executable));
}

} // namespace shell
