// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainform.h"

#include "dialogs.h"
#include "exceptionbox.h"
#include "resources.h"

#include "fileio/paths.h"
#include "shell/texts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>

TMainForm* MainForm = nullptr;

namespace {

constexpr int clientWidth = 534;
constexpr int clientHeight = 129;
constexpr int statusHeight = 19;
constexpr int updateWidth = 150;

QString text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// A caption of the design, which is Russian.
QString design(shell::text id) {
    return QString::fromUtf8(shell::tr(0, id));
}

// The file library takes UTF-8 names on Windows (not the ANSI code page that
// QFile::encodeName gives there) and the system's bytes on POSIX; the window
// shows them with the system's separators.
std::string localName(const QString& name) {
#ifdef Q_OS_WIN
    return QDir::toNativeSeparators(name).toStdString();
#else
    return QFile::encodeName(name).toStdString();
#endif
}

QString shownName(const std::string& name) {
#ifdef Q_OS_WIN
    return QString::fromStdString(name);
#else
    return QFile::decodeName(QByteArray::fromStdString(name));
#endif
}

// The one dropped local regular file (a link to one counts), or an empty
// string: folders, devices and several files are refused.
QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl& url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString name = url.toLocalFile();
    if (!fileio::is_regular_file(localName(name)))
        return {};
    return name;
}

http::work_mode mode(TWorkMode m) {
    return m == wmRead ? http::work_mode::read : http::work_mode::write;
}

// The menu bar's style with Alt navigation on every system: Alt alone
// highlights the first menu and F10 opens it, as on Windows, whatever the
// desktop's style says (Fusion's says no).
class MenuKeysStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == QStyle::SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QFileDialog* fileDialog(QWidget* owner, const QString& suffix) {
    auto* dialog = new QFileDialog(owner);
#ifndef Q_OS_WIN
    // Qt's own dialog, the same on every desktop; Windows users get the
    // system's own one, which Qt stands in for where it cannot be shown.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(suffix);
    // "*.adi" matches LOG.ADI too (and "*.adif" LOG.ADIF), as on Windows.
    dialog->setFilter(dialog->filter() & ~QDir::CaseSensitive);
    return dialog;
}

} // namespace

