/*
 * Builds the tracks dialog and keeps it in step with a TrackPicker, which holds the choice and
 * rules on what may be checked or moved. setPicker has to run before the window shows: it takes a
 * working copy and a second one for Cancel, and showPicker fills the widgets from the working
 * copy. The user's changes go to picker_, and the list is written again from it where one change
 * can affect other rows. updating_ tells such writes from the user's own, since the list signals
 * both alike. done restores the opening state unless the result is Accepted.
 */
#include "tracks/TracksWindow.h"

#include "tracks/TrackRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A push button that is never drawn as the default: the focus frame alone shows where the keyboard is.
QPushButton* pushButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A push button in a QDialog starts with this on. With it off, the button leaves Enter to
    // keyPressEvent of the window.
    b->setAutoDefault(false);
    return b;
}

QString details(const media::TrackInfo& t) {
    QStringList parts;
    if (t.Kind == media::TrackKind::Audio) {
        // A count of 0 adds nothing. Six channels at 48000 give "6 channels, 48000 Hz".
        if (t.Channels == 1)
            parts << QStringLiteral("Mono");
        else if (t.Channels == 2)
            parts << QStringLiteral("Stereo");
        else if (t.Channels > 2)
            parts << QStringLiteral("%1 channels").arg(t.Channels);
        if (t.SampleRate > 0)
            parts << QStringLiteral("%1 Hz").arg(t.SampleRate);
    } else {
        // Every kind but audio is described as a subtitle; a forced one made of images gives
        // "Pictures, forced".
        parts << (t.TextSubtitle ? QStringLiteral("Text") : QStringLiteral("Pictures"));
        if (t.Forced)
            parts << QStringLiteral("forced");
    }
    return parts.join(QStringLiteral(", "));
}

QString noteText(const tracks::TrackPicker& p) {
    QStringList notes;
    if (!p.picture()) {
        if (p.audioRows() > 1)
            notes << QStringLiteral(
                "This output is sound only and takes one audio track: checking one unchecks the other.");
        // The picker's rows are audio first, then subtitles, so a total above the audio count
        // means there are subtitles.
        if (p.rowCount() > p.audioRows())
            notes << QStringLiteral("Subtitles cannot go into a sound-only output.");
    } else {
        if (!p.severalAudio() && p.audioRows() > 1)
            notes << QStringLiteral("This output takes one audio track: checking one unchecks the other.");
        if (p.unavailableSubtitles())
            notes << QStringLiteral(
                "Grey subtitles cannot be tracks of this output, but they can be burned in.");
    }
    return notes.join(QLatin1Char(' '));
}

} // namespace

