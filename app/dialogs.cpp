// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs.h"

#include "fileio/paths.h"
#include "shell/award.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>

namespace {

// Replies queued for the boxes, taken from the front in the order they were added. messageBox,
// choiceBox, report and award all draw on this one queue, so a test must queue them in the order
// in which the boxes will come up.
std::deque<shell::box_answer> answers;
// Read by choiceBox alone, which looks here before it looks at the answers.
std::deque<int> choices;
// The settings dialog looks only here: a queued answer does not close it.
std::deque<std::optional<QString>> addresses;
// Shared by openFile and openFiles: one entry answers one dialog, whichever of the two asks first.
std::deque<QString> fileNames;
// Grows while recording is on and is emptied only by reset. The settings and file dialogs add
// nothing to it.
std::vector<ShownBox> record;
bool recording = false;

// A message box that, when asked, refuses Esc and the title bar's close
// button, as a question without a Cancel button must.
class Box : public QMessageBox {
public:
    explicit Box(bool dismissable) : dismissable(dismissable) {}

protected:
    // The refused key is accepted, not passed on, so neither the base class nor a parent widget
    // gets to act on it.
    void keyPressEvent(QKeyEvent* event) override {
        if (!dismissable && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    // An ignored close event leaves the box open, so exec goes on until a button is pressed.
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

// The box owns the button; the pointer is returned so that the caller can make it the default and
// compare it with clickedButton afterwards.
QPushButton* addPlainButton(QMessageBox& box, const QString& text, QMessageBox::ButtonRole role) {
    QPushButton* button = box.addButton(text, role);
    // Some styles put icons on dialog buttons; these boxes have none.
    button->setIcon(QIcon());
    return button;
}

// A row of the award view: its number columns sort by their numbers, the
// others by their text as the language orders it.
class AwardItem : public QTreeWidgetItem {
public:
    // Columns 0 and 1 hold the code and the name, columns 2 to 4 the numbers, so keys[0] belongs
    // to column 2 and keys[2] to column 4.
    static constexpr int firstNumber = 2;
    // The values behind the three number cells. Compared as text, "10" would come before "9";
    // compared by these, 9 comes first.
    std::array<std::uint64_t, 3> keys{};

    // The tree calls this when it sorts, for the top rows and for the districts under each of them
    // alike.
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item not yet in a tree has no sort column and is compared by its code.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const auto* row = dynamic_cast<const AwardItem*>(&other);
        if (row && column >= firstNumber && column < firstNumber + 3) {
            const std::size_t at = static_cast<std::size_t>(column - firstNumber);
            if (keys[at] != row->keys[at])
                return keys[at] < row->keys[at];
            // Rows with equal numbers are ordered by their codes, so that their order does not
            // depend on how they stood before the sort.
            return text(0) < other.text(0);
        }
        return text(column).localeAwareCompare(other.text(column)) < 0;
    }
};

// Builds the item for one row and, by calling itself, the items of its districts below it. The
// item returned has no owner yet: the caller must add it to a parent item or to the tree.
AwardItem* awardItem(const shell::award_row& row) {
    auto* item = new AwardItem;
    // In the order of the columns. The pointers only borrow the strings of `row`, which outlives
    // this call.
    const std::string* cells[] = {&row.code, &row.name, &row.worked, &row.confirmed, &row.contacts};
    for (int column = 0; column < 5; ++column)
        item->setText(column, QString::fromStdString(*cells[column]));
    for (int column = AwardItem::firstNumber; column < 5; ++column)
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    item->keys = row.keys;
    // Only a row without districts of its own is marked; a row that opens to districts keeps its
    // plain look even when its needed flag is set.
    if (row.needed && row.districts.empty()) {
        // A district still needed stands out.
        QFont bold = item->font(2);
        bold.setBold(true);
        item->setFont(2, bold);
        item->setForeground(2, QBrush(Qt::darkRed));
    }
    for (const shell::award_row& district : row.districts)
        item->addChild(awardItem(district));
    return item;
}

// A piece of `word` no wider than `limit`: a long path breaks after a
// separator of folders ('/', and '\\' on Windows) where one fits, else
// wherever the limit falls, inside a name too.
qsizetype fittingLength(const QFontMetrics& metrics, const QString& word, int limit) {
    // At least one character is taken even if it alone is wider than the limit. Without that the
    // loop in wrapped, which cuts off this many each time, would never end.
    qsizetype fit = 1;
    while (fit < word.size() && metrics.horizontalAdvance(word.left(fit + 1)) <= limit)
        ++fit;
    // Looks back from the last character that fits. For "/home/user/log.adi" with 13 characters
    // fitting, the search starts at index 12, stops at the separator at index 10 and gives 11, so
    // the line is "/home/user/". A separator at index 0 does not count, as it would leave a line
    // of one character.
    qsizetype slash = fit - 1;
    // The test for ASCII must come before the cast: narrowed to a char, the Cyrillic letter U+042F
    // would become 0x2F, which is '/'.
    while (slash > 0 && !(word[slash].unicode() < 0x80 &&
                          fileio::is_separator(static_cast<char>(word[slash].unicode()))))
        --slash;
    return slash > 0 && slash + 1 < fit ? slash + 1 : fit;
}

// `text` broken into lines no wider than `limit` at blanks (and inside a
// word longer than a line), its own line breaks kept.
QStringList wrapped(const QFontMetrics& metrics, const QString& text, int limit) {
    // Fills each line with as many words as fit before it starts the next. Only '\n' ends a
    // paragraph here, so callers turn CR LF into LF first.
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        // The word is a copy because the loop below cuts pieces off its front. An empty paragraph
        // gives one empty word and so an empty line, which keeps blank lines in the text.
        for (QString word : paragraph.split(QLatin1Char(' '))) {
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (metrics.horizontalAdvance(joined) <= limit) {
                line = joined;
                continue;
            }
            // The line so far is finished before a long word is cut, so the pieces of that word
            // start on a line of their own.
            if (!line.isEmpty())
                lines << line;
            while (metrics.horizontalAdvance(word) > limit) {
                const qsizetype cut = fittingLength(metrics, word, limit);
                lines << word.left(cut);
                word = word.mid(cut);
            }
            // What is left of the word opens the next line, and the words after it may still join
            // it.
            line = word;
        }
        lines << line;
    }
    return lines;
}

// The text wrapped to at most about sixty characters a line, and the label
// kept at least as large as those lines, so that the box takes their size
// whatever the style and the scale: nothing is cut at the side or the end.
void fitText(QMessageBox& box) {
    // The name Qt gives the text label inside a message box. If no label has it, the text stays as
    // it was set and Qt sizes the box.
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics = label->fontMetrics();
    // With an average character of 7 pixels the limit is 420 pixels; wide letters give fewer than
    // sixty to a line, narrow ones more.
    const int limit = metrics.averageCharWidth() * 60;
    const QStringList lines = wrapped(metrics, box.text(), limit);
    box.setText(lines.join(QLatin1Char('\n')));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    // Wide enough that the title bar shows the caption whole.
    width = std::max(width, metrics.averageCharWidth() * 40);
    // The breaks are already in the text: a second wrapping by the label could add lines that the
    // height below does not count.
    label->setWordWrap(false);
    // The margin counts on both sides, and two pixels are to spare. Three lines of 16 pixels with
    // no margin need a height of 50.
    label->setMinimumSize(width + 2 * label->margin() + 2,
                          static_cast<int>(lines.size()) * metrics.lineSpacing() +
                              2 * label->margin() + 2);
}

// A box without an icon: the text centred over the whole width of the box,
// with no indent kept for an icon.
void layOutText(QMessageBox& box) {
    // Every box gets its text fitted, with or without an icon; only the centring below is for
    // those without. Call this after the text, icon and buttons are set, since it reads the text,
    // the icon and the finished grid.
    fitText(box);
    if (box.icon() != QMessageBox::NoIcon)
        return;
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // Relies on Qt laying out its message box in a grid. If it does not, the box keeps Qt's own
    // arrangement.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!label || !grid)
        return;
    for (int i = 0; i < grid->count(); ++i)
        if (QSpacerItem* indent = grid->itemAt(i)->spacerItem())
            indent->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    int row = 0, column = 0, rows = 1, columns = 1;
    // The position has to be read before the label is removed, as the grid no longer knows it
    // afterwards.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
    grid->removeWidget(label);
    // Back in the same row, but from column 0 across all columns, so that centring is measured
    // over the whole width.
    grid->addWidget(label, row, 0, rows, grid->columnCount());
    label->setAlignment(Qt::AlignCenter);
}

} // namespace

shell::box_answer Dialogs::messageBox(const QString& text, const QString& caption,
                                      shell::box_kind kind, const BoxButtons& buttons) {
    using shell::box_answer;
    // Recorded before a queued answer can return, and with the text as the caller passed it, CR LF
    // included.
    if (recording)
        record.push_back({text, caption, kind});
    // The queued answer is returned as it stands, whatever the kind of box.
    if (!answers.empty()) {
        const box_answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    const bool question = kind == shell::box_kind::yes_no;
    Box box(!question);
    box.setWindowTitle(caption);
    // Plain text, so that a '<' in a file name or a message is shown and not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box.setIcon(kind == shell::box_kind::error ? QMessageBox::Critical : QMessageBox::NoIcon);
    if (!question) {
        QPushButton* ok = addPlainButton(box, buttons.ok, QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        // Esc and the title bar's button count as OK, the one result this kind of box has.
        box.setEscapeButton(ok);
        layOutText(box);
        box.exec();
        return box_answer::ok;
    }
    // No escape button is set for a question: Box itself turns away Esc and the close button.
    QPushButton* yes = addPlainButton(box, buttons.yes, QMessageBox::YesRole);
    addPlainButton(box, buttons.no, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    layOutText(box);
    box.exec();
    // Yes must have been pressed to be returned; anything else counts as No.
    return box.clickedButton() == yes ? box_answer::yes : box_answer::no;
}

int Dialogs::choiceBox(const QString& text, const QString& caption,
                       const std::vector<QString>& buttons) {
    if (recording)
        record.push_back({text, caption, shell::box_kind::ok});
    // A queued choice goes before a queued answer and leaves the answers untouched for later
    // boxes.
    if (!choices.empty()) {
        const int index = choices.front();
        choices.pop_front();
        return index;
    }
    // The answer is used up but its value is not looked at: any of them gives the result of
    // Cancel.
    if (!answers.empty()) {
        answers.pop_front();
        return -1;
    }
    Box box(true);
    box.setWindowTitle(caption);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    box.setIcon(QMessageBox::NoIcon);
    std::vector<QPushButton*> pressed;
    // Of three buttons the first two get the accept role and the third the reject role. Styles
    // order buttons by role, so the place on the screen need not follow the index.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        pressed.push_back(addPlainButton(box, buttons[i],
                                         i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                 : QMessageBox::AcceptRole));
    // front and back need at least one button. With exactly one, it is both the default and the
    // Cancel.
    if (!pressed.empty()) {
        box.setDefaultButton(pressed.front());
        box.setEscapeButton(pressed.back());
    }
    layOutText(box);
    box.exec();
    // Leaves out the last button, the Cancel. Written as i + 1 < size because size - 1 would wrap
    // round for an empty list.
    for (std::size_t i = 0; i + 1 < pressed.size(); ++i)
        if (box.clickedButton() == pressed[i])
            return static_cast<int>(i);
    return -1;
}

bool Dialogs::settings(shell::settings_form& form) {
    // A queued address must pass the same check as a typed one. Where the real dialog would stay
    // open, a refused address returns false at once and leaves form.url alone.
    if (!addresses.empty()) {
        const std::optional<QString> address = addresses.front();
        addresses.pop_front();
        if (!address || !form.check(address->toStdString()).empty())
            return false;
        form.url = address->toStdString();
        return true;
    }
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("SettingsDialog"));
    dialog.setWindowTitle(QString::fromStdString(form.caption));
    auto* label = new QLabel(QString::fromStdString(form.url_label), &dialog);
    auto* field = new QLineEdit(QString::fromStdString(form.url), &dialog);
    field->setObjectName(QStringLiteral("UrlEdit"));
    // A mnemonic in the label's text moves the focus to the field.
    label->setBuddy(field);
    auto* hint = new QLabel(
        QString::fromStdString(form.hint).replace(QLatin1String("\r\n"), QLatin1String("\n")),
        &dialog);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    auto* problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("UrlProblem"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    QPalette red = problem->palette();
    red.setColor(QPalette::WindowText, Qt::darkRed);
    problem->setPalette(red);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* save =
        buttons->addButton(QString::fromStdString(form.save), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QString::fromStdString(form.cancel), QDialogButtonBox::RejectRole);
    for (QPushButton* button : {save, cancel})
        button->setIcon(QIcon());
    save->setDefault(true);
    // Save is refused with the reason until the address passes the check.
    const auto why = [&form, field] { return form.check(field->text().toStdString()); };
    // The address the dialog opens with is checked too, so a reason may show before anything is
    // typed.
    problem->setText(QString::fromStdString(why()));
    // Connected to the button's click and not to the button box's accepted signal, so that a
    // refused address leaves the dialog open. The captured references stay valid because exec
    // returns before these locals go.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        const std::string reason = why();
        problem->setText(QString::fromStdString(reason));
        if (reason.empty())
            dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(hint);
    layout->addWidget(problem);
    layout->addWidget(buttons);
    const QFontMetrics metrics(field->font());
    field->setMinimumWidth(metrics.averageCharWidth() * 60);
    field->setFocus();
    // form.url is written only after Save went through, so cancelling leaves the form as it came.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    form.url = field->text().toStdString();
    return true;
}

void Dialogs::report(const QString& text, const QString& caption, const QString& ok) {
    if (recording)
        record.push_back({text, caption, shell::box_kind::ok});
    // Only the presence of an answer matters here; its value is dropped.
    if (!answers.empty()) {
        answers.pop_front();
        return;
    }
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    auto* view = new QPlainTextEdit(&dialog);
    view->setReadOnly(true);
    // Long lines scroll sideways, since wrapping would break up columns lined up in the fixed
    // font.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* button = buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    button->setIcon(QIcon());
    button->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    // About eighty columns and twenty-five lines, whatever the font's size.
    const QFontMetrics metrics(view->font());
    dialog.resize(metrics.averageCharWidth() * 84, metrics.lineSpacing() * 27);
    // The focus goes to the button and not to the text, so Enter or Space closes the report at
    // once.
    button->setFocus();
    dialog.exec();
}

void Dialogs::award(shell::award_view& view) {
    // Line breaks are converted for the label only; the record below keeps the summary as the view
    // gave it.
    const QString summary =
        QString::fromStdString(view.summary).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (recording)
        record.push_back({QString::fromStdString(view.summary),
                          QString::fromStdString(view.caption), shell::box_kind::ok});
    if (!answers.empty()) {
        answers.pop_front();
        return;
    }
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("AwardDialog"));
    dialog.setWindowTitle(QString::fromStdString(view.caption));
    auto* totals = new QLabel(summary, &dialog);
    totals->setTextFormat(Qt::PlainText);
    auto* table = new QTreeWidget(&dialog);
    table->setObjectName(QStringLiteral("AwardTable"));
    QStringList headers;
    for (const std::string& column : view.columns)
        headers << QString::fromStdString(column);
    table->setHeaderLabels(headers);
    table->setRootIsDecorated(true);
    table->setUniformRowHeights(true);
    table->setAlternatingRowColors(true);
    // The rows are gathered and added in one call while sorting is still off, so the table is not
    // sorted again for each row. Once added, the table owns them.
    QList<QTreeWidgetItem*> rows;
    for (const shell::award_row& oblast : view.oblasts)
        rows << awardItem(oblast);
    table->addTopLevelItems(rows);
    table->setSortingEnabled(true);
    table->sortByColumn(0, Qt::AscendingOrder);
    for (int column = 0; column < table->columnCount(); ++column)
        table->resizeColumnToContents(column);
    // The codes of districts stand one level in, closed at first: the code
    // column is sized for them too.
    const QFontMetrics codes(table->font());
    // Takes the wider of the measured column and the room for a district's code. With an
    // indentation of 20, a code 40 pixels wide and an average character of 7, that room is 40 + 40
    // + 14 = 94 pixels.
    table->setColumnWidth(
        0, std::max(table->columnWidth(0), 2 * table->indentation() +
                                               codes.horizontalAdvance(QStringLiteral("WW-00")) +
                                               codes.averageCharWidth() * 2));
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* save =
        buttons->addButton(QString::fromStdString(view.save_csv), QDialogButtonBox::ActionRole);
    QPushButton* close =
        buttons->addButton(QString::fromStdString(view.close), QDialogButtonBox::AcceptRole);
    // Without this, Save would become the default button when it has the focus; now Enter closes
    // the view wherever the focus is.
    for (QPushButton* button : {save, close}) {
        button->setIcon(QIcon());
        button->setAutoDefault(false);
    }
    close->setDefault(true);
    // Save has the action role, which does not close the dialog, so the view stays open and can be
    // saved again. Nothing happens when view.save is empty.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&view] {
        if (view.save)
            view.save();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(totals);
    layout->addWidget(table, 1);
    layout->addWidget(buttons);
    const QFontMetrics metrics(table->font());
    // Wide enough for all columns with 40 pixels to spare, and never below ninety average
    // characters.
    dialog.resize(std::max(metrics.averageCharWidth() * 90, table->header()->length() + 40),
                  metrics.lineSpacing() * 30);
    table->setFocus();
    dialog.exec();
}

namespace {

// Runs the file dialog. Qt's own dialog completes a typed name from the
// folder, which it reads in the background: when Enter closes the dialog
// before the folder is read, the completer shows its list afterwards, over
// the window, and that list takes every key until Escape. Forgetting what
// was typed keeps it from completing once the folder is read.
int runFileDialog(QFileDialog& dialog) {
    // The completers are dealt with only after the dialog has closed, and the result is kept
    // meanwhile. A dialog without completers passes through unchanged.
    const int result = dialog.exec();
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        completer->popup()->hide();
    }
    return result;
}

} // namespace

