// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts.h"

#include "table.h"

#include "common/ascii.h"
#include "fileio/file.h"
#include "fileio/paths.h"

#include <cerrno>
#include <cstdio>

namespace shell {

namespace {

// One text in both languages. tr() finds a row by its position, and `id` serves only the
// compile-time check of that position. In a text, %1 to %9 are places for fill(); in the noun
// rows, '|' separates the forms that nth_form() picks from, three in Russian and two in English,
// in the order plural_form() numbers them.
struct entry {
    text id;
    const char* russian;
    const char* english;
};

// In the order of `text`; a static check below keeps them in step.
constexpr entry table[] = {
    {text::window_title, "Zelmora V1.0", "Zelmora V1.0"},
    {text::language_menu, "&Язык/Language", "Язык/&Language"},
    {text::russian, "&Русский", "&Русский"},
    {text::english, "&English", "&English"},
    {text::copyright, "© 2026 Zelmora developers", "© 2026 Zelmora developers"},
    {text::label, "ADIF-файл:", "ADIF-file:"},
    {text::open, "Вы&брать...", "&Open..."},
    {text::update, "&Проверить обновление", "Check for &updates"},
    {text::start, "Ста&рт...", "&Start..."},
    {text::load_table, "&Загрузить таблицу районов из файла...", "&Load a district table file..."},
    {text::districts, "&Сработанные районы...", "&Districts worked..."},
    {text::check_table, "&Проверить таблицу...", "&Check the table..."},
    {text::from_exchange, "Район из &обмена (SRX_STRING)",
     "District from the &exchange (SRX_STRING)"},
    {text::table_menu, "&Таблица", "&Table"},
    {text::help_menu, "&Справка", "&Help"},
    {text::about, "&О программе", "&About"},
    {text::manual, "&Руководство", "&Manual"},
    {text::learn, "Собрать из &журналов...", "Learn from lo&gs..."},
    {text::status_table, "%1: %2, %3", "%1: %2, %3"},
    {text::status_no_table, "нет таблицы районов", "no district table"},
    {text::status_refused, "нет таблицы районов (%1: %2)", "no district table (%1: %2)"},
    {text::status_not_rda, "%1: записи не из списка RDA — %2 из %3",
     "%1: %2 of %3 entries are no RDA district"},
    {text::status_no_file, "%1: нет файла", "%1: no file"},
    {text::status_file_refused, "%1: не используется (%2)", "%1: not used (%2)"},
    {text::status_additions, "%1: %2", "%1: %2"},
    {text::cancel, "&Отмена", "&Cancel"},
    {text::settings, "&Настройки...", "&Settings..."},
    {text::button_ok, "OK", "OK"},
    {text::button_yes, "&Да", "&Yes"},
    {text::button_no, "&Нет", "&No"},
    {text::button_cancel, "&Отмена", "&Cancel"},
    {text::button_save, "&Сохранить", "&Save"},
    {text::button_save_csv, "Сохранить как &CSV...", "Save as &CSV..."},
    {text::filter_logs, "Файл ADI", "Файл ADI"},
    {text::filter_tables, "Таблица районов", "District table"},
    {text::filter_csv, "Таблица CSV", "CSV table"},
    {text::filter_all, "Все файлы", "All files"},
    {text::caption_error, "Ошибка!", "Error!"},
    {text::caption_warning, "Внимание!", "Warning!"},
    {text::caption_about, "О программе", "About"},
    {text::caption_districts, "Сработанные районы", "Districts worked"},
    {text::caption_settings, "Настройки", "Settings"},
    {text::caption_table_check, "Проверка таблицы районов", "District table check"},
    {text::caption_exception, "%1: ошибка", "%1: error"},
    {text::caption_learn, "Таблица из журналов", "Learned from logs"},
    {text::no_file_selected, "Не выбран ADIF-файл!", "No ADIF file selected!"},
    {text::operation_completed,
     "Операция завершена!\r\nВремя операции: ", "Operation completed!\r\nTime: "},
    {text::time_unit, "сек", "sec"},
    {text::completion_output, "Файл: %1", "Output: %1"},
    {text::completion_counts, "Размечено: %1, уже размечено: %2, позывных не в таблице: %3",
     "Tagged: %1, already tagged: %2, calls not in the table: %3"},
    {text::completion_districts, "Районов в этом логе: %1", "%1 in this log"},
    {text::completion_conflicts,
     "Расходятся с таблицей (оставлены как есть): %1; список даёт zelmora-tag --conflicts",
     "In conflict with the table, left as they were: %1; zelmora-tag --conflicts lists them"},
    {text::districts_total, "Сработано районов RDA: %1 из %2, подтверждено: %3, связей: %4",
     "%1 of %2 worked, %3 confirmed, in %4"},
    {text::districts_oblast, "%1 %2: районов %3 из %4, подтверждено %5, связей %6",
     "%1 %2: %3 of %4, %5 confirmed, %6"},
    {text::districts_deleted, "Удалённых районов RDA: %1, связей: %2 (учтены отдельно)",
     "%1 worked, counted apart, in %2"},
    {text::districts_not_counted, "Связей с районом не из списка RDA (не учтены): %1",
     "%1 with a district that is not an RDA district, not counted"},
    {text::districts_sources, "Район связи: из журнала %1, из таблицы %2, из обмена %3",
     "The contacts' districts: %1 from the log, %2 from the table, %3 from the exchange"},
    {text::award_code, "Код", "Code"},
    {text::award_name, "Название", "Name"},
    {text::award_worked, "Сработано", "Worked"},
    {text::award_confirmed, "Подтверждено", "Confirmed"},
    {text::award_contacts, "Связей", "Contacts"},
    {text::award_listed, "Всего", "Listed"},
    {text::award_needed, "Нужно", "Needed"},
    {text::award_of, "%1 из %2", "%1 of %2"},
    {text::award_needed_mark, "нужен", "needed"},
    {text::award_worked_mark, "сработан", "worked"},
    {text::award_file, "%1_районы.csv", "%1_districts.csv"},
    {text::award_saved, "Сохранено: %1", "Saved: %1"},
    {text::award_not_saved, "Не удалось сохранить файл.\r\n%1: %2",
     "The file could not be saved.\r\n%1: %2"},
    {text::check_total, "%1: %2, из них текущих районов RDA: %3",
     "%1: %2, %3 of them current RDA districts"},
    {text::check_deleted, "удалённых районов: %1", "deleted districts: %1"},
    {text::check_no_district, "кодов вида района, которых нет в списке: %1",
     "district-shaped codes that are no district: %1"},
    {text::check_other_spelling, "районов, записанных иначе: %1",
     "districts written otherwise: %1"},
    {text::check_not_district, "не районов вовсе: %1", "not districts at all: %1"},
    {text::check_line, "строка %1: %2=%3: %4", "line %1: %2=%3: %4"},
    {text::check_is_deleted, "удалённый район", "a deleted district"},
    {text::check_is_no_district, "такого района нет в списке", "no such district"},
    {text::check_is_meant, "иначе записанный %1", "meant %1"},
    {text::check_is_not_district, "не район", "not a district"},
    {text::check_more, "… и ещё %1", "… and %1 more"},
    {text::check_no_table, "Нет таблицы районов для проверки: %1",
     "No district table to check: %1"},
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
     "Нет таблицы районов, журнал не размечен.\r\n%1: %2\r\nЗагрузите таблицу из файла или задайте "
     "адрес обновления и нажмите «Проверить обновление».",
     "No district table: nothing was tagged.\r\n%1: %2\r\nLoad a table from a file, or set the "
     "update address and press \"Check for updates\"."},
    {text::table_installed, "Таблица районов установлена: %1, %2.",
     "District table installed: %1, %2."},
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
    {text::choice_load, "&Загрузить из файла...", "&Load from a file..."},
    {text::choice_settings, "&Адрес и обновление...", "Set the &address and update..."},
    {text::update_installed, "Таблица районов обновлена.\r\n%1\r\nЗаписей было: %2, стало: %3.",
     "The district table was updated.\r\n%1\r\nEntries before: %2, now: %3."},
    {text::update_shrink,
     "В новой таблице %1, в прежней %2: меньше половины.\r\nЗаменить прежнюю таблицу новой?",
     "The new table holds %1, the one in use %2: less than half.\r\nReplace the table in use with "
     "the new one?"},
    {text::update_save_failed,
     "Таблица районов загружена, но не сохранена; остаётся прежняя.\r\n%1: %2",
     "The district table was downloaded but not saved; the old one stays in use.\r\n%1: %2"},
    {text::update_no_address,
     "Адрес обновления не задан: встроенный адрес %1 никуда не ведёт.\r\nЗадайте адрес издателя "
     "таблицы районов.",
     "No update address is set: the built-in address %1 reaches no one.\r\nSet the address of the "
     "district table's publisher."},
    {text::update_bad_url, "Адрес обновления в %1 — не простой http-адрес: %2",
     "The update address in %1 is no plain http address: %2"},
    {text::update_where_to_set,
     "Адрес задаётся в меню «Таблица» → «Настройки...» (%1, [Update] Url).",
     "Set the address in the menu Table > Settings... (%1, [Update] Url)."},
    {text::settings_url,
     "&Адрес обновления таблицы районов:", "&Address of the district table update:"},
    {text::settings_url_hint,
     "Простой http-адрес, например http://rda.club.org/rda.txt.\r\nПусто: встроенный адрес "
     "%1.\r\nХранится в %2, раздел [Update], ключ Url.",
     "A plain http address such as http://rda.club.org/rda.txt.\r\nEmpty: the built-in address "
     "%1.\r\nKept in %2, section [Update], key Url."},
    {text::settings_bad_url, "Это не простой http-адрес: http://узел[:порт]/путь, без пробелов.",
     "This is no plain http address: http://host[:port]/path, without blanks."},
    {text::busy_tagging, "Разметка %1: %2", "Tagging %1: %2"},
    {text::busy_counting, "Подсчёт районов %1: %2", "Counting the districts of %1: %2"},
    {text::busy_waiting, "Ожидание ответа %1: %2", "Waiting for %1: %2"},
    {text::busy_downloading, "Загрузка с %1: %2", "Downloading from %1: %2"},
    {text::busy_escape, "Esc — отмена", "Esc cancels"},
    {text::close_running,
     "Журнал ещё размечается. Остановить разметку и закрыть окно?\r\nНеготовый выходной файл будет "
     "удалён.",
     "A log is being tagged. Stop and close the window?\r\nThe unfinished output is removed."},
    {text::close_requesting, "Идёт обновление таблицы районов. Прервать его и закрыть окно?",
     "The district table update is under way. Stop it and close the window?"},
    {text::manual_missing, "Руководство не найдено: %1", "The manual is not there: %1"},
    {text::manual_not_opened, "Не удалось открыть руководство в браузере: %1",
     "The manual could not be opened in a browser: %1"},
    {text::unable_to_write, "Не удалось записать %1", "Unable to write to %1"},
    {text::out_of_memory, "Не хватает памяти", "Out of memory"},
    {text::internal_error, "Внутренняя ошибка: %1", "Internal error: %1"},
    {text::reason_missing, "нет такого файла или папки", "No such file or directory"},
    {text::reason_no_access, "нет доступа", "No access (permission denied)"},
    {text::reason_no_space, "на диске нет места", "No space left on the disk"},
    {text::reason_read_only, "диск только для чтения", "The disk is read-only"},
    {text::reason_locked, "файл занят другой программой", "The file is in use by another program"},
    {text::reason_too_large, "файл слишком велик", "File too large"},
    {text::reason_memory, "не хватает памяти", "Cannot allocate memory"},
    {text::reason_not_regular, "это не обычный файл", "Not a regular file"},
    {text::reason_same_file, "выходной файл — это сам журнал", "The output is the log itself"},
    {text::reason_output_is_table, "выходной файл — это таблица районов",
     "The output is the district table"},
    {text::reason_unsafe_link, "символическая ссылка другого пользователя в общей папке",
     "Another user's symbolic link in a shared folder"},
    {text::reason_temp_swapped, "временный файл подменён другим файлом",
     "The temporary file was replaced by another file"},
    {text::reason_shorter, "файл стал короче во время чтения",
     "The file became shorter while it was read"},
    {text::reason_link_loop, "слишком много символических ссылок",
     "Too many levels of symbolic links"},
    {text::reason_name_too_long, "слишком длинное имя файла", "File name too long"},
    {text::reason_not_folder, "часть пути — не папка", "A part of the path is no folder"},
    {text::reason_io, "ошибка ввода-вывода", "Input/output error"},
    {text::reason_other, "системная ошибка %1", "System error %1"},
    {text::reason_table_empty, "в файле нет позывных", "the file holds no callsigns"},
    {text::reason_table_refused, "файл не является таблицей районов",
     "the file is no district table"},
    {text::reason_table_not_rda, "большая часть записей — не районы RDA",
     "most of its entries are not RDA districts"},
    {text::reason_body_empty, "файл пуст", "the file is empty"},
    {text::net_no_host, "узел %1 не найден (нет такого имени или нет сети)",
     "host %1 not found (no such name, or no network)"},
    {text::net_no_connection, "не удалось соединиться с сервером", "cannot connect to the server"},
    {text::net_time_limit, "сервер не ответил вовремя", "the server did not answer in time"},
    {text::net_status, "сервер ответил кодом %1", "the server answered with status %1"},
    {text::net_not_found, "файла нет на сервере (404)", "the file is not on the server (404)"},
    {text::net_redirected, "сервер перенаправляет запрос, переадресация не выполняется",
     "the server redirects the request; redirects are not followed"},
    {text::net_cut_off, "ответ сервера оборван", "the server's reply was cut off"},
    {text::net_too_large, "файл больше %1", "the file is larger than %1"},
    {text::net_bad_length, "сервер указал неверную длину файла (Content-Length)",
     "the server gave no usable length (Content-Length)"},
    {text::net_bad_url, "адрес не годится для запроса", "the address cannot be requested"},
    {text::net_other, "ошибка сети %1", "network error %1"},
    {text::lines_forms,
     "Взято строк: CALL DISTRICT — %1, CALL <ГГГГ-ММ-ДД, ГГГГ-ММ-ДД> DISTRICT — %2, CALL=DISTRICT "
     "— "
     "%3, CALL<ГГГГММДД,ГГГГММДД>=DISTRICT — %4.",
     "Lines taken: %1 CALL DISTRICT, %2 CALL <YYYY-MM-DD, YYYY-MM-DD> DISTRICT, %3 "
     "CALL=DISTRICT, %4 CALL<YYYYMMDD,YYYYMMDD>=DISTRICT."},
    {text::lines_others,
     "Отклонено: %1, повторов: %2, с другим районом: %3, исправлено написание: %4, удалённых "
     "районов: %5.",
     "Refused: %1, repeated: %2, with another district: %3, spelling put right: %4, naming a "
     "deleted district: %5."},
    {text::lines_refused, "строка %1 отклонена, %2: %3", "line %1 refused, %2: %3"},
    {text::lines_clash, "строка %1 не взята: в строке %2 у %3 другой район: %4",
     "line %1 not taken, line %2 gives %3 another district: %4"},
    {text::refused_no_form, "не строка таблицы", "not a table line"},
    {text::refused_bad_callsign, "нет позывного", "no callsign"},
    {text::refused_bad_date, "дата — не день (ГГГГ-ММ-ДД)", "a date that is no day (YYYY-MM-DD)"},
    {text::refused_reversed_dates, "первая дата позже второй",
     "the first date lies after the second"},
    {text::refused_no_dates, "не дано ни одной даты", "neither date given"},
    {text::refused_not_a_district, "не район", "not a district"},
    {text::refused_unknown_district, "такого района нет в списке районов RDA",
     "no district of the list of RDA districts"},
    {text::busy_learning, "Сбор районов из %1: %2", "Learning from %1: %2"},
    {text::learn_counts, "Журналов: %1, связей: %2, из них с районом: %3 (по обмену: %4).",
     "Learned from %1: %2, %3 with a district (%4 by the contest exchange)."},
    {text::learn_entries,
     "Позывных: %1; записей без дат: %2, с датами: %3; позывных, чьи районы расходятся (без "
     "записи): %4.",
     "%1: %2 plain entries, %3 dated entries; %4 whose districts disagree (no entry)."},
    {text::learn_not_learned,
     "Не учтены связи с CNTY не из текущих районов RDA: %1, с CALL не позывным: %2. Обмен назвал "
     "иной район, чем CNTY (взят обмен): %3.",
     "Not learned from: %1 with a CNTY that is no current RDA district, %2 with a CALL that is no "
     "callsign; %3 whose exchange names another district than their CNTY (the exchange's "
     "taken)."},
    {text::learn_disagree, "расходятся: %1 %2", "disagree: %1 %2"},
    {text::learn_outweighed, "уступил: %1 %2 подтверждённому %3",
     "outweighed: %1 %2 gave way to the confirmed %3"},
    {text::learn_seen_confirmed, "подтверждено %1", "%1 confirmed"},
    {text::learn_seen_span, "%1 — %2", "%1 to %2"},
    {text::learn_seen_undated, "без даты %1", "%1 without a date"},
    {text::learn_offer,
     "Добавить %1 в ваши дополнения %2?\r\nЗаписи, которые там уже есть, останутся как есть.",
     "Add %1 to your additions %2?\r\nThe entries you have there stay as they are."},
    {text::learn_add, "&Добавить в rda-local.txt", "&Add to rda-local.txt"},
    {text::learn_nothing, "Не получено ни одной записи: добавлять нечего.",
     "No entry was learned: there is nothing to add."},
    {text::learn_failed, "Таблица не собрана, ничего не добавлено.",
     "Nothing was learned and nothing is added."},
    {text::learn_added, "Добавлено в %1: %2; уже были: %3; оставлены как у вас: %4.",
     "Added to %1: %2, %3 there already, %4 kept as you have them."},
    {text::learn_kept, "строка %1 оставлена: %2, не %3", "line %1 kept: %2, not %3"},
    {text::learn_not_added, "Записи не добавлены.\r\n%1: %2",
     "The entries were not added.\r\n%1: %2"},
    {text::noun_entries, "запись|записи|записей", "entry|entries"},
    {text::noun_districts, "район|района|районов", "district|districts"},
    {text::noun_rda_districts, "район RDA|района RDA|районов RDA", "RDA district|RDA districts"},
    {text::noun_contacts, "связь|связи|связей", "contact|contacts"},
    {text::noun_callsigns, "позывной|позывных|позывных", "callsign|callsigns"},
    {text::noun_logs, "журнал|журнала|журналов", "log|logs"},
    {text::noun_deleted_districts, "удалённый район RDA|удалённых района RDA|удалённых районов RDA",
     "deleted RDA district|deleted RDA districts"},
};

// Compares each row's id with its index while compiling. tr() indexes the table without a search,
// so a row out of place would show another text, and shift those after it if it was left out or
// doubled.
constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (static_cast<std::size_t>(table[i].id) != i)
            return false;
    return true;
}
// A new text needs its row at the same place as its id in the enumeration; a row swapped, doubled
// or left out in the middle stops the build here.
static_assert(in_order(), "the table follows the order of shell::text");
// in_order() only looks at rows that exist, so rows missing at the end need this count. It takes
// noun_deleted_districts for the last id: a text put after that one must be named here instead, or
// the count no longer covers the whole enumeration.
static_assert(std::size(table) == static_cast<std::size_t>(text::noun_deleted_districts) + 1);

