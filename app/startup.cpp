// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "exceptionbox.h"
#include "mainform.h"
#include "resources.h"

#include "fileio/replacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>

// Ends the program for the desktop session's end as the system tells the
// window (WM_ENDSESSION on Windows; on Linux the session's end comes as a
// signal): the temporary file of a run under way is removed first.
class SessionEndFilter : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "windows_generic_MSG" && fileio::is_session_end(message))
            fileio::end_for_session();
        return false;
    }
};

int RunApplication(int& argc, char** argv) {
    QApplication application(argc, argv);
    SessionEndFilter sessionEnd;
    application.installNativeEventFilter(&sessionEnd);
    Guarded([&application] {
        KeepNoQtSettings();
        QApplication::setWindowIcon(ApplicationIcon());
        // The desktop entry's name, so that the window manager ties the
        // window to org.zelmora.Zelmora.desktop and its icon.
        QGuiApplication::setDesktopFileName(QStringLiteral("org.zelmora.Zelmora"));
        TMainForm window;
        MainForm = &window;
        window.show();
        // zelmora FILE: the log goes into the file box.
        const QStringList arguments = QCoreApplication::arguments();
        if (arguments.size() > 1)
            window.openFromCommandLine(arguments.at(1));
        QApplication::exec();
    });
    return 0;
}