TMainForm::TMainForm(shell::environment environment, QWidget* owner)
    : QMainWindow(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(design(shell::text::window_title));
    // One font for the whole program. Menus, message boxes and the file
    // dialog take the application's font, so it is set there.
    const QFont font = ProgramFont(QApplication::font(), QFontDatabase::families());
    QApplication::setFont(font);
    setFont(font);
    auto* client = new QWidget(this);
    client->setFixedSize(clientWidth, clientHeight - statusHeight);
    setCentralWidget(client);

    Label = new QLabel(design(shell::text::label), client);
    Label->move(10, 10);
    Label->adjustSize();

    iADI = new QLineEdit(client);
    iADI->setGeometry(10, 25, 431, 21);
    // Only Open and a drop write it; it stays readable at the normal text
    // colour, which a disabled box would not be.
    iADI->setReadOnly(true);
    iADI->setFocusPolicy(Qt::NoFocus);
    iADI->setAcceptDrops(false);

    Open1Btn = new QPushButton(design(shell::text::open), client);
    Open1Btn->setGeometry(450, 25, 75, 21);
    Open1Btn->setDefault(true);

    ADIOpenDialog = fileDialog(this, QStringLiteral("adi"));
    TableOpenDialog = fileDialog(this, QStringLiteral("txt"));
    LearnOpenDialog = fileDialog(this, QStringLiteral("adi"));
    LearnOpenDialog->setFileMode(QFileDialog::ExistingFiles);
    CsvSaveDialog = fileDialog(this, QStringLiteral("csv"));
    CsvSaveDialog->setAcceptMode(QFileDialog::AcceptSave);

    ProgressBar = new QProgressBar(client);
    ProgressBar->setGeometry(0, 93, clientWidth, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFocusPolicy(Qt::NoFocus);

    StartBtn = new QPushButton(design(shell::text::start), client);
    StartBtn->setGeometry(230, 60, 75, 25);

    UpdateBtn = new QPushButton(design(shell::text::update), client);
    // 150 pixels, not 135: "Проверить обновление" needs them with the
    // desktop's fonts at 8 points.
    UpdateBtn->setGeometry(10, 60, updateWidth, 25);

    // Under Open, where nothing else is: seen only while work is under way.
    CancelBtn = new QPushButton(design(shell::text::cancel), client);
    CancelBtn->setGeometry(450, 60, 75, 25);
    CancelBtn->setToolTip(QStringLiteral("Esc"));
    CancelBtn->hide();

    for (QPushButton* button : {Open1Btn, StartBtn, UpdateBtn, CancelBtn}) {
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    setTabOrder(Open1Btn, StartBtn);
    setTabOrder(StartBtn, UpdateBtn);
    setTabOrder(UpdateBtn, CancelBtn);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(statusHeight);
    auto* copyright = new QLabel(design(shell::text::copyright), StatusBar1);
    copyright->setAlignment(Qt::AlignCenter);
    // As wide as its text: the rest is the table's, whose panel may name why
    // a file is no table.
    copyright->setFixedWidth(copyright->fontMetrics().horizontalAdvance(copyright->text()) + 16);
    TablePanel = new QLabel(StatusBar1);
    TablePanel->setAlignment(Qt::AlignCenter);
    TablePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(copyright);
    StatusBar1->addWidget(TablePanel, 1);
    setStatusBar(StatusBar1);

    MainMenu = new QMenuBar(this);
    // A widget does not own its style: the menu bar's goes with it.
    auto* menuKeys = new MenuKeysStyle(QApplication::style()->name());
    menuKeys->setParent(MainMenu);
    MainMenu->setStyle(menuKeys);
    Language1 = MainMenu->addMenu(design(shell::text::language_menu));
    // One choice of two, drawn as such.
    languages = new QActionGroup(this);
    languages->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    sRussian = Language1->addAction(design(shell::text::russian));
    sRussian->setCheckable(true);
    sRussian->setChecked(true);
    sEnglish = Language1->addAction(design(shell::text::english));
    sEnglish->setCheckable(true);
    sEnglish->setChecked(false);
    languages->addAction(sRussian);
    languages->addAction(sEnglish);
    Table1 = MainMenu->addMenu(QString());
    sLoadTable = Table1->addAction(QString());
    sLearn = Table1->addAction(QString());
    sDistricts = Table1->addAction(QString());
    sCheckTable = Table1->addAction(QString());
    sFromExchange = Table1->addAction(QString());
    sFromExchange->setCheckable(true);
    Table1->addSeparator();
    sSettings = Table1->addAction(QString());
    Help1 = MainMenu->addMenu(QString());
    sAbout = Help1->addAction(QString());
    sManual = Help1->addAction(QString());
    sManual->setShortcut(QKeySequence::HelpContents);
    setMenuBar(MainMenu);

    // What would start other work or open a dialog that holds it.
    busyControls = {Open1Btn, StartBtn, UpdateBtn};
    busyActions = {sLoadTable, sLearn, sDistricts, sCheckTable, sFromExchange, sSettings, sAbout};

    // Ctrl+O as Open; F10 opens the first menu (Alt alone highlights it).
    auto* openKey = new QShortcut(QKeySequence::Open, this);
    connect(openKey, &QShortcut::activated, this, [this] {
        if (Open1Btn->isEnabled())
            Open1Btn->click();
    });
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        MainMenu->setFocus(Qt::MenuBarFocusReason);
        MainMenu->setActiveAction(Language1->menuAction());
    });

    connect(Open1Btn, &QPushButton::clicked, this,
            [this] { Guarded([this] { Open1BtnClick(Open1Btn); }); });
    connect(StartBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { StartBtnClick(StartBtn); }); });
    connect(UpdateBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { UpdateBtnClick(UpdateBtn); }); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { CancelBtnClick(CancelBtn); }); });
    connect(sSettings, &QAction::triggered, this,
            [this] { Guarded([this] { sSettingsClick(sSettings); }); });
    connect(sRussian, &QAction::triggered, this,
            [this] { Guarded([this] { sRussianClick(sRussian); }); });
    connect(sEnglish, &QAction::triggered, this,
            [this] { Guarded([this] { sEnglishClick(sEnglish); }); });
    connect(sLoadTable, &QAction::triggered, this,
            [this] { Guarded([this] { sLoadTableClick(sLoadTable); }); });
    connect(sLearn, &QAction::triggered, this,
            [this] { Guarded([this] { sLearnClick(sLearn); }); });
    connect(sDistricts, &QAction::triggered, this,
            [this] { Guarded([this] { sDistrictsClick(sDistricts); }); });
    connect(sCheckTable, &QAction::triggered, this,
            [this] { Guarded([this] { sCheckTableClick(sCheckTable); }); });
    connect(sFromExchange, &QAction::triggered, this,
            [this] { Guarded([this] { sFromExchangeClick(sFromExchange); }); });
    connect(sAbout, &QAction::triggered, this,
            [this] { Guarded([this] { sAboutClick(sAbout); }); });
    connect(sManual, &QAction::triggered, this,
            [this] { Guarded([this] { sManualClick(sManual); }); });

    // The exception box is titled after the running program.
    environment.executable = QCoreApplication::applicationFilePath().toStdString();
    layer = std::make_unique<shell::application>(*this, std::move(environment));
    // The texts of the design language until the window is shown.
    set_captions(shell::captions{});
    setAcceptDrops(true);
}