// U+00A0, the no-break space: a Russian number's groups stay on one line.
constexpr std::string_view no_break_space = "\xC2\xA0";

// 0 is Russian and every other value is English, so no language number is invalid. tr() makes the
// same choice; the two must agree, or numbers and plural forms would follow one language and the
// words another.
bool russian(std::int32_t language) {
    return language == 0;
}

// The form of a counted noun: Russian has one for 1 (21, 101...), one for 2
// to 4 (22 to 24...) and one for the rest, 11 to 14 included; English one
// for 1 and one for the rest.
std::size_t plural_form(std::int32_t language, std::uint64_t n) {
    // Zero takes the plural in English too: "0 entries", "1 entry", "2 entries".
    if (!russian(language))
        return n == 1 ? 0 : 1;
    // The last two digits, not the tens digit alone: 112 gives 12 here and 2 in `ones`.
    const std::uint64_t tens = n % 100;
    const std::uint64_t ones = n % 10;
    // This has to come before the tests of the last digit: 11 ends in 1 and 12 to 14 end in 2 to
    // 4, yet they take the third form. So 111 gives "111 записей", where the last digit alone
    // would give "запись".
    if (tens >= 11 && tens <= 14)
        return 2;
    // 21 and 101 get here with a last digit of 1 and take the first form, "запись"; 11 and 111
    // have left already.
    if (ones == 1)
        return 0;
    // 22 and 104 take the second form, "записи".
    if (ones >= 2 && ones <= 4)
        return 1;
    // What is left ends in 0 or in 5 to 9: 0, 5, 20 and 100 give "записей".
    return 2;
}

