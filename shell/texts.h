// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the program shows, in Russian and English, in one table: the
// window's captions, the message boxes with their captions and buttons, the
// completion lines and the status panel, all UTF-8. Plain C++, no Qt. Also
// the rule that titles the exception box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace shell {

enum class text {
    // Captions that are the same in both languages
    window_title,
    language_menu,
    russian,
    english,
    copyright,
    // Captions of the window
    label,
    open,
    update,
    start,
    load_table,
    districts,
    table_menu,
    help_menu,
    about,
    manual,
    status_table,    // %1 file name, %2 entries, %3 date
    status_no_table, // no usable table
    // Buttons of the boxes
    button_ok,
    button_yes,
    button_no,
    // The open dialogs' filters
    filter_logs,
    filter_tables,
    filter_all,
    // Captions of the boxes
    caption_error,
    caption_warning,
    caption_about,
    caption_districts,
    // The boxes
    no_file_selected,
    operation_completed, // followed by the time
    time_unit,
    completion_output,     // %1 the output's name
    completion_counts,     // %1 tagged, %2 already tagged, %3 not in the table
    completion_districts,  // %1 distinct districts the run counted
    districts_total,       // %1 districts, %2 contacts
    districts_oblast,      // %1 code, %2 name, %3 districts, %4 contacts
    districts_not_counted, // %1 contacts with a district that is no RDA district
    cant_connect,
    new_database,
    cant_download,
    file_downloaded,
    update_not_required,
    cant_open_input,
    cant_read_input,
    cant_write_output,
    no_table,        // %1 the table's path, %2 the reason
    table_installed, // %1 the path, %2 entries
    table_refused,   // %1 the file chosen, %2 the reason
    about_text,      // %1 version, %2 folders, %3 table, %4 update address
    manual_text,
};

// The text of `id` in `language`: Russian for 0, English for 1 (and for
// every other value, which shows no box at all).
std::string_view tr(std::int32_t language, text id);

// `pattern` with %1, %2, ... replaced by the arguments in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// 12345 as "12,345", in both languages.
std::string grouped(std::uint64_t number);

// The run's time as the completion box shows it: "2.005 sec" in English,
// "2.005 сек" in Russian.
std::string completion_time(std::int32_t language, int seconds, int milliseconds);

// The exception box's caption: the executable's file name cut at its first
// full stop, every character after the first in lower case (ASCII).
std::string default_title(std::string_view executable_name);

// The exception box's text: `message` with a full stop added when it is not
// empty and its last byte's code is above that of the full stop.
std::string exception_text(std::string_view message);

} // namespace shell
