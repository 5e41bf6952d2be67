// SPDX-License-Identifier: GPL-3.0-or-later
// The application layer: everything the main window decides, apart from any
// toolkit. The window forwards each of its handlers here in a line or two and
// shows what the layer tells it through its port (port.h); tests drive the
// layer through a recording fake port. Plain C++, no Qt. One thread: the
// window's handlers may call back in while a run or a request processes the
// window's events, and the layer refuses what would disturb it.
#pragma once

#include "environment.h"
#include "port.h"
#include "progress_meter.h"
#include "table.h"
#include "texts.h"

#include "http/client.h"
#include "processing/progress.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace processing {
struct table_entry;
class district_summary;
class hashmapper;
struct run_result;
} // namespace processing

// The program's globals, under the names the window's handlers have always
// used for them.
//
// The loaded district table, owned by the application layer: created when
// the window is first shown, replaced by an update or a table installed from
// a file, destroyed when the window closes; never while a run holds it.
extern processing::hashmapper* Mapper;
// The interface language, [General] Language: 0 Russian, 1 English. Any other
// value (a hand-edited Config.ini) keeps the design captions and shows no
// message boxes; the one question then counts as No.
extern std::int32_t LangIndex;
// [Version] Size and Date: the announced size and the day number of the
// district table last downloaded.
extern std::int32_t StoredSize;
extern std::int32_t StoredDate;

namespace shell {

// The text of the exception box for `failure` in `language` (Russian for
// any value but 1): the program's own failures (a refused Config.ini, an
// unusable [Update] Url, no memory) by texts of their own, anything else by
// what it says; empty for what is no std::exception.
std::string exception_message(std::int32_t language, std::exception_ptr failure);
// Its caption: the program's title (default_title) and "error".
std::string exception_caption(std::int32_t language, const std::string& executable);

// What holds the one thread: nothing, a tagging run, an update request, or
// a run or request that stops because the window is being closed.
enum class activity { idle, running, requesting, closing };

class application {
public:
    // `net` replaces the HTTP requests of the update (tests); by default the
    // layer's own client makes them.
    application(port& window, environment env, std::unique_ptr<update::transport> net = nullptr);
    ~application();
    application(const application&) = delete;
    application& operator=(const application&) = delete;

    // The window is shown for the first time (FormShow): folders made, the
    // table loaded, the settings read, the language applied. A refused
    // write of the language is shown in the exception box.
    void show();
    // The window is to close (FormClose). True: it may close now, and the
    // table is gone. False during a run or a request: the user is asked
    // whether to stop it; if so it stops, then the layer closes the window.
    bool close_requested();
    // Escape or the Cancel button: a run or a request stops; the window stays.
    void cancel();

    // The buttons and menu items. Open, Start, Update, the table's
    // installation, the settings and About are refused while a run or a
    // request is under way; the language and the manual open nothing that
    // would hold the work.
    void open_click();
    void start_click();
    void update_click();
    void language_click(std::int32_t language);
    void load_table_click();
    // A table learned from logs the user picks (CNTY, and SRX_STRING while
    // "from the exchange" is checked), shown as a report, its entries
    // offered to the user's own additions; a run like Start's meanwhile.
    void learn_click();
    // The districts worked in the log of the file box, counted through the
    // table with nothing written; the same busy state and refusals as Start.
    void districts_click();
    // The check of the table in use against the list of districts, shown as
    // a report.
    void check_table_click();
    // The checked item "from the exchange": the district sent in a contact's
    // exchange (SRX_STRING) goes ahead of the table's in every later run and
    // count; remembered in Config.ini. Refused while busy.
    void exchange_click(bool on);
    bool from_exchange() const { return exchange; }
    // The settings dialog: the update address, saved to Config.ini. True
    // when the user saved one.
    bool settings_click();
    void about_click();
    void manual_click();

    // A file the user dropped on the window or named on the command line:
    // a log goes into the file box; a dropped file named rda.txt is
    // installed as the district table.
    void file_given(const std::string& name, bool dropped);

    // The update's progress events, as the window's handlers receive them.
    void http_work_begin(http::work_mode mode, std::int32_t count_max);
    void http_work(http::work_mode mode, std::int32_t count);
    void http_work_end(http::work_mode mode);