TForm_tracks::TForm_tracks(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_tracks"));
    setWindowTitle(QStringLiteral("Tracks"));
    // CustomizeWindowHint drops the default title bar buttons and leaves the title, so the window
    // is meant to end through OK, Cancel or the keyboard.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);

    Label_list = new QLabel(
        QStringLiteral("Check the tracks the output keeps. Checked tracks go into it in this order."), this);
    Label_list->setObjectName(QStringLiteral("Label_list"));

    TrackList = new QTreeWidget(this);
    TrackList->setObjectName(QStringLiteral("TrackList"));
    TrackList->setColumnCount(6);
    TrackList->setHeaderLabels({QStringLiteral("Track"), QStringLiteral("Kind"), QStringLiteral("Codec"),
                                QStringLiteral("Language"), QStringLiteral("Title"),
                                QStringLiteral("Details")});
    TrackList->setRootIsDecorated(false);
    TrackList->setAllColumnsShowFocus(true);
    TrackList->setUniformRowHeights(true);
    TrackList->setSelectionMode(QAbstractItemView::SingleSelection);
    TrackList->header()->setSectionsMovable(false);
    TrackList->header()->setStretchLastSection(true);
    TrackList->setColumnWidth(NumberColumn, 64);
    TrackList->setColumnWidth(KindColumn, 70);
    TrackList->setColumnWidth(CodecColumn, 90);
    TrackList->setColumnWidth(LanguageColumn, 72);
    TrackList->setColumnWidth(TitleColumn, 130);
    TrackList->setMinimumSize(580, 190);
    // Its selected row looks the same with the focus or without: the frame tells.
    TrackList->setStyleSheet(
        QStringLiteral("QTreeWidget { border: 1px solid rgb(199,211,216); padding: 1px; }"
                       "QTreeWidget:focus { border: 2px solid rgb(40,118,212); padding: 0px; }"));
    // Both signals also come when the program fills the list, so their handlers check updating_
    // first.
    connect(TrackList, &QTreeWidget::itemChanged, this, &TForm_tracks::TrackListItemChanged);
    connect(TrackList, &QTreeWidget::currentItemChanged, this, &TForm_tracks::TrackListCurrentChanged);

    Button_up = pushButton("Button_up", QStringLiteral("&Up"), this);
    Button_up->setIcon(QIcon(QStringLiteral(":/images/btn_up.png")));
    Button_up->setToolTip(QStringLiteral("Move the track up within its kind"));
    Button_down = pushButton("Button_down", QStringLiteral("&Down"), this);
    Button_down->setIcon(QIcon(QStringLiteral(":/images/btn_down.png")));
    Button_down->setToolTip(QStringLiteral("Move the track down within its kind"));
    connect(Button_up, &QPushButton::clicked, this, &TForm_tracks::Button_upClick);
    connect(Button_down, &QPushButton::clicked, this, &TForm_tracks::Button_downClick);

    Label_note = new QLabel(this);
    Label_note->setObjectName(QStringLiteral("Label_note"));
    Label_note->setWordWrap(true);

    Label_burn = new QLabel(QStringLiteral("&Burn in:"), this);
    Label_burn->setObjectName(QStringLiteral("Label_burn"));
    BurnIn = new QComboBox(this);
    BurnIn->setObjectName(QStringLiteral("BurnIn"));
    BurnIn->setMinimumWidth(240);
    BurnIn->setToolTip(QStringLiteral("Draws the subtitle into the picture. It stays a track of its own only "
                                      "when it is checked too."));
    // A label's shortcut works through its buddy: Alt+B moves the focus to the combo box.
    Label_burn->setBuddy(BurnIn);
    // activated comes only from the user's choice, not from setCurrentIndex, so showPicker can
    // refill the box without changing the picker.
    connect(BurnIn, &QComboBox::activated, this, &TForm_tracks::BurnInChange);

    KeepChapters = new QCheckBox(QStringLiteral("Keep &chapters"), this);
    KeepChapters->setObjectName(QStringLiteral("KeepChapters"));
    KeepTags = new QCheckBox(QStringLiteral("Keep &tags"), this);
    KeepTags->setObjectName(QStringLiteral("KeepTags"));
    KeepTags->setToolTip(QStringLiteral(
        "The title, artist and other tags of the source, and the languages and titles of its tracks"));
    // clicked, unlike toggled, is not sent by setChecked, so showPicker can set the boxes without
    // calling these handlers.
    connect(KeepChapters, &QCheckBox::clicked, this, &TForm_tracks::KeepChaptersClick);
    connect(KeepTags, &QCheckBox::clicked, this, &TForm_tracks::KeepTagsClick);

    Button_OK = pushButton("Button_OK", QStringLiteral("OK"), this);
    button_cancel = pushButton("button_cancel", QStringLiteral("Cancel"), this);
    for (QPushButton* b : {Button_OK, button_cancel})
        b->setMinimumSize(80, 28);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* moves = new QVBoxLayout;
    moves->addWidget(Button_up);
    moves->addWidget(Button_down);
    moves->addStretch(1);
    auto* list = new QHBoxLayout;
    list->addWidget(TrackList, 1);
    list->addLayout(moves);

    auto* burn = new QHBoxLayout;
    burn->addWidget(Label_burn);
    burn->addWidget(BurnIn);
    burn->addSpacing(20);
    burn->addWidget(KeepChapters);
    burn->addSpacing(12);
    burn->addWidget(KeepTags);
    burn->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(button_cancel);

    // This layout belongs to the window and takes over the nested ones added to it, so none of
    // them is deleted by hand.
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(10, 10, 10, 10);
    all->setSpacing(8);
    all->addWidget(Label_list);
    all->addLayout(list);
    all->addWidget(Label_note);
    all->addLayout(burn);
    all->addSpacing(4);
    all->addLayout(buttons);
    // Holds the window at its size hint, so it grows and shrinks by itself as showPicker shows or
    // hides Label_note.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // Each call puts the second widget right after the first, so the calls have to run from front
    // to back.
    setTabOrder(TrackList, Button_up);
    setTabOrder(Button_up, Button_down);
    setTabOrder(Button_down, BurnIn);
    setTabOrder(BurnIn, KeepChapters);
    setTabOrder(KeepChapters, KeepTags);
    setTabOrder(KeepTags, Button_OK);
    setTabOrder(Button_OK, button_cancel);
}

