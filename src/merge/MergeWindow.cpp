/*
 * Builds the merge dialog and keeps its list boxes, buttons and in-place editor in step with
 * lists_, its own copy of the merge data. A button's handler reads the selected rows, lets lists_
 * do the work, redraws the boxes from it through showLists, and then selects a row and sets the
 * buttons again. Redrawing and selecting from code run with the box's signals blocked, so the
 * handlers must set the buttons themselves. Focus moving into a list, caught by eventFilter,
 * decides which buttons apply. load must come before a merge, which does nothing without a job ID
 * counter.
 */
#include "merge/MergeWindow.h"

#include "platform/MessageBox.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the widget in its own type, so that creating, naming and storing it stay one expression.
template <typename T> T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TForm_Merge::TForm_Merge(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Merge"));
    setWindowTitle(QStringLiteral("Merge"));
    ListBox1 = named(new QListWidget(this), "ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox2 = named(new QListWidget(this), "ListBox2");
    ListBox3 = named(new QListWidget(this), "ListBox3");
    for (QListWidget* box : {ListBox1, ListBox2, ListBox3}) {
        box->installEventFilter(this);
        // A long path gives way at its start, so that the file's name and what it carries stay in view.
        box->setTextElideMode(Qt::ElideLeft);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    button_merge = named(new QPushButton(QStringLiteral("Merge"), this), "button_merge");
    button_split = named(new QPushButton(QStringLiteral("Split"), this), "button_split");
    Button_up = named(new QPushButton(QStringLiteral("Move Up"), this), "Button_up");
    button_down = named(new QPushButton(QStringLiteral("Move Down"), this), "button_down");
    Button_OK = named(new QPushButton(QStringLiteral("OK"), this), "Button_OK");
    button_cancel = named(new QPushButton(QStringLiteral("Cancel"), this), "button_cancel");
    YCLButton_1 = named(new QToolButton(this), "YCLButton_1");
    YCLButton_1->setArrowType(Qt::RightArrow);
    YCLButton2 = named(new QToolButton(this), "YCLButton2");
    YCLButton2->setArrowType(Qt::LeftArrow);
    // The in-place editor floats over ListBox2's entry.
    Edit1 = named(new QLineEdit(ListBox2->viewport()), "Edit1");
    Edit1->setFrame(false);
    Edit1->hide();
    Edit1->installEventFilter(this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Files"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Merged items"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Files of the merged item"), this), 0, 3);
    grid->addWidget(ListBox1, 1, 0);
    grid->addWidget(ListBox2, 1, 1);
    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(YCLButton_1);
    arrows->addWidget(YCLButton2);
    arrows->addStretch();
    grid->addLayout(arrows, 1, 2);
    grid->addWidget(ListBox3, 1, 3);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {button_merge, button_split, Button_up, button_down})
        row->addWidget(b);
    row->addStretch();
    row->addWidget(Button_OK);
    row->addWidget(button_cancel);
    grid->addLayout(row, 2, 0, 1, 4);

    connect(button_merge, &QPushButton::clicked, this, &TForm_Merge::button_mergeClick);
    connect(button_split, &QPushButton::clicked, this, &TForm_Merge::button_splitClick);
    connect(YCLButton_1, &QToolButton::clicked, this, &TForm_Merge::YCLButton_1Click);
    connect(YCLButton2, &QToolButton::clicked, this, &TForm_Merge::YCLButton2Click);
    connect(Button_up, &QPushButton::clicked, this, &TForm_Merge::Button_upClick);
    connect(button_down, &QPushButton::clicked, this, &TForm_Merge::button_downClick);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // ListBox1 and ListBox3 report every change of selection, including one made by code, unless
    // their signals are blocked. ListBox2 reports clicks, so clearing its selection from code
    // starts no handler.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TForm_Merge::ListBox1Click);
    connect(ListBox2, &QListWidget::itemClicked, this, &TForm_Merge::ListBox2Click);
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, &TForm_Merge::startRename);
    connect(ListBox3, &QListWidget::itemSelectionChanged, this, &TForm_Merge::ListBox3Click);
    connect(Edit1, &QLineEdit::editingFinished, this, &TForm_Merge::Edit1Exit);
    resize(760, 360);
}

// The lists are copied, so the caller's object stays as it was until the caller reads lists(). The
// counter is kept as a pointer and must outlive the merges made here. The buttons are not set
// here: that happens in FormActivate when the window is shown.
void TForm_Merge::load(const merge::MergeLists& lists, int* nextJobId) {
    lists_ = lists;
    nextJobId_ = nextJobId;
    // An editor still open would belong to a row of the lists just replaced.
    Edit1->hide();
    showLists();
}

// Row i of the box is entry i of the list, which lets the handlers pass row numbers straight to
// lists_. The selection is lost, so callers select a row again where they need one. With signals
// blocked, clear() cannot run a selection handler while the box is half filled. A text "/v/a.mp4"
// with the note "crop" becomes two lines, the second being "    [crop]".
void TForm_Merge::refill(QListWidget* box, const merge::PairedList& list) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (int i = 0; i < list.size(); ++i) {
        // A file's own clip, crop and effect go with it into the merged item: its row says so on a line
        // of its own.
        const QString note = merge::editNote(lists_.Edits.value(list.ids[i]));
        box->addItem(note.isEmpty() ? list.text[i] : list.text[i] + QStringLiteral("\n    [%1]").arg(note));
        box->item(i)->setToolTip(box->item(i)->text());
    }
}

