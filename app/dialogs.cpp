#include "dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

namespace {

std::deque<shell::box_answer> answers;
std::deque<QString> fileNames;
std::vector<ShownBox> record;
bool recording = false;

// A message box that, when asked, refuses Esc and the title bar's close
// button, as a question without a Cancel button must.
class Box : public QMessageBox {
public:
    explicit Box(bool dismissable) : dismissable(dismissable) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (!dismissable && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        if (!dismissable) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool dismissable;
};

QPushButton* addPlainButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role) {
    QPushButton* button = box.addButton(text, role);
    // Some styles put icons on dialog buttons; these boxes have none.
    button->setIcon(QIcon());
    return button;
}

// A box without an icon: the text centred over the whole width of the box,
// with no indent kept for an icon.
void layOutText(QMessageBox& box) {
    if (box.icon() != QMessageBox::NoIcon)
        return;
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    for (int i = 0; i < grid->count(); ++i)
        if (QSpacerItem* indent = grid->itemAt(i)->spacerItem())
            indent->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    grid->addWidget(label, row, 0, rows, grid->columnCount());
    label->setAlignment(Qt::AlignCenter);
    // Wide enough that the title bar shows the caption whole.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 40);
}

} // namespace

shell::box_answer Dialogs::messageBox(const QString& text, const QString& caption,
                                      shell::box_kind kind, const BoxButtons& buttons) {
    using shell::box_answer;
    if (recording)
        record.push_back({text, caption, kind});
    if (!answers.empty()) {
        const box_answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    const bool question = kind == shell::box_kind::yes_no;
    Box box(!question);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box.setIcon(kind == shell::box_kind::error ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (!question) {
        QPushButton* ok = addPlainButton(box, buttons.ok, QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        layOutText(box);
        box.exec();
        return box_answer::ok;
    }
    QPushButton* yes = addPlainButton(box, buttons.yes, QMessageBox::YesRole);
    addPlainButton(box, buttons.no, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    layOutText(box);
    box.exec();
    return box.clickedButton() == yes ? box_answer::yes : box_answer::no;
}

bool Dialogs::openFile(QFileDialog& dialog, QString& chosen) {
    if (!fileNames.empty()) {
        QString name = fileNames.front();
        fileNames.pop_front();
        if (name.isEmpty())
            return false;
        chosen = name;
        return true;
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().constFirst();
    return true;
}

void Dialogs::setNextAnswer(shell::box_answer answer) {
    answers.push_back(answer);
}

void Dialogs::setNextFileName(const QString& name) {
    fileNames.push_back(name);
}

void Dialogs::setRecording(bool on) {
    recording = on;
}

const std::vector<ShownBox>& Dialogs::shown() {
    return record;
}

void Dialogs::reset() {
    answers.clear();
    fileNames.clear();
    record.clear();
}
