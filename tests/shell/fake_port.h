// SPDX-License-Identifier: GPL-3.0-or-later
// A window for the application layer's tests: records what the layer shows,
// answers its boxes and file dialogs from queues, and runs a test's own
// handler whenever the layer lets the window handle its events. Plain C++.
#pragma once

#include "shell/award.h"
#include "shell/port.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace shelltest {

struct shown_box {
    std::string text;
    std::string caption;
    shell::box_kind kind;
};

class fake_port : public shell::port {
public:
    std::vector<shown_box> boxes;
    std::vector<std::string> exceptions;
    std::vector<shown_box> reports;        // caption and text of each report
    std::deque<shell::box_answer> answers; // empty: OK, or No for a question
    std::deque<std::string> files;         // empty name: cancelled
    // The answers to the dialogs that pick several files: empty, cancelled.
    std::deque<std::vector<std::string>> file_sets;
    // The buttons of each choice box (which is also in `boxes`), and the
    // answers to them: an index, or -1 for closed; empty: closed.
    std::vector<std::vector<std::string>> choices;
    std::deque<int> picks;
    // The settings dialogs shown, and what the user types into each: an
    // address to save, or nullopt to cancel; empty: cancelled.
    std::vector<shell::settings_form> forms;
    std::deque<std::optional<std::string>> typed;
    // Why the dialog refused what was typed, when it did.
    std::vector<std::string> refusals;
    std::vector<std::string> activities; // each line by the bar; "" when cleared
    std::vector<std::string> documents;  // each document opened
    bool documents_open = true;
    std::vector<std::string> starts; // where each file dialog started
    // The files to save as, as `files` for the open dialogs, and where each
    // save dialog started.
    std::deque<std::string> new_files;
    std::vector<std::string> save_starts;
    // The award views shown, and what the user does in each (Save, say).
    std::vector<shell::award_view> awards;
    std::function<void(shell::award_view&)> in_award;
    shell::captions texts;
    std::string file_box;
    int range = 100;
    int position = 0;
    std::vector<int> positions;
    std::vector<bool> busy_changes;
    int closes = 0;
    int event_rounds = 0;
    // Called from process_events: what the user does meanwhile.
    std::function<void()> during;
    // Called while each box is up: how long the user keeps it open.
    std::function<void()> while_open;

    shell::box_answer show_box(const std::string& text, const std::string& caption,
                               shell::box_kind kind) override {
        boxes.push_back({text, caption, kind});
        if (while_open)
            while_open();
        if (!answers.empty()) {
            const shell::box_answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return kind == shell::box_kind::yes_no ? shell::box_answer::no : shell::box_answer::ok;
    }
    int show_choice(const std::string& text, const std::string& caption,
                    const std::vector<std::string>& buttons) override {
        boxes.push_back({text, caption, shell::box_kind::ok});
        choices.push_back(buttons);
        if (picks.empty())
            return -1;
        const int pick = picks.front();
        picks.pop_front();
        return pick;
    }
    bool edit_settings(shell::settings_form& form) override {
        forms.push_back(form);
        // Typed values until one passes the check, as the dialog stays open.
        while (!typed.empty()) {
            const std::optional<std::string> value = typed.front();
            typed.pop_front();
            if (!value)
                return false;
            const std::string why = form.check(*value);
            if (why.empty()) {
                form.url = *value;
                return true;
            }
            refusals.push_back(why);
        }
        return false;
    }
    bool open_document(const std::string& path) override {
        documents.push_back(path);
        return documents_open;
    }
    void set_activity(const std::string& line) override { activities.push_back(line); }
    void set_captions(const shell::captions& c) override { texts = c; }
    void set_file_box(const std::string& name) override { file_box = name; }
    void set_progress_range(int maximum) override { range = maximum; }
    void set_progress_position(int p) override {
        position = p;
        positions.push_back(p);
    }
    void process_events() override {
        ++event_rounds;
        if (during) {
            // Once: the user acts in the first round of events.
            auto act = std::move(during);
            during = nullptr;
            act();
        }
    }
    void set_busy(bool on) override { busy_changes.push_back(on); }
    bool choose_file(shell::file_purpose, const std::string& start, std::string& chosen) override {
        starts.push_back(start);
        if (files.empty())
            return false;
        const std::string name = files.front();
        files.pop_front();
        if (name.empty())
            return false;
        chosen = name;
        return true;
    }
    bool choose_files(shell::file_purpose, const std::string& start,
                      std::vector<std::string>& chosen) override {
        starts.push_back(start);
        if (file_sets.empty())
            return false;
        chosen = file_sets.front();
        file_sets.pop_front();
        return !chosen.empty();
    }
    bool choose_new_file(shell::file_purpose, const std::string& start,
                         std::string& chosen) override {
        save_starts.push_back(start);
        if (new_files.empty() || new_files.front().empty()) {
            if (!new_files.empty())
                new_files.pop_front();
            return false;
        }
        chosen = new_files.front();
        new_files.pop_front();
        return true;
    }
    void show_award(shell::award_view& view) override {
        awards.push_back(view);
        if (in_award)
            in_award(view);
    }
    void close_window() override { ++closes; }
    void show_report(const std::string& caption, const std::string& text) override {
        reports.push_back({text, caption, shell::box_kind::ok});
    }
    void show_exception(const std::string& text, const std::string& caption) override {
        exceptions.push_back(caption + ": " + text);
    }
};

} // namespace shelltest
