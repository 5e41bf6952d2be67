// SPDX-License-Identifier: GPL-3.0-or-later
#include "application.h"

#include "table.h"
#include "texts.h"

#include "fileio/file.h"
#include "fileio/paths.h"
#include "processing/districts.h"
#include "processing/hashmapper.h"
#include "processing/run.h"
#include "settings/config.h"
#include "update/http_transport.h"

#include <stdexcept>
#include <utility>

#ifndef ZELMORA_VERSION
#define ZELMORA_VERSION "unknown"
#endif

processing::hashmapper* Mapper = nullptr;
std::int32_t LangIndex = 0;
std::int32_t StoredSize = 0;
std::int32_t StoredDate = 0;

namespace shell {

namespace {

bool shows_boxes() {
    return LangIndex == 0 || LangIndex == 1;
}

// The language of the captions: another LangIndex keeps the design's Russian.
std::int32_t caption_language() {
    return LangIndex == 1 ? 1 : 0;
}

// The most lines a message box shows; a longer text goes into a report.
constexpr std::size_t report_box_lines = 25;

std::size_t line_count(const std::string& text) {
    std::size_t lines = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++lines;
    return lines;
}

// What zelmora-tag --districts prints, in the language, its lines ending
// with CR LF like every box's.
std::string districts_text(std::int32_t language, const processing::district_summary& summary) {
    std::string out =
        fill(tr(language, text::districts_total),
             {std::to_string(summary.districts()), std::to_string(summary.contacts())});
    for (const processing::district_summary::oblast& o : summary.oblasts())
        out += "\r\n" +
               fill(tr(language, text::districts_oblast),
                    {o.code, o.name, std::to_string(o.districts), std::to_string(o.contacts)});
    if (summary.not_counted() > 0)
        out += "\r\n" + fill(tr(language, text::districts_not_counted),
                             {std::to_string(summary.not_counted())});
    return out;
}

} // namespace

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

application::~application() {
    // A window that was never closed still owns the table.
    if (now == activity::idle) {
        delete Mapper;
        Mapper = nullptr;
    }
}

void application::show() {
    if (shown)
        return;
    shown = true;
    settings::create_folders(env.files);
    loaded_table loaded = load_table(table_path);
    delete Mapper;
    Mapper = loaded.table.release();
    table_error = loaded.error;
    table_modified = loaded.modified;
    const settings::stored_values stored = settings::read_config(env.files.config);
    LangIndex = stored.language;
    StoredSize = stored.size;
    StoredDate = stored.date;
    log_folder = settings::read_log_folder(env.files.config);
    apply_language();
}

bool application::close_requested() {
    if (busy()) {
        now = activity::closing;
        return false;
    }
    delete Mapper;
    Mapper = nullptr;
    return true;
}

void application::cancel() {
    if (busy())
        stop_asked = true;
}

captions application::captions_now() const {
    const std::int32_t l = caption_language();
    captions c;
    c.label = tr(l, text::label);
    c.open = tr(l, text::open);
    c.update = tr(l, text::update);
    c.start = tr(l, text::start);
    c.load_table = tr(l, text::load_table);
    c.districts = tr(l, text::districts);
    c.table_menu = tr(l, text::table_menu);
    c.help_menu = tr(l, text::help_menu);
    c.about = tr(l, text::about);
    c.manual = tr(l, text::manual);
    c.table_status = table_status();
    c.language = LangIndex;
    c.button_ok = tr(l, text::button_ok);
    c.button_yes = tr(l, text::button_yes);
    c.button_no = tr(l, text::button_no);
    c.filter_logs = tr(l, text::filter_logs);
    c.filter_tables = tr(l, text::filter_tables);
    c.filter_all = tr(l, text::filter_all);
    return c;
}

std::string application::table_status() const {
    return shell::table_status(caption_language(), table_path, Mapper ? Mapper->size() : 0,
                               table_modified);
}

void application::refresh_captions() {
    window.set_captions(captions_now());
}

void application::apply_language() {
    refresh_captions();
    settings::write_language(env.files.config, LangIndex);
}

void application::language_click(std::int32_t language) {
    LangIndex = language;
    apply_language();
}

std::string application::caption(bool error) const {
    return std::string(tr(LangIndex, error ? text::caption_error : text::caption_warning));
}

box_answer application::message(const std::string& text, const std::string& caption,
                                box_kind kind) {
    if (!shows_boxes())
        return kind == box_kind::yes_no ? box_answer::no : box_answer::ok;
    return window.show_box(text, caption, kind);
}

void application::begin(activity what) {
    now = what;
    stop_asked = false;
    window.set_busy(true);
}

bool application::finish() {
    const bool closing = now == activity::closing;
    now = activity::idle;
    stop_asked = false;
    window.set_busy(false);
    return closing;
}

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
    window.set_file_box(chosen);
    if (confirmed)
        remember_folder(chosen);
}

