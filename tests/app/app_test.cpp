// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven headless: start-up, languages, message boxes, the
// open dialog and the Start command, re-entrant events during a run included.
#include "gui_support.h"
#include "resources.h"

#include "fileio/paths.h"
#include "processing/hashmapper.h"
#include "processing/rda.h"
#include "settings/config.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <sstream>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using guitest::ModalDriver;
using guitest::waitFor;

// Built while namespace-scope objects are initialised, so the environment is registered before the
// test runner starts. GoogleTest takes ownership of the object and deletes it itself; nothing here
// may delete the pointer, which exists only to give the registration an initialiser to run in.
[[maybe_unused]] testing::Environment* const qt =
    testing::AddGlobalTestEnvironment(new guitest::QtEnvironment("app_test"));

// Reference files are read or copied from here and never written. Tests work on copies below the
// fixture's temporary folder, so one test can't change what another reads.
const fs::path data = fs::path(ZELMORA_TEST_DATA) / "app";

// Contents are compared byte for byte with literals that spell out "\r\n", so line ends count in
// these comparisons as much as the text does.
std::string readFile(const fs::path& path) {
    return testsupport::read_file(path.string());
}

void writeFile(const fs::path& path, const std::string& bytes) {
    testsupport::write_file(path.string(), bytes);
}

using names = std::vector<std::string>;
using testsupport::names_in;

// Goes through UTF-8 because QString::fromStdString decodes its bytes as UTF-8, whatever the
// system's own encoding of file names is. The separators stay as the path has them, which is the
// form the file box is expected to show.
QString qs(const fs::path& path) {
    return QString::fromStdString(testsupport::utf8_of(path));
}

using guitest::bigLog;

// One language's expected captions, as UTF-8 string literals. They have to be decoded with
// QString::fromUtf8 before they are compared, since the Russian ones aren't ASCII.
struct Captions {
    const char* label;
    const char* open;
    const char* update;
    const char* start;
};
// With the mnemonic each caption marks by '&'.
constexpr Captions russian = {"ADIF-файл:", "Вы&брать...", "&Проверить обновление", "Ста&рт..."};
constexpr Captions english = {"ADIF-file:", "&Open...", "Check for &updates", "&Start..."};

// The shared window fixture with a logs folder beside the program's files.
class Window : public guitest::WindowTest {
protected:
    // The order of these two members matters: they are initialised as declared, and `logs` is
    // built from `folder`. The base fixture's `temp` is complete by then, because bases are
    // constructed before members.
    const fs::path folder = temp.path();
    const fs::path logs = folder / "logs";

    // The window isn't opened here. Each test calls start() itself, after it has laid out the
    // table, the settings and the folders that start-up is to find.
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(logs);
    }

    // To be called before start(), which reads the table: with this file the window comes up with
    // three entries, without it with none. A second call in one test would throw, since copy_file
    // refuses an existing target.
    void withTable() { fs::copy_file(data / "rda.txt", folder / "rda.txt"); }

    // Drags `urls` onto the window and drops them; true when the drag was
    // accepted.
    bool drop(const QList<QUrl>& urls) {
        // Both events point at this object and neither owns it, so it has to outlive them.
        // sendEvent is synchronous, which makes a local variable enough.
        QMimeData mime;
        mime.setUrls(urls);
        // Qt passes a drop on to the widget that accepted the drag before it, so the enter event
        // has to be sent first; a drop by itself would reach no handler.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &dropped);
        // The answer comes from the enter event alone. What the drop did is for the caller to
        // check, by the file box or the table.
        return enter.isAccepted();
    }
    // Has an effect on start-up only when called before start(). The tests give the text with its
    // "\r\n" line ends written out.
    void withConfig(const std::string& text) { writeFile(folder / "Config.ini", text); }

    std::int32_t storedLanguage() const {
        return storedLanguageAt((folder / "Config.ini").string());
    }
    // Checks first that the file exists, so that a missing one is reported by its path and isn't
    // mistaken for a stored value. The check doesn't stop the test; the settings are read in
    // either case.
    static std::int32_t storedLanguageAt(const std::string& config) {
        EXPECT_TRUE(fs::exists(config)) << config;
        return settings::read_config(config).language;
    }

    // Compares the four captions that both tables hold and nothing else; menu titles and items are
    // checked by the tests that concern them.
    void expectCaptions(const Captions& c) const {
        EXPECT_EQ(form->Label->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(form->Open1Btn->text(), QString::fromUtf8(c.open));
        EXPECT_EQ(form->UpdateBtn->text(), QString::fromUtf8(c.update));
        EXPECT_EQ(form->StartBtn->text(), QString::fromUtf8(c.start));
    }

    // Chooses `log` through the hooked Open dialog.
    void choose(const fs::path& log) {
        // The name has to be queued before the click, because click() runs the whole handler,
        // dialog included, before it returns. The file needn't exist: some tests choose a missing
        // log on purpose. A failed ASSERT here leaves this helper only, and the calling test goes
        // on.
        Dialogs::setNextFileName(qs(log));
        form->Open1Btn->click();
        ASSERT_EQ(form->iADI->text(), qs(log));
    }

    // Presses Start with an OK answer ready for the box it may show.
    void runStart() {
        // The answer is queued first for the same reason as a file name is: the box opens and is
        // answered inside click(), so there is no moment afterwards to supply it.
        Dialogs::setNextAnswer(shell::box_answer::ok);
        form->StartBtn->click();
    }

    // One box whose first line is `text`; what follows it names the file.
    static void expectOneBox(const char* text, const char* caption) {
        // Guards the index below: without exactly one box, shown()[0] might not exist. Boxes add
        // up over a test, so a test that expects a second one calls Dialogs::reset() in between.
        ASSERT_EQ(Dialogs::shown().size(), 1u);
        // Takes the text up to the first line break: "Error text\r\npath" gives "Error text". A
        // box of one line is compared whole.
        EXPECT_EQ(Dialogs::shown()[0].text.section(QStringLiteral("\r\n"), 0, 0),
                  QString::fromUtf8(text));
        EXPECT_EQ(Dialogs::shown()[0].caption, QString::fromUtf8(caption));
        EXPECT_EQ(Dialogs::shown()[0].kind, shell::box_kind::ok);
    }

    // `prefix` is everything before the time, its own line break included, and `unit` also decides
    // the decimal sign. The run's duration differs each time, so the text is matched by a pattern
    // and not compared with a fixed string.
    static void expectCompletion(const char* prefix, const char* unit, const char* caption) {
        ASSERT_EQ(Dialogs::shown().size(), 1u);
        const ShownBox& box = Dialogs::shown()[0];
        // The time, then the output's name, the counts and the districts on
        // lines of their own.
        // The decimal sign of the language: "0,016 сек", "0.016 sec".
        const QString point = QString::fromUtf8(unit) == QStringLiteral("сек")
                                  ? QStringLiteral(",")
                                  : QStringLiteral("\\.");
        // The prefix is escaped so that its punctuation is taken literally. A matching text has
        // the prefix, "0,016 сек" and then exactly three more lines, none of them empty. A further
        // line, such as one on conflicts with the table, would fail the match.
        const QString pattern = QRegularExpression::escape(QString::fromUtf8(prefix)) +
                                QStringLiteral("[0-9]+") + point + QStringLiteral("[0-9]{3} ") +
                                QString::fromUtf8(unit) +
                                QStringLiteral("\r\n[^\r\n]+\r\n[^\r\n]+\r\n[^\r\n]+");
        // The anchors make the pattern cover the whole text. "\z" is stricter than "$", which
        // would also let a final line break pass.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A") + pattern + QStringLiteral("\\z"))
                        .match(box.text)
                        .hasMatch())
            << box.text.toStdString();
        EXPECT_EQ(box.caption, QString::fromUtf8(caption));
        EXPECT_EQ(box.kind, shell::box_kind::ok);
    }
};