void TForm_Merge::showLists() {
    refill(ListBox1, lists_.ListBox1);
    refill(ListBox2, lists_.ListBox2);
    refill(ListBox3, lists_.ListBox3);
}

// Walks the rows from top to bottom, so the result is ascending whatever order the user clicked
// them in.
std::vector<int> TForm_Merge::selectedRows(QListWidget* box) const {
    std::vector<int> rows;
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// Goes by the selection and not by currentRow(), because a list keeps its current row after
// clearSelection(). The topmost row counts when several are selected; -1 means none.
int TForm_Merge::selectedRow(QListWidget* box) const {
    const std::vector<int> rows = selectedRows(box);
    return rows.empty() ? -1 : rows.front();
}

// Replaces the selection without running the list's handler. A row outside the list, such as -1
// for the last row of an empty list, changes nothing.
void TForm_Merge::selectRow(QListWidget* box, int row) {
    const QSignalBlocker quiet(box);
    if (row >= 0 && row < box->count())
        box->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TForm_Merge::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

// Sets the buttons afresh each time the window is shown, since load fills the boxes without
// running any handler that would.
void TForm_Merge::FormActivate() {
    Button_up->setEnabled(false);
    button_down->setEnabled(false);
    button_merge->setEnabled(selectedRows(ListBox1).size() >= 2);
    YCLButton2->setEnabled(ListBox3->count() >= 3);
    YCLButton_1->setEnabled(ListBox3->count() > 0 && ListBox1->count() > 0);
    button_split->setEnabled(selectedRow(ListBox2) >= 0);
}

// Merging needs two files or more, as the button's own enabling does, and the counter given to
// load.
void TForm_Merge::button_mergeClick() {
    const std::vector<int> rows = selectedRows(ListBox1);
    if (rows.size() < 2 || !nextJobId_)
        return;
    const int item = lists_.mergeFiles(rows, MergedItemCounter, *nextJobId_);
    showLists();
    // Focus goes first: entering ListBox2 runs ListBox2Enter, which sets button_split by the
    // selection, and the new item is not selected until the next step. That is why the button is
    // enabled explicitly afterwards.
    ListBox2->setFocus();
    selectRow(ListBox2, item);
    button_split->setEnabled(true);
    button_merge->setEnabled(false);
}

void TForm_Merge::button_splitClick() {
    const int item = selectedRow(ListBox2);
    if (item < 0)
        return;
    lists_.split(item);
    showLists();
    // The refill left no merged item selected, so there is nothing to split until the user picks
    // one.
    button_split->setEnabled(false);
}

void TForm_Merge::YCLButton_1Click() {
    if (lists_.CurrentMergedItem < 0 || ListBox1->count() == 0)
        return;
    // Read before the refill, which resets the current row.
    const int focused = ListBox1->currentRow();
    lists_.moveIn(selectedRows(ListBox1));
    showLists();
    YCLButton_1->setEnabled(ListBox1->count() > 0);
    const int count = ListBox1->count();
    // Selects the same position again, or the last row when the list became too short. With row 2
    // focused and 2 files left, 2 < 2 fails and row 1 is selected.
    if (count > 0)
        selectRow(ListBox1, focused >= 0 && focused < count ? focused : count - 1);
}

void TForm_Merge::YCLButton2Click() {
    if (lists_.CurrentMergedItem < 0)
        return;
    lists_.moveOut(selectedRow(ListBox3));
    showLists();
    // Three is the least from which one file can leave and still keep two, the number a merge
    // starts with.
    YCLButton2->setEnabled(ListBox3->count() >= 3);
    if (selectedRow(ListBox3) < 0)
        selectRow(ListBox3, ListBox3->count() - 1);
    ListBox1->clearSelection();
}

// Moves the selected input one place towards the start; the first row has nowhere to go. The
// selection follows the file, and because selectRow is silent the buttons are set here. From row 2
// the file lands on row 1, so Button_up stays enabled; from row 1 it lands on row 0 and the button
// goes off.
void TForm_Merge::Button_upClick() {
    const int row = selectedRow(ListBox3);
    if (row <= 0)
        return;
    lists_.move(row, true);
    showLists();
    selectRow(ListBox3, row - 1);
    Button_up->setEnabled(row - 1 > 0);
    button_down->setEnabled(true);
}

void TForm_Merge::button_downClick() {
    const int row = selectedRow(ListBox3);
    if (row < 0 || row >= ListBox3->count() - 1)
        return;
    lists_.move(row, false);
    showLists();
    selectRow(ListBox3, row + 1);
    // With 3 rows, a file moved from row 1 to row 2 fails 2 < 2 and the button goes off.
    button_down->setEnabled(row + 1 < ListBox3->count() - 1);
    Button_up->setEnabled(true);
}

void TForm_Merge::startRename() {
    const int row = selectedRow(ListBox2);
    if (row < 0 || Edit1->isVisible())
        return;
    // The rectangle is in viewport coordinates and Edit1 is a child of the viewport, so it needs
    // no mapping.
    const QRect r = ListBox2->visualItemRect(ListBox2->item(row));
    Edit1->setGeometry(r.left() + 2, r.top() + 3, ListBox2->viewport()->width() - 3, r.height() - 2);
    // The name comes from lists_, because the row's text in the box may carry a note on a second
    // line.
    Edit1->setText(lists_.ListBox2.text[row]);
    Edit1->show();
    Edit1->raise();
    Edit1->setFocus();
}

// Ends the renaming. Return, the loss of focus and editingFinished can all lead here for one edit;
// the first call hides Edit1 and later ones stop at the visibility check.
void TForm_Merge::Edit1Exit() {
    if (!Edit1->isVisible())
        return;
    const int row = selectedRow(ListBox2);
    if (row < 0)
        return;
    const QString name = Edit1->text();
    // Hidden first: the message below takes the focus, which would end the editing a second time.
    Edit1->hide();
    ListBox2->setFocus();
    if (name.trimmed().isEmpty()) {
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QStringLiteral("A merged item needs a name; it keeps the name \"%1\".")
                                  .arg(lists_.ListBox2.text[row]),
                              this);
        return;
    }
    lists_.rename(row, name);
    ListBox2->item(row)->setText(name);
}

// One file is enough to join the inputs shown in ListBox3, but a new merged item takes two.
void TForm_Merge::ListBox1Click() {
    const int selected = static_cast<int>(selectedRows(ListBox1).size());
    button_merge->setEnabled(selected >= 2);
    YCLButton_1->setEnabled(selected >= 1 && ListBox3->count() > 0);
}

// The buttons are set after the clearing, because clearing a selection in ListBox3 runs
// ListBox3Click, which sets several of the same buttons.
void TForm_Merge::ListBox1Enter() {
    ListBox2->clearSelection();
    ListBox3->clearSelection();
    YCLButton_1->setEnabled(ListBox3->count() > 0 && ListBox1->count() > 0 && ListBox1->currentRow() >= 0);
    for (QWidget* w : std::initializer_list<QWidget*>{Button_up, button_down, YCLButton2, button_split})
        w->setEnabled(false);
    button_merge->setEnabled(selectedRows(ListBox1).size() >= 2);
}

// Refills ListBox3 alone: showLists would rebuild ListBox2 too and drop the selection just made.
void TForm_Merge::ListBox2Click() {
    button_split->setEnabled(false);
    const int item = selectedRow(ListBox2);
    if (item < 0)
        return;
    lists_.showItem(item);
    refill(ListBox3, lists_.ListBox3);
    button_split->setEnabled(true);
}

// As in ListBox1Enter, the clearing comes first, since the handlers it can start change these
// buttons.
void TForm_Merge::ListBox2Enter() {
    ListBox1->clearSelection();
    ListBox3->clearSelection();
    button_split->setEnabled(selectedRow(ListBox2) >= 0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Button_up, button_down, button_merge, YCLButton_1, YCLButton2})
        w->setEnabled(false);
}

