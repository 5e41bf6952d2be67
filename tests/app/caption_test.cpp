// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption of the window fits its control, in both languages, with the
// fonts Debian installs by default (DejaVu Sans, and Noto Sans where it is
// installed), and on Windows with Tahoma, the window's font there. CTest
// runs this binary at scale 1 and 1.25 (QT_SCALE_FACTOR).
#include "gui_support.h"

#include "shell/texts.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Headless unless a platform is named.
[[maybe_unused]] const bool headless = [] {
    if (!std::getenv("QT_QPA_PLATFORM"))
        testsupport::set_env("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

[[maybe_unused]] testing::Environment* const qt =
    testing::AddGlobalTestEnvironment(new guitest::QtEnvironment("caption_test"));

struct FontCase {
    const char* name;
    const char* family;
    std::int32_t language;
};
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.name;
}

const FontCase fontCases[] = {
#ifdef _WIN32
    // On Windows the window always takes Tahoma.
    {"tahoma_russian", "Tahoma", 0},
    {"tahoma_english", "Tahoma", 1},
#else
    {"dejaVuSans_russian", "DejaVu Sans", 0},
    {"dejaVuSans_english", "DejaVu Sans", 1},
    {"notoSans_russian", "Noto Sans", 0},
    {"notoSans_english", "Noto Sans", 1},
#endif
};

// Where a control's caption is drawn, and the caption.
struct Caption {
    std::string control;
    QWidget* widget;
    QString text;
    QRect room;
};

// A button's caption goes inside its contents, clear of the bevel by the
// style's button margin.
QRect buttonRoom(QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    option.text = button->text();
    QStyle* style = button->style();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) / 2;
    return contents.adjusted(margin, 0, -margin, 0);
}

class Captions : public guitest::WindowTest, public testing::WithParamInterface<FontCase> {
protected:
    void SetUp() override {
        if (!QFontDatabase::hasFamily(QString::fromUtf8(GetParam().family)))
            GTEST_SKIP() << GetParam().family << " is not installed";
        WindowTest::SetUp();
        // The window takes the desktop's family at its own size.
        QApplication::setFont(QFont(QString::fromUtf8(GetParam().family), 9));
        // A table of many entries, for the longest status panel text.
        std::string table;
        for (int i = 0; i < 12345; ++i)
            table += "UA" + std::to_string(100000 + i) + "=NS-12\n";
        testsupport::write_file(file("rda.txt"), table);
        testsupport::write_file(file("Config.ini"),
                                "[General]\r\nLanguage=" + std::to_string(GetParam().language) +
                                    "\r\n");
        start();
    }

    std::vector<Caption> captions() const {
        std::vector<Caption> all;
        for (QPushButton* button :
             {form->Open1Btn, form->StartBtn, form->UpdateBtn, form->CancelBtn})
            all.push_back({button == form->Open1Btn    ? "Open1Btn"
                           : button == form->StartBtn  ? "StartBtn"
                           : button == form->UpdateBtn ? "UpdateBtn"
                                                       : "CancelBtn",
                           button, button->text(), buttonRoom(button)});
        all.push_back({"Label", form->Label, form->Label->text(), form->Label->contentsRect()});
        for (QLabel* panel : form->StatusBar1->findChildren<QLabel*>())
            all.push_back({"StatusBar1 panel", panel, panel->text(), panel->contentsRect()});
        for (QMenu* menu : {form->Language1, form->Table1, form->Help1})
            all.push_back({"menu", form->MainMenu, menu->title(),
                           form->MainMenu->actionGeometry(menu->menuAction())});
        return all;
    }
};

TEST_P(Captions, everyCaption_fitsItsControl) {
    EXPECT_EQ(form->font().family(), QString::fromUtf8(GetParam().family));
    EXPECT_TRUE(form->TablePanel->text().contains(
        QString::fromStdString(shell::grouped(GetParam().language, 12345))))
        << form->TablePanel->text().toStdString();
    EXPECT_EQ(form->font().pointSize(), 8);
    for (const Caption& c : captions()) {
        SCOPED_TRACE(c.control + ": " + c.text.toStdString());
        const QFontMetrics metrics(c.widget->font());
        // As drawn: a mnemonic's '&' is an underline, not a character.
        const QString drawn = QString(c.text).remove(QRegularExpression(QStringLiteral("&(?!&)")));
        EXPECT_LE(metrics.horizontalAdvance(drawn), c.room.width());
        // The ink, not the line with its leading: a line of Noto Sans is a
        // pixel taller than a status bar panel, its letters are not.
        EXPECT_LE(metrics.tightBoundingRect(drawn).height(), c.room.height());
    }
    // The label above the path box stays clear of it.
    EXPECT_LE(form->Label->geometry().bottom(), form->iADI->geometry().top());
}

