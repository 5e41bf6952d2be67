// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "exceptionbox.h"
#include "mainform.h"

#include "fileio/replacement.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

QIcon ApplicationIcon() {
    // The icons live in the static zelmora_app library: register them.
    Q_INIT_RESOURCE(icons);
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/zelmora-%1.png").arg(size), QSize(size, size));
    return icon;
}

void KeepNoQtSettings() {
    // Qt's own settings (QSettings "QtProject", written by the file dialog
    // when it is destroyed) go to a folder that cannot exist: /dev/null (NUL
    // on Windows) is no folder, so nothing is read back and every write
    // fails quietly. (On Windows the native format is the registry, which
    // has no path to move: there Qt keeps the dialog's last folder under
    // HKEY_CURRENT_USER\Software\QtProject, as for every Qt program.)
#ifdef Q_OS_WIN
    const QString nowhere = QStringLiteral("NUL");
#else
    const QString nowhere = QStringLiteral("/dev/null");
#endif
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, nowhere);
}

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

void UseQtTranslations(std::int32_t language) {
    static QTranslator qtTexts;
    static std::int32_t loaded = -1;
    // Another value keeps the design's Russian, as the captions do.
    const std::int32_t wanted = language == 1 ? 1 : 0;
    if (wanted == loaded)
        return;
    QCoreApplication::removeTranslator(&qtTexts);
    loaded = wanted;
    // Qt's own texts are English; Russian comes from qt6-translations-l10n.
    if (wanted == 0 && qtTexts.load(QStringLiteral("qtbase_ru"),
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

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
