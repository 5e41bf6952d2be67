// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts.h"

#include "common/ascii.h"
#include "fileio/paths.h"

#include <cstdio>

namespace shell {

namespace {

struct entry {
    text id;
    const char* russian;
    const char* english;
};

// In the order of `text`; a static check below keeps them in step.
constexpr entry table[] = {
    {text::window_title, "Zelmora V1.0", "Zelmora V1.0"},
    {text::language_menu, "Язык/Language", "Язык/Language"},
    {text::russian, "Русский", "Русский"},
    {text::english, "English", "English"},
    {text::copyright, "© 2026 Zelmora developers", "© 2026 Zelmora developers"},
    {text::label, "ADIF-файл:", "ADIF-file:"},
    {text::open, "Выбрать...", "Open..."},
    {text::update, "Проверить обновление", "Check for updates"},
    {text::start, "Старт...", "Start..."},
    {text::load_table, "Загрузить таблицу районов из файла...", "Load a district table file..."},
    {text::districts, "Сработанные районы...", "Districts worked..."},
    {text::table_menu, "Таблица", "Table"},
    {text::help_menu, "Справка", "Help"},
    {text::about, "О программе", "About"},
    {text::manual, "Руководство", "Manual"},
    {text::status_table, "%1: %2 записей, %3", "%1: %2 entries, %3"},
    {text::status_no_table, "нет таблицы районов", "no district table"},
    {text::button_ok, "OK", "OK"},
    {text::button_yes, "Да", "Yes"},
    {text::button_no, "Нет", "No"},
    {text::filter_logs, "Файл ADI", "Файл ADI"},
    {text::filter_tables, "Таблица районов", "District table"},
    {text::filter_all, "Все файлы", "All files"},
    {text::caption_error, "Ошибка!", "Error!"},
    {text::caption_warning, "Внимание!", "Warning!"},
    {text::caption_about, "О программе", "About"},
    {text::caption_districts, "Сработанные районы", "Districts worked"},
    {text::no_file_selected, "Не выбран ADIF-файл!", "No ADIF file selected!"},
    {text::operation_completed,
     "Операция завершена!\r\nВремя операции: ", "Operation completed!\r\nTime: "},
    {text::time_unit, "сек", "sec"},
    {text::completion_output, "Файл: %1", "Output: %1"},
    {text::completion_counts, "Размечено: %1, уже размечено: %2, позывных не в таблице: %3",
     "Tagged: %1, already tagged: %2, calls not in the table: %3"},
    {text::completion_districts, "Районов в этом логе: %1", "%1 districts in this log"},
    {text::districts_total, "Сработано районов RDA: %1, связей: %2",
     "%1 RDA districts worked in %2 contacts"},
    {text::districts_oblast, "%1 %2: районов %3, связей %4", "%1 %2: %3 districts, %4 contacts"},
    {text::districts_not_counted, "Связей с районом не из списка RDA (не учтены): %1",
     "%1 contacts with a district that is not an RDA district, not counted"},
    {text::cant_connect, "Ошибка подключения к серверу или файл отсутствует!",
     "Can't connect to server or file does't exists!"},
    {text::new_database, "Обнаружена обновленная база данных! Скачать обновление?",
     "A new database is available! Download the update?"},
    {text::cant_download, "Ошибка при загрузке файла!", "Can't download a file!"},
    {text::file_downloaded, "Файл успешно закачан!", "File has been downloaded!"},
    {text::update_not_required, "Обновление не требуется!", "Update is not required!"},
    {text::cant_open_input, "Не удалось открыть ADIF-файл!", "Can't open the ADIF file!"},
    {text::cant_read_input, "Ошибка чтения ADIF-файла!", "Can't read the ADIF file!"},
    {text::cant_write_output, "Ошибка записи выходного файла!", "Can't write the output file!"},
    {text::no_table,
     "Нет таблицы районов, журнал не размечен.\r\n%1: %2\r\nЗагрузите таблицу кнопкой "
     "«Проверить обновление» или из файла rda.txt (меню «Таблица»).",
     "No district table: nothing was tagged.\r\n%1: %2\r\nGet one with \"Check for updates\" "
     "or load an rda.txt file (menu \"Table\")."},
    {text::table_installed, "Таблица районов установлена: %1, %2 записей.",
     "District table installed: %1, %2 entries."},
    {text::table_refused, "Таблица районов не установлена.\r\n%1: %2",
     "The district table was not installed.\r\n%1: %2"},
    {text::about_text,
     "Zelmora %1: районы RDA в ADIF-журнале.\r\nЛицензия: GNU GPL версии 3 или более "
     "поздней.\r\n%2\r\nТаблица: %3\r\nАдрес обновления: %4",
     "Zelmora %1: RDA districts for ADIF logs.\r\nLicence: GNU GPL version 3 or "
     "later.\r\n%2\r\nTable: %3\r\nUpdate address: %4"},
    {text::manual_text,
     "Руководство: man zelmora и man zelmora-tag, или README.md рядом с программой.",
     "Manual: man zelmora and man zelmora-tag, or README.md beside the program."},
};

constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (static_cast<std::size_t>(table[i].id) != i)
            return false;
    return true;
}
static_assert(in_order(), "the table follows the order of shell::text");
static_assert(std::size(table) == static_cast<std::size_t>(text::manual_text) + 1);

} // namespace

std::string_view tr(std::int32_t language, text id) {
    const entry& e = table[static_cast<std::size_t>(id)];
    return language == 0 ? e.russian : e.english;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::string grouped(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string completion_time(std::int32_t language, int seconds, int milliseconds) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d.%03d ", seconds, milliseconds);
    return buffer + std::string(tr(language, text::time_unit));
}

std::string default_title(std::string_view executable_name) {
    std::string title = fileio::file_name_of(std::string(executable_name));
    const std::size_t stop = title.find('.');
    if (stop != std::string::npos)
        title.resize(stop);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = ascii::lower(title[i]);
    return title;
}

std::string exception_text(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace shell