TMainForm::~TMainForm() {
    if (busyShown)
        QApplication::restoreOverrideCursor();
    layer.reset();
    if (MainForm == this)
        MainForm = nullptr;
}

bool TMainForm::running() const {
    return layer->state() == shell::activity::running;
}

bool TMainForm::requesting() const {
    return layer->state() == shell::activity::requesting;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Minimising and restoring are no new showing.
    if (event->spontaneous() || shownOnce)
        return;
    shownOnce = true;
    const int menuHeight = MainMenu->isNativeMenuBar() ? 0 : MainMenu->sizeHint().height();
    setFixedSize(clientWidth, clientHeight + menuHeight);
    if (QScreen* desktop = screen())
        move(desktop->virtualGeometry().center() - rect().center());
    Open1Btn->setFocus();
    Guarded([this] { FormShow(this); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    Guarded([this, event] { FormClose(this, event); });
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // A focused button takes Enter itself; anywhere else it presses Open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Open1Btn->click();
        return;
    }
    // Escape stops a run or a request.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        layer->cancel();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QString name = droppedFile(event->mimeData());
    if (name.isEmpty())
        return;
    event->acceptProposedAction();
    Guarded([this, &name] { layer->file_given(localName(name), true); });
}

void TMainForm::openFromCommandLine(const QString& name) {
    Guarded(
        [this, &name] { layer->file_given(localName(QFileInfo(name).absoluteFilePath()), false); });
}

// --- the handlers, each forwarded to the application layer ---

void TMainForm::FormShow(QObject*) {
    layer->show();
}

void TMainForm::FormClose(QObject*, QCloseEvent* action) {
    if (!layer->close_requested())
        action->ignore();
}

void TMainForm::Open1BtnClick(QObject*) {
    layer->open_click();
}

void TMainForm::StartBtnClick(QObject*) {
    layer->start_click();
}

void TMainForm::UpdateBtnClick(QObject*) {
    layer->update_click();
}

void TMainForm::IdHTTPWorkBegin(QObject*, TWorkMode AWorkMode, std::int32_t AWorkCountMax) {
    layer->http_work_begin(mode(AWorkMode), AWorkCountMax);
}

void TMainForm::IdHTTPWork(QObject*, TWorkMode AWorkMode, std::int32_t AWorkCount) {
    layer->http_work(mode(AWorkMode), AWorkCount);
}

void TMainForm::IdHTTPWorkEnd(QObject*, TWorkMode AWorkMode) {
    layer->http_work_end(mode(AWorkMode));
}

void TMainForm::sRussianClick(QObject*) {
    layer->language_click(0);
}

void TMainForm::sEnglishClick(QObject*) {
    layer->language_click(1);
}

void TMainForm::sLoadTableClick(QObject*) {
    layer->load_table_click();
}

void TMainForm::sLearnClick(QObject*) {
    layer->learn_click();
}

void TMainForm::sDistrictsClick(QObject*) {
    layer->districts_click();
}

void TMainForm::sCheckTableClick(QObject*) {
    layer->check_table_click();
}

void TMainForm::sFromExchangeClick(QObject*) {
    layer->exchange_click(sFromExchange->isChecked());
}

void TMainForm::sSettingsClick(QObject*) {
    layer->settings_click();
}

void TMainForm::CancelBtnClick(QObject*) {
    layer->cancel();
}

void TMainForm::sAboutClick(QObject*) {
    layer->about_click();
}

void TMainForm::sManualClick(QObject*) {
    layer->manual_click();
}

// --- the port ---

shell::box_answer TMainForm::show_box(const std::string& message, const std::string& caption,
                                      shell::box_kind kind) {
    return Dialogs::messageBox(
        text(message), text(caption), kind,
        {text(texts.button_ok), text(texts.button_yes), text(texts.button_no)});
}

int TMainForm::show_choice(const std::string& message, const std::string& caption,
                           const std::vector<std::string>& buttons) {
    std::vector<QString> labels;
    for (const std::string& button : buttons)
        labels.push_back(text(button));
    return Dialogs::choiceBox(text(message), text(caption), labels);
}

void TMainForm::set_activity(const std::string& line) {
    // Over the status bar's panels while work is under way, right below
    // the bar; the panels come back when it is cleared.
    if (line.empty())
        StatusBar1->clearMessage();
    else
        StatusBar1->showMessage(text(line));
}

bool TMainForm::edit_settings(shell::settings_form& form) {
    return Dialogs::settings(form);
}

bool TMainForm::open_document(const std::string& path) {
    // The desktop's browser or viewer, started beside the program.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(shownName(path)));
}

void TMainForm::set_captions(const shell::captions& c) {
    texts = c;
    if (texts.button_ok.empty()) {
        // Before the window is first shown: the design language.
        texts.button_ok = shell::tr(0, shell::text::button_ok);
        texts.button_yes = shell::tr(0, shell::text::button_yes);
        texts.button_no = shell::tr(0, shell::text::button_no);
    }
    if (c.label.empty())
        return;
    Label->setText(text(c.label));
    Open1Btn->setText(text(c.open));
    UpdateBtn->setText(text(c.update));
    StartBtn->setText(text(c.start));
    CancelBtn->setText(text(c.cancel));
    Label->adjustSize();
    if (c.language == 0 || c.language == 1) {
        sRussian->setChecked(c.language == 0);
        sEnglish->setChecked(c.language == 1);
    }
    UseQtTranslations(c.language);
    Language1->setTitle(text(c.language_menu));
    Table1->setTitle(text(c.table_menu));
    sLoadTable->setText(text(c.load_table));
    sLearn->setText(text(c.learn));
    sDistricts->setText(text(c.districts));
    sCheckTable->setText(text(c.check_table));
    sFromExchange->setText(text(c.from_exchange));
    sFromExchange->setChecked(c.exchange_on);
    sSettings->setText(text(c.settings));
    Help1->setTitle(text(c.help_menu));
    sAbout->setText(text(c.about));
    sManual->setText(text(c.manual));
    // The menu bar takes its titles' new mnemonics when it lays them out,
    // which it would do at its next repaint: at once, so that the keys of
    // the new language work from now on.
    MainMenu->actionGeometry(Language1->menuAction());
    TablePanel->setText(text(c.table_status));
    // The panel may be too narrow for both files' counts: the whole text
    // is its tip.
    TablePanel->setToolTip(text(c.table_status));
    const QString all = text(c.filter_all) + QStringLiteral(" (*)");
    ADIOpenDialog->setNameFilters({text(c.filter_logs) + QStringLiteral(" (*.adi *.adif)"), all});
    LearnOpenDialog->setNameFilters(ADIOpenDialog->nameFilters());
    TableOpenDialog->setNameFilters(
        {text(c.filter_tables) + QStringLiteral(" (rda.txt *.txt)"), all});
    CsvSaveDialog->setNameFilters({text(c.filter_csv) + QStringLiteral(" (*.csv)"), all});
}

void TMainForm::set_file_box(const std::string& name) {
    iADI->setText(shownName(name));
}

void TMainForm::set_progress_range(int maximum) {
    ProgressBar->setMaximum(maximum);
}

void TMainForm::set_progress_position(int position) {
    ProgressBar->setValue(position);
}

void TMainForm::process_events() {
    QCoreApplication::processEvents();
}

void TMainForm::set_busy(bool on) {
    if (on && !busyShown)
        focusBeforeBusy = focusWidget();
    for (QWidget* control : busyControls)
        control->setEnabled(!on);
    for (QAction* action : busyActions)
        action->setEnabled(!on);
    CancelBtn->setVisible(on);
    if (on)
        CancelBtn->setFocus();
    if (on && !busyShown)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!on && busyShown)
        QApplication::restoreOverrideCursor();
    busyShown = on;
    // Disabling moved the focus on: it goes back where it was.
    if (!on && focusBeforeBusy)
        focusBeforeBusy->setFocus();
}

