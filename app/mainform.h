// The main window: its controls, its menu and its handlers, and the globals
// the handlers share. Qt Widgets over the processing and settings libraries.
#pragma once

#include "environment.h"

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace processing {
class hashmapper;
}
namespace http {
class client;
}

class TMainForm;

// The one main window; set by whoever creates it.
extern TMainForm* MainForm;
// The loaded district table, owned here: created by FormShow, destroyed by
// FormClose, never while a run holds it.
extern processing::hashmapper* Mapper;
// [Version] Size and Date of the district table last downloaded.
extern std::int32_t StoredSize;
extern std::int32_t StoredDate;

// Direction of an HTTP transfer event: receiving or sending.
enum TWorkMode { wmRead, wmWrite };

// Sets the captions and check marks of LangIndex on MainForm, then writes
// LangIndex to [General] Language. Throws settings::write_error when the
// write is refused.
void ApplyLanguage();

// The progress bar counts in int: a log of 2 GiB or more is counted in steps
// of a power of two bytes.
class ProgressScale {
public:
    explicit ProgressScale(std::int64_t length);
    int maximum() const;
    int position(std::int64_t total) const;

private:
    std::int64_t length;
    int shift = 0;
};

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // `environment` says where the window's files live and where the table
    // is published.
    explicit TMainForm(Environment environment = Environment::program(), QWidget* owner = nullptr);
    ~TMainForm() override;

    QLabel* Label;
    QLineEdit* iADI;
    QPushButton* Open1Btn;
    QFileDialog* ADIOpenDialog;
    QProgressBar* ProgressBar;
    QPushButton* StartBtn;
    QPushButton* UpdateBtn;
    QStatusBar* StatusBar1;
    QMenuBar* MainMenu;
    QMenu* Language1;
    QAction* sRussian;
    QAction* sEnglish;
    // The HTTP client of the update; its cookies and open connection live
    // as long as the window.
    std::unique_ptr<http::client> IdHTTP;

    void Open1BtnClick(QObject* sender);
    void StartBtnClick(QObject* sender);
    void FormShow(QObject* sender);
    void UpdateBtnClick(QObject* sender);
    void IdHTTPWorkEnd(QObject* ASender, TWorkMode AWorkMode);
    void IdHTTPWork(QObject* ASender, TWorkMode AWorkMode, std::int32_t AWorkCount);
    void IdHTTPWorkBegin(QObject* ASender, TWorkMode AWorkMode, std::int32_t AWorkCountMax);
    void FormClose(QObject* sender, QCloseEvent* action);
    void sRussianClick(QObject* sender);
    void sEnglishClick(QObject* sender);

    // A tagging run is under way: the table and the window must stay as they are.
    bool running() const { return runActive; }
    // An update request is under way.
    bool requesting() const { return requestActive; }
    const Environment& environment() const { return env; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Environment env;
    // The two language items as one exclusive choice.
    QActionGroup* languages;
    // The dialog's file name: the last confirmed choice, empty at first.
    QString openFileName;
    bool shownOnce = false;
    bool runActive = false;
    // An update request is under way.
    bool requestActive = false;
    // A close asked for during a run or a request: it stops, then the window
    // closes.
    bool closeRequested = false;

    void setFileName(const QString& name);
};