// The `form`-th of the forms separated by '|'; the last one when there are
// fewer.
std::string_view nth_form(std::string_view forms, std::size_t form) {
    // Each pass drops the first form together with its bar. For "entry|entries" and form 1 the bar
    // is at 5, six bytes go, and "entries" is left.
    for (; form > 0; --form) {
        const std::size_t bar = forms.find('|');
        // No bar means that the last form is already in front; it is kept, so a form number too
        // high for the text yields a word and not an empty string.
        if (bar == std::string_view::npos)
            break;
        forms.remove_prefix(bar + 1);
    }
    // Ends the form at the next bar. For the last form find() gives npos, and substr() then takes
    // all that remains. The result is a view into `forms` and lives no longer than the text behind
    // it.
    return forms.substr(0, forms.find('|'));
}

// Puts `separator` between groups of three digits, counted from the right. The separator may be
// longer than one byte, as the no-break space is with its two bytes in UTF-8.
std::string digits_grouped(std::uint64_t number, std::string_view separator) {
    std::string digits = std::to_string(number);
    // Working from right to left keeps the positions valid: an insertion moves only digits that
    // are done with. 1234567 has 7 digits, so the first separator goes in at 4 and the next at 1,
    // giving 1,234,567; then `at` is 1 and the loop ends. The test for more than 3 keeps 123 from
    // becoming ",123" and keeps `at - 3` above zero.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, separator);
    return digits;
}

} // namespace