// --- start-up and the window ---

TEST_F(Window, firstStart_noFiles_russianEmptyTableAndConfigWritten) {
    start();
    expectCaptions(russian);
    EXPECT_TRUE(form->sRussian->isChecked());
    EXPECT_FALSE(form->sEnglish->isChecked());
    // ASSERT and not EXPECT, because the next line dereferences the pointer. The table object
    // exists even when no table file does; it is merely empty.
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 0u);
    // npos means the section isn't there: the settings file written at the first start holds the
    // language but no [Version] section.
    EXPECT_EQ(readFile(folder / "Config.ini").find("[Version]"), std::string::npos);
    EXPECT_NE(readFile(folder / "Config.ini").find("Language=0"), std::string::npos);
    EXPECT_TRUE(Dialogs::shown().empty());
}

TEST_F(Window, firstShow_formLayout_fixedClientAreaBelowMenu) {
    withTable();
    start();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zelmora V1.0"));
    EXPECT_EQ(Mapper->size(), 3u);
    // A native menu bar lies outside the window and takes no room in it. The expected heights and
    // offsets below therefore add the bar's height only where the window draws it itself.
    const int menu = form->MainMenu->isNativeMenuBar() ? 0 : form->MainMenu->height();
    // The 129 pixels are the central area's 110 and the status bar's 19. The progress bar closes
    // the central area exactly: it begins at 93 and is 17 high, which makes 110.
    EXPECT_EQ(form->size(), QSize(534, 129 + menu));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->centralWidget()->geometry(), QRect(0, menu, 534, 110));
    EXPECT_EQ(form->StatusBar1->geometry(), QRect(0, menu + 110, 534, 19));
    EXPECT_FALSE(form->StatusBar1->isSizeGripEnabled());
    EXPECT_EQ(form->iADI->geometry(), QRect(10, 25, 431, 21));
    EXPECT_EQ(form->Open1Btn->geometry(), QRect(450, 25, 75, 21));
    EXPECT_EQ(form->StartBtn->geometry(), QRect(230, 60, 75, 25));
    EXPECT_EQ(form->UpdateBtn->geometry(), QRect(10, 60, 150, 25));
    EXPECT_EQ(form->ProgressBar->geometry(), QRect(0, 93, 534, 17));
    EXPECT_EQ(form->Label->pos(), QPoint(10, 10));
    // Not editable and out of the focus chain, but drawn as normal text.
    EXPECT_TRUE(form->iADI->isEnabled());
    EXPECT_TRUE(form->iADI->isReadOnly());
    EXPECT_EQ(form->iADI->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_EQ(form->StatusBar1->findChildren<QLabel*>().size(), 2);
    // QIcon::pixmap may return a smaller picture than asked for but doesn't enlarge one, so the
    // size alone shows that the picture is big enough. The second check shows that the icon holds
    // an image of its own at each size.
    for (int size : {16, 32, 48, 256}) {
        EXPECT_EQ(ApplicationIcon().pixmap(size, size).size(), QSize(size, size));
        EXPECT_TRUE(ApplicationIcon().availableSizes().contains(QSize(size, size)));
    }
}

// An installed copy: its folders made at start, the shipped table read,
// Config.ini in the configuration folder, nothing beside the program.
TEST_F(Window, installedCopy_filesInXdgFoldersAndManualPageNamed) {
    // The shipped table gets a name other than rda.txt, so that the status panel, checked at the
    // end, shows which file was really read.
    const std::string shipped = (folder / "shipped.txt").string();
    fs::copy_file(data / "rda.txt", shipped);
#ifdef _WIN32
    // On Windows in %APPDATA%\Zelmora\.
    const std::string appdata = (folder / "appdata").string();
    fs::create_directory(appdata);
    // The locations have to be replaced before start(), which reads the settings and the table
    // from them.
    env.files = settings::roaming_locations(appdata, shipped);
    start();
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 3u);
    EXPECT_EQ(storedLanguageAt(appdata + "\\Zelmora\\Config.ini"), 0);
    EXPECT_EQ(names_in(folder), (names{"appdata", "logs", "shipped.txt"}));
#else
    // These strings are named variables because the call below takes their c_str() pointers; they
    // stay valid for as long as the strings live.
    const std::string config = (folder / "config").string();
    const std::string share = (folder / "share").string();
    env.files =
        settings::installed_locations({"/nonexistent", config.c_str(), share.c_str()}, shipped);
    start();
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 3u);
    EXPECT_EQ(storedLanguageAt(config + "/zelmora/Config.ini"), 0);
    // The data folder is made at start although the table in use is still the shipped one.
    EXPECT_TRUE(fs::is_directory(share + "/zelmora"));
    EXPECT_EQ(names_in(folder), (names{"config", "logs", "share", "shipped.txt"}));
#endif
    // Compared only up to the comma, because the date that follows depends on the file. Three
    // takes the Russian form for 2 to 4, "3 записи".
    EXPECT_TRUE(form->TablePanel->text().startsWith(QStringLiteral("shipped.txt: 3 записи, ")))
        << form->TablePanel->text().toStdString();
}

TEST_F(Window, keyboard_tabCyclesButtonsAndEnterPressesFocusedButton) {
    withTable();
    start();
    form->activateWindow();
    // Keyboard focus exists only in an active window, and activation may arrive later through the
    // event loop. Without this wait focusWidget() could still be null in the lines below.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(QApplication::focusWidget(), form->Open1Btn);

    // Enter at start opens the dialog.
    Dialogs::setNextFileName(qs(logs / "a.adi"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form->iADI->text(), qs(logs / "a.adi"));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->StartBtn);
    // With Start focused, Enter presses Start, not Open: the log is missing.
    Dialogs::reset();
    // The earlier boxes are cleared above so that expectOneBox counts this press alone. The log
    // chosen was never created, and that is why Start ends in the message about opening the file.
    Dialogs::setNextAnswer(shell::box_answer::ok);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    expectOneBox("Не удалось открыть ADIF-файл!", "Ошибка!");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->UpdateBtn);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->Open1Btn);
}

TEST_F(Window, close_withEmptyTable_destroysTableOnce) {
    start();
    ASSERT_NE(Mapper, nullptr);
    // Closing already destroys the table, while the window object lives on until form.reset(). The
    // pointer has to be null after both steps, or the destructor would have a table to delete a
    // second time.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(Mapper, nullptr);
    form.reset();
    EXPECT_EQ(Mapper, nullptr);
}

// --- languages at start-up and from the menu ---

struct LanguageCase {
    // One stored value and what start-up makes of it. `written` is expected both in LangIndex and
    // in the file afterwards; `english` says which captions show.
    const char* name;
    const char* config;
    bool english;
    std::int32_t written;
};
// GoogleTest finds this function by the argument's type and uses it to print a parameter; without
// it a failure would show the struct's raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

// Numbers outside 0 and 1 are kept as they are: 2 shows the Russian captions, yet LangIndex and
// the file hold 2 and not 0. Text that is no number is different: "abc" becomes 0 and is written
// back as such.
const LanguageCase languageCases[] = {
    {"english", "[General]\r\nLanguage=1\r\n", true, 1},
    {"russian", "[General]\r\nLanguage=0\r\n", false, 0},
    {"otherValue_designCaptionsAndWrittenBack", "[General]\r\nLanguage=2\r\n", false, 2},
    {"negative_designCaptionsAndWrittenBack", "[General]\r\nLanguage=-1\r\n", false, -1},
    {"notANumber_russianAndRewrittenAsZero", "[General]\r\nLanguage=abc\r\n", false, 0},
};