bool TMainForm::choose_file(shell::file_purpose purpose, const std::string& start,
                            std::string& chosen) {
    QFileDialog& dialog = purpose == shell::file_purpose::log ? *ADIOpenDialog : *TableOpenDialog;
    if (!start.empty()) {
        const QString name = shownName(start);
        if (QFileInfo(name).isDir())
            dialog.setDirectory(name);
        else
            dialog.selectFile(name);
    }
    QString picked;
    if (!Dialogs::openFile(dialog, picked))
        return false;
    chosen = localName(picked);
    return true;
}

bool TMainForm::choose_files(shell::file_purpose, const std::string& start,
                             std::vector<std::string>& chosen) {
    if (!start.empty()) {
        const QString name = shownName(start);
        if (QFileInfo(name).isDir())
            LearnOpenDialog->setDirectory(name);
        else
            LearnOpenDialog->selectFile(name);
    }
    QStringList picked;
    if (!Dialogs::openFiles(*LearnOpenDialog, picked))
        return false;
    chosen.clear();
    for (const QString& name : picked)
        chosen.push_back(localName(name));
    return !chosen.empty();
}

bool TMainForm::choose_new_file(shell::file_purpose, const std::string& start,
                                std::string& chosen) {
    if (!start.empty())
        CsvSaveDialog->selectFile(shownName(start));
    QString picked;
    if (!Dialogs::openFile(*CsvSaveDialog, picked))
        return false;
    chosen = localName(picked);
    return true;
}

void TMainForm::show_award(shell::award_view& view) {
    Dialogs::award(view);
}

void TMainForm::close_window() {
    QMainWindow::close();
}

void TMainForm::show_report(const std::string& caption, const std::string& message) {
    Dialogs::report(text(message), text(caption), text(texts.button_ok));
}

void TMainForm::show_exception(const std::string& message, const std::string& caption) {
    ShowExceptionBox(text(message), text(caption));
}
