// SPDX-License-Identifier: GPL-3.0-or-later
// A window for the application layer's tests: records what the layer shows,
// answers its boxes and file dialogs from queues, and runs a test's own
// handler whenever the layer lets the window handle its events. Plain C++.
#pragma once

#include "shell/port.h"

#include <deque>
#include <functional>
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
    std::vector<std::string> starts;       // where each file dialog started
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

    shell::box_answer show_box(const std::string& text, const std::string& caption,
                               shell::box_kind kind) override {
        boxes.push_back({text, caption, kind});
        if (!answers.empty()) {
            const shell::box_answer a = answers.front();
            answers.pop_front();
            return a;
        }
        return kind == shell::box_kind::yes_no ? shell::box_answer::no : shell::box_answer::ok;
    }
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
    void close_window() override { ++closes; }
    void show_report(const std::string& caption, const std::string& text) override {
        reports.push_back({text, caption, shell::box_kind::ok});
    }
    void show_exception(const std::string& text, const std::string& caption) override {
        exceptions.push_back(caption + ": " + text);
    }
};

} // namespace shelltest