class StartLanguage : public Window, public testing::WithParamInterface<LanguageCase> {};

// The settings go in before start(), since the window reads them there. The write-back is checked
// by reading the file again after start-up, with no menu item touched.
TEST_P(StartLanguage, start_storedLanguage_captionsChecksAndWriteBack) {
    withConfig(GetParam().config);
    start();
    expectCaptions(GetParam().english ? english : russian);
    EXPECT_EQ(form->sEnglish->isChecked(), GetParam().english);
    EXPECT_EQ(form->sRussian->isChecked(), !GetParam().english);
    EXPECT_EQ(LangIndex, GetParam().written);
    EXPECT_EQ(storedLanguage(), GetParam().written);
    EXPECT_TRUE(Dialogs::shown().empty());
}

// The generator turns each case's name into part of the test's name, so the names may hold only
// letters, digits and underscores and must differ from one another.
INSTANTIATE_TEST_SUITE_P(Window, StartLanguage, testing::ValuesIn(languageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, menuChoice_switchesCaptionsAndWritesEveryTime) {
    start();
    form->sEnglish->trigger();
    expectCaptions(english);
    EXPECT_TRUE(form->sEnglish->isChecked());
    EXPECT_FALSE(form->sRussian->isChecked());
    EXPECT_EQ(storedLanguage(), 1);

    // Choosing the current language writes it again.
    fs::remove(folder / "Config.ini");
    // The file was deleted just before, so its return proves that the handler wrote it. Reading an
    // unchanged file could not tell a fresh write from the old one.
    form->sEnglish->trigger();
    EXPECT_TRUE(form->sEnglish->isChecked());
    EXPECT_EQ(storedLanguage(), 1);
    EXPECT_TRUE(fs::exists(folder / "Config.ini"));

    form->sRussian->trigger();
    expectCaptions(russian);
    EXPECT_TRUE(form->sRussian->isChecked());
    EXPECT_FALSE(form->sEnglish->isChecked());
    EXPECT_EQ(storedLanguage(), 0);
}

// Qt's own texts (the file dialog's buttons) follow the program's language,
// not LANG (C.UTF-8 here).
TEST_F(Window, qtDialogs_speakTheProgramsLanguage) {
    start();
    // A lambda and not a stored string: translate() looks the text up at the moment of the call,
    // so each use shows the translation installed then.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_EQ(cancel(), QStringLiteral("Отмена"));
    form->sEnglish->trigger();
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
    form->sRussian->trigger();
    EXPECT_EQ(cancel(), QStringLiteral("Отмена"));
    form->sEnglish->trigger();
}

TEST_F(Window, languageItems_oneExclusiveChoice) {
    start();
    QActionGroup* group = form->sRussian->actionGroup();
    ASSERT_NE(group, nullptr);
    // Both items belong to the same exclusive group, which is what unchecks one when the other is
    // chosen and keeps a checked item checked when it is triggered again.
    EXPECT_EQ(form->sEnglish->actionGroup(), group);
    EXPECT_EQ(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
    EXPECT_EQ(group->checkedAction(), form->sRussian);
    // The checked item chosen again stays checked and writes again.
    fs::remove(folder / "Config.ini");
    form->sRussian->trigger();
    EXPECT_TRUE(form->sRussian->isChecked());
    EXPECT_FALSE(form->sEnglish->isChecked());
    EXPECT_EQ(storedLanguage(), 0);
    form->sEnglish->trigger();
    EXPECT_EQ(group->checkedAction(), form->sEnglish);
}

TEST_F(Window, oneFontSize_menusBoxesAndFileDialog) {
    start();
    const int size = form->font().pointSize();
    EXPECT_EQ(size, 8);
    EXPECT_EQ(form->Language1->font().pointSize(), size);
    EXPECT_EQ(form->ADIOpenDialog->font().pointSize(), size);
    // Without a parent this box can inherit its font only from the application, so it shows that
    // the size is set for the whole program and not just on the window.
    QMessageBox box;
    EXPECT_EQ(box.font().pointSize(), size);
}

TEST_F(Window, otherLanguageValue_noBoxAnywhereAndQuestionIsNo) {
    withTable();
    withConfig("[General]\r\nLanguage=2\r\n");
    start();
    // With language 0 or 1 this press, made before a file is chosen, would show the box about a
    // missing selection. With 2 it passes in silence.
    form->StartBtn->click();
    fs::copy_file(data / "log.adi", logs / "log.adi");
    choose(logs / "log.adi");
    form->StartBtn->click();
    // The run does its work even when no box can report it: the output is complete while the list
    // of boxes stays empty.
    EXPECT_EQ(readFile(logs / "log_RDA.adi"), readFile(data / "log_tagged.adi"));
    EXPECT_TRUE(Dialogs::shown().empty());

    // Choosing an item leaves the odd value behind: English is stored as 1 and the captions change
    // with it.
    form->sEnglish->trigger();
    expectCaptions(english);
    EXPECT_EQ(storedLanguage(), 1);
}

TEST_F(Window, refusedSettingsWrite_showsExceptionBoxAndGoesOn) {
    // A folder in the place of Config.ini makes the write fail whatever rights the tests run with;
    // a read-only file wouldn't stop an administrator.
    fs::create_directory(folder / "Config.ini");
    Dialogs::setNextAnswer(shell::box_answer::ok);
    start();
    // In the menu's language, titled after the program.
    const QString expected =
        QStringLiteral("Не удалось записать ") + qs(folder / "Config.ini") + QLatin1Char('.');
    // Start-up goes on after the refusal: the box is shown once, then the captions are set and the
    // table object is created, as the checks below require.
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_EQ(Dialogs::shown()[0].text, expected);
    EXPECT_EQ(Dialogs::shown()[0].caption, QStringLiteral("app_test: ошибка"));
    EXPECT_EQ(Dialogs::shown()[0].kind, shell::box_kind::error);
    expectCaptions(russian);
    ASSERT_NE(Mapper, nullptr);

    // A menu choice switches the captions before the write is refused.
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->sEnglish->trigger();
    expectCaptions(english);
    EXPECT_EQ(LangIndex, 1);
    // The list wasn't reset after start-up, so the second refusal is expected at index 1, beside
    // the first. Its text is already English, because the language changes before the write is
    // tried.
    ASSERT_EQ(Dialogs::shown().size(), 2u);
    EXPECT_EQ(Dialogs::shown()[1].text,
              QStringLiteral("Unable to write to ") + qs(folder / "Config.ini") + QLatin1Char('.'));
    EXPECT_EQ(Dialogs::shown()[1].caption, QStringLiteral("app_test: error"));
}

// A generic lambda, so that it can name the cases of any parameter struct with a `name` member;
// StartFailure uses it below.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

TEST_F(Window, handlerException_isShownAndWindowGoesOn) {
    start();
    // Two answers for the two boxes that follow, each of which needs one of its own.
    Dialogs::setNextAnswer(shell::box_answer::ok);
    Dialogs::setNextAnswer(shell::box_answer::ok);
    Guarded([] { throw std::runtime_error("Broken"); });
    // An int carries no message, unlike a std::exception. The window still has to catch it and
    // show a box, whose text is empty. "Broken" above comes out as "Broken.", because the box adds
    // a full stop after a letter.
    Guarded([] { throw 42; });
    ASSERT_EQ(Dialogs::shown().size(), 2u);
    EXPECT_EQ(Dialogs::shown()[0].text, QStringLiteral("Внутренняя ошибка: Broken."));
    EXPECT_EQ(Dialogs::shown()[0].caption, QStringLiteral("app_test: ошибка"));
    EXPECT_EQ(Dialogs::shown()[1].text, QString());
    EXPECT_TRUE(form->isVisible());
}

// --- the open dialog and drag and drop ---

TEST_F(Window, openCancelled_first_boxStaysEmptyAndStartReportsNoFile) {
    start();
    // An empty name is how the hooked dialog reports that the user cancelled.
    Dialogs::setNextFileName(QString());
    form->Open1Btn->click();
    EXPECT_TRUE(form->iADI->text().isEmpty());
    runStart();
    expectOneBox("Не выбран ADIF-файл!", "Ошибка!");
    // A refusal for want of a file must leave nothing in the logs folder, neither an output nor a
    // temporary file.
    EXPECT_EQ(names_in(logs).size(), 0u);

    Dialogs::reset();
    form->sEnglish->trigger();
    runStart();
    expectOneBox("No ADIF file selected!", "Error!");
}

TEST_F(Window, openCancelled_afterChoice_boxKeepsChoice) {
    start();
    // This path names no existing file; choosing one doesn't check that it can be opened, which is
    // left to Start.
    choose(logs / "first.adi");
    Dialogs::setNextFileName(QString());
    form->Open1Btn->click();
    EXPECT_EQ(form->iADI->text(), qs(logs / "first.adi"));
}

// The files differ from case to case and need the fixture's folder, which doesn't exist yet when
// the table of cases is built. That is why a case holds a function and not ready URLs; its lambdas
// capture nothing, so they convert to a plain function pointer.
struct DropCase {
    const char* name;
    // Prepares the logs folder; returns the URLs dropped.
    QList<QUrl> (*prepare)(const fs::path& logs);
};
void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

QUrl local(const fs::path& path) {
    return QUrl::fromLocalFile(qs(path));
}

// Each case breaks one condition of an acceptable drop: it has to be a regular file, to exist, to
// come alone and to be local. The two files are both acceptable by themselves, so only their
// number can refuse them.
const DropCase refusedDrops[] = {
    {"folder",
     [](const fs::path& logs) {
         fs::create_directory(logs / "folder.adi");
         return QList<QUrl>{local(logs / "folder.adi")};
     }},
    {"missingFile", [](const fs::path& logs) { return QList<QUrl>{local(logs / "gone.adi")}; }},
#ifdef _WIN32
    {"device", [](const fs::path&) { return QList<QUrl>{local("NUL")}; }},
#else
    {"device", [](const fs::path&) { return QList<QUrl>{local("/dev/null")}; }},
#endif
    {"twoFiles",
     [](const fs::path& logs) {
         writeFile(logs / "a.adi", "x");
         writeFile(logs / "b.adi", "x");
         return QList<QUrl>{local(logs / "a.adi"), local(logs / "b.adi")};
     }},
    {"remote", [](const fs::path&) { return QList<QUrl>{QUrl("http://example.org/log.adi")}; }},
};

class RefusedDrop : public Window, public testing::WithParamInterface<DropCase> {};

TEST_P(RefusedDrop, drop_notOneRegularFile_refusedAndBoxUnchanged) {
    start();
    // The box is filled first, since with an empty one a refused drop that cleared it would look
    // the same as one that left it alone.
    choose(logs / "chosen.adi");
    EXPECT_FALSE(drop(GetParam().prepare(logs)));
    EXPECT_EQ(form->iADI->text(), qs(logs / "chosen.adi"));
}

INSTANTIATE_TEST_SUITE_P(Window, RefusedDrop, testing::ValuesIn(refusedDrops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Window, droppedFile_setsBoxAsConfirmedOpen) {
    start();
    writeFile(logs / "real.adi", "x");
#ifdef _WIN32
    // A link needs a privilege on Windows: a plain file there.
    writeFile(logs / "dropped.adi", "x");
#else
    // The box is expected to show the link's own path and not that of its target. The output's
    // name is made from the chosen name, so resolving the link would move the result to another
    // file.
    fs::create_symlink(logs / "real.adi", logs / "dropped.adi");
#endif
    EXPECT_TRUE(drop({local(logs / "dropped.adi")}));
    EXPECT_EQ(form->iADI->text(), qs(logs / "dropped.adi"));

    Dialogs::setNextFileName(QString());
    form->Open1Btn->click();
    EXPECT_EQ(form->iADI->text(), qs(logs / "dropped.adi"));
}

// A dropped rda.txt is the district table: installed, in use, and named in
// the status panel; the file box stays as it was.
TEST_F(Window, droppedTable_installedAndShownInStatusPanel) {
    start();
    EXPECT_EQ(form->TablePanel->text(), QStringLiteral("нет таблицы районов"));
    fs::create_directory(logs / "club");
    // The file's name is what makes this drop a table and not a log. Its lines end in "\n" alone,
    // which the check of the installed copy relies on.
    writeFile(logs / "club" / "rda.txt", "UA9XYZ=NS-12\nR0AAA=PK-07\nRA3AA=MA-01\n");
    Dialogs::setNextAnswer(shell::box_answer::ok);
    EXPECT_TRUE(drop({local(logs / "club" / "rda.txt")}));
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_TRUE(Dialogs::shown()[0].text.startsWith(QStringLiteral("Таблица районов установлена")));
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 3u);
    // The installed copy isn't a plain copy of the bytes: the entries keep their order, but each
    // line now ends in "\r\n".
    EXPECT_EQ(readFile(folder / "rda.txt"), "UA9XYZ=NS-12\r\nR0AAA=PK-07\r\nRA3AA=MA-01\r\n");
    EXPECT_TRUE(form->TablePanel->text().startsWith(QStringLiteral("rda.txt: 3 записи, ")))
        << form->TablePanel->text().toStdString();
    EXPECT_TRUE(form->iADI->text().isEmpty());
}

TEST_F(Window, commandLineFile_inTheBoxAsAbsolutePath) {
    start();
    const fs::path here = fs::current_path();
    // The current folder belongs to the whole process. It is set only around the call and put back
    // before anything is checked, so a failure can't leave later tests in a folder that is about
    // to be removed.
    fs::current_path(logs);
    form->openFromCommandLine(QStringLiteral("given.adi"));
    fs::current_path(here);
    EXPECT_EQ(form->iADI->text(), qs(logs / "given.adi"));
}

TEST_F(Window, helpMenu_aboutNamesLicenceAndManualNamesPages) {
    start();
    form->sEnglish->trigger();
    EXPECT_EQ(form->Help1->title(), QStringLiteral("&Help"));
    Dialogs::setNextAnswer(shell::box_answer::ok);
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->sAbout->trigger();
    form->sManual->trigger();
    // One box for each menu item, in the order they were triggered; the answers queued above let
    // both close.
    ASSERT_EQ(Dialogs::shown().size(), 2u);
    EXPECT_TRUE(Dialogs::shown()[0].text.contains(QStringLiteral("GPL version 3 or later")));
    EXPECT_TRUE(Dialogs::shown()[1].text.contains(QStringLiteral("man zelmora")));
}

// Types `name` into a real file dialog's name field and confirms it.
void typeAndAccept(QFileDialog* dialog, const QString& name) {
    // "fileNameEdit" is the name of a child inside Qt's own file dialog. A native system dialog
    // has no such child, so the lookup also depends on the dialog not being native.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    field->setText(name);
    // QFileDialog overrides accept() as protected, while in QDialog it is public. Calling through
    // the base class gets past that, and being virtual the call still runs QFileDialog's version,
    // which checks the name and adds the suffix.
    static_cast<QDialog*>(dialog)->accept();
}

TEST_F(Window, realOpenDialog_filterAnyCaseSuffixAddedAndLastPathKept) {
    realBoxes = true;
    writeFile(logs / "UPPER.ADI", "x");
    writeFile(logs / "lower.adi", "x");
    writeFile(logs / "UPPER.ADIF", "x");
    writeFile(logs / "lower.adif", "x");
    writeFile(logs / "other.txt", "x");
    start();
    ModalDriver driver;
    QStringList listed;
    // Set up before the click, because the click doesn't return until the dialog has closed. The
    // lambda runs while the dialog is open and has to close it, or the test would hang there.
    driver.onNext<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Файл ADI (*.adi *.adif)"),
                                                      QStringLiteral("Все файлы (*)")}));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("adi"));
        dialog->setDirectory(qs(logs));
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The dialog's file model reads folders in the background, so the rows appear some time
        // after setDirectory. Four are expected: .adi and .adif in either case, with other.txt
        // filtered out.
        waitFor([&] { return view->model()->rowCount(view->rootIndex()) == 4; });
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        typeAndAccept(dialog, QStringLiteral("typed"));
    });
    form->Open1Btn->click();
    ASSERT_TRUE(driver.done());
    // Sorted here so that the dialog's own order doesn't matter. QStringList sorts by character
    // code, which puts the capital letters first.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("UPPER.ADI"), QStringLiteral("UPPER.ADIF"),
                                   QStringLiteral("lower.adi"), QStringLiteral("lower.adif")}));
    EXPECT_EQ(form->iADI->text(), qs(logs / "typed.adi"));

    // The next Open starts with that path; a cancel leaves it in the box.
    QString startedWith;
    driver.onNext<QFileDialog>([&](QFileDialog* dialog) {
        startedWith = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    form->Open1Btn->click();
    // Qt's dialog gives paths with '/', the box shows them in the system's form; the conversion
    // makes the two comparable on Windows.
    EXPECT_EQ(QDir::toNativeSeparators(startedWith), qs(logs / "typed.adi"));
    EXPECT_EQ(form->iADI->text(), qs(logs / "typed.adi"));
}

TEST_F(Window, realOpenDialog_keepsNoFileOfQt) {
    realBoxes = true;
    writeFile(logs / "log.adi", "x");
    start();
    ModalDriver driver;
    driver.onNext<QFileDialog>([&](QFileDialog* dialog) {
        dialog->setDirectory(qs(logs));
        typeAndAccept(dialog, QStringLiteral("log.adi"));
    });
    form->Open1Btn->click();
    ASSERT_TRUE(driver.done());
    // The dialog saves its history when it is destroyed, with the window.
    form->close();
    form.reset();
    const fs::path config = guitest::QtEnvironment::configHome();
    // Qt may or may not have made the folder itself, so both a missing folder and an empty one
    // pass; a file in it fails.
    EXPECT_TRUE(!fs::exists(config) || names_in(config).empty());
    EXPECT_EQ(names_in(folder), (names{"Config.ini", "logs"}));
}

// --- real message boxes ---

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* button : box->buttons()) {
        texts << button->text();
        EXPECT_TRUE(button->icon().isNull());
    }
    // The order of buttons in a message box depends on the platform's style, so the texts are
    // sorted before they are compared: "&Да" before "&Нет", "&No" before "&Yes".
    texts.sort();
    return texts;
}

