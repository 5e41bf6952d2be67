// SPDX-License-Identifier: GPL-3.0-or-later
// What the application layer is handed from outside, and the one builder of
// the update's target that the window and zelmora-tag --update share. Plain
// C++, no Qt.
#pragma once

#include "settings/locations.h"
#include "update/update.h"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shell {

struct environment {
    using clock = std::chrono::steady_clock;

    // Where Config.ini and rda.txt live.
    settings::locations files;
    // The published table's address when Config.ini names none.
    std::string database_url = update::database_url;
    // The clock a run's time and a request's wait are told by.
    std::function<clock::time_point()> now = clock::now;
    // The folder of the manual's pages; empty when this copy has none.
    std::string manual;
    // The running program's path, which titles the exception box.
    std::string executable = "zelmora";

    // The running program's: this build's locations and address.
    static environment program();
    // Everything in one folder, as a portable copy keeps it.
    static environment in_folder(const std::string& folder);
};

// An [Update] Url that is no plain http address. what() names the file and
// the value, in English.
class bad_update_url : public std::runtime_error {
public:
    bad_update_url(const std::string& config, const std::string& value)
        : std::runtime_error("[Update] Url in " + config + " is no plain http address: " + value),
          config(config), value(value) {}
    // Config.ini, and the value of its [Update] Url.
    const std::string config;
    const std::string value;
};

// Whether `url` is a plain http address: "http://", a host (letters, digits,
// '-', '.' and '_', or an IPv6 address in brackets), an optional port from 1
// to 65535 and an optional path from '/' on. No blank, control byte or byte
// above 127 anywhere: the address goes into the request line as it stands.
bool is_http_url(std::string_view url);

// The update of the files in `files`: the address `given` (a command line's),
// else [Update] Url of Config.ini, else `built_in`; the size and day of the
// copy last downloaded. Throws bad_update_url for an unusable [Update] Url
// that is used.
update::target update_target(const settings::locations& files, const std::string& built_in,
                             const std::string& given = {});

} // namespace shell