// Gives the text as a view of a string literal, so it stays valid for the whole run and callers
// may keep it. Places such as %1 are still in it, and a noun row still holds all its forms: fill()
// and counted() deal with those.
std::string_view tr(std::int32_t language, text id) {
    // The id is the index, with no check of its range: it must be one of the enumeration's own
    // values, for which the static checks above prove that the row is the right one.
    const entry& e = table[static_cast<std::size_t>(id)];
    return language == 0 ? e.russian : e.english;
}

// Replaces %1 to %9 by the arguments in a single pass over the pattern. What an argument brings in
// is not searched again, so a file name holding a percent sign stays as it is: "%1: %2" with "a%2"
// and "b" gives "a%2: b". A place may occur twice or out of order, which lets each language
// arrange its sentence freely.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Exactly one digit belongs to a place, so "%10" is the first argument followed by a 0. A
        // percent sign at the very end, or before anything but 1 to 9, is ordinary text; the
        // length test keeps the look ahead inside the pattern.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A place without an argument stays visible in the text: with two arguments, "%3" is
            // copied as it stands instead of reading past the list.
            if (n < args.size()) {
                out += *(args.begin() + n);
                // Steps onto the digit, and the loop's own step then goes past it; without this
                // the digit would follow the argument in the output.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Takes no language and uses the comma for each: 12345 gives "12,345". For text shown in the
// chosen language, the form with a language below writes the Russian separator.
std::string grouped(std::uint64_t number) {
    return digits_grouped(number, ",");
}

// 12345 gives "12,345" in English; in Russian the comma is replaced by a no-break space, so that a
// box cannot wrap the number in its middle.
std::string grouped(std::int32_t language, std::uint64_t number) {
    return digits_grouped(number, russian(language) ? no_break_space : ",");
}

// A number with its noun in the right form: 1002 with noun_entries gives "1,002 entries" in
// English, and in Russian "записи", as the last digit is 2. The form is chosen from the number
// itself, not from its grouped text. `noun` must be one of the noun_ texts; another text has no
// bars and would be appended whole.
std::string counted(std::int32_t language, text noun, std::uint64_t number) {
    return grouped(language, number) + " " +
           std::string(nth_form(tr(language, noun), plural_form(language, number)));
}

// Seconds with a decimal fraction, with a comma in Russian and a point in English, then the unit.
// `milliseconds` is meant to be 0 to 999, as it is printed as the three digits after the
// separator.
std::string completion_time(std::int32_t language, int seconds, int milliseconds) {
    char buffer[32];
    // %03d keeps the leading zeros: 5 seconds and 7 milliseconds give "5.007 ", where "5.7" would
    // be a hundred times the fraction. Two ints of 11 characters at the longest, the separator,
    // the blank and the closing zero come to 25 bytes, so 32 are enough.
    std::snprintf(buffer, sizeof buffer, russian(language) ? "%d,%03d " : "%d.%03d ", seconds,
                  milliseconds);
    // The format has already put the blank before the unit. Making the unit a std::string first is
    // what lets `+` join it to the character array.
    return buffer + std::string(tr(language, text::time_unit));
}

// Whole seconds with the unit. A negative number is shown as 0: grouped() takes an unsigned value,
// and -1 converted to that would read as a number of twenty digits.
std::string seconds_text(std::int32_t language, std::int64_t seconds) {
    return grouped(language, seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds)) + " " +
           std::string(tr(language, text::time_unit));
}

