// SPDX-License-Identifier: GPL-3.0-or-later
// The district table update without a window: check the server's copy,
// compare it with the one last downloaded, ask, download, check the body,
// save rda.txt, hand over the new table and remember its size and day in
// Config.ini. Plain C++, no Qt: the window and zelmora-tag both run it and
// only show its outcome their own way.
#pragma once

#include "http/client.h"
#include "processing/tabletext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace processing {
class hashmapper;
}

namespace update {

// The address of the published table, fixed at build time.
extern const char* const database_url;
// The address a build has when its builder names none: it lies under a
// reserved example domain and reaches no one.
extern const char* const placeholder_url;

// A body larger than this is refused; the download stops reading there.
constexpr std::size_t max_body_bytes = std::size_t(64) << 20;

// The two requests of an update. The real one is http_transport
// (http_transport.h, apart, so that a program that only links this sequence
// needs no HTTP library); tests put a scripted one in its place.
class transport {
public:
    virtual ~transport() = default;
    virtual http::head_reply head(const std::string& url) = 0;
    virtual void get(const std::string& url, std::string& body, const http::work_events& events,
                     std::size_t max_body) = 0;
};

// Where the table and the settings are, and what was last downloaded.
struct target {
    std::string url;
    std::string table_path;  // rda.txt
    std::string config_path; // Config.ini
    std::int32_t stored_size = 0;
    std::int32_t stored_date = 0;
};

struct callbacks {
    // The question, with the server copy's announced size and day; true
    // downloads. Empty: never downloads.
    std::function<bool(std::int32_t size, std::int32_t day)> ask;
    // The body passed its checks; called before anything is written.
    std::function<void()> downloaded;
    // Before the new table replaces rda.txt: the entries it holds, as its
    // lines with a '='; false keeps the old table and writes nothing (the
    // outcome is declined). Empty: it replaces the old one.
    std::function<bool(std::size_t entries)> replace;
    // The saved table, loaded, with the size and day it is remembered with;
    // called before Config.ini is written. Empty: the table is dropped.
    std::function<void(std::unique_ptr<processing::hashmapper>, std::int32_t size,
                       std::int32_t day)>
        installed;
    // Progress of the download.
    http::work_events progress;
};

enum class outcome {
    check_failed,     // the HEAD request failed
    not_required,     // same size, day not later
    declined,         // the question was not answered yes
    download_failed,  // the GET request failed
    refused,          // the body is no district table (or mostly no RDA districts), or too large
    cancelled,        // the idle handler stopped a request
    save_failed,      // rda.txt could not be replaced; nothing changed
    settings_refused, // Config.ini refused the write; the table is in use
    installed,
};

struct result {
    outcome what = outcome::check_failed;
    // From the HEAD reply, when the check succeeded.
    std::int32_t size = 0;
    std::int32_t day = 0;
    // The failure's own text, in English, for logs.
    std::string detail;
    // A failed or cancelled request: its kind and code (http::error).
    http::failure failure = http::failure::other;
    long long failure_code = 0;
    // A refused body: what it is (table for an empty body).
    processing::body_kind body = processing::body_kind::table;
    bool body_empty = false;
    // A failed save: errno or a code of fileio/file.h.
    int error = 0;
    // The entries of a downloaded table, as its lines with a '='.
    std::size_t entries = 0;
};

// The copy on the server counts as new when its size differs or its day is
// later than the stored one.
constexpr bool is_new(std::int32_t size, std::int32_t day, std::int32_t stored_size,
                      std::int32_t stored_date) {
    return size != stored_size || day > stored_date;
}

// Runs one update. Exceptions of ask, downloaded and installed pass
// through; one thrown by a progress event ends the download as failed
// (http::cancelled as cancelled). From the save of rda.txt to the write of
// [Version] the ending signals are deferred (installed runs in between).
result run(transport& net, const target& where, const callbacks& hooks);

} // namespace update
