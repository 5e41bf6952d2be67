// SPDX-License-Identifier: GPL-3.0-or-later
// The exception box: what a handler lets escape is shown here and the
// program goes on. Qt Widgets, through Dialogs; the caption and text rules
// are the application layer's (shell/texts.h).
#pragma once

#include <QString>
#include <exception>

// Error icon, OK, `text` as it stands, `caption`.
void ShowExceptionBox(const QString& text, const QString& caption);
// The box for `failure` in the program's language, titled after this
// program; through the window's layer while there is one.
void ShowException(std::exception_ptr failure);

// Runs a handler so that nothing it throws reaches Qt's event loop: what
// escapes is shown in the exception box and the program goes on.
template <class Handler> void Guarded(Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}
