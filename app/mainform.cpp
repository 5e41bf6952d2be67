#include "mainform.h"

#include "dialogs.h"
#include "exceptionbox.h"
#include "messages.h"

#include "fileio/paths.h"
#include "http/client.h"
#include "processing/hashmapper.h"
#include "processing/run.h"
#include "settings/config.h"
#include "update/update.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

TMainForm* MainForm = nullptr;
processing::hashmapper* Mapper = nullptr;
std::int32_t StoredSize = 0;
std::int32_t StoredDate = 0;

namespace {

constexpr int clientWidth = 534;
constexpr int clientHeight = 129;
constexpr int statusHeight = 19;
constexpr int updateWidth = 150;
// A repaint of the progress bar costs about half a millisecond: at most about
// thirty of them a second keep a run as fast as the engine.
constexpr qint64 repaintInterval = 33;

std::string localName(const QString& name) {
    return QFile::encodeName(name).toStdString();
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
    struct stat st {};
    if (::stat(QFile::encodeName(name).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return QDir::toNativeSeparators(name);
}

} // namespace

ProgressScale::ProgressScale(std::int64_t bytes) : length(std::max<std::int64_t>(bytes, 0)) {
    while ((length >> shift) > INT_MAX)
        ++shift;
}

// At least 1: a range of 0 to 0 would make the bar a busy indicator.
int ProgressScale::maximum() const {
    return std::max(1, static_cast<int>(length >> shift));
}

int ProgressScale::position(std::int64_t total) const {
    return static_cast<int>(std::clamp<std::int64_t>(total, 0, length) >> shift);
}

TMainForm::TMainForm(Environment environment, QWidget* owner)
    : QMainWindow(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                             Qt::MSWindowsFixedSizeDialogHint),
      env(std::move(environment)) {
    setWindowTitle(QStringLiteral("Zelmora V1.0"));
    // One font for the whole program: the desktop's UI family at the 8
    // points the fixed layout was drawn for. Menus, message boxes and the
    // file dialog take the application's font, so it is set there.
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    setFont(font);
    auto* client = new QWidget(this);
    client->setFixedSize(clientWidth, clientHeight - statusHeight);
    setCentralWidget(client);

    Label = new QLabel(QStringLiteral("ADIF-файл:"), client);
    Label->move(10, 10);
    Label->adjustSize();

    iADI = new QLineEdit(client);
    iADI->setGeometry(10, 25, 431, 21);
    // Only Open and a drop write it; it stays readable at the normal text
    // colour, which a disabled box would not be.
    iADI->setReadOnly(true);
    iADI->setFocusPolicy(Qt::NoFocus);
    iADI->setAcceptDrops(false);

    Open1Btn = new QPushButton(QStringLiteral("Выбрать..."), client);
    Open1Btn->setGeometry(450, 25, 75, 21);
    Open1Btn->setDefault(true);

    ADIOpenDialog = new QFileDialog(this);
    ADIOpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    ADIOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    ADIOpenDialog->setFileMode(QFileDialog::AnyFile);
    ADIOpenDialog->setNameFilter(QStringLiteral("Файл ADI (*.adi *.adif)"));
    ADIOpenDialog->setDefaultSuffix(QStringLiteral("adi"));
    // "*.adi" matches LOG.ADI too (and "*.adif" LOG.ADIF), as on Windows.
    ADIOpenDialog->setFilter(ADIOpenDialog->filter() & ~QDir::CaseSensitive);

    ProgressBar = new QProgressBar(client);
    ProgressBar->setGeometry(0, 93, clientWidth, 17);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFocusPolicy(Qt::NoFocus);

    StartBtn = new QPushButton(QStringLiteral("Старт..."), client);
    StartBtn->setGeometry(230, 60, 75, 25);

    UpdateBtn = new QPushButton(QStringLiteral("Проверить обновление"), client);
    // 150 pixels, not 135: "Проверить обновление" needs them with the
    // desktop's fonts at 8 points.
    UpdateBtn->setGeometry(10, 60, updateWidth, 25);

    for (QPushButton* button : {Open1Btn, StartBtn, UpdateBtn}) {
        button->setAutoDefault(true);
        button->setFocusPolicy(Qt::StrongFocus);
    }
    setTabOrder(Open1Btn, StartBtn);
    setTabOrder(StartBtn, UpdateBtn);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(statusHeight);
    auto* copyright = new QLabel(QStringLiteral("© 2026 Zelmora developers"), StatusBar1);
    copyright->setAlignment(Qt::AlignCenter);
    copyright->setFixedWidth(400);
    // A portable copy carries its README; an installed one its manual page.
    auto* contact = new QLabel(env.files.installed ? QStringLiteral("73! man zelmora-tag")
                                                   : QStringLiteral("73! See README"),
                               StatusBar1);
    contact->setAlignment(Qt::AlignCenter);
    contact->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(copyright);
    StatusBar1->addWidget(contact, 1);
    setStatusBar(StatusBar1);

    MainMenu = new QMenuBar(this);
    Language1 = MainMenu->addMenu(QStringLiteral("Язык/Language"));
    // One choice of two, drawn as such.
    languages = new QActionGroup(this);
    languages->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    sRussian = Language1->addAction(QStringLiteral("Русский"));
    sRussian->setCheckable(true);
    sRussian->setChecked(true);
    sEnglish = Language1->addAction(QStringLiteral("English"));
    sEnglish->setCheckable(true);
    sEnglish->setChecked(false);
    languages->addAction(sRussian);
    languages->addAction(sEnglish);
    setMenuBar(MainMenu);

    connect(Open1Btn, &QPushButton::clicked, this,
            [this] { Guarded([this] { Open1BtnClick(Open1Btn); }); });
    connect(StartBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { StartBtnClick(StartBtn); }); });
    connect(UpdateBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { UpdateBtnClick(UpdateBtn); }); });
    connect(sRussian, &QAction::triggered, this,
            [this] { Guarded([this] { sRussianClick(sRussian); }); });
    connect(sEnglish, &QAction::triggered, this,
            [this] { Guarded([this] { sEnglishClick(sEnglish); }); });

    IdHTTP = std::make_unique<http::client>();
    // During a request the window handles its events; a close cancels it.
    IdHTTP->set_idle([this] {
        QCoreApplication::processEvents();
        return !closeRequested;
    });

    setAcceptDrops(true);
}

