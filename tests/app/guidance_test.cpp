// SPDX-License-Identifier: GPL-3.0-or-later
// The window's second round, headless: the refusal's two ways out and the
// settings dialog as real dialogs, the line by the bar and the Cancel button
// while work is under way, what stays open to the user meanwhile, the
// keyboard (mnemonics, Alt and F10, Ctrl+O, F1, Escape) and the manual
// handed to the desktop.
#include "gui_support.h"

#include "processing/hashmapper.h"
#include "settings/config.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using guitest::ModalDriver;
using guitest::waitFor;

// Takes the URLs the window hands to the desktop instead of a browser.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival, so that a test can tell from the size that a key opened one URL
    // and not two.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this slot by its name, given as the string "open" to setUrlHandler().
    // The name and the single QUrl parameter have to stay as they are; a change would still
    // compile and show up at run time.
    void open(const QUrl& url) { opened << url; }
};

namespace {

// Registered while the statics are initialised, before the tests run, so that the QApplication
// exists when the first window is made. GoogleTest takes ownership of the pointer; the variable is
// there for the sake of its initialiser.
[[maybe_unused]] testing::Environment* const qt =
    testing::AddGlobalTestEnvironment(new guitest::QtEnvironment("guidance_test"));

const fs::path data = fs::path(ZELMORA_TEST_DATA) / "app";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Fills the temporary program folder and chooses logs. The tests call the file helpers before
// start(), so that the window finds the files when it is made; choose() needs the window and comes
// after start().
class Guidance : public guitest::WindowTest {
protected:
    // copy_file throws if the target is there already, so a test calls this once; Busy::SetUp()
    // has done so for its own tests.
    void withTable() { fs::copy_file(data / "rda.txt", file("rda.txt")); }
    void withLog() { fs::copy_file(data / "log.adi", file("log.adi")); }
    void english() { testsupport::write_file(file("Config.ini"), "[General]\r\nLanguage=1\r\n"); }
    // The name is queued before the click, because the click runs the button's handler to its end
    // before it returns.
    void choose(const std::string& log) {
        Dialogs::setNextFileName(qs(log));
        form->Open1Btn->click();
    }
};

// --- the refusal without a table and the settings dialog ---

TEST_F(Guidance, noTable_realRefusal_offersBothWaysAndEscapeCancels) {
    withLog();
    english();
    start();
    choose(file("log.adi"));
    // Keeps the fixture's watchdog from reporting the box as unanswered and clicking it away
    // before the driver gets to it.
    realBoxes = true;
    ModalDriver driver;
    QStringList buttons;
    // Armed before the click on Start: the box blocks inside that click, and the driver's timer
    // fires from the box's own event loop.
    driver.onNext<QMessageBox>([&](QMessageBox* box) {
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        EXPECT_TRUE(
            box->text().startsWith(QStringLiteral("No district table: nothing was tagged.")));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    form->StartBtn->click();
    // The driver's timer is stopped when a box is found. Had Start opened none, the timer would
    // still be active and the list of buttons empty.
    ASSERT_TRUE(driver.done());
    // The order in which a box returns its buttons is not what is tested here. By character code
    // the ampersand (0x26) comes before the letters, hence "&Cancel", "&Load..." and then "Set
    // the...".
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList{QStringLiteral("&Cancel"), QStringLiteral("&Load from a file..."),
                           QStringLiteral("Set the &address and update...")}));
    EXPECT_FALSE(fs::exists(file("log_RDA.adi")));
}

TEST_F(Guidance, noTable_loadFromAFile_thenStartTags) {
    withLog();
    english();
    start();
    choose(file("log.adi"));
    testsupport::write_file(file("club.txt"), "UA9XYZ=NS-12\nRA3AA=MA-01\n");
    // The replies for one press of Start: choice 0 takes the way that loads a file, then come the
    // file's name and the OK to the box that follows. They must be queued before the click, which
    // does not return in between.
    Dialogs::setNextChoice(0);
    Dialogs::setNextFileName(qs(file("club.txt")));
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->StartBtn->click();
    ASSERT_NE(Mapper, nullptr);
    EXPECT_EQ(Mapper->size(), 2u);
    // The panel names rda.txt although club.txt was loaded: the table goes by the program's own
    // file name from then on.
    EXPECT_TRUE(form->TablePanel->text().startsWith(QStringLiteral("rda.txt: 2 entries, ")));
    Dialogs::setNextAnswer(shell::box_answer::ok);
    form->StartBtn->click();
    EXPECT_TRUE(fs::exists(file("log_RDA.adi")));
}

TEST_F(Guidance, settings_realDialog_fromTheMenu_checkedSavedEscapeCancels) {
    english();
    start();
    realBoxes = true;
    ModalDriver driver;
    // The dialog runs its loop inside trigger(), so these checks take place while it is open. An
    // ASSERT in here leaves the lambda and not the test.
    driver.onNext<QDialog>([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Settings"));
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("UrlEdit"));
        auto* problem = dialog->findChild<QLabel*>(QStringLiteral("UrlProblem"));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(problem, nullptr);
        // The Config.ini written by english() holds a language and no address, so the field starts
        // empty, and no complaint is shown before the first save.
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(problem->text().isEmpty());
        // The label's mnemonic leads to the field.
        QLabel* label = nullptr;
        for (QLabel* each : dialog->findChildren<QLabel*>())
            if (each->buddy() == field)
                label = each;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("&Address of the district table update:"));
        QPushButton* save = nullptr;
        // The button is looked up by its whole text, ampersand included, so a changed mnemonic
        // shows up as a missing button.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("&Save"))
                save = button;
        ASSERT_NE(save, nullptr);
        // An https address is refused: the dialog stays open with the reason shown, and the same
        // dialog then accepts a corrected one.
        field->setText(QStringLiteral("https://club.example/rda.txt"));
        save->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(problem->text(), QStringLiteral("This is no plain http address: "
                                                  "http://host[:port]/path, without blanks."));
        field->setText(QStringLiteral("http://club.example:8080/rda.txt"));
        save->click();
    });
    form->sSettings->trigger();
    ASSERT_TRUE(driver.done());
    // Read back from the file and not from the window, so the address must really have been
    // written. An empty optional would not equal the expected value.
    EXPECT_EQ(settings::read_update_url(file("Config.ini")),
              std::optional<std::string>("http://club.example:8080/rda.txt"));

    // Escape leaves it as it was.
    driver.onNext<QDialog>([](QDialog* dialog) {
        // The same driver serves again, since onNext() first drops the handler of the earlier
        // dialog. The new dialog has to show the address saved before.
        auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("UrlEdit"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("http://club.example:8080/rda.txt"));
        // A valid address, so that it is Escape and not the check that keeps it out of the file.
        field->setText(QStringLiteral("http://other.example/rda.txt"));
        QTest::keyClick(field, Qt::Key_Escape);
    });
    form->sSettings->trigger();
    ASSERT_TRUE(driver.done());
    EXPECT_EQ(settings::read_update_url(file("Config.ini")),
              std::optional<std::string>("http://club.example:8080/rda.txt"));
}

