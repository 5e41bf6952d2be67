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

#include "http/client.h"
#include "processing/progress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace processing {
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
    // table loaded, the settings read, the language applied. Throws
    // settings::write_error when the language cannot be written back.
    void show();
    // The window is to close (FormClose). True: it may close now, and the
    // table is gone. False during a run or a request: that stops, then the
    // layer closes the window.
    bool close_requested();
    // Escape: a run or a request stops; the window stays.
    void cancel();

    // The buttons and menu items. Open, Start, Update and the table's
    // installation are refused while a run or a request is under way.
    void open_click();
    void start_click();
    void update_click();
    void language_click(std::int32_t language);
    void load_table_click();
    // The districts worked in the log of the file box, counted through the
    // table with nothing written; the same busy state and refusals as Start.
    void districts_click();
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

    // What escaped a handler, in the exception box titled after `executable`.
    void exception(const std::string& message, const std::string& executable);

    activity state() const { return now; }
    bool busy() const { return now != activity::idle; }
    const environment& where() const { return env; }
    // The log in the file box.
    const std::string& log() const { return chosen; }
    // The status panel's text.
    std::string table_status() const;

private:
    port& window;
    environment env;
    std::unique_ptr<http::client> client;
    std::unique_ptr<update::transport> net;
    progress_meter meter;
    activity now = activity::idle;
    bool stop_asked = false;
    bool shown = false;
    std::string chosen;
    std::string log_folder;
    std::string table_path;
    int table_error = 0;
    std::optional<std::int64_t> table_modified;

    void apply_language();
    void refresh_captions();
    captions captions_now() const;
    // A box in the current language; none for another LangIndex (OK, or No
    // for the question).
    box_answer message(const std::string& text, const std::string& caption, box_kind kind);
    std::string caption(bool error) const;
    void begin(activity what);
    // Back to idle; true when the window was closed meanwhile and must close.
    bool finish();
    // The refusals before a run: no log chosen, no usable table. True when
    // one was shown.
    bool refuse_run(const std::string& input);
    processing::progress run_hooks();
    void report_run(const processing::run_result& result, const std::string& input,
                    std::size_t districts);
    // A failed run's box; false for a run that did not fail.
    bool report_failure(const processing::run_result& result, const std::string& input);
    void report_districts(const processing::district_summary& summary);
    void replace_table(std::unique_ptr<processing::hashmapper> table, const std::string& path,
                       int error);
    void install_table(const std::string& path);
    void remember_folder(const std::string& file);
};

} // namespace shell