TMainForm::~TMainForm() {
    // A window that was never closed still owns the table.
    if (!runActive) {
        delete Mapper;
        Mapper = nullptr;
    }
    if (MainForm == this)
        MainForm = nullptr;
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
    if (runActive || requestActive) {
        // The run lets go of the table first, or the request is cancelled;
        // StartBtnClick or UpdateBtnClick closes the window then.
        closeRequested = true;
        event->ignore();
        return;
    }
    Guarded([this, event] { FormClose(this, event); });
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // A focused button takes Enter itself; anywhere else it presses Open.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Open1Btn->click();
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
    Guarded([this, &name] { setFileName(name); });
}

void TMainForm::setFileName(const QString& name) {
    openFileName = name;
    iADI->setText(openFileName);
}

void TMainForm::FormShow(QObject*) {
    settings::create_folders(env.files);
    Mapper = new processing::hashmapper(env.files.table);
    const settings::stored_values stored = settings::read_config(env.files.config);
    LangIndex = stored.language;
    StoredSize = stored.size;
    StoredDate = stored.date;
    ApplyLanguage();
}

void TMainForm::FormClose(QObject*, QCloseEvent*) {
    delete Mapper;
    Mapper = nullptr;
}

void TMainForm::Open1BtnClick(QObject*) {
    if (!openFileName.isEmpty())
        ADIOpenDialog->selectFile(openFileName);
    QString chosen;
    if (Dialogs::openFile(*ADIOpenDialog, chosen))
        openFileName = chosen;
    iADI->setText(openFileName);
}

void TMainForm::StartBtnClick(QObject*) {
    // The window handles its events during a run and during a request; a
    // second run would share the progress bar and could outlive the table.
    if (runActive || requestActive)
        return;
    const QString input = iADI->text();
    if (input.isEmpty()) {
        ShowMessage(Message::no_file_selected);
        return;
    }

    ProgressScale scale(0);
    QElapsedTimer sinceRepaint;
    processing::progress hooks;
    hooks.begin = [&](std::int64_t length) {
        scale = ProgressScale(length);
        ProgressBar->setMaximum(scale.maximum());
        sinceRepaint.start();
    };
    hooks.advance = [&](std::int64_t total) {
        const int position = scale.position(total);
        if (position == scale.maximum() || sinceRepaint.hasExpired(repaintInterval)) {
            ProgressBar->setValue(position);
            sinceRepaint.start();
        }
        QCoreApplication::processEvents();
    };
    hooks.stop = [this] { return closeRequested; };

    processing::run_result result;
    runActive = true;
    try {
        result = processing::tag_log(localName(input), Mapper, std::move(hooks));
    } catch (...) {
        runActive = false;
        ProgressBar->setValue(0);
        throw;
    }
    runActive = false;

    if (closeRequested) {
        closeRequested = false;
        ProgressBar->setValue(0);
        close();
        return;
    }
    switch (result.status) {
    case processing::run_status::done:
        ShowCompletion(result.seconds, result.milliseconds);
        break;
    case processing::run_status::input_unopenable:
        ShowMessage(Message::cant_open_input);
        break;
    case processing::run_status::input_unreadable:
        ShowMessage(Message::cant_read_input);
        break;
    case processing::run_status::output_unwritable:
        ShowMessage(Message::cant_write_output);
        break;
    case processing::run_status::stopped:
        break;
    }
    ProgressBar->setValue(0);
}