// --- while work is under way ---

class Busy : public Guidance {
protected:
    // An untagged record takes 34 bytes, so 100000 of them and the 18 bytes of header make 3400018
    // bytes.
    static constexpr int records = 100000;

    // The window is not made here, so that a test can still write its Config.ini before start().
    void SetUp() override {
        Guidance::SetUp();
        withTable();
        testsupport::write_file(file("big.adi"), guitest::bigLog(records, false));
    }
    // Runs `during` once the run handles its first events, then presses Start.
    void startWith(std::function<void()> during) {
        // A zero timer waits until events are processed. The click below runs the whole job before
        // it returns, so the timer fires inside the run, which running() confirms. With the form
        // as context object the call is dropped if the window is gone.
        QTimer::singleShot(0, form.get(), [this, during] {
            EXPECT_TRUE(form->running());
            during();
        });
        // Answers the box at the end of a completed run. A cancelled run shows no box and leaves
        // the answer unused.
        Dialogs::setNextAnswer(shell::box_answer::ok);
        form->StartBtn->click();
        EXPECT_FALSE(form->running());
    }
};

TEST_F(Busy, run_lineByTheBarAndCancelButton_thenPanelsBack) {
    english();
    start();
    choose(file("big.adi"));
    EXPECT_FALSE(form->CancelBtn->isVisible());
    // Recorded during the run and compared afterwards, because the line is cleared and the button
    // hidden again by the time startWith() returns.
    QString line;
    bool cancelShown = false;
    bool cancelFocused = false;
    startWith([&] {
        line = form->StatusBar1->currentMessage();
        cancelShown = form->CancelBtn->isVisible() && form->CancelBtn->isEnabled();
        cancelFocused = QApplication::focusWidget() == form->CancelBtn;
    });
    EXPECT_TRUE(line.startsWith(QStringLiteral("Tagging big.adi: "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" (Esc cancels)"))) << line.toStdString();
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(cancelFocused);
    EXPECT_EQ(form->CancelBtn->text(), QStringLiteral("&Cancel"));
    EXPECT_FALSE(form->CancelBtn->isVisible());
    EXPECT_TRUE(form->StatusBar1->currentMessage().isEmpty());
    EXPECT_TRUE(form->TablePanel->isVisible());
    EXPECT_TRUE(fs::exists(file("big_RDA.adi")));
}