// Serves both a change of selection and the arrival of focus. ListBox1 is silenced because
// clearing it would run ListBox1Click; ListBox2 has no handler for that.
void TForm_Merge::ListBox3Click() {
    {
        const QSignalBlocker quiet(ListBox1);
        ListBox1->clearSelection();
    }
    ListBox2->clearSelection();
    const int row = selectedRow(ListBox3);
    Button_up->setEnabled(row > 0);
    button_down->setEnabled(row >= 0 && row < ListBox3->count() - 1);
    for (QWidget* w : std::initializer_list<QWidget*>{button_merge, button_split, YCLButton_1})
        w->setEnabled(false);
    YCLButton2->setEnabled(row >= 0 && ListBox3->count() >= 3);
}

// Focus events are observed and passed on, so the widgets still handle them. The keys acted on
// here are consumed, because a Return that reaches the dialog would press its default button.
bool TForm_Merge::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == ListBox1)
            ListBox1Enter();
        else if (watched == ListBox2)
            ListBox2Enter();
        else if (watched == ListBox3)
            ListBox3Click();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == ListBox2 && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
            startRename();
            return true;
        }
        // Up and Down finish the renaming just as Return does.
        if (watched == Edit1 &&
            (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Up || key == Qt::Key_Down)) {
            Edit1Exit();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == Edit1) {
        Edit1Exit();
    }
    return QDialog::eventFilter(watched, event);
}