namespace {

// The update's requests as the window makes them: a wait cursor and the
// window's events handled meanwhile (the client's idle handler), with Start
// and Update ignored until the request ends.
class WindowTransport : public update::transport {
public:
    WindowTransport(http::client& client, bool& busy) : net(client), busy(busy) {}
    http::head_reply head(const std::string& url) override {
        Busy guard(busy);
        return net.head(url);
    }
    void get(const std::string& url, std::string& body, const http::work_events& events,
             std::size_t maxBody) override {
        Busy guard(busy);
        net.get(url, body, events, maxBody);
    }

private:
    struct Busy {
        bool& flag;
        explicit Busy(bool& flag) : flag(flag) {
            flag = true;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        ~Busy() {
            QApplication::restoreOverrideCursor();
            flag = false;
        }
    };
    update::http_transport net;
    bool& busy;
};

} // namespace

void TMainForm::UpdateBtnClick(QObject*) {
    // Replacing the table while a run holds it is not allowed, and one
    // request at a time.
    if (runActive || requestActive)
        return;
    update::target where;
    where.url = env.databaseUrl;
    where.table_path = env.files.table_update;
    where.config_path = env.files.config;
    where.stored_size = StoredSize;
    where.stored_date = StoredDate;

    update::callbacks hooks;
    hooks.ask = [](std::int32_t, std::int32_t) {
        return ShowMessage(Message::new_database) == IDYES;
    };
    hooks.downloaded = [] {
        // Shown before anything is written: rda.txt holds the old copy until OK.
        ShowMessage(Message::file_downloaded);
    };
    hooks.installed = [](std::unique_ptr<processing::hashmapper> table, std::int32_t size,
                         std::int32_t day) {
        delete Mapper;
        Mapper = table.release();
        StoredSize = size;
        StoredDate = day;
    };
    auto mode = [](http::work_mode m) { return m == http::work_mode::read ? wmRead : wmWrite; };
    std::int32_t announced = 0;
    QElapsedTimer sinceRepaint;
    hooks.progress.begin = [&](http::work_mode m, std::int32_t max) {
        announced = max;
        sinceRepaint.invalidate();
        IdHTTPWorkBegin(this, mode(m), max);
    };
    hooks.progress.work = [&](http::work_mode m, std::int32_t count) {
        // Every piece of a body may arrive alone: repaint at most about
        // thirty times a second, and at the announced end.
        if (count == announced || !sinceRepaint.isValid() ||
            sinceRepaint.hasExpired(repaintInterval)) {
            IdHTTPWork(this, mode(m), count);
            sinceRepaint.start();
        }
    };
    hooks.progress.end = [&](http::work_mode m) { IdHTTPWorkEnd(this, mode(m)); };

    WindowTransport net(*IdHTTP, requestActive);
    const update::result result = update::run(net, where, hooks);
    switch (result.what) {
    case update::outcome::check_failed:
        ShowMessage(Message::cant_connect);
        break;
    case update::outcome::not_required:
        ShowMessage(Message::update_not_required);
        break;
    case update::outcome::download_failed:
    case update::outcome::refused:
        ShowMessage(Message::cant_download);
        break;
    case update::outcome::save_failed:
    case update::outcome::settings_refused:
        throw std::runtime_error(result.detail);
    case update::outcome::cancelled:
        // The window was closed during a request; nothing was written.
        if (closeRequested) {
            closeRequested = false;
            close();
        }
        break;
    case update::outcome::declined:
    case update::outcome::installed:
        break;
    }
}

// A body that announces no length (chunked, to the close, or 0) still gets
// a range of at least 1: 0 to 0 would make the bar a busy indicator.
void TMainForm::IdHTTPWorkBegin(QObject*, TWorkMode AWorkMode, std::int32_t AWorkCountMax) {
    if (AWorkMode == wmRead)
        ProgressBar->setMaximum(std::max(1, AWorkCountMax));
}

void TMainForm::IdHTTPWork(QObject*, TWorkMode AWorkMode, std::int32_t AWorkCount) {
    if (AWorkMode == wmRead)
        ProgressBar->setValue(std::min(AWorkCount, ProgressBar->maximum()));
}

void TMainForm::IdHTTPWorkEnd(QObject*, TWorkMode AWorkMode) {
    if (AWorkMode == wmRead)
        ProgressBar->setValue(0);
}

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
    form.Label->adjustSize();
    settings::write_language(form.environment().files.config, LangIndex);
}

void TMainForm::sRussianClick(QObject*) {
    LangIndex = 0;
    ApplyLanguage();
}

void TMainForm::sEnglishClick(QObject*) {
    LangIndex = 1;
    ApplyLanguage();
}
