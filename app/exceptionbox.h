// The exception box: what a handler lets escape is shown here and the
// program goes on. Qt Widgets, through Dialogs.
#pragma once

#include <QString>
#include <exception>

// The box's caption: the executable's file name cut at its first full
// stop, every character after the first in lower case.
QString DefaultTitle(const QString& executableName);
// The box's text: `message` with a full stop added when it is not empty and
// its last character's code is above that of the full stop.
QString ExceptionText(const QString& message);
// Error icon, OK, caption DefaultTitle of this program.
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