// `chosen` is written only when true is returned, so a cancelled dialog leaves the caller's value
// as it was.
bool Dialogs::openFile(QFileDialog& dialog, QString& chosen) {
    if (!fileNames.empty()) {
        QString name = fileNames.front();
        fileNames.pop_front();
        if (name.isEmpty())
            return false;
        chosen = name;
        return true;
    }
    // The dialog runs first, then its selection is read; a confirmed dialog with nothing selected
    // counts as cancelled.
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().constFirst();
    return true;
}

bool Dialogs::openFiles(QFileDialog& dialog, QStringList& chosen) {
    if (!fileNames.empty()) {
        const QString names = fileNames.front();
        fileNames.pop_front();
        if (names.isEmpty())
            return false;
        // "a.adi\nb.adi" gives two names, a name without a line break a list of one.
        chosen = names.split(QLatin1Char('\n'));
        return true;
    }
    if (runFileDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles();
    return true;
}

void Dialogs::setNextAnswer(shell::box_answer answer) {
    answers.push_back(answer);
}

void Dialogs::setNextChoice(int index) {
    choices.push_back(index);
}

void Dialogs::setNextAddress(std::optional<QString> address) {
    addresses.push_back(std::move(address));
}

void Dialogs::setNextFileName(const QString& name) {
    fileNames.push_back(name);
}

// Switching it off keeps what was recorded so far.
void Dialogs::setRecording(bool on) {
    recording = on;
}

// A reference to the live record: later boxes add to it and reset empties it, so copy it to keep a
// state.
const std::vector<ShownBox>& Dialogs::shown() {
    return record;
}

// The recording switch is not touched: if it was on, the next box is recorded again.
void Dialogs::reset() {
    answers.clear();
    choices.clear();
    addresses.clear();
    fileNames.clear();
    record.clear();
}
