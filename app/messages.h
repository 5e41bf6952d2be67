// Every message box of the program in Russian and English, chosen by the
// current interface language when the box is shown. Qt Widgets, through
// Dialogs; knows no window.
#pragma once

#include "dialogs.h"

#include <QString>
#include <cstdint>

// Interface language: 0 Russian, 1 English; any other value shows no boxes.
extern std::int32_t LangIndex;

// One modal box through Dialogs: text, caption, flags 0 (OK) or 4 (Yes/No).
// Returns 1 for OK, 6 for Yes, 7 for No. The buttons speak LangIndex.
int ShowMessageBox(QString text, QString caption, int flags);

// The button texts of a language: Russian for 0, English otherwise.
BoxButtons ButtonTexts(std::int32_t language);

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

// The run's time as the completion message shows it: "2.005 sec" in
// English, "2.005 сек" in Russian.
QString CompletionTime(std::int32_t language, int seconds, int milliseconds);

// The completion message with the run's time.
void ShowCompletion(int seconds, int milliseconds);
