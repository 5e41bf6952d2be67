#include "exceptionbox.h"

#include "dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>

QString DefaultTitle(const QString& executableName) {
    QString title = QFileInfo(executableName).fileName();
    const qsizetype stop = title.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        title.truncate(stop);
    if (title.size() > 1)
        title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString ExceptionText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const QString& message) {
    Dialogs::messageBox(ExceptionText(message),
                        DefaultTitle(QCoreApplication::applicationFilePath()), MB_OK | MB_ICONERROR,
                        {QStringLiteral("OK"), {}, {}});
}