// The text is compared with its '&', as the button stores it. No match gives a null pointer, which
// a caller has to check where the button isn't certain to be there.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button;
    return nullptr;
}

TEST_F(Window, realOkBox_noIconsLineBreakAndEscapeGivesOk) {
    realBoxes = true;
    start();
    // Set directly and not through the menu: this changes the language the box uses without
    // writing the settings or changing the window's captions.
    LangIndex = 1;
    ModalDriver driver;
    driver.onNext<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
        EXPECT_EQ(box->text(), QStringLiteral("first\nsecond"));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(buttonTexts(box), QStringList{QStringLiteral("OK")});
        // The text sits in the middle: no room is kept for an absent icon.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
        // The label's centre is moved into the box's coordinates before the two are compared. Two
        // pixels of tolerance allow for rounding of the margins.
        const int labelCentre = label->mapTo(box, label->rect().center()).x();
        EXPECT_LE(std::abs(labelCentre - box->rect().center().x()), 2);
        // One font size in the whole program.
        EXPECT_EQ(box->font().pointSize(), 8);
        EXPECT_EQ(label->font().pointSize(), 8);
        // Escape has to end the box, since show_box below returns only after it has closed. With a
        // single OK button, Escape counts as OK.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(form->show_box("first\r\nsecond", "Warning!", shell::box_kind::ok),
              shell::box_answer::ok);
    EXPECT_TRUE(driver.done());
}