TEST_F(Busy, cancelButton_stopsTheRunAsEscapeDoes) {
    start();
    choose(file("big.adi"));
    startWith([this] { form->CancelBtn->click(); });
    EXPECT_FALSE(fs::exists(file("big_RDA.adi")));
    EXPECT_TRUE(Dialogs::shown().empty());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(Busy, dialogsThatWouldHoldTheRunDisabled_languageAndManualOpen) {
    start();
    choose(file("big.adi"));
    // Each flag starts at the opposite of what is expected, so the test fails if the callback does
    // not run.
    bool aboutOn = true, settingsOn = true, loadOn = true, russianOn = false, manualOn = false;
    startWith([&] {
        aboutOn = form->sAbout->isEnabled();
        settingsOn = form->sSettings->isEnabled();
        loadOn = form->sLoadTable->isEnabled();
        russianOn = form->sRussian->isEnabled() && form->sEnglish->isEnabled();
        manualOn = form->sManual->isEnabled();
        // Even a trigger that bypasses the menu opens nothing.
        form->sAboutClick(form->sAbout);
        EXPECT_TRUE(Dialogs::shown().empty());
    });
    EXPECT_FALSE(aboutOn);
    EXPECT_FALSE(settingsOn);
    EXPECT_FALSE(loadOn);
    EXPECT_TRUE(russianOn);
    EXPECT_TRUE(manualOn);
    EXPECT_TRUE(form->sAbout->isEnabled());
    EXPECT_TRUE(form->sSettings->isEnabled());
}

// --- the keyboard ---

TEST_F(Guidance, keys_ctrlOOpensTheLogDialog_f1OpensTheManual) {
    fs::create_directory(file("manual"));
    testsupport::write_file(file("manual/zelmora.en.html"), "<html></html>");
    // Set before start(), which hands env to the window. The folder holds just the English page,
    // the one that goes with the language in Config.ini.
    env.manual = file("manual");
    english();
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // No such file is created: the test looks at the name in the field and starts no run.
    Dialogs::setNextFileName(qs(file("picked.adi")));
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(form->iADI->text(), qs(file("picked.adi")));

    UrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
    QTest::keyClick(form.get(), Qt::Key_F1);
    // Taken off before the ASSERT below, which would leave the function early and the handler in
    // place.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened[0], QUrl::fromLocalFile(qs(file("manual/zelmora.en.html"))));
    EXPECT_TRUE(Dialogs::shown().empty());
}

TEST_F(Guidance, keys_f10AndAltReachTheMenus_escapeClosesThem) {
    start();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F10);
    ASSERT_TRUE(waitFor([this] { return QApplication::activePopupWidget() == form->Language1; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    // The first Escape goes to the popup, the second to the menu bar, which may still hold a
    // highlighted title.
    QTest::keyClick(form->MainMenu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));

    // Alt alone: the first menu is highlighted for the arrow keys.
    QTest::keyPress(form.get(), Qt::Key_Alt, Qt::AltModifier);
    // The menu bar acts on the release: Alt let go with no other key pressed in between, unlike
    // Alt with a letter.
    QTest::keyRelease(form.get(), Qt::Key_Alt);
    EXPECT_EQ(form->MainMenu->activeAction(), form->Language1->menuAction());
    QTest::keyClick(form->MainMenu, Qt::Key_Right);
    EXPECT_EQ(form->MainMenu->activeAction(), form->Table1->menuAction());
    QTest::keyClick(form->MainMenu, Qt::Key_Escape);
}

TEST_F(Guidance, keys_mnemonicsOpenMenusAndPressButtons) {
    withTable();
    english();
    start();
    // The offscreen platform lets the window go inactive once a popup has
    // closed; a desktop gives it back.
    const auto activate = [this] {
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    };
    ASSERT_TRUE(activate());
    QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
    ASSERT_TRUE(waitFor([this] { return QApplication::activePopupWidget() == form->Table1; }));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(form->MainMenu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    ASSERT_TRUE(activate());
    // Alt+S is Start: no log chosen yet.
    Dialogs::setNextAnswer(shell::box_answer::ok);
    QTest::keyClick(form.get(), Qt::Key_S, Qt::AltModifier);
    // A mnemonic presses the button as a click would, drawn pressed first.
    ASSERT_TRUE(waitFor([] { return !Dialogs::shown().empty(); }));
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_EQ(Dialogs::shown()[0].text, QStringLiteral("No ADIF file selected!"));

    // In Russian the letters are Cyrillic: Alt+Т is the Table menu.
    form->sRussian->trigger();
    ASSERT_TRUE(activate());
    // Qt::Key has no names for Cyrillic letters; the key code is the capital's Unicode value,
    // 0x0422 here. sendKeyEvent() lets the test pass the typed text along as well.
    QTest::sendKeyEvent(QTest::Click, form.get(), static_cast<Qt::Key>(QChar(u'Т').unicode()),
                        QStringLiteral("т"), Qt::AltModifier);
    ASSERT_TRUE(waitFor([this] { return QApplication::activePopupWidget() == form->Table1; }));
    EXPECT_EQ(form->Table1->title(), QStringLiteral("&Таблица"));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTest::keyClick(form->MainMenu, Qt::Key_Escape);
}

// --- the Table menu's ways to a table ---

TEST_F(Guidance, tableMenu_learnAndLoadByMnemonics_openTheirFileDialogs) {
    withTable();
    english();
    start();
    EXPECT_EQ(form->sLearn->text(), QStringLiteral("Learn from lo&gs..."));
    EXPECT_EQ(form->sLoadTable->text(), QStringLiteral("&Load a district table file..."));
    // The window active again once the dialog before is gone: a shortcut
    // such as Alt+T goes to the active window only.
    const auto activate = [this] {
        if (!waitFor([] { return QApplication::activeModalWidget() == nullptr; }))
            return false;
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get()) &&
               waitFor([this] { return QApplication::activeWindow() == form.get(); });
    };
    // Alt+T, then the item's letter: its dialog, which Escape closes.
    const auto byKeys = [&](Qt::Key item, bool several) {
        ModalDriver driver;
        bool opened = false;
        // The file mode tells the two dialogs apart: learning takes several existing logs, loading
        // a single file.
        driver.onNext<QFileDialog>([&](QFileDialog* dialog) {
            opened = true;
            EXPECT_EQ(dialog->fileMode(),
                      several ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        // Puts "learn" or "load" into the failure messages, since both calls would fail at the
        // same lines.
        SCOPED_TRACE(several ? "learn" : "load");
        QTest::keyClick(form.get(), Qt::Key_T, Qt::AltModifier);
        ASSERT_TRUE(waitFor([this] { return QApplication::activePopupWidget() == form->Table1; }));
        QTest::keyClick(QApplication::activePopupWidget(), item);
        ASSERT_TRUE(waitFor([&] { return driver.done(); }));
        EXPECT_TRUE(opened);
        QTest::keyClick(form->MainMenu, Qt::Key_Escape);
    };
    ASSERT_TRUE(activate());
    byKeys(Qt::Key_G, true);
    ASSERT_TRUE(activate());
    byKeys(Qt::Key_L, false);
    EXPECT_TRUE(Dialogs::shown().empty());
    EXPECT_FALSE(fs::exists(file("rda-local.txt")));

    form->sRussian->trigger();
    EXPECT_EQ(form->sLearn->text(), QString::fromUtf8("Собрать из &журналов..."));
}

TEST_F(Guidance, learn_twoLogs_realOfferAddsToAdditionsAndPanelNamesThem) {
    withTable();
    english();
    testsupport::write_file(
        file("a.adi"), "a\r\n<EOH>\r\n<CALL:6>UA1AAA <QSO_DATE:8>20240101 <CNTY:5>MO-13 <EOR>\r\n");
    testsupport::write_file(
        file("b.adi"), "b\r\n<EOH>\r\n<CALL:6>UA1BBB <QSO_DATE:8>20240101 <CNTY:5>TB-02 <EOR>\r\n");
    start();
    realBoxes = true;
    QString added;
    // Called with false first, while rda-local.txt does not exist yet, so that its absence
    // afterwards shows that Escape added nothing.
    const auto learn = [&](bool add) {
        ModalDriver driver;
        QStringList buttons;
        driver.onNext<QMessageBox>([&](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Learned from logs"));
            EXPECT_TRUE(box->text().startsWith(QStringLiteral("Learned from 2 logs: 2 contacts")))
                << box->text().toStdString();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            if (!add) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            // Then the box that tells what was added.
            driver.onNext<QMessageBox>([&](QMessageBox* told) {
                added = told->text();
                told->buttons().constFirst()->click();
            });
            // The driver is already armed for the second box. Its timer cannot fire until this
            // handler returns, and by then the click has closed the first box, so that box is not
            // taken twice.
            box->buttons().constFirst()->click();
        });
        // Two file names go into the queue as one string, separated by a line feed.
        Dialogs::setNextFileName(qs(file("a.adi")) + QLatin1Char('\n') + qs(file("b.adi")));
        form->sLearn->trigger();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(buttons.size(), 2);
        EXPECT_TRUE(buttons.contains(QStringLiteral("&Add to rda-local.txt")));
        EXPECT_TRUE(buttons.contains(QStringLiteral("&Cancel")));
    };
    // Escape: nothing added.
    learn(false);
    EXPECT_FALSE(fs::exists(file("rda-local.txt")));
    learn(true);
    EXPECT_EQ(testsupport::read_file(file("rda-local.txt")), "UA1AAA=MO-13\r\nUA1BBB=TB-02\r\n");
    // The box wraps its lines at blanks.
    EXPECT_EQ(added.replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QStringLiteral("Added to ") + qs(file("rda-local.txt")) +
                  QStringLiteral(": 2 entries, 0 there already, 0 kept as you have them."));
    ASSERT_NE(Mapper, nullptr);
    // The count covers both files: the 2 learned entries and those of the copied rda.txt.
    EXPECT_EQ(Mapper->size(), 5u);
    EXPECT_TRUE(form->TablePanel->text().endsWith(QStringLiteral("; rda-local.txt: 2 entries")))
        << form->TablePanel->text().toStdString();
}

} // namespace

#include "guidance_test.moc"