void application::file_given(const std::string& name, bool dropped) {
    if (dropped && fileio::file_name_of(name) == "rda.txt") {
        install_table(name);
        return;
    }
    chosen = name;
    window.set_file_box(chosen);
    if (dropped)
        remember_folder(chosen);
}

bool application::refuse_run(const std::string& input) {
    if (input.empty()) {
        message(std::string(tr(LangIndex, text::no_file_selected)), caption(true), box_kind::ok);
        return true;
    }
    // Without a table every contact would go untagged: nothing is written.
    if (!Mapper || Mapper->size() == 0) {
        const int error = table_error != 0 ? table_error : table_empty;
        message(fill(tr(LangIndex, text::no_table), {table_path, table_error_text(error)}),
                caption(true), box_kind::ok);
        return true;
    }
    return false;
}

processing::progress application::run_hooks() {
    processing::progress hooks;
    hooks.begin = [this](std::int64_t length) { meter.begin(length); };
    hooks.advance = [this](std::int64_t total) {
        meter.advance(total);
        window.process_events();
    };
    hooks.stop = [this] { return stop_asked || now == activity::closing; };
    return hooks;
}

void application::start_click() {
    // The buttons are disabled meanwhile; a second run would share the bar
    // and could outlive the table.
    if (busy())
        return;
    const std::string input = chosen;
    if (refuse_run(input))
        return;

    // The districts are counted in the same pass that tags the log.
    processing::district_summary summary;
    processing::progress hooks = run_hooks();
    hooks.district = [&summary](const processing::contact_district& c) { summary.add(c); };

    processing::run_result result;
    begin(activity::running);
    try {
        result = processing::tag_log(input, Mapper, std::move(hooks));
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
    report_run(result, input, summary.districts());
    meter.end();
}

void application::districts_click() {
    // The same rules as Start: one run at a time, and the table stays.
    if (busy())
        return;
    const std::string input = chosen;
    if (refuse_run(input))
        return;

    processing::district_summary summary;
    processing::run_result result;
    begin(activity::running);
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
        report_districts(summary);
    meter.end();
}

bool application::report_failure(const processing::run_result& r, const std::string& input) {
    auto failure = [&](text what, const std::string& file) {
        message(std::string(tr(LangIndex, what)) + "\r\n" + file + ": " + table_error_text(r.error),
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
                             std::size_t districts) {
    const std::int32_t l = LangIndex;
    if (report_failure(r, input) || r.status != processing::run_status::done)
        return;
    message(std::string(tr(l, text::operation_completed)) +
                completion_time(l, r.seconds, r.milliseconds) + "\r\n" +
                fill(tr(l, text::completion_output), {r.output}) + "\r\n" +
                fill(tr(l, text::completion_counts),
                     {grouped(r.tagged), grouped(r.already_tagged), grouped(r.not_found)}) +
                "\r\n" + fill(tr(l, text::completion_districts), {grouped(districts)}),
            caption(false), box_kind::ok);
}

void application::report_districts(const processing::district_summary& summary) {
    if (!shows_boxes())
        return;
    const std::string title(tr(LangIndex, text::caption_districts));
    const std::string lines = districts_text(LangIndex, summary);
    // A message box grows with its text: a long list goes into a dialog
    // that scrolls.
    if (line_count(lines) > report_box_lines)
        window.show_report(title, lines);
    else
        window.show_box(lines, title, box_kind::ok);
}

void application::update_click() {
    // Replacing the table while a run holds it is not allowed, and one
    // request at a time.
    if (busy())
        return;
    update::target where = update_target(env.files, env.database_url);
    where.stored_size = StoredSize;
    where.stored_date = StoredDate;

    update::callbacks hooks;
    hooks.ask = [this](std::int32_t, std::int32_t) {
        return message(std::string(tr(LangIndex, text::new_database)), caption(false),
                       box_kind::yes_no) == box_answer::yes;
    };
    hooks.downloaded = [this] {
        // Shown before anything is written: rda.txt holds the old copy until OK.
        message(std::string(tr(LangIndex, text::file_downloaded)), caption(false), box_kind::ok);
    };
    hooks.installed = [this, &where](std::unique_ptr<processing::hashmapper> table,
                                     std::int32_t size, std::int32_t day) {
        replace_table(std::move(table), where.table_path, 0);
        StoredSize = size;
        StoredDate = day;
    };
    hooks.progress.begin = [this](http::work_mode m, std::int32_t max) { http_work_begin(m, max); };
    hooks.progress.work = [this](http::work_mode m, std::int32_t count) { http_work(m, count); };
    hooks.progress.end = [this](http::work_mode m) { http_work_end(m); };

    begin(activity::requesting);
    update::result result;
    try {
        result = update::run(*net, where, hooks);
    } catch (...) {
        if (finish())
            window.close_window();
        throw;
    }
    if (finish()) {
        // The window was closed during a request; nothing was written.
        window.close_window();
        return;
    }
    // A failure names the address and what went wrong on a line of its own.
    const std::string reason = "\r\n" + where.url + ": " + result.detail;
    switch (result.what) {
    case update::outcome::check_failed:
        message(std::string(tr(LangIndex, text::cant_connect)) + reason, caption(true),
                box_kind::ok);
        break;
    case update::outcome::not_required:
        message(std::string(tr(LangIndex, text::update_not_required)), caption(false),
                box_kind::ok);
        break;
    case update::outcome::download_failed:
    case update::outcome::refused:
        message(std::string(tr(LangIndex, text::cant_download)) + reason, caption(true),
                box_kind::ok);
        break;
    case update::outcome::save_failed:
    case update::outcome::settings_refused:
        throw std::runtime_error(result.detail);
    case update::outcome::cancelled:
    case update::outcome::declined:
    case update::outcome::installed:
        break;
    }
}

bool application::request_idle() {
    window.process_events();
    return !stop_asked && now != activity::closing;
}

void application::http_work_begin(http::work_mode mode, std::int32_t count_max) {
    if (mode == http::work_mode::read)
        meter.begin(count_max);
}

void application::http_work(http::work_mode mode, std::int32_t count) {
    if (mode == http::work_mode::read)
        meter.advance(count);
}

void application::http_work_end(http::work_mode mode) {
    if (mode == http::work_mode::read)
        meter.end();
}

void application::replace_table(std::unique_ptr<processing::hashmapper> table,
                                const std::string& path, int error) {
    delete Mapper;
    Mapper = table.release();
    table_path = path;
    table_error = error != 0 ? error : Mapper->size() == 0 ? table_empty : 0;
    table_modified = fileio::modification_time(path);
    refresh_captions();
}

void application::load_table_click() {
    if (busy())
        return;
    std::string picked;
    if (window.choose_file(file_purpose::table, log_folder, picked))
        install_table(picked);
}

void application::install_table(const std::string& path) {
    if (busy())
        return;
    installed_table result = install_table_file(path, env.files.table_update);
    if (result.error != 0) {
        message(fill(tr(LangIndex, text::table_refused), {path, table_error_text(result.error)}),
                caption(true), box_kind::ok);
        return;
    }
    const std::size_t entries = result.table->size();
    replace_table(std::move(result.table), env.files.table_update, 0);
    message(fill(tr(LangIndex, text::table_installed), {env.files.table_update, grouped(entries)}),
            caption(false), box_kind::ok);
}

void application::about_click() {
    std::string url;
    try {
        url = update_target(env.files, env.database_url).url;
    } catch (const bad_update_url& e) {
        url = e.what();
    }
    const std::string folders =
        "Config.ini: " + env.files.config + "\r\nrda.txt: " + env.files.table_update;
    message(fill(tr(LangIndex, text::about_text),
                 {ZELMORA_VERSION, folders, table_path + " (" + table_status() + ")", url}),
            std::string(tr(LangIndex, text::caption_about)), box_kind::ok);
}

void application::manual_click() {
    message(std::string(tr(LangIndex, text::manual_text)),
            std::string(tr(LangIndex, text::caption_about)), box_kind::ok);
}

void application::exception(const std::string& message, const std::string& executable) {
    window.show_exception(exception_text(message), default_title(executable));
}

} // namespace shell