void TForm_tracks::setPicker(const tracks::TrackPicker& picker) {
    // The two start equal. From here on the handlers change picker_ alone, and opened_ stays as
    // the state to go back to.
    picker_ = opened_ = picker;
    showPicker(0);
    TrackList->setFocus();
}

void TForm_tracks::showPicker(int current) {
    // Stays set until the widgets are filled; a half-built list must not be read back into the
    // picker.
    updating_ = true;
    TrackList->clear();
    for (const tracks::PickedTrack& row : picker_.rows()) {
        const media::TrackInfo& t = row.track;
        // With the list as its parent the item is appended and owned at once, so row numbers
        // follow picker_.rows(), and the setters below already raise itemChanged.
        auto* item = new QTreeWidgetItem(TrackList);
        // A track the output cannot carry shows grey and takes no check; it stays selectable for its order.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                       (row.available ? Qt::ItemIsUserCheckable : Qt::NoItemFlags));
        item->setText(NumberColumn, QString::number(t.Index));
        item->setText(KindColumn, t.Kind == media::TrackKind::Audio ? QStringLiteral("Audio")
                                                                    : QStringLiteral("Subtitle"));
        item->setText(CodecColumn, QString::fromStdString(t.Codec));
        item->setText(LanguageColumn, QString::fromStdString(t.Language));
        item->setText(TitleColumn, QString::fromStdString(t.Title));
        item->setText(DetailsColumn, details(t));
        // The tooltip shows the whole title where the column is too narrow for it.
        item->setToolTip(TitleColumn, item->text(TitleColumn));
        // The item itself stays enabled, so the list would draw it in normal colours; the disabled
        // look is set for each column.
        if (!row.available)
            for (int c = 0; c < TrackList->columnCount(); ++c)
                item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
    }
    // Needs an item for every picker row, so it comes after the loop.
    showChecks();
    // With an empty list 0 fails this test and no row becomes current.
    if (current >= 0 && current < TrackList->topLevelItemCount())
        TrackList->setCurrentItem(TrackList->topLevelItem(current));

    // The burn-in choices in stream order, whatever the list's order.
    BurnIn->clear();
    BurnIn->addItem(QStringLiteral("None"), -1);
    std::vector<media::TrackInfo> subtitles;
    // Subtitles follow the audio rows: with two audio tracks and three subtitles, i runs from 2 to
    // 4.
    for (int i = picker_.audioRows(); i < picker_.rowCount(); ++i)
        subtitles.push_back(picker_.rows()[size_t(i)].track);
    std::sort(subtitles.begin(), subtitles.end(),
              [](const media::TrackInfo& a, const media::TrackInfo& b) { return a.Index < b.Index; });
    for (const media::TrackInfo& t : subtitles)
        BurnIn->addItem(QStringLiteral("%1: %2").arg(t.Index).arg(tracks::trackText(t)), t.Index);
    // findData looks for the track index, not the position: with subtitles 2 and 4, burning 4
    // selects entry 2. A track that is not listed gives -1, which max turns into 0, "None".
    BurnIn->setCurrentIndex(std::max(0, BurnIn->findData(picker_.burn())));
    BurnIn->setEnabled(picker_.picture() && !subtitles.empty());
    Label_burn->setEnabled(BurnIn->isEnabled());

    KeepChapters->setChecked(picker_.chapters());
    KeepChapters->setEnabled(picker_.hasChapters());
    KeepTags->setChecked(picker_.tags());
    KeepTags->setEnabled(picker_.hasTags());

    const QString note = noteText(picker_);
    Label_note->setText(note);
    Label_note->setVisible(!note.isEmpty());
    // Has to be cleared before the next call, which does nothing while it is set; Up and Down
    // would keep the state of an earlier row.
    updating_ = false;
    TrackListCurrentChanged();
}

