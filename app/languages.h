// The two interface languages: captions, every message box in Russian and
// English, and the exception box. Qt Widgets; works on the global MainForm.
#pragma once

#include <QString>
#include <cstdint>
#include <exception>

// Interface language: 0 Russian, 1 English; any other value shows no boxes.
extern std::int32_t LangIndex;

// Sets the captions and check marks of LangIndex, then writes it to
// [General] Language. Throws settings::write_error when the write is refused.
void ApplyLanguage();

// One modal box through Dialogs: text, caption, flags 0 (OK) or 4 (Yes/No).
// Returns 1 for OK, 6 for Yes, 7 for No.
int ShowMessageBox(QString text, QString caption, int flags);

enum class Message {
    no_file_selected,
    operation_completed,
    cant_connect,
    new_database,
    cant_download,
    file_downloaded,
    update_not_required,
    cant_open_input,
    cant_read_input,
    cant_write_output,
};

// Shows `message` in the language of LangIndex. With any other LangIndex no
// box is shown: the result is then 1, or 7 for the one question.
int ShowMessage(Message message);

// The completion message with the run's time, "%d.%d sec" in English.
void ShowCompletion(int seconds, int milliseconds);

// The exception box's caption: the executable's file name cut at its first
// full stop, every character after the first in lower case.
QString DefaultTitle(const QString& executableName);
// The exception box's text: `message` with a full stop added when it is not
// empty and its last character's code is above that of the full stop.
QString ExceptionText(const QString& message);
// The exception box: error icon, OK, caption DefaultTitle of this program.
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
