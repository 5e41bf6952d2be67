// SPDX-License-Identifier: GPL-3.0-or-later
// The exception box: what a handler lets escape is shown here and the
// program goes on. Qt Widgets, through Dialogs; the caption and text rules
// are the application layer's (shell/texts.h).
#pragma once

#include <QString>
#include <exception>

// Error icon, OK, `text` as it stands, `caption`.
void ShowExceptionBox(const QString& text, const QString& caption);
// The box for `message`, titled after this program.
void ShowException(const QString& message);

// Runs a handler so that nothing it throws reaches Qt's event loop: what
// escapes is shown in the exception box and the program goes on.
template <class Handler> void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
}