void TForm_tracks::showChecks() {
    // showPicker calls this in the middle of its own update, so the earlier value is put back; a
    // plain false would let its remaining changes through to the handlers.
    const bool wasUpdating = updating_;
    updating_ = true;
    for (int i = 0; i < picker_.rowCount(); ++i)
        TrackList->topLevelItem(i)->setCheckState(
            NumberColumn, picker_.rows()[size_t(i)].kept ? Qt::Checked : Qt::Unchecked);
    updating_ = wasUpdating;
}

void TForm_tracks::TrackListItemChanged(QTreeWidgetItem* item) {
    // Without this test every box that showChecks changes would call the handler again.
    if (updating_ || !item)
        return;
    const int row = TrackList->indexOfTopLevelItem(item);
    // A refused change, and the other audio track dropped for a kept one, show at once.
    picker_.setKept(row, item->checkState(NumberColumn) == Qt::Checked);
    showChecks();
}

void TForm_tracks::TrackListCurrentChanged() {
    if (updating_)
        return;
    // With no current item the row is -1, and canMove is asked with that.
    const int row = TrackList->indexOfTopLevelItem(TrackList->currentItem());
    Button_up->setEnabled(picker_.canMove(row, true));
    Button_down->setEnabled(picker_.canMove(row, false));
}

void TForm_tracks::moveCurrent(bool up) {
    const int row = TrackList->indexOfTopLevelItem(TrackList->currentItem());
    if (!picker_.canMove(row, up))
        return;
    // Refilling the list loses the current row, so the row that move returns is passed on as the
    // new one.
    showPicker(picker_.move(row, up));
}

void TForm_tracks::Button_upClick() {
    moveCurrent(true);
}

void TForm_tracks::Button_downClick() {
    moveCurrent(false);
}

void TForm_tracks::BurnInChange(int index) {
    // The item data holds the stream index, or -1 for "None"; the position in the box would name a
    // different track.
    picker_.setBurn(BurnIn->itemData(index).toInt());
}

void TForm_tracks::KeepChaptersClick() {
    picker_.setChapters(KeepChapters->isChecked());
}

void TForm_tracks::KeepTagsClick() {
    picker_.setTags(KeepTags->isChecked());
}

void TForm_tracks::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A button with the focus is pressed; anywhere else Enter is OK.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        (button && button->isEnabled() ? button : Button_OK)->click();
        // Stops here so that QDialog does not act on the same key a second time; other keys,
        // Escape among them, go on to it.
        return;
    }
    QDialog::keyPressEvent(event);
}

// accept() and reject() both end here, so Cancel and Escape take the same way back. The state is
// restored before QDialog::done, so whoever is told of the result already reads the right
// picker().
void TForm_tracks::done(int result) {
    if (result != QDialog::Accepted) {
        picker_ = opened_;
        showPicker(0);
    }
    QDialog::done(result);
}
