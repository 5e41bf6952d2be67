// SPDX-License-Identifier: GPL-3.0-or-later
// What the application layer needs of a window: the narrow port that the Qt
// window implements and that tests fake. Plain C++, no Qt. Texts are UTF-8;
// file names are the system's bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shell {

// The kind of a box, with the codes of the message box flags: one OK
// button, the Yes and No buttons, or OK with an error icon.
enum class box_kind : int { ok = 0, yes_no = 4, error = 16 };

// The button that closed a box, with the codes the message boxes return.
enum class box_answer : int { ok = 1, yes = 6, no = 7 };

// What the file dialog is for: a log to tag, a district table to load, or a
// CSV file to save.
enum class file_purpose { log, table, csv };

struct award_view;

// The window's texts of one moment: the captions of the language, the check
// marks, the chosen log and the status panel. Captions of controls mark
// their mnemonic with '&'.
struct captions {
    std::string label;
    std::string open;
    std::string update;
    std::string start;
    std::string cancel;
    std::string load_table;
    std::string learn;
    std::string districts;
    std::string check_table;
    std::string from_exchange;
    // Whether the exchange's district goes ahead of the table's (its item
    // is checked).
    bool exchange_on = false;
    std::string settings;
    std::string table_menu;
    std::string help_menu;
    std::string language_menu;
    std::string about;
    std::string manual;
    std::string table_status;
    // Which language item is checked: 0 Russian, 1 English; any other value
    // leaves the check marks as they are.
    std::int32_t language = 0;
    // The texts the window's own dialogs use: their buttons and filters.
    std::string button_ok;
    std::string button_yes;
    std::string button_no;
    std::string button_cancel;
    std::string filter_logs;
    std::string filter_tables;
    std::string filter_csv;
    std::string filter_all;
};

// The settings dialog: its texts, the address it edits, and the layer's
// check of an address.
struct settings_form {
    std::string caption;
    std::string url_label;
    std::string hint;
    std::string save;
    std::string cancel;
    // Shown first; on a confirmed dialog, the address to save.
    std::string url;
    // Why `url` cannot be saved, in the window's language; empty when it can.
    // The dialog stays open, showing the reason, until it can or is cancelled.
    std::function<std::string(const std::string& url)> check;
};

class port {
public:
    virtual ~port() = default;

    // A modal box; returns the button that closed it. A Yes/No box can only
    // be closed by its two buttons, an OK box by anything (Esc, the title
    // bar) as OK.
    virtual box_answer show_box(const std::string& text, const std::string& caption,
                                box_kind kind) = 0;
    // A modal box with buttons of its own, the last of them a Cancel: the
    // index of the button pressed, or -1 when it was closed otherwise (Esc,
    // the title bar), which counts as that Cancel.
    virtual int show_choice(const std::string& text, const std::string& caption,
                            const std::vector<std::string>& buttons) = 0;
    // The texts of the window. Called with only some of them changed, too.
    virtual void set_captions(const captions& texts) = 0;
    // The name in the file box.
    virtual void set_file_box(const std::string& name) = 0;
    // The progress bar: its range 0 to `maximum` (at least 1), its position.
    virtual void set_progress_range(int maximum) = 0;
    virtual void set_progress_position(int position) = 0;
    // The line by the bar that says what long work is doing; empty when
    // there is none.
    virtual void set_activity(const std::string& line) = 0;
    // Lets the window handle what is pending, while a run or a request holds
    // the thread. The window's handlers may call back into the layer here.
    virtual void process_events() = 0;
    // A run or a request starts (true) or ends: Open, Start, Update and
    // whatever opens a dialog are disabled meanwhile, a Cancel button is
    // shown and the window looks busy.
    virtual void set_busy(bool on) = 0;
    // The file dialog, starting at `start` (a file, a folder, or empty);
    // true with `chosen` set when the user confirmed a file.
    virtual bool choose_file(file_purpose purpose, const std::string& start,
                             std::string& chosen) = 0;
    // The file dialog that picks one or more files that exist, starting at
    // `start`; true with `chosen` set (in the order given) when the user
    // confirmed at least one.
    virtual bool choose_files(file_purpose purpose, const std::string& start,
                              std::vector<std::string>& chosen) = 0;
    // The dialog that names a file to write, starting at `start` (a file
    // name in a folder); true with `chosen` set when the user confirmed one.
    // A file that exists is replaced only when the user agrees.
    virtual bool choose_new_file(file_purpose purpose, const std::string& start,
                                 std::string& chosen) = 0;
    // The award view (award.h), modal, until the user closes it; its Save as
    // CSV button calls view.save.
    virtual void show_award(award_view& view) = 0;
    // The settings dialog, modal; true when the user saved (form.url then
    // passes form.check).
    virtual bool edit_settings(settings_form& form) = 0;
    // Opens the document `path` in the desktop's browser or viewer without
    // waiting for it; false when none could be started.
    virtual bool open_document(const std::string& path) = 0;
    // Closes the window (after a close asked for during a run or a request).
    virtual void close_window() = 0;
    // A long text in a scrollable read-only dialog with an OK button, for
    // what a message box could not show whole.
    virtual void show_report(const std::string& caption, const std::string& text) = 0;
    // The exception box: error icon, OK, its caption and text as given.
    virtual void show_exception(const std::string& text, const std::string& caption) = 0;
};

} // namespace shell
