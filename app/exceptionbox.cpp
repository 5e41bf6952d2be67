// SPDX-License-Identifier: GPL-3.0-or-later
#include "exceptionbox.h"

#include "dialogs.h"

#include "shell/texts.h"

#include <QCoreApplication>

void ShowExceptionBox(const QString& text, const QString& caption) {
    Dialogs::messageBox(text, caption, shell::box_kind::error, {QStringLiteral("OK"), {}, {}});
}

void ShowException(const QString& message) {
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    ShowExceptionBox(QString::fromStdString(shell::exception_text(message.toStdString())),
                     QString::fromStdString(shell::default_title(executable)));
}
