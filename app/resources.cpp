// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources.h"

#include <QCoreApplication>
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

QFont ProgramFont(QFont system, const QStringList& families) {
#ifdef Q_OS_WIN
    // A family that is not installed would give whatever Qt matches for it
    // (a serif face under Wine): the system's UI font stays then.
    if (families.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive))
        system.setFamily(QStringLiteral("Tahoma"));
#else
    (void)families;
#endif
    system.setPointSize(8);
    return system;
}
