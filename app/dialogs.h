// The one road to every message box and to the open-file dialog, with hooks
// that let tests answer instead of a user. Qt Widgets; knows no window and
// no language: callers hand in the button texts.
#pragma once

#include <QString>
#include <vector>

class QFileDialog;

// Flags of a box: buttons in the low nibble, the icon in the next one.
enum BoxFlags : int {
    MB_OK = 0,
    MB_YESNO = 4,
    MB_ICONERROR = 16,
};

// Identifiers of the button that closed a box.
enum BoxResult : int {
    IDOK = 1,
    IDYES = 6,
    IDNO = 7,
};

// The texts of a box's buttons.
struct BoxButtons {
    QString ok;
    QString yes;
    QString no;
};

struct ShownBox {
    QString text;
    QString caption;
    int flags = 0;
};

class Dialogs {
public:
    // A modal box with `text` (CR LF breaks the line), `caption` and
    // `flags`; returns the identifier of the button that closed it. A Yes/No
    // box can only be closed by its two buttons.
    static int messageBox(const QString& text, const QString& caption, int flags,
                          const BoxButtons& buttons);

    // Runs `dialog` modally; true when the user confirmed a file.
    static bool openFile(QFileDialog& dialog, QString& chosen);

    // Test hooks, inactive in a normal run. A queued answer closes the next
    // box at once with that identifier; a queued file name answers the next
    // file dialog (an empty name cancels it). While recording is on, every
    // box is recorded, hooked or real.
    static void setNextAnswer(int answer);
    static void setNextFileName(const QString& name);
    static void setRecording(bool on);
    static const std::vector<ShownBox>& shown();
    // Clears the queues and the record.
    static void reset();
};