    // Called while a request waits: lets the window handle its events; false
    // when the request is to stop.
    bool request_idle();

    // What escaped a handler, in the exception box titled after `executable`,
    // in the language: the program's own failures by texts of their own,
    // anything else by what it says.
    void exception(std::exception_ptr failure, const std::string& executable);
    // A message as it stands, in the box titled after `executable`.
    void exception(const std::string& message, const std::string& executable);

    activity state() const { return now; }
    bool busy() const { return now != activity::idle; }
    const environment& where() const { return env; }
    // The log in the file box.
    const std::string& log() const { return chosen; }
    // The status panel's text.
    std::string table_status() const;
    // The manual in the language of the captions.
    std::string manual_path() const;

private:
    using clock = environment::clock;

    // A box held back while a run or a request is under way, shown once it
    // has ended: nothing may hold the work.
    struct held_box {
        std::string text;
        std::string caption;
        bool exception = false;
    };

    port& window;
    environment env;
    std::unique_ptr<http::client> client;
    std::unique_ptr<update::transport> net;
    progress_meter meter;
    activity now = activity::idle;
    bool stop_asked = false;
    bool shown = false;
    bool asking_close = false;
    std::string chosen;
    std::string log_folder;
    std::string table_path;
    // What the table in use was loaded from: its file's and the additions'
    // counts, dates and reasons (its `table` is held by Mapper).
    loaded_table table_info;
    bool exchange = false;
    std::vector<held_box> held;
    // Time spent in boxes shown while busy, left out of the run's time.
    clock::duration paused{};
    // What the line by the bar tells: the work, its subject (a file or a
    // server), and since when a request waits.
    text doing = text::busy_tagging;
    std::string subject;
    clock::time_point waiting_since{};
    std::int64_t waited = -1;

    // Runs a handler's work: the program's own failures (a refused
    // Config.ini, an unusable [Update] Url) go to the exception box in the
    // language instead of out of the layer.
    template <class Work> void guarded(Work&& work);
    void apply_language();
    void refresh_captions();
    captions captions_now() const;
    // A box in the current language; none for another LangIndex (OK, or No
    // for the question). Time spent in it while busy is left out of a run's.
    box_answer message(const std::string& text, const std::string& caption, box_kind kind);
    int choice(const std::string& text, const std::string& caption,
               const std::vector<std::string>& buttons);
    // A box now, or once the work has ended when something is under way.
    void message_later(const std::string& text, const std::string& caption);
    void show_held();
    std::string caption(bool error) const;
    void begin(activity what, text line, const std::string& about);
    // Back to idle; true when the window was closed meanwhile and must close.
    bool finish();
    // The line by the bar, with how far the work is or how long it waits.
    void show_activity();
    // The refusals before a run: no log chosen, no usable table (which
    // offers the two ways to one). True when the run is refused.
    bool refuse_run(const std::string& input);
    processing::progress run_hooks();
    void report_run(const processing::run_result& result, const std::string& input,
                    std::size_t districts, clock::duration took);
    // A failed run's box; false for a run that did not fail.
    bool report_failure(const processing::run_result& result, const std::string& input);
    // The award view of `summary` for the log `input`, with its Save as CSV.
    void show_award(const processing::district_summary& summary, const std::string& input);
    void save_award(const processing::district_summary& summary, const std::string& input);
    // A long text in a report, a short one in a box.
    void show_text(const std::string& title, const std::string& lines);
    void report_update(const update::result& result, const update::target& where,
                       std::size_t entries_before);
    // Loads the table at `path` with the user's additions ahead of it and
    // puts it in use in place of the one before.
    void reload_table(const std::string& path);
    // Why there is no usable table: the file and the reason.
    std::pair<std::string, int> why_no_table() const;
    void install_table(const std::string& path);
    // The entries learned added to the user's additions, and the table read
    // again with them.
    void add_learned(const std::vector<processing::table_entry>& entries);
    void remember_folder(const std::string& file);
    // The update's target, or a box that says why there is none (and offers
    // the settings); false then.
    bool update_address(update::target& where);
};

} // namespace shell
