/*
 * Picks Russian or English texts by the global LangIndex, for the main window's captions and for
 * the message boxes. A message is looked up in one table by its Message value, joined with an
 * optional suffix and passed through ShowMessageBox to Dialogs. ApplyLanguage works on the global
 * MainForm, so the window must exist and LangIndex must be set before it is called. The exception
 * box goes its own way: its text comes from the error and its title from the executable's name,
 * not from the table.
 */
#include "languages.h"

#include "dialogs.h"
#include "mainform.h"

#include "settings/config.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Read anew for each message, so a change shows in the next box at once; the window's captions
// change only with ApplyLanguage.
std::int32_t LangIndex = 0;

namespace {

struct Texts {
    const char* caption_ru;
    const char* text_ru;
    const char* caption_en;
    const char* text_en;
    // Also decides the result when no box is shown.
    int flags;
};

// Indexed by Message.
constexpr Texts messages[] = {
    {"Ошибка!", "Не выбран ADIF-файл!", "Error!", "No ADIF file selected!", MB_OK},
    {"Внимание!", "Операция завершена!\r\nВремя операции: ", "Warning!",
     "Operation completed!\r\nTime: ", MB_OK},
    {"Ошибка!", "Ошибка подключения к серверу или файл отсутствует!", "Error!",
     "Can't connect to server or file does't exists!", MB_OK},
    {"Внимание!", "Обнаружена обновленная база данных! Скачать обновление?", "Warning!",
     "A new database is available! Download the update?", MB_YESNO},
    {"Ошибка!", "Ошибка при загрузке файла!", "Error!", "Can't download a file!", MB_OK},
    {"Внимание!", "Файл успешно закачан!", "Warning!", "File has been downloaded!", MB_OK},
    {"Внимание!", "Обновление не требуется!", "Warning!", "Update is not required!", MB_OK},
    {"Ошибка!", "Не удалось открыть ADIF-файл!", "Error!", "Can't open the ADIF file!", MB_OK},
    {"Ошибка!", "Ошибка чтения ADIF-файла!", "Error!", "Can't read the ADIF file!", MB_OK},
    {"Ошибка!", "Ошибка записи выходного файла!", "Error!", "Can't write the output file!", MB_OK},
};

// The suffix is joined directly to the text, so an entry that takes one ends in its own blank, as
// the completion text does.
int Show(Message message, const QString& suffix) {
    // No bounds check: the table must have an entry for each Message, in the same order.
    const Texts& t = messages[static_cast<int>(message)];
    if (LangIndex == 0)
        return ShowMessageBox(QString::fromUtf8(t.text_ru) + suffix,
                              QString::fromUtf8(t.caption_ru), t.flags);
    if (LangIndex == 1)
        return ShowMessageBox(QString::fromUtf8(t.text_en) + suffix,
                              QString::fromUtf8(t.caption_en), t.flags);
    return t.flags == MB_YESNO ? IDNO : IDOK;
}

} // namespace

void ApplyLanguage() {
    TMainForm& form = *MainForm;
    if (LangIndex == 0) {
        form.Label->setText(QStringLiteral("ADIF-файл:"));
        form.Open1Btn->setText(QStringLiteral("Выбрать..."));
        form.UpdateBtn->setText(QStringLiteral("Проверить обновление"));
        form.StartBtn->setText(QStringLiteral("Старт..."));
        form.sRussian->setChecked(true);
        form.sEnglish->setChecked(false);
    }
    if (LangIndex == 1) {
        form.Label->setText(QStringLiteral("ADIF-file:"));
        form.Open1Btn->setText(QStringLiteral("Open..."));
        form.UpdateBtn->setText(QStringLiteral("Check for updates"));
        form.StartBtn->setText(QStringLiteral("Start..."));
        form.sRussian->setChecked(false);
        form.sEnglish->setChecked(true);
    }
    // The label does not resize itself to its new text.
    form.Label->adjustSize();
    // Written last, so if this throws the captions have already changed. It is also written for
    // other values of LangIndex, which leave the captions alone.
    settings::write_language(ProgramFolder() + "Config.ini", LangIndex);
}

int ShowMessageBox(QString text, QString caption, int flags) {
    return Dialogs::messageBox(text, caption, flags);
}

int ShowMessage(Message message) {
    return Show(message, QString());
}

void ShowCompletion(int seconds, int milliseconds) {
    const char* format = LangIndex == 0 ? "%d.%d сек" : "%d.%d sec";
    Show(Message::operation_completed, QString::asprintf(format, seconds, milliseconds));
}

QString DefaultTitle(const QString& executableName) {
    QString title = QFileInfo(executableName).fileName();
    // The first full stop counts, not the last: "ZELMORA.v2.EXE" becomes "ZELMORA" and then
    // "Zelmora". The first letter keeps its case.
    const qsizetype stop = title.indexOf(QLatin1Char('.'));
    if (stop >= 0)
        title.truncate(stop);
    if (title.size() > 1)
        title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString ExceptionText(const QString& message) {
    // Letters and digits lie above the full stop and get one added; '!' and ')' lie below it, so
    // "Failed!" stays as it is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowException(const QString& message) {
    Dialogs::messageBox(ExceptionText(message),
                        DefaultTitle(QCoreApplication::applicationFilePath()),
                        MB_OK | MB_ICONERROR);
}