// A path longer than a line breaks after a separator of the system's names
// ('\\' on Windows), and a name longer than a line anywhere inside it; no
// character is lost.
TEST_F(Window, realBox_longPath_wrapsAfterSeparatorsAndInsideLongNames) {
    realBoxes = true;
    start();
    const std::string sep(1, fileio::separator);
    std::string path;
    for (int i = 0; i < 6; ++i)
        path += sep + "folder_of_the_logs_number_" + std::to_string(i);
    // Without a separator in its 204 characters, the name can't be broken by the rule for folders
    // and forces a break inside itself.
    const std::string name = std::string(200, 'n') + ".adi";
    path += sep + name;
    ModalDriver driver;
    QStringList lines;
    driver.onNext<QMessageBox>([&](QMessageBox* box) {
        lines = box->text().split(QLatin1Char('\n'));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    form->show_box(path, "Warning!", shell::box_kind::ok);
    ASSERT_TRUE(driver.done());
    ASSERT_GT(lines.size(), 3);
    // Joining the lines with nothing in between has to give back the path exactly, so a break may
    // be inserted but may not replace or add a character.
    EXPECT_EQ(lines.join(QString()).toStdString(), path);
    // Every line of the folders ends after a separator; the long name is cut
    // inside itself.
    qsizetype folders = 0;
    // Finds the first line of the long name by a run of twenty 'n', which no folder's name
    // contains. Lines before that index belong to the folders, the rest to the name.
    while (folders < lines.size() && !lines[folders].contains(QString(20, QLatin1Char('n'))))
        ++folders;
    ASSERT_GT(folders, 0);
    for (qsizetype i = 0; i < folders; ++i)
        EXPECT_TRUE(lines[i].endsWith(QString::fromStdString(sep))) << lines[i].toStdString();
    EXPECT_GT(lines.size() - folders, 1);
}

// The one font: 8 points; on Windows Tahoma where it is installed, else the
// system's UI font as it stands.
TEST_F(Window, programFont_tahomaOnlyWhereInstalled) {
    // The installed families are passed in as a list, so the result doesn't depend on the
    // machine's fonts. Starting from 11 points shows that the size is set to 8 even when the
    // family is kept.
    QFont system(QStringLiteral("System UI Face"), 11);
    const QFont without = ProgramFont(system, {QStringLiteral("Arial")});
    EXPECT_EQ(without.family(), QStringLiteral("System UI Face"));
    EXPECT_EQ(without.pointSize(), 8);
    const QFont with = ProgramFont(system, {QStringLiteral("Arial"), QStringLiteral("Tahoma")});
#ifdef _WIN32
    EXPECT_EQ(with.family(), QStringLiteral("Tahoma"));
#else
    EXPECT_EQ(with.family(), QStringLiteral("System UI Face"));
#endif
    EXPECT_EQ(with.pointSize(), 8);
}

TEST_F(Window, realYesNoBox_escapeAndCloseRefused_buttonsAnswer) {
    realBoxes = true;
    start();
    struct Answer {
        const char* button;
        shell::box_answer result;
    };
    // Each pass opens a new box, because a box ends with its first answer; No and Yes therefore
    // need one each.
    for (const Answer answer :
         {Answer{"&Нет", shell::box_answer::no}, Answer{"&Да", shell::box_answer::yes}}) {
        ModalDriver driver;
        driver.onNext<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
            EXPECT_EQ(buttonTexts(box),
                      (QStringList{QStringLiteral("&Да"), QStringLiteral("&Нет")}));
            // Neither Escape nor closing may answer a question that has no neutral choice. The box
            // has to be visible after both attempts, and it ends only through the button clicked
            // below.
            QTest::keyClick(box, Qt::Key_Escape);
            EXPECT_TRUE(box->isVisible());
            box->close();
            EXPECT_TRUE(box->isVisible());
            QAbstractButton* button = buttonNamed(box, QString::fromUtf8(answer.button));
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(form->show_box("?", "Внимание!", shell::box_kind::yes_no), answer.result);
        EXPECT_TRUE(driver.done());
    }
    form->sEnglish->trigger();
    ModalDriver driver;
    driver.onNext<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(buttonTexts(box), (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
        buttonNamed(box, QStringLiteral("&Yes"))->click();
    });
    EXPECT_EQ(form->show_box("?", "Warning!", shell::box_kind::yes_no), shell::box_answer::yes);
}

TEST_F(Window, realExceptionBox_errorIcon) {
    realBoxes = true;
    start();
    ModalDriver driver;
    driver.onNext<QMessageBox>([](QMessageBox* box) {
        // The other real boxes in these tests carry no icon; the error kind is the one that does.
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("app_test: ошибка"));
        EXPECT_EQ(box->text(), QStringLiteral("Внутренняя ошибка: Broken."));
        QTest::keyClick(box, Qt::Key_Return);
    });
    Guarded([] { throw std::runtime_error("Broken"); });
    EXPECT_TRUE(driver.done());
}

// --- the Start command ---

TEST_F(Window, start_smallLog_taggedOutputAndCompletionMessage) {
    withTable();
    start();
    fs::copy_file(data / "log.adi", logs / "log.adi");
    // Longer than what the run writes, so that an output written over the old bytes without
    // cutting the file would leave a tail and fail the comparison.
    writeFile(logs / "log_RDA.adi", "an older, longer output that must go away entirely\r\n");
    choose(logs / "log.adi");
    runStart();
    EXPECT_EQ(readFile(logs / "log_RDA.adi"), readFile(data / "log_tagged.adi"));
    expectCompletion("Операция завершена!\r\nВремя операции: ", "сек", "Внимание!");
    EXPECT_EQ(form->ProgressBar->value(), 0);
    // Lists the whole folder: besides the log and its output nothing may remain, a temporary file
    // included.
    EXPECT_EQ(names_in(logs), (names{"log.adi", "log_RDA.adi"}));

    Dialogs::reset();
    form->sEnglish->trigger();
    // The second run finds the output of the first in place and has to replace it with the same
    // bytes; tags aren't added twice, since the input is still the untouched log.
    runStart();
    EXPECT_EQ(readFile(logs / "log_RDA.adi"), readFile(data / "log_tagged.adi"));
    expectCompletion("Operation completed!\r\nTime: ", "sec", "Warning!");
}

TEST_F(Window, start_emptyLog_emptyOutputAndTime) {
    withTable();
    start();
    writeFile(logs / "empty.adi", "");
    choose(logs / "empty.adi");
    runStart();
    // An empty log is no failure: the output is created with no bytes in it and the usual
    // completion box follows.
    EXPECT_TRUE(fs::exists(logs / "empty_RDA.adi"));
    EXPECT_EQ(fs::file_size(logs / "empty_RDA.adi"), 0u);
    expectCompletion("Операция завершена!\r\nВремя операции: ", "сек", "Внимание!");
    EXPECT_EQ(form->ProgressBar->value(), 0);
}

// A way for Start to fail, with the first line of its message in both languages. As with the
// drops, `prepare` is a function because the folder exists only once the test runs.
struct FailureCase {
    const char* name;
    // Prepares the logs folder; returns the log to choose.
    fs::path (*prepare)(const fs::path& logs);
    const char* english;
    const char* russian;
};
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

const FailureCase failureCases[] = {
    {"inputMissing", [](const fs::path& logs) { return logs / "missing.adi"; },
     "Can't open the ADIF file!", "Не удалось открыть ADIF-файл!"},
    {"inputIsFolder_unopenable",
     [](const fs::path& logs) {
         fs::create_directory(logs / "folder.adi");
         return logs / "folder.adi";
     },
     "Can't open the ADIF file!", "Не удалось открыть ADIF-файл!"},
#ifdef _WIN32
    // A device name opens no file, with any extension.
    {"inputIsDevice_unopenable", [](const fs::path& logs) { return logs / "NUL.adi"; },
     "Can't open the ADIF file!", "Не удалось открыть ADIF-файл!"},
#else
    {"inputIsFifo_unopenable",
     [](const fs::path& logs) {
         ::mkfifo((logs / "fifo.adi").c_str(), 0666);
         // Opening a fifo for reading normally waits until somebody writes to it. The run has to
         // refuse it without waiting, or the window would hang here.
         return logs / "fifo.adi";
     },
     "Can't open the ADIF file!", "Не удалось открыть ADIF-файл!"},
#endif
#ifndef _WIN32
    {"inputLinkedToItsOutput_unwritable",
     [](const fs::path& logs) {
         fs::copy_file(data / "log.adi", logs / "s_RDA.adi");
         // The log s.adi gets the output name s_RDA.adi, which is the very file the link points
         // to. Writing the output would destroy the input, so the run has to refuse.
         fs::create_symlink("s_RDA.adi", logs / "s.adi");
         return logs / "s.adi";
     },
     "Can't write the output file!", "Ошибка записи выходного файла!"},
#endif
    {"outputNameIsFolder_unwritable",
     [](const fs::path& logs) {
         fs::copy_file(data / "log.adi", logs / "log.adi");
         // A folder under the output's name can't be replaced by a file, so the log is read
         // without trouble and the failure lies on the writing side.
         fs::create_directory(logs / "log_RDA.adi");
         return logs / "log.adi";
     },
     "Can't write the output file!", "Ошибка записи выходного файла!"},
};

class StartFailure : public Window, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartFailure, start_failure_ownMessageInBothLanguagesAndNothingLeft) {
    withTable();
    start();
    choose(GetParam().prepare(logs));
    // Taken after the case has laid out its files and before the first run. The comparison at the
    // end covers both runs: nothing may have been added, and nothing lost.
    const names before = names_in(logs);