TEST_P(Captions, statusPanelWarningOfEntriesThatAreNoDistrict_fitsItsPanel) {
    // Half of the entries no district, the most a table may have.
    std::string table;
    for (int i = 0; i < 12345; ++i)
        table += "UA" + std::to_string(100000 + i) + "=NS-12\nRA" + std::to_string(100000 + i) +
                 "=MO-99\n";
    // As the update saves it: a table from a file keeps only the lines of
    // the list's districts.
    testsupport::write_file(file("rda.txt"), table);
    form->close();
    form.reset();
    start();
    const std::int32_t l = GetParam().language;
    const QString text = form->TablePanel->text();
    EXPECT_TRUE(text.contains(QString::fromStdString(
        shell::grouped(l, 12345) + (l == 1 ? " of " : " из ") + shell::grouped(l, 24690))))
        << text.toStdString();
    EXPECT_LE(form->TablePanel->fontMetrics().horizontalAdvance(text),
              form->TablePanel->contentsRect().width())
        << text.toStdString();
}

TEST_P(Captions, statusPanelWithTheUsersAdditions_namesBothAndFitsItsPanel) {
    std::string additions;
    for (int i = 0; i < 1234; ++i)
        additions += "RA" + std::to_string(100000 + i) + "=MO-13\n";
    testsupport::write_file(file("rda-local.txt"), additions);
    form->close();
    form.reset();
    start();
    const std::int32_t l = GetParam().language;
    const QString text = form->TablePanel->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("rda.txt: ") +
                                QString::fromStdString(shell::grouped(l, 12345))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromStdString(
        "; rda-local.txt: " + shell::counted(l, shell::text::noun_entries, 1234))))
        << text.toStdString();
    EXPECT_LE(form->TablePanel->fontMetrics().horizontalAdvance(text),
              form->TablePanel->contentsRect().width())
        << text.toStdString();
}

// Every message box shows its whole text: each line wrapped to the box's
// width, none cut off at the side or the bottom.
TEST_P(Captions, everyMessageBox_showsItsWholeText) {
    realBoxes = true;
    const std::int32_t l = GetParam().language;
    const std::string path = "/home/operator/Журналы/2026/полевой-день/rda.txt";
    std::vector<std::pair<std::string, shell::box_kind>> boxes;
    for (shell::text id :
         {shell::text::no_file_selected, shell::text::cant_connect, shell::text::cant_download,
          shell::text::file_downloaded, shell::text::update_not_required, shell::text::manual_text})
        boxes.push_back({std::string(shell::tr(l, id)), shell::box_kind::ok});
    boxes.push_back(
        {std::string(shell::tr(l, shell::text::new_database)), shell::box_kind::yes_no});
    boxes.push_back(
        {shell::fill(shell::tr(l, shell::text::no_table), {path, "No such file or directory"}),
         shell::box_kind::ok});
    boxes.push_back(
        {std::string(shell::tr(l, shell::text::operation_completed)) +
             shell::completion_time(l, 12, 345) + "\r\n" +
             shell::fill(shell::tr(l, shell::text::completion_output), {path}) + "\r\n" +
             shell::fill(shell::tr(l, shell::text::completion_counts), {"12,345", "6", "789"}),
         shell::box_kind::ok});
    boxes.push_back({shell::exception_text("Unable to write to " + path), shell::box_kind::error});
    for (const auto& [text, kind] : boxes) {
        SCOPED_TRACE(text);
        guitest::ModalDriver driver;
        driver.onNext<QMessageBox>([](QMessageBox* box) {
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            const QRect room = label->contentsRect();
            const QRect needed = label->fontMetrics().boundingRect(
                room, static_cast<int>(label->alignment()) | Qt::TextWordWrap, label->text());
            EXPECT_LE(needed.width(), room.width());
            EXPECT_LE(needed.height(), room.height());
            // The label lies inside the box.
            EXPECT_TRUE(box->rect().contains(label->geometry())) << box->width();
            box->buttons().constFirst()->click();
        });
        form->show_box(text, "Caption!", kind);
        EXPECT_TRUE(driver.done());
    }
}

INSTANTIATE_TEST_SUITE_P(Window, Captions, testing::ValuesIn(fontCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
