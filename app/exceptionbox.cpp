// SPDX-License-Identifier: GPL-3.0-or-later
#include "exceptionbox.h"

#include "dialogs.h"
#include "mainform.h"

#include "shell/application.h"
#include "shell/texts.h"

#include <QCoreApplication>

// The texts for Yes and No stay empty because an error box has only the OK button.
void ShowExceptionBox(const QString& text, const QString& caption) {
    Dialogs::messageBox(text, caption, shell::box_kind::error, {QStringLiteral("OK"), {}, {}});
}

// Before the window exists, or after it is gone, the text and title are made here from LangIndex
// by the shell's functions.
void ShowException(std::exception_ptr failure) {
    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    if (MainForm) {
        MainForm->application().exception(failure, executable);
        return;
    }
    ShowExceptionBox(
        QString::fromStdString(shell::exception_text(shell::exception_message(LangIndex, failure))),
        QString::fromStdString(shell::exception_caption(LangIndex, executable)));
}
