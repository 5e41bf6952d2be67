// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its controls, its menu and its handlers. Qt Widgets. The
// window decides nothing itself: each handler forwards to the application
// layer (shell/application.h), and the window shows what the layer tells it
// through the port it implements.
#pragma once

#include "shell/application.h"
#include "shell/port.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

class TMainForm;

// The one main window; set by whoever creates it.
extern TMainForm* MainForm;

// Direction of an HTTP transfer event: receiving or sending.
enum TWorkMode { wmRead, wmWrite };

class TMainForm : public QMainWindow, public shell::port {
    Q_OBJECT

public:
    // `environment` says where the window's files live and where the table
    // is published.
    explicit TMainForm(shell::environment environment = shell::environment::program(),
                       QWidget* owner = nullptr);
    ~TMainForm() override;

    QLabel* Label;
    QLineEdit* iADI;
    QPushButton* Open1Btn;
    QFileDialog* ADIOpenDialog;
    QProgressBar* ProgressBar;
    QPushButton* StartBtn;
    QPushButton* UpdateBtn;
    // Shown while a run or a request is under way; does what Escape does.
    QPushButton* CancelBtn;
    QStatusBar* StatusBar1;
    QMenuBar* MainMenu;
    QMenu* Language1;
    QAction* sRussian;
    QAction* sEnglish;
    QMenu* Table1;
    QAction* sLoadTable;
    // A table learned from logs, offered to the user's own additions.
    QAction* sLearn;
    QAction* sDistricts;
    QAction* sCheckTable;
    // Checked: the district of a contact's exchange goes ahead of the table's.
    QAction* sFromExchange;
    QAction* sSettings;
    QMenu* Help1;
    QAction* sAbout;
    QAction* sManual;
    // The second status panel: the table in use.
    QLabel* TablePanel;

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
    void sLoadTableClick(QObject* sender);
    void sLearnClick(QObject* sender);
    void sDistrictsClick(QObject* sender);
    void sCheckTableClick(QObject* sender);
    void sFromExchangeClick(QObject* sender);
    void sSettingsClick(QObject* sender);
    void CancelBtnClick(QObject* sender);
    void sAboutClick(QObject* sender);
    void sManualClick(QObject* sender);

    // A log named on the command line: it goes into the file box.
    void openFromCommandLine(const QString& name);

    // A tagging run is under way: the table and the window must stay as they are.
    bool running() const;
    // An update request is under way.
    bool requesting() const;
    const shell::environment& environment() const { return layer->where(); }
    shell::application& application() { return *layer; }

    // The port.
    shell::box_answer show_box(const std::string& text, const std::string& caption,
                               shell::box_kind kind) override;
    int show_choice(const std::string& text, const std::string& caption,
                    const std::vector<std::string>& buttons) override;
    void set_activity(const std::string& line) override;
    bool edit_settings(shell::settings_form& form) override;
    bool open_document(const std::string& path) override;
    void set_captions(const shell::captions& texts) override;
    void set_file_box(const std::string& name) override;
    void set_progress_range(int maximum) override;
    void set_progress_position(int position) override;
    void process_events() override;
    void set_busy(bool on) override;
    bool choose_file(shell::file_purpose purpose, const std::string& start,
                     std::string& chosen) override;
    bool choose_files(shell::file_purpose purpose, const std::string& start,
                      std::vector<std::string>& chosen) override;
    bool choose_new_file(shell::file_purpose purpose, const std::string& start,
                         std::string& chosen) override;
    void show_award(shell::award_view& view) override;
    void close_window() override;
    void show_report(const std::string& caption, const std::string& text) override;
    void show_exception(const std::string& text, const std::string& caption) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The two language items as one exclusive choice.
    QActionGroup* languages;
    // What is disabled while a run or a request is under way: everything
    // that would start another one or open a dialog that holds it. A new
    // item of that kind is added here.
    QList<QWidget*> busyControls;
    QList<QAction*> busyActions;
    // The dialog of a district table file.
    QFileDialog* TableOpenDialog;
    // The dialog of the logs to learn a table from: several at once.
    QFileDialog* LearnOpenDialog;
    // The dialog of a CSV file to save.
    QFileDialog* CsvSaveDialog;
    shell::captions texts;
    bool shownOnce = false;
    bool busyShown = false;
    // The control that had the focus when the buttons were disabled.
    QPointer<QWidget> focusBeforeBusy;
    std::unique_ptr<shell::application> layer;
};