    runStart();
    expectOneBox(GetParam().russian, "Ошибка!");
    EXPECT_EQ(form->ProgressBar->value(), 0);

    Dialogs::reset();
    form->sEnglish->trigger();
    runStart();
    expectOneBox(GetParam().english, "Error!");
    EXPECT_EQ(names_in(logs), before);
    EXPECT_EQ(form->ProgressBar->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, StartFailure, testing::ValuesIn(failureCases), caseName);

// --- events in the middle of a run ---

// --- award progress ---

TEST_F(Window, districtsItem_awardView_sortableOblastsOpenToDistricts_savedAsCsv) {
    writeFile(folder / "rda.txt", "UA9XYZ=NS-13\nRK3NEW=MO-06\n");
    start();
    const QList<QAction*> items = form->Table1->actions();
    ASSERT_EQ(items.size(), 7);
    // Checks the order of the items as the menu shows them, and so that the separator stands
    // before the settings item at the end.
    EXPECT_EQ(items.mid(0, 5), (QList<QAction*>{form->sLoadTable, form->sLearn, form->sDistricts,
                                                form->sCheckTable, form->sFromExchange}));
    EXPECT_TRUE(items[5]->isSeparator());
    EXPECT_EQ(items[6], form->sSettings);
    EXPECT_TRUE(form->sFromExchange->isCheckable());
    EXPECT_FALSE(form->sFromExchange->isChecked());
    EXPECT_EQ(form->sDistricts->text(), QString::fromUtf8("&Сработанные районы..."));
    EXPECT_EQ(form->sCheckTable->text(), QString::fromUtf8("&Проверить таблицу..."));

    // Everything up to <EOH> is the log's header. The first contact has no district of its own and
    // gets NS-13 from the table by its callsign; the other two bring SP-01 in their own field.
    // That makes two districts and three contacts, the numbers expected below.
    writeFile(logs / "log.adi", "short\r\n<EOH>\r\n<CALL:6>UA9XYZ <EOR>\r\n"
                                "<CALL:4>R1AA <CNTY:5>SP-01 <EOR>\r\n"
                                "<CALL:4>R1AB <CNTY:5>SP-01 <EOR>\r\n");
    choose(logs / "log.adi");
    realBoxes = true;
    // Oblasts without a current district get no row in the view, so the expected number of rows is
    // counted from the list and not taken from its length.
    std::size_t oblasts = 0;
    for (const processing::rda_oblast& o : processing::rda_oblasts)
        oblasts += o.current > 0 ? 1 : 0;
    const QString csv = qs(logs / "award.csv");
    ModalDriver driver;
    driver.onNext<QDialog>([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Сработанные районы"));
        const QString totals = dialog->findChild<QLabel*>()->text();
        EXPECT_TRUE(totals.startsWith(QString::fromUtf8(
            "Сработано районов RDA: 2 из 2\u00a0685, подтверждено: 0, связей: 3")))
            << totals.toStdString();
        auto* table = dialog->findChild<QTreeWidget*>(QStringLiteral("AwardTable"));
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->columnCount(), 5);
        EXPECT_EQ(table->headerItem()->text(0), QString::fromUtf8("Код"));
        EXPECT_EQ(table->headerItem()->text(2), QString::fromUtf8("Сработано"));
        EXPECT_EQ(table->headerItem()->text(4), QString::fromUtf8("Связей"));
        EXPECT_TRUE(table->isSortingEnabled());
        ASSERT_EQ(static_cast<std::size_t>(table->topLevelItemCount()), oblasts);
        // Before any column is chosen, the rows stand in ascending order of their codes.
        EXPECT_LT(table->topLevelItem(0)->text(0), table->topLevelItem(1)->text(0));

        const QList<QTreeWidgetItem*> ns = table->findItems(QStringLiteral("NS"), Qt::MatchExactly);
        ASSERT_EQ(ns.size(), 1);
        EXPECT_EQ(ns[0]->text(1), QString::fromUtf8("Новосибирская область"));
        EXPECT_EQ(ns[0]->text(2), QString::fromUtf8("1 из 47"));
        EXPECT_EQ(ns[0]->text(4), QStringLiteral("1"));
        // It opens to its districts by code and name, the needed ones marked.
        const auto listed = processing::districts_of(*processing::find_oblast("NS"));
        // All districts of the oblast are listed, not just those worked, and in the order of the
        // list itself, so child i can be compared with entry i.
        ASSERT_EQ(static_cast<std::size_t>(ns[0]->childCount()), listed.size());
        for (int i = 0; i < ns[0]->childCount(); ++i) {
            const QTreeWidgetItem* district = ns[0]->child(i);
            EXPECT_EQ(district->text(0).toStdString(), listed[static_cast<std::size_t>(i)].code);
            EXPECT_EQ(district->text(1).toStdString(), listed[static_cast<std::size_t>(i)].name);
            const bool worked = district->text(0) == QStringLiteral("NS-13");
            EXPECT_EQ(district->text(2), QString::fromUtf8(worked ? "сработан" : "нужен"));
            EXPECT_EQ(district->font(2).bold(), !worked) << district->text(0).toStdString();
        }

        // The number columns sort as numbers: most contacts first.
        table->sortByColumn(4, Qt::DescendingOrder);
        EXPECT_EQ(table->topLevelItem(0)->text(0), QStringLiteral("SP"));
        EXPECT_EQ(table->topLevelItem(1)->text(0), QStringLiteral("NS"));
        // NS and SP both have one district worked, of 47 and of 18. As text "1 из 18" would sort
        // before "1 из 47", so SP in the last row shows that the column isn't compared as text.
        table->sortByColumn(2, Qt::AscendingOrder);
        EXPECT_EQ(table->topLevelItem(table->topLevelItemCount() - 1)->text(0),
                  QStringLiteral("SP"));

        QPushButton* save = nullptr;
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("Сохранить как &CSV..."))
                save = button;
            if (button->text() == QStringLiteral("OK"))
                ok = button;
        }
        ASSERT_NE(save, nullptr);
        ASSERT_NE(ok, nullptr);
        // The file's name and the answer to the box after saving are queued before the click,
        // because the click goes through both. The view stays open meanwhile and is closed by the
        // OK button afterwards.
        Dialogs::setNextFileName(csv);
        Dialogs::setNextAnswer(shell::box_answer::ok);
        save->click();
        ok->click();
    });
    form->sDistricts->trigger();
    EXPECT_TRUE(driver.done());
    const std::string saved = readFile(logs / "award.csv");
    EXPECT_EQ(saved.substr(0, saved.find("\r\n")),
              "Код,Название,Сработано,Всего,Подтверждено,Связей,Нужно");
    // The oblast's row: one district worked of 18, none confirmed, two contacts, and 17 still
    // needed, which is 18 less 1. Its districts follow at once, beginning with SP-01.
    EXPECT_NE(saved.find("\r\nSP,Санкт-Петербург,1,18,0,2,17\r\nSP-01,"), std::string::npos);
    ASSERT_FALSE(Dialogs::shown().empty());
    EXPECT_EQ(Dialogs::shown().back().text, QString::fromUtf8("Сохранено: ") + csv);
    EXPECT_EQ(names_in(logs), (names{"award.csv", "log.adi"}));
}

