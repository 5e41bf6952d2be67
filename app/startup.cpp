// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "exceptionbox.h"
#include "mainform.h"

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
    // when it is destroyed) go to a folder that cannot exist: /dev/null is
    // no folder, so nothing is read back and every write fails quietly.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
}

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
