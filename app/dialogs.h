// SPDX-License-Identifier: GPL-3.0-or-later
// The one road to every message box and to the open-file dialog, with hooks
// that let tests answer instead of a user. Qt Widgets; knows no window and
// no language: callers hand in the button texts.
#pragma once

#include "shell/port.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QFileDialog;

// The texts of a box's buttons.
struct BoxButtons {
    QString ok;
    QString yes;
    QString no;
};

struct ShownBox {
    QString text;
    QString caption;
    shell::box_kind kind = shell::box_kind::ok;
};

class Dialogs {
public:
    // A modal box with `text` (CR LF breaks the line), `caption` and `kind`;
    // returns the button that closed it. A Yes/No box can only be closed by
    // its two buttons. The text is wrapped to the box's width, never cut.
    static shell::box_answer messageBox(const QString& text, const QString& caption,
                                        shell::box_kind kind, const BoxButtons& buttons);

    // A modal read-only text in a monospace font that scrolls, with an OK
    // button (Esc closes it too): for a text too long for a box. A queued
    // answer closes it at once; recording records it as an OK box.
    static void report(const QString& text, const QString& caption, const QString& ok);

    // The award view, modal: its totals above a table of a row per oblast
    // that opens to its districts, sortable by every column (numbers as
    // numbers), the districts needed marked; Save as CSV calls view.save,
    // OK and Esc close it. A queued answer closes it at once; recording
    // records its totals and caption as an OK box.
    static void award(shell::award_view& view);

    // A modal box with `buttons` of its own, the last a Cancel that Esc and
    // the title bar also give: the index of the button pressed, -1 for the
    // Cancel. A queued choice answers it; a queued answer closes it as Esc.
    static int choiceBox(const QString& text, const QString& caption,
                         const std::vector<QString>& buttons);

    // The settings dialog: its texts and the address from `form`, modal, Esc
    // cancels. Save keeps it open with form.check's reason until the
    // address passes; true with form.url set when saved. A queued address
    // answers it (an empty optional cancels).
    static bool settings(shell::settings_form& form);

    // Runs `dialog` (an open or a save dialog) modally; true when the user
    // confirmed a file.
    static bool openFile(QFileDialog& dialog, QString& chosen);
    // The same for a dialog that picks several files; a queued file name
    // answers it with that one file (names joined by '\n' give several).
    static bool openFiles(QFileDialog& dialog, QStringList& chosen);

    // Test hooks, inactive in a normal run. A queued answer closes the next
    // box at once with that answer; a queued file name answers the next file
    // dialog (an empty name cancels it). While recording is on, every box is
    // recorded, hooked or real.
    static void setNextAnswer(shell::box_answer answer);
    static void setNextChoice(int index);
    static void setNextAddress(std::optional<QString> address);
    static void setNextFileName(const QString& name);
    static void setRecording(bool on);
    static const std::vector<ShownBox>& shown();
    // Clears the queues and the record.
    static void reset();
};