TEST_F(Window, fromExchangeItem_checkedKeptInConfigAndShownAtTheNextStart) {
    start();
    form->sEnglish->trigger();
    EXPECT_EQ(form->sFromExchange->text(),
              QStringLiteral("District from the &exchange (SRX_STRING)"));
    form->sFromExchange->trigger();
    EXPECT_TRUE(form->sFromExchange->isChecked());
    // The choice lives in three places, the item's check mark, the program's state and the
    // settings file, and one press has to change them together.
    EXPECT_TRUE(form->application().from_exchange());
    EXPECT_TRUE(settings::read_from_exchange((folder / "Config.ini").string()));
    // The first window is closed and destroyed before start() opens another in the same folder.
    // The second can know the choice only from Config.ini.
    form->close();
    form.reset();
    start();
    EXPECT_TRUE(form->sFromExchange->isChecked());
    form->sFromExchange->trigger();
    EXPECT_FALSE(form->sFromExchange->isChecked());
    EXPECT_FALSE(settings::read_from_exchange((folder / "Config.ini").string()));
}

TEST_F(Window, checkTableItem_shortReportInABox_longOneMonospaceAndReadOnly) {
    writeFile(folder / "rda.txt", "UA9XYZ=NS-13\nRK3NEW=MO-99\n");
    start();
    form->sEnglish->trigger();
    EXPECT_EQ(form->sCheckTable->text(), QStringLiteral("&Check the table..."));
    Dialogs::reset();
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->sCheckTable->trigger();
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_EQ(Dialogs::shown()[0].text,
              QStringLiteral("rda.txt: 2 entries, 1 of them current RDA districts\r\n"
                             "district-shaped codes that are no district: 1\r\n"
                             "line 2: RK3NEW=MO-99: no such district"));
    EXPECT_EQ(Dialogs::shown()[0].caption, QStringLiteral("District table check"));

    // Forty other spellings among forty-one districts: the real report.
    std::string table;
    for (int i = 0; i < 41; ++i)
        table += "R" + std::to_string(i) + "AA=MO-06\n";
    for (int i = 0; i < 40; ++i)
        table += "R" + std::to_string(i) + "BB=TB02\n";
    // As the update saves it: a table from a file keeps only the lines of
    // the list's districts. The window starts again with it, in English.
    writeFile(folder / "rda.txt", table);
    form->close();
    form.reset();
    start();
    Dialogs::reset();
    realBoxes = true;
    ModalDriver driver;
    driver.onNext<QDialog>([](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("District table check"));
        auto* view = dialog->findChild<QPlainTextEdit*>();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(view->isReadOnly());
        // Monospaced: every glyph as wide as the next (Qt's fixed-pitch
        // flag is not set by every such font, Noto Sans Mono for one).
        const QFontMetrics metrics(view->font());
        for (QChar glyph : QStringLiteral("iW.M0 -"))
            EXPECT_EQ(metrics.horizontalAdvance(glyph), metrics.horizontalAdvance(QLatin1Char('x')))
                << QString(glyph).toStdString();
        // Two lines of summary and one for each of the forty misspelt entries. No entry is left
        // out and no empty line ends the text.
        EXPECT_EQ(view->document()->blockCount(), 42);
        EXPECT_TRUE(view->toPlainText().startsWith(
            QStringLiteral("rda.txt: 81 entries, 41 of them current RDA districts\n"
                           "districts written otherwise: 40\n"
                           "line 42: R0BB=TB02: meant TB-02\n")))
            << view->toPlainText().toStdString();
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK"));
        buttons[0]->click();
    });
    form->sCheckTable->trigger();
    EXPECT_TRUE(driver.done());
}

