// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/update.h"

#include "fileio/file.h"
#include "fileio/replacement.h"
#include "processing/hashmapper.h"
#include "processing/table_load.h"
#include "processing/tabletext.h"
#include "settings/config.h"
#include "settings/inifile.h"

namespace update {

const char* const database_url = ZELMORA_DATABASE_URL;
const char* const placeholder_url = ZELMORA_PLACEHOLDER_URL;

namespace {

// Runs one request; false with the outcome and the failure's text in `r` when
// it was cancelled or failed.
template <class Request> bool attempt(Request request, outcome on_failure, result& r) {
    try {
        request();
        return true;
    } catch (const http::cancelled& e) {
        r.what = outcome::cancelled;
        r.detail = e.what();
        r.failure = http::failure::cancelled;
    } catch (const http::error& e) {
        r.what = on_failure;
        r.detail = e.what();
        r.failure = e.kind();
        r.failure_code = e.code();
    } catch (const std::exception& e) {
        r.what = on_failure;
        r.detail = e.what();
    }
    return false;
}

// The entries a body holds, as its lines that hold a '=' (up to a zero
// byte or a Ctrl-Z, where the saved table ends); an entry repeated counts
// each time.
std::size_t entry_lines(std::string_view body) {
    std::size_t lines = 0;
    bool has_equals = false;
    for (const char c : body) {
        if (c == '\0' || c == 26)
            break;
        if (c == '\n' || c == '\r') {
            lines += has_equals;
            has_equals = false;
        } else if (c == '=') {
            has_equals = true;
        }
    }
    return lines + has_equals;
}

} // namespace

result run(transport& net, const target& where, const callbacks& hooks) {
    result r;
    http::head_reply reply;
    if (!attempt([&] { reply = net.head(where.url); }, outcome::check_failed, r))
        return r;
    r.size = reply.content_length;
    r.day = settings::local_day_number(reply.last_modified);

    if (!is_new(r.size, r.day, where.stored_size, where.stored_date)) {
        r.what = outcome::not_required;
        return r;
    }
    if (!hooks.ask || !hooks.ask(r.size, r.day)) {
        r.what = outcome::declined;
        return r;
    }

    std::string body; // held whole until it is saved
    if (!attempt([&] { net.get(where.url, body, hooks.progress, max_body_bytes); },
                 outcome::download_failed, r))
        return r;
    if (const auto kind = processing::judge_body(body); kind != processing::body_kind::table) {
        r.what = outcome::refused;
        r.body = kind;
        r.body_empty = body.empty();
        r.detail = body.empty()                             ? "the body is empty"
                   : kind == processing::body_kind::not_rda ? "most of the body's entries are "
                                                              "not RDA districts"
                                                            : "the body is no district table";
        return r;
    }

    if (hooks.downloaded)
        hooks.downloaded();

    r.entries = entry_lines(body);
    if (hooks.replace && !hooks.replace(r.entries)) {
        r.what = outcome::declined;
        return r;
    }

    // Saving the table, handing it over and writing [Version] are one step
    // that SIGINT, SIGTERM, SIGHUP or SIGPIPE cannot split: a signal that
    // comes meanwhile ends the program once [Version] is written, so the next
    // check never offers the installed copy again.
    const fileio::ending_signals_deferred one_step;

    // The new table replaces the old whole or not at all; a failure leaves
    // the old file, the old table and the stored values as they were.
    int error = 0;
    if (!processing::save_table(where.table_path, body, error)) {
        r.what = outcome::save_failed;
        r.error = error;
        r.detail = "Cannot create file \"" + where.table_path + "\". " + fileio::error_text(error);
        return r;
    }
    body = std::string(); // the saved copy is what counts now
    if (hooks.installed)
        hooks.installed(processing::load_table(where.table_path).table, r.size, r.day);
    try {
        settings::write_version(where.config_path, r.size, r.day);
    } catch (const settings::write_error& e) {
        r.what = outcome::settings_refused;
        r.detail = e.what();
        return r;
    }
    r.what = outcome::installed;
    return r;
}

} // namespace update
