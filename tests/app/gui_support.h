// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the window tests: the application object, driving real modal
// boxes from a timer, and a window in a temporary program folder. Qt Widgets
// and GoogleTest; knows the window only through its public members.
#pragma once

#include "dialogs.h"
#include "exceptionbox.h"
#include "mainform.h"
#include "resources.h"
#include "shell/application.h"

#include "support/environment.h"
#include "support/tempdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

// Qt's strings as text in GoogleTest's messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace guitest {

// The one QApplication of a test binary, with Qt's own settings kept off
// as the program keeps them. Day numbers are counted in UTC, so that a
// date's day does not depend on the machine's zone. The user's folders of
// the XDG rules point into a temporary home, so that whatever Qt would
// write there is seen (configHome()) and never touches the real one.
class QtEnvironment : public testing::Environment {
public:
    explicit QtEnvironment(const char* program) { std::snprintf(name, sizeof name, "%s", program); }
    void SetUp() override {
        testsupport::set_env("TZ", "UTC");
        testsupport::reread_time_zone();
        home = std::make_unique<testsupport::tempdir>();
        testsupport::set_env("XDG_CONFIG_HOME", configHome().c_str());
        testsupport::set_env("XDG_DATA_HOME", home->file("data").c_str());
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        KeepNoQtSettings();
    }
    void TearDown() override {
        application.reset();
        home.reset();
    }
    static std::string configHome() { return home->file("config"); }

private:
    int argc = 1;
    char name[32] = {};
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    static inline std::unique_ptr<testsupport::tempdir> home;
};

// Acts on the next modal widget of type W, from a timer polling
// QApplication::activeModalWidget() while the dialog's own loop runs.
class ModalDriver {
public:
    template <class W> void onNext(std::function<void(W*)> act) {
        timer.disconnect();
        QObject::connect(&timer, &QTimer::timeout, [this, act] {
            if (auto* widget = qobject_cast<W*>(QApplication::activeModalWidget())) {
                timer.stop();
                act(widget);
            }
        });
        timer.start(10);
    }
    bool done() const { return !timer.isActive(); }

private:
    QTimer timer;
};

// A log of `records` contacts of UA9XYZ, a few megabytes for some thousands:
// long enough for events to arrive in the middle of its run. `tagged` gives
// the output the fixture table makes of it.
inline std::string bigLog(int records, bool tagged) {
    std::string log = "generated\r\n<EOH>\r\n";
    for (int i = 0; i < records; ++i)
        log += tagged ? "<CALL:6>UA9XYZ <STATE:2>NS <CNTY:5>NS-12 <BAND:3>20M <EOR>\r\n"
                      : "<CALL:6>UA9XYZ <BAND:3>20M <EOR>\r\n";
    return log;
}

// Processes events until `ready` holds; false after five seconds.
inline bool waitFor(const std::function<bool()>& ready) {
    for (int i = 0; i < 500 && !ready(); ++i)
        QTest::qWait(10);
    return ready();
}

// A window over a temporary program folder. Boxes are recorded and answered
// by queued test answers; a real box that none answers is a failure and is
// closed, so that a wrong turn cannot hang the test.
class WindowTest : public testing::Test {
protected:
    testsupport::tempdir temp;
    // Handed to the window by start(): the temporary folder and the built-in
    // address, until a test points them elsewhere.
    shell::environment env = shell::environment::in_folder(temp.folder());
    std::unique_ptr<TMainForm> form;
    // Set by tests that drive real boxes themselves.
    bool realBoxes = false;

    std::string file(const std::string& name) const { return temp.file(name); }

    void SetUp() override {
        Dialogs::reset();
        Dialogs::setRecording(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (realBoxes || !box || box->buttons().isEmpty())
                return;
            ADD_FAILURE() << "unanswered box: " << box->text().toStdString();
            box->buttons().constFirst()->click();
        });
        watchdog.start(500);
    }

    void TearDown() override {
        watchdog.stop();
        if (form)
            form->close();
        form.reset();
        EXPECT_EQ(Mapper, nullptr);
        Dialogs::reset();
        Dialogs::setRecording(false);
        LangIndex = 0;
    }

    void start() {
        form = std::make_unique<TMainForm>(env);
        MainForm = form.get();
        form->show();
        QApplication::processEvents();
    }

private:
    QTimer watchdog;
};

} // namespace guitest