// Russian sets a no-break space between the number and the sign, which keeps the two on one line;
// English sets nothing, as in "50%". The number is printed as given, with no limit to 0 to 100.
std::string percent_text(std::int32_t language, int percent) {
    return std::to_string(percent) + (russian(language) ? std::string(no_break_space) + "%" : "%");
}

// Puts an error number into words of the chosen language. One int carries three families of codes:
// errno's, fileio's and the table_ codes such as read_chosen_table() returns. Their values must
// all differ, and two equal ones among these cases would not compile. Codes that mean the same to
// the user share a text; a new code without a case shows up as "System error" and its number.
std::string reason_text(std::int32_t language, int error) {
    // Copies the text into a std::string, the return type, so that the cases below need only name
    // their text.
    const auto t = [language](text id) { return std::string(tr(language, id)); };
    switch (error) {
    case ENOENT:
        return t(text::reason_missing);
    case EACCES:
    case EPERM:
        return t(text::reason_no_access);
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota stops a write just as a full disk does, so it shares that text. The guard is
    // there because not every platform defines this errno value.
    case EDQUOT:
#endif
        return t(text::reason_no_space);
    case EROFS:
        return t(text::reason_read_only);
    case fileio::in_use:
    case EBUSY:
#ifdef ETXTBSY
    // The system's answer when a program file that is being run is opened for writing; it also
    // counts as a file in use, and it too is missing on some platforms.
    case ETXTBSY:
#endif
        return t(text::reason_locked);
    case fileio::too_large:
    case EFBIG:
        return t(text::reason_too_large);
    case ENOMEM:
        return t(text::reason_memory);
    // A folder given where a file is expected can show up as EISDIR from the system or as fileio's
    // own code; both read the same to the user.
    case fileio::not_regular_file:
    case EISDIR:
        return t(text::reason_not_regular);
    case fileio::same_file:
        return t(text::reason_same_file);
    case fileio::unsafe_link:
        return t(text::reason_unsafe_link);
    case fileio::temp_name_taken:
        return t(text::reason_temp_swapped);
    case fileio::became_shorter:
        return t(text::reason_shorter);
    case ELOOP:
        return t(text::reason_link_loop);
    case ENAMETOOLONG:
        return t(text::reason_name_too_long);
    case ENOTDIR:
        return t(text::reason_not_folder);
    case EIO:
        return t(text::reason_io);
    // From here on come the codes for what a table holds, not for how reading or writing it went.
    // read_chosen_table() gives this one when no line was taken and none refused, and
    // table_refused when refused lines outweigh the rest or the file is markup.
    case table_empty:
        return t(text::reason_table_empty);
    case table_refused:
        return t(text::reason_table_refused);
    case table_not_rda:
        return t(text::reason_table_not_rda);
    // Kept apart from table_empty: here the text says that the file itself is empty, there that it
    // holds no callsigns.
    case table_body_empty:
        return t(text::reason_body_empty);
    case table_is_output:
        return t(text::reason_output_is_table);
    default:
        // The number is written without grouping, so that it can be looked up as it stands: 1234
        // and not "1,234". The temporary string lives until fill() has returned its own copy, so
        // the view of it in the list stays valid.
        return fill(tr(language, text::reason_other), {std::to_string(error)});
    }
}

// Makes a window title from the program's file name: the folder is dropped, the name is cut at its
// first dot, and all letters after the first are made small. "ZELMORA.new.exe" becomes "Zelmora".
std::string default_title(std::string_view executable_name) {
    std::string title = fileio::file_name_of(std::string(executable_name));
    const std::size_t stop = title.find('.');
    // A name without a dot is kept whole. A name that begins with a dot leaves an empty title,
    // which the loop below passes over.
    if (stop != std::string::npos)
        title.resize(stop);
    // Starts at 1 because the first letter keeps the case it has: "zelmora" is not given a
    // capital.
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = ascii::lower(title[i]);
    return title;
}

// Ends a message with a full stop where it ends in a letter or a digit: "Disk full" becomes "Disk
// full.". A message that ends in a full stop, an exclamation mark or a blank is returned
// unchanged, since those bytes do not lie above '.' in ASCII; so is an empty one.
std::string exception_text(std::string_view message) {
    std::string text(message);
    // The empty test comes first because back() needs at least one character. The cast matters for
    // Russian: where char is signed, the bytes of a UTF-8 letter are negative and would compare
    // below '.', and the message would get no full stop.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace shell
