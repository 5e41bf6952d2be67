// SPDX-License-Identifier: GPL-3.0-or-later
// Every text the program shows, in Russian and English, in one table: the
// window's captions, the message boxes with their captions and buttons, the
// completion lines, the status panel, the reasons of failures (the system's
// errors among them) and the exception box, all UTF-8. Numbers, counts and
// times in each language's own form. Plain C++, no Qt. Also the rule that
// titles the exception box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace shell {

// Captions of controls mark their mnemonic with '&' before its letter, as
// the window draws them ("Ста&рт..." is Alt+Р); "&&" is a plain '&'.
enum class text {
    // Captions that are the same in both languages
    window_title,
    language_menu, // the mnemonic differs: Я in Russian, L in English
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
    check_table,
    from_exchange, // the checked item of the Table menu
    table_menu,
    help_menu,
    about,
    manual,
    learn,               // the Table menu's item that learns a table from logs
    status_table,        // %1 file name, %2 entries counted, %3 date
    status_no_table,     // no usable table
    status_refused,      // %1 file name, %2 why it is no usable table
    status_not_rda,      // %1 file name, %2 entries that are no RDA district, %3 entries
    status_no_file,      // %1 file name: the table's file is not there (beside additions)
    status_file_refused, // %1 file name, %2 why it is not used (beside additions)
    status_additions,    // %1 file name, %2 entries counted
    cancel,              // the window's Cancel button, while busy
    settings,            // the menu item of the settings dialog
    // Buttons of the boxes and dialogs
    button_ok,
    button_yes,
    button_no,
    button_cancel,
    button_save,
    button_save_csv,
    // The open dialogs' filters
    filter_logs,
    filter_tables,
    filter_csv,
    filter_all,
    // Captions of the boxes
    caption_error,
    caption_warning,
    caption_about,
    caption_districts,
    caption_settings,
    caption_table_check,
    caption_exception, // %1 the program's title
    caption_learn,
    // The boxes
    no_file_selected,
    operation_completed, // followed by the time
    time_unit,
    completion_output,     // %1 the output's name
    completion_counts,     // %1 tagged, %2 already tagged, %3 not in the table
    completion_districts,  // %1 distinct districts the run counted
    completion_conflicts,  // %1 contacts in conflict with the table
    districts_total,       // %1 worked, %2 of the list, %3 confirmed, %4 contacts
    districts_oblast,      // %1 code, %2 name, %3 worked, %4 of the list, %5 confirmed, %6 contacts
    districts_deleted,     // %1 deleted districts worked, %2 their contacts
    districts_not_counted, // %1 contacts with a district that is no RDA district
    districts_sources,     // %1 from the log's own field, %2 from the table, %3 from the exchange
    // The award view: its columns, cells and the saved CSV
    award_code,
    award_name,
    award_worked,
    award_confirmed,
    award_contacts,
    award_listed, // the CSV's column of the list's districts
    award_needed, // the CSV's column of the districts needed
    award_of,     // %1 worked, %2 of the list
    award_needed_mark,
    award_worked_mark,
    award_file,      // %1 the log's file name without its extension
    award_saved,     // %1 the file
    award_not_saved, // %1 the file, %2 the reason
    // The table check
    check_total,          // %1 the file, %2 entries counted, %3 current RDA districts
    check_deleted,        // %1 entries
    check_no_district,    // %1 entries
    check_other_spelling, // %1 entries
    check_not_district,   // %1 entries
    check_line,           // %1 line number, %2 key, %3 value, %4 what it is
    check_is_deleted,
    check_is_no_district,
    check_is_meant, // %1 the district meant
    check_is_not_district,
    check_more,     // %1 entries not listed
    check_no_table, // %1 the status panel's text
    cant_connect,
    new_database,
    cant_download,
    file_downloaded,
    update_not_required,
    cant_open_input,
    cant_read_input,
    cant_write_output,
    no_table,        // %1 the table's path, %2 the reason
    table_installed, // %1 the path, %2 entries counted
    table_refused,   // %1 the file chosen, %2 the reason
    about_text,      // %1 version, %2 folders, %3 table, %4 update address
    manual_text,
    // The ways out of the refusal without a table
    choice_load,
    choice_settings,
    // The update
    update_installed,    // %1 the path, %2 entries before, %3 entries now
    update_shrink,       // %1 entries of the new table, %2 of the one in use
    update_save_failed,  // %1 the path, %2 the reason
    update_no_address,   // %1 the built-in address
    update_bad_url,      // %1 Config.ini, %2 the value
    update_where_to_set, // %1 Config.ini
    // The settings dialog
    settings_url,      // the label of the address field
    settings_url_hint, // %1 the built-in address, %2 Config.ini
    settings_bad_url,
    // The line by the bar while busy
    busy_tagging,     // %1 the log's file name, %2 how far
    busy_counting,    // %1 the log's file name, %2 how far
    busy_waiting,     // %1 the server, %2 how long
    busy_downloading, // %1 the server, %2 how far
    busy_escape,
    // The question before closing while busy
    close_running,
    close_requesting,
    // The manual
    manual_missing,    // %1 the manual's path
    manual_not_opened, // %1 the manual's path
    // The exception box
    unable_to_write, // %1 the file
    out_of_memory,
    internal_error, // %1 what the program was told
    // Reasons of failures of the system, of files and of tables
    reason_missing,
    reason_no_access,
    reason_no_space,
    reason_read_only,
    reason_locked,
    reason_too_large,
    reason_memory,
    reason_not_regular,
    reason_same_file,
    reason_output_is_table,
    reason_unsafe_link,
    reason_temp_swapped,
    reason_shorter,
    reason_link_loop,
    reason_name_too_long,
    reason_not_folder,
    reason_io,
    reason_other, // %1 the error's number
    reason_table_empty,
    reason_table_refused,
    reason_table_not_rda,
    reason_body_empty,
    // Reasons of failed requests
    net_no_host, // %1 the host
    net_no_connection,
    net_time_limit,
    net_status, // %1 the status code
    net_not_found,
    net_redirected,
    net_cut_off,
    net_too_large, // %1 the limit
    net_bad_length,
    net_bad_url,
    net_other, // %1 the library's code
    // The lines of a table file: what was taken, what refused
    lines_forms,   // %1 to %4 lines taken of each form
    lines_others,  // %1 refused, %2 repeated, %3 another district, %4 normalized, %5 deleted
    lines_refused, // %1 line number, %2 why, %3 the line
    lines_clash,   // %1 line number, %2 the first line's, %3 the callsign, %4 the entry
    refused_no_form,
    refused_bad_callsign,
    refused_bad_date,
    refused_reversed_dates,
    refused_no_dates,
    refused_not_a_district,
    refused_unknown_district,
    // Learning a table from logs
    busy_learning,        // %1 the log's file name, %2 how far
    learn_counts,         // %1 logs, %2 contacts, %3 with a district, %4 by the exchange
    learn_entries,        // %1 callsigns, %2 plain entries, %3 dated ones, %4 disagreeing calls
    learn_not_learned,    // %1 CNTY no current district, %2 no callsign, %3 exchange differs
    learn_disagree,       // %1 the callsign, %2 its districts
    learn_outweighed,     // %1 the callsign, %2 the district, %3 the confirmed one
    learn_seen_confirmed, // %1 contacts confirmed
    learn_seen_span,      // %1 first day, %2 last day
    learn_seen_undated,   // %1 contacts without a date
    learn_offer,          // %1 entries, %2 the additions file
    learn_add,            // the button that adds them
    learn_nothing,
    learn_failed,
    learn_added,     // %1 the file, %2 added, %3 there already, %4 kept
    learn_kept,      // %1 line number, %2 the entry kept, %3 the district not taken
    learn_not_added, // %1 the file, %2 the reason
    // Counted nouns: the forms for 1, for 2 to 4 and for 5 (Russian), or for
    // 1 and for the rest (English), separated by '|'
    noun_entries,
    noun_districts,
    noun_rda_districts,
    noun_contacts,
    noun_callsigns,
    noun_logs,
    noun_deleted_districts,
};