class DuringRun : public Window {
protected:
    // The log has to be big enough for the run to process events before it ends; in a log read at
    // one go the action planned for the middle might come too late.
    static constexpr int records = 100000; // about 3.5 MB, some fifty reads

    void SetUp() override {
        Window::SetUp();
        // The table and the log are in place before start() and choose(), so a test of this class
        // begins with a window ready to run.
        withTable();
        writeFile(logs / "big.adi", bigLog(records, false));
        start();
        choose(logs / "big.adi");
    }

    // Runs `during` from the run's first event processing, then presses
    // Start, with an OK ready for the completion box unless `ending` is off.
    void startWith(std::function<void()> during, bool ending = true) {
        // The timer is set before Start is pressed, because the click returns only when the run is
        // over. With a delay of zero it fires as soon as the run lets events through. The window
        // is its context, so it can't fire once the window is gone.
        QTimer::singleShot(0, form.get(), [this, during] {
            // Proves that the action really happens inside the run; had the timer fired too early
            // or too late, the test would otherwise pass without testing anything.
            EXPECT_TRUE(form->running());
            during();
        });
        if (ending)
            runStart();
        else
            form->StartBtn->click();
        EXPECT_FALSE(form->running());
    }

    void expectBigOutput() const {
        // Compares the complete output, so that a record lost, doubled or left untagged around the
        // interruption is noticed.
        EXPECT_EQ(readFile(logs / "big_RDA.adi"), bigLog(records, true));
    }
};

TEST_F(DuringRun, languageSwitched_completionInNewLanguage) {
    // The run began in Russian; the completion box is in English because its text is chosen when
    // the run ends.
    startWith([this] { form->sEnglish->trigger(); });
    expectBigOutput();
    expectCompletion("Operation completed!\r\nTime: ", "sec", "Warning!");
    expectCaptions(english);
    EXPECT_EQ(storedLanguage(), 1);
}

TEST_F(DuringRun, startAndUpdatePressed_refusedWithoutBox) {
    startWith([this] {
        form->StartBtn->click();
        form->UpdateBtn->click();
        // Looked at inside the run, before the completion box exists. After the run
        // expectCompletion finds exactly one box, so the refused presses didn't show theirs later
        // either.
        EXPECT_TRUE(Dialogs::shown().empty());
    });
    expectBigOutput();
    expectCompletion("Операция завершена!\r\nВремя операции: ", "сек", "Внимание!");
    EXPECT_EQ(form->ProgressBar->value(), 0);
}

TEST_F(DuringRun, buttonsDisabledAndOpenRefused_runGoesOnThenButtonsBack) {
    startWith([this] {
        EXPECT_FALSE(form->Open1Btn->isEnabled());
        EXPECT_FALSE(form->StartBtn->isEnabled());
        EXPECT_FALSE(form->UpdateBtn->isEnabled());
        EXPECT_FALSE(form->sDistricts->isEnabled());
        // Even a press that bypasses the button opens no dialog: it would
        // hold the run until it closed.
        form->Open1BtnClick(form->Open1Btn);
        EXPECT_TRUE(Dialogs::shown().empty());
    });
    expectBigOutput();
    // The refused press changed nothing: the box still names the log of this run, and the buttons
    // come back once it is over.
    EXPECT_EQ(form->iADI->text(), qs(logs / "big.adi"));
    EXPECT_TRUE(form->Open1Btn->isEnabled());
    EXPECT_TRUE(form->StartBtn->isEnabled());
    EXPECT_TRUE(form->UpdateBtn->isEnabled());
}

TEST_F(DuringRun, escape_stopsRunWithoutOutputAndWindowStays) {
    startWith([this] { QTest::keyClick(form.get(), Qt::Key_Escape); });
    // A stopped run shows no completion box, although an answer for one was ready. The folder
    // holds the log alone, so the part already written is gone too.
    EXPECT_TRUE(Dialogs::shown().empty());
    EXPECT_EQ(names_in(logs), names{"big.adi"});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ProgressBar->value(), 0);
    EXPECT_TRUE(form->StartBtn->isEnabled());
}

TEST_F(DuringRun, windowClosed_runStopsThenWindowClosesWithoutOutput) {
    // Both start with the value that fails the checks below, so an action that never ran can't
    // pass for a success.
    bool closedAtOnce = true;
    bool tableKept = false;
    startWith(
        [&] {
            // The question before closing, answered Yes.
            Dialogs::setNextAnswer(shell::box_answer::yes);
            // close() returns false because the run, further up the call stack, still uses the
            // table. The answer Yes stops the run, and the window closes after it has ended; only
            // then is the table destroyed.
            closedAtOnce = form->close();
            tableKept = Mapper != nullptr;
        },
        false);
    // With `ending` off, startWith queued no OK, so the Yes set inside the action is the one
    // answer available to the question. A completion box must not appear, as the count of one box
    // confirms.
    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(tableKept);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Mapper, nullptr);
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_EQ(Dialogs::shown()[0].kind, shell::box_kind::yes_no);
    EXPECT_EQ(names_in(logs), names{"big.adi"});
}

} // namespace
