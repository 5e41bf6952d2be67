/*
 * Turns a message number into a modal box in the current language. ShowMessage and ShowCompletion
 * both go through Show, which picks the table entry and its language half by LangIndex, then hands
 * text, caption and flags to ShowMessageBox. That adds the button texts and returns what Dialogs
 * answers.
 */
#include "messages.h"

std::int32_t LangIndex = 0;

namespace {

struct Texts {
    const char* caption;
    const char* text;
};

// The flags stand outside the language halves, so a message offers the same buttons in both
// languages.
struct Entry {
    Texts russian;
    Texts english;
    int flags;
};

// Indexed by Message.
constexpr Entry messages[] = {
    {{"Ошибка!", "Не выбран ADIF-файл!"}, {"Error!", "No ADIF file selected!"}, MB_OK},
    {{"Внимание!", "Операция завершена!\r\nВремя операции: "},
     {"Warning!", "Operation completed!\r\nTime: "},
     MB_OK},
    {{"Ошибка!", "Ошибка подключения к серверу или файл отсутствует!"},
     {"Error!", "Can't connect to server or file does't exists!"},
     MB_OK},
    {{"Внимание!", "Обнаружена обновленная база данных! Скачать обновление?"},
     {"Warning!", "A new database is available! Download the update?"},
     MB_YESNO},
    {{"Ошибка!", "Ошибка при загрузке файла!"}, {"Error!", "Can't download a file!"}, MB_OK},
    {{"Внимание!", "Файл успешно закачан!"}, {"Warning!", "File has been downloaded!"}, MB_OK},
    {{"Внимание!", "Обновление не требуется!"}, {"Warning!", "Update is not required!"}, MB_OK},
    {{"Ошибка!", "Не удалось открыть ADIF-файл!"}, {"Error!", "Can't open the ADIF file!"}, MB_OK},
    {{"Ошибка!", "Ошибка чтения ADIF-файла!"}, {"Error!", "Can't read the ADIF file!"}, MB_OK},
    {{"Ошибка!", "Ошибка записи выходного файла!"},
     {"Error!", "Can't write the output file!"},
     MB_OK},
};

// The suffix follows the text directly, so a text that takes one must end with its own separator,
// as "Time: " does.
int Show(Message message, const QString& suffix) {
    const Entry& entry = messages[static_cast<int>(message)];
    // Without a box the question counts as declined, so a caller never takes silence for a Yes.
    if (LangIndex != 0 && LangIndex != 1)
        return entry.flags == MB_YESNO ? IDNO : IDOK;
    const Texts& t = LangIndex == 0 ? entry.russian : entry.english;
    return ShowMessageBox(QString::fromUtf8(t.text) + suffix, QString::fromUtf8(t.caption),
                          entry.flags);
}

} // namespace

BoxButtons ButtonTexts(std::int32_t language) {
    if (language == 0)
        return {QStringLiteral("OK"), QStringLiteral("Да"), QStringLiteral("Нет")};
    return {QStringLiteral("OK"), QStringLiteral("Yes"), QStringLiteral("No")};
}

int ShowMessageBox(QString text, QString caption, int flags) {
    return Dialogs::messageBox(text, caption, flags, ButtonTexts(LangIndex));
}

int ShowMessage(Message message) {
    return Show(message, QString());
}

QString CompletionTime(std::int32_t language, int seconds, int milliseconds) {
    // Milliseconds are padded to three digits and must stay below 1000: 2 and 50 give "2.050", but
    // 2 and 1500 would give "2.1500".
    const char* format = language == 0 ? "%d.%03d сек" : "%d.%03d sec";
    return QString::asprintf(format, seconds, milliseconds);
}

void ShowCompletion(int seconds, int milliseconds) {
    Show(Message::operation_completed, CompletionTime(LangIndex, seconds, milliseconds));
}