// The text of `id` in `language`: Russian for 0, English for 1 (and for
// every other value, which shows no box at all).
std::string_view tr(std::int32_t language, text id);

// `pattern` with %1, %2, ... replaced by the arguments in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

// 12345 as "12,345", the English form.
std::string grouped(std::uint64_t number);

// A number in the language's form: "12 345" in Russian (the groups apart by a
// no-break space), "12,345" in English.
std::string grouped(std::int32_t language, std::uint64_t number);

// A number with its noun in the language's plural form: "1 запись",
// "2 записи", "5 записей", "21 запись"; "1 entry", "2 entries".
std::string counted(std::int32_t language, text noun, std::uint64_t number);

// The run's time as the completion box shows it: "2.005 sec" in English,
// "2,005 сек" in Russian.
std::string completion_time(std::int32_t language, int seconds, int milliseconds);

// Whole seconds: "12 сек", "12 sec".
std::string seconds_text(std::int32_t language, std::int64_t seconds);

// A share: "45 %" in Russian, "45%" in English.
std::string percent_text(std::int32_t language, int percent);

// Why something failed, in the language: an errno value (Windows errors
// come mapped to them), a code of fileio/file.h or of shell/table.h. The
// errors users meet have texts of their own; others are told by number.
std::string reason_text(std::int32_t language, int error);

// The exception box's caption: the executable's file name cut at its first
// full stop, every character after the first in lower case (ASCII).
std::string default_title(std::string_view executable_name);

// The exception box's text: `message` with a full stop added when it is not
// empty and its last byte's code is above that of the full stop.
std::string exception_text(std::string_view message);

} // namespace shell
