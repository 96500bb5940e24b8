/*
 * Lets the user choose a start and an end within a source file while previewing it. Dragged
 * markers, typed times and the preview's current position all feed the same pair, start_ and end_,
 * in microseconds; the markers' own x positions are the matching state in pixels. Showing the
 * window queues openSource, which opens the file and places the range. From then on the player's
 * signals drive FileOpen, Position and State, while the slider drives the player through
 * sliderChange and bsSkinSlider2MouseUp. Closing ends in done, which stops the player and then
 * either hands the range to ClipStart and ClipEnd or puts the kept values back.
 */
#include "editing/ClipWindow.h"

#include "editing/SourceWindow.h"
#include "settings/FileNames.h"

#include "platform/ScreenFit.h"
#include "preview/PaneRules.h"
#include "preview/PreviewPlayer.h"
#include "preview/SoundControls.h"
#include "preview/VideoPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace {

using editing::pushButton;

using editing::label;

// A marker of the range bar: reports each step of a drag in screen pixels.
class Marker : public QWidget {
public:
    Marker(const QColor& colour, QWidget* parent) : QWidget(parent) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setCursor(Qt::SizeHorCursor);
    }
    // Gets the movement since the previous mouse event, not since the press. The marker does not
    // move itself: the receiver decides whether and how far it goes.
    std::function<void(int dx)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        dragging_ = true;
        // Screen coordinates, because the widget moves under the pointer during the drag and its
        // local x would shift with it.
        lastX_ = int(e->globalPosition().x());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!dragging_)
            return;
        const int x = int(e->globalPosition().x());
        const int dx = x - lastX_;
        // Updated before the callback and even if the receiver refuses the step, so a refused
        // movement is not added to the next one.
        lastX_ = x;
        if (onDrag)
            onDrag(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    bool dragging_ = false;
    int lastX_ = 0;
};

// The buttons start disabled; FileOpen, Position, State and the click handlers enable them as the
// player allows.
QToolButton* playerButton(const char* name, const char* picture, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon(QLatin1String(picture)));
    b->setIconSize({24, 24});
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setEnabled(false);
    return b;
}

// Top of the slider's range. The conversions in Position, sliderChange and bsSkinSlider2MouseUp
// must use this same value, or slider and playback position drift apart.
constexpr int SliderMax = 406;
const QString ZeroTime = QStringLiteral("00:00:00.000");

} // namespace

TForm_clip::TForm_clip(preview::PreviewPlayer& player, QWidget* parent) : QDialog(parent), player_(player) {
    setObjectName(QStringLiteral("Form_clip"));
    setWindowTitle(QStringLiteral("Clip"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);

    display = new preview::VideoPanel(this);
    display->setObjectName(QStringLiteral("display"));
    display->setGeometry(20, 6, 400, 300);

    bsSkinSlider2 = new QSlider(Qt::Horizontal, this);
    bsSkinSlider2->setObjectName(QStringLiteral("bsSkinSlider2"));
    bsSkinSlider2->setRange(0, SliderMax);
    bsSkinSlider2->setSingleStep(1);
    bsSkinSlider2->setEnabled(false);
    bsSkinSlider2->setGeometry(14, 310, 412, 22);
    // The played part is a child drawn over the slider's groove; sliderChange sets its width.
    PLAY_BAR = new QWidget(bsSkinSlider2);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    PLAY_BAR->setGeometry(8, 9, 1, 5);
    PLAY_BAR->setAutoFillBackground(true);
    QPalette played = PLAY_BAR->palette();
    played.setColor(QPalette::Window, QColor(40, 118, 212));
    PLAY_BAR->setPalette(played);
    // Without this the bar would take the clicks meant for the slider beneath it.
    PLAY_BAR->setAttribute(Qt::WA_TransparentForMouseEvents);

    Label8 = label("Label8", ZeroTime, this);
    Label9 = label("Label9", QStringLiteral("/"), this);
    Label7 = label("Label7", ZeroTime, this);
    Label8->setGeometry(130, 334, 84, 18);
    Label8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label9->setGeometry(218, 334, 8, 18);
    Label7->setGeometry(230, 334, 84, 18);

    auto* track = new QWidget(this);
    // Reaches from the left edge of the start marker at its lowest, 22, to the right edge of the 9
    // pixel wide end marker at 421: 421 + 9 = 430, hence the width of 408.
    track->setGeometry(22, 358, 408, 5);
    track->setAutoFillBackground(true);
    QPalette groove = track->palette();
    groove.setColor(QPalette::Window, QColor(200, 200, 200));
    track->setPalette(groove);
    // Created after the track so that it is stacked above it.
    Image_clip = new QWidget(this);
    Image_clip->setObjectName(QStringLiteral("Image_clip"));
    Image_clip->setAutoFillBackground(true);
    QPalette highlight = Image_clip->palette();
    highlight.setColor(QPalette::Window, QColor(230, 140, 30));
    Image_clip->setPalette(highlight);
    Image_clip->setGeometry(28, 358, 395, 5);
    auto* startMarker = new Marker(QColor(40, 160, 60), this);
    auto* endMarker = new Marker(QColor(200, 50, 40), this);
    YCLButton_start = startMarker;
    YCLButoon_end = endMarker;
    YCLButton_start->setObjectName(QStringLiteral("YCLButton_start"));
    YCLButoon_end->setObjectName(QStringLiteral("YCLButoon_end"));
    YCLButton_start->setToolTip(QStringLiteral("Start of the clip"));
    YCLButoon_end->setToolTip(QStringLiteral("End of the clip"));
    YCLButton_start->setGeometry(editing::ClipBar::TrackLeft, 364, 9, 13);
    YCLButoon_end->setGeometry(editing::ClipBar::TrackRight, 364, 9, 13);
    startMarker->onDrag = [this](int dx) { dragStart(dx); };
    endMarker->onDrag = [this](int dx) { dragEnd(dx); };

    auto* startCaption = new QLabel(QStringLiteral("Start Time:"), this);
    startCaption->setGeometry(20, 392, 80, 24);
    Edit1 = new QLineEdit(ZeroTime, this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(104, 392, 110, 24);
    bsSkinButton1 = pushButton("bsSkinButton1", QStringLiteral("OK"), this);
    bsSkinButton1->setGeometry(220, 392, 44, 24);
    auto* endCaption = new QLabel(QStringLiteral("End Time:"), this);
    endCaption->setGeometry(20, 422, 80, 24);
    Edit2 = new QLineEdit(ZeroTime, this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(104, 422, 110, 24);
    bsSkinButton2 = pushButton("bsSkinButton2", QStringLiteral("OK"), this);
    bsSkinButton2->setGeometry(220, 422, 44, 24);
    auto* lengthCaption = new QLabel(QStringLiteral("Length:"), this);
    lengthCaption->setGeometry(284, 392, 60, 24);
    Label3 = label("Label3", ZeroTime, this);
    Label3->setGeometry(340, 392, 90, 24);
    bsSkinButton3 = pushButton("bsSkinButton3", QStringLiteral("Reset"), this);
    bsSkinButton3->setGeometry(340, 422, 76, 24);
    connect(Edit1, &QLineEdit::returnPressed, this, &TForm_clip::bsSkinButton1Click);
    connect(Edit2, &QLineEdit::returnPressed, this, &TForm_clip::bsSkinButton2Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_clip::bsSkinButton1Click);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_clip::bsSkinButton2Click);
    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_clip::bsSkinButton3Click);

    YCLButton_play = playerButton("YCLButton_play", ":/images/btn_play.png", QStringLiteral("Play"), this);
    YCLButton_pause =
        playerButton("YCLButton_pause", ":/images/btn_pause.png", QStringLiteral("Pause"), this);
    YCLButton_stop = playerButton("YCLButton_stop", ":/images/btn_stop.png", QStringLiteral("Stop"), this);
    YCLButton_play1 =
        playerButton("YCLButton_play1", ":/images/btn_play.png", QStringLiteral("Play the clip"), this);
    YCLButton_play1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_play1->setText(QStringLiteral("Clip"));
    YCLButton1 = playerButton("YCLButton1", ":/images/btn_open.png", QStringLiteral("Start here"), this);
    YCLButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    YCLButton1->setText(QStringLiteral("Set Start"));
    YCLButton2 = playerButton("YCLButton2", ":/images/btn_open.png", QStringLiteral("End here"), this);
    YCLButton2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    YCLButton2->setText(QStringLiteral("Set End"));
    // Text buttons that look like buttons even when the pointer is not on them.
    YCLButton1->setAutoRaise(false);
    YCLButton2->setAutoRaise(false);
    // Running x: the three buttons stand at 20, 52 and 84 and leave x = 116, so the clip button
    // covers 120 to 184, Set Start 190 to 260 and Set End 264 to 334.
    int x = 20;
    for (QToolButton* b : {YCLButton_play, YCLButton_pause, YCLButton_stop}) {
        b->setGeometry(x, 466, 30, 30);
        x += 32;
    }
    YCLButton_play1->setGeometry(x + 4, 466, 64, 30);
    YCLButton1->setGeometry(x + 74, 466, 70, 30);
    YCLButton2->setGeometry(x + 148, 466, 70, 30);
    connect(YCLButton_play, &QToolButton::clicked, this, &TForm_clip::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, [this] { player_.player().Pause(); });
    connect(YCLButton_stop, &QToolButton::clicked, this, [this] {
        player_.player().Stop();
        // The psStop case in State does not touch these two buttons, so they are switched off
        // here.
        YCLButton1->setEnabled(false);
        YCLButton2->setEnabled(false);
    });
    connect(YCLButton_play1, &QToolButton::clicked, this, &TForm_clip::YCLButton_play1Click);
    connect(YCLButton1, &QToolButton::clicked, this, &TForm_clip::YCLButton1Click);
    connect(YCLButton2, &QToolButton::clicked, this, &TForm_clip::YCLButton2Click);

    const preview::SoundToggle sound =
        preview::makeSoundToggle(this, [this](bool muted) { player_.player().SetMute(muted); });
    SOUND_ON = sound.on;
    SOUND_OFF = sound.off;
    // Clear of Set End, which reaches x = 334.
    SOUND_ON->setGeometry(340, 470, 22, 22);
    SOUND_OFF->setGeometry(340, 470, 22, 22);
    SOUND_VOL = preview::makeVolumeBar(this);
    SOUND_VOL->setGeometry(366, 472, 60, 20);
    connect(SOUND_VOL, &QSlider::valueChanged, this, [this](int v) { player_.player().SetAudioVolume(v); });

    Button_OK = pushButton("Button_OK", QStringLiteral("OK"), this);
    button_cancel = pushButton("button_cancel", QStringLiteral("Cancel"), this);
    Button_OK->setGeometry(250, 525, 80, 28);
    button_cancel->setGeometry(340, 525, 80, 28);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm_clip::sliderChange);
    // A press that does not change the value emits no valueChanged, so the press itself is passed
    // on to seek as well.
    connect(bsSkinSlider2, &QSlider::sliderPressed, this, [this] { sliderChange(bsSkinSlider2->value()); });
    connect(bsSkinSlider2, &QSlider::sliderReleased, this, &TForm_clip::bsSkinSlider2MouseUp);
    // These three handlers ignore the player while the window is hidden or openSource has not yet
    // succeeded; events arriving before that must not change the labels or the range.
    connect(&player_, &preview::PreviewPlayer::fileOpened, this, [this](const media::FileOpenInfo& info) {
        if (isVisible() && opened_)
            FileOpen(info);
    });
    connect(&player_, &preview::PreviewPlayer::position, this, [this](qint64 pts) {
        if (isVisible() && opened_)
            Position(pts);
    });
    connect(&player_, &preview::PreviewPlayer::stateChanged, this, [this](media::PlayState s) {
        if (isVisible() && opened_)
            State(s);
    });
    platform::fixSizeOrScroll(this, QSize(440, 567));
}

void TForm_clip::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Clearing both flags lets openSource run again for this showing and mutes the player's
    // signals until the file is open.
    opening_ = false;
    opened_ = false;
    // Kept so that done can put the job's range back when the window closes without OK.
    keptStart_ = ClipStart;
    keptEnd_ = ClipEnd;
    // Once the window is up, as its activation would.
    QMetaObject::invokeMethod(this, &TForm_clip::openSource, Qt::QueuedConnection);
}

void TForm_clip::openSource() {
    // The call was queued, so the window may have closed meanwhile; opening_ makes a second queued
    // call return.
    if (opening_ || !isVisible())
        return;
    opening_ = true;
    // Lets the window paint before Open, which may hold up the event loop.
    QCoreApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    media::Player& player = player_.player();
    player.Stop();
    player.ScreenWidth = 0;
    player.ScreenHeight = 0;
    display->takeSize();
    const bool ok = player.Open(settings::fileNameStd(SourceFile), display, true);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // Ends in done, which stops the player and restores the kept range.
        reject();
        return;
    }
    opened_ = true;
    // Set before the first markerAt or wholeEnd below, as both depend on it. FileOpen sets it
    // again from the event.
    bar_.duration = player.Duration();
    playSelection_ = false;
    if (ClipOn) {
        start_ = ClipStart;
        end_ = ClipEnd;
        // The start marker goes first because the end marker's place is checked against it.
        moveStartMarker(bar_.markerAt(start_));
        int endMarker = bar_.markerAt(end_);
        // Keeps a short range's markers apart. In a file of 399 s one pixel is one second: a clip
        // from 100 s to 103 s gives x = 122 and 125, and as 125 is below 128 the end marker goes
        // to 131. end_ itself stays at 103 s.
        if (endMarker < startX() + 6)
            endMarker += 6;
        moveEndMarker(endMarker);
    } else {
        moveStartMarker(editing::ClipBar::TrackLeft);
        moveEndMarker(editing::ClipBar::TrackRight);
        start_ = 0;
        // 399 rounded steps, which can differ slightly from the duration: for 10,000,000
        // microseconds a step is 25,063 and the end becomes 10,000,137, still shown as
        // 00:00:10.000.
        end_ = bar_.wholeEnd();
    }
    Edit1->setText(editing::FormatClipTime(start_));
    Edit2->setText(editing::FormatClipTime(end_));
    placeHighlight();
    YCLButton1->setEnabled(false);
    YCLButton2->setEnabled(false);
}

// OK, Cancel and a failed open all come through here. ClipStart and ClipEnd are written here and
// nowhere else in the window's handlers, so edits stay in start_ and end_ until OK.
void TForm_clip::done(int result) {
    // Closing closes the player's file; the job keeps its range unless the window closed with OK.
    player_.player().Stop();
    if (result != QDialog::Accepted) {
        ClipStart = keptStart_;
        ClipEnd = keptEnd_;
    } else {
        ClipStart = start_;
        ClipEnd = end_;
    }
    QDialog::done(result);
}

int TForm_clip::startX() const {
    return YCLButton_start->x();
}

int TForm_clip::endX() const {
    return YCLButoon_end->x();
}

void TForm_clip::moveStartMarker(int x) {
    YCLButton_start->move(x, YCLButton_start->y());
}

void TForm_clip::moveEndMarker(int x) {
    // A typed end past the file's end is kept as typed; its marker stops at the track's end.
    YCLButoon_end->move(std::min(x, editing::ClipBar::TrackRight + 6), YCLButoon_end->y());
}

// Redraws the chosen part from the markers and the length from the times. Call it after both have
// been updated, or the label shows the old length. With the markers at 22 and 421 the highlight
// starts at 28 and is 394 wide, ending at the end marker's left edge.
void TForm_clip::placeHighlight() {
    Image_clip->setGeometry(startX() + 6, Image_clip->y(), std::max(endX() - startX() - 5, 0),
                            Image_clip->height());
    Label3->setText(editing::FormatClipTime(end_ - start_));
}

// Compares pixels, not times. In a one hour file a pixel is about 9 s, so a typed start of 2 s
// still rounds to x = 22 and counts as the whole file.
bool TForm_clip::markersAtEnds() const {
    return startX() == editing::ClipBar::TrackLeft && endX() == editing::ClipBar::TrackRight;
}

// With the start at 22 and the end marker right of 421 neither branch applies and the button keeps
// its state, so a caller that needs a definite state sets it first, as FileOpen does.
void TForm_clip::updatePlaySelection() {
    if (markersAtEnds())
        YCLButton_play1->setEnabled(false);
    else if (startX() > editing::ClipBar::TrackLeft || endX() <= editing::ClipBar::TrackRight - 1)
        YCLButton_play1->setEnabled(true);
}

// Stores the time and rewrites the field in standard form: a typed 0:1:90 comes back as
// 00:02:30.000. Marker and highlight are left to the caller.
void TForm_clip::setStart(std::int64_t t) {
    start_ = t;
    Edit1->setText(editing::FormatClipTime(t));
}

void TForm_clip::setEnd(std::int64_t t) {
    end_ = t;
    Edit2->setText(editing::FormatClipTime(t));
}

// Moves the start marker by one drag step and derives the time from where it lands. A step that
// would pass the left end is ignored as a whole, not shortened: from 24, a dx of -5 leaves the
// marker at 24.
void TForm_clip::dragStart(int dx) {
    const int left = startX();
    const int moved = left + dx;
    if (moved >= editing::ClipBar::TrackLeft && left < endX() - 6)
        moveStartMarker(moved);
    // Holds the start at least 7 pixels left of the end. With the markers at 100 and 110, a dx of
    // 20 first gives 120, which is not below 104, so the marker goes to 103.
    if (startX() >= endX() - 6)
        moveStartMarker(endX() - 7);
    // Dragging snaps the time to whole steps and replaces a finer typed value. In a one hour file
    // a step is 9,022,556 microseconds: a typed 30 s stands at x = 25, and one pixel to the right
    // makes it 00:00:36.090.
    setStart(bar_.timeAt(startX()));
    placeHighlight();
    if (startX() > editing::ClipBar::TrackLeft)
        YCLButton_play1->setEnabled(true);
    if (markersAtEnds())
        YCLButton_play1->setEnabled(false);
}

// Mirror of dragStart: a step past 421 is ignored, and the marker is held at least 7 pixels right
// of the start. From 100 and 110, a dx of -20 gives 90 and then 107.
void TForm_clip::dragEnd(int dx) {
    const int left = endX();
    const int moved = left + dx;
    if (moved <= editing::ClipBar::TrackRight && startX() + 6 < left)
        moveEndMarker(moved);
    if (startX() + 6 >= endX())
        moveEndMarker(startX() + 7);
    setEnd(bar_.timeAt(endX()));
    placeHighlight();
    if (endX() <= editing::ClipBar::TrackRight - 1)
        YCLButton_play1->setEnabled(true);
    if (markersAtEnds())
        YCLButton_play1->setEnabled(false);
}

void TForm_clip::bsSkinButton1Click() {
    const std::int64_t t = editing::ParseClipTime(Edit1->text());
    // Unreadable text parses to -1. A start equal to the end is refused too, which keeps the
    // length above zero; the field then returns to the last accepted time.
    if (t < 0 || t >= end_) {
        Edit1->setText(editing::FormatClipTime(start_));
        return;
    }
    setStart(t);
    // The typed time is kept exactly while the marker gives way: close times can round to the same
    // pixel, and the markers must stay 7 apart.
    moveStartMarker(std::min(bar_.markerAt(t), endX() - 7));
    placeHighlight();
    updatePlaySelection();
}

void TForm_clip::bsSkinButton2Click() {
    const std::int64_t t = editing::ParseClipTime(Edit2->text());
    // There is no check against the duration, so an end beyond the file is accepted; moveEndMarker
    // limits just the marker.
    if (t < 0 || t <= start_) {
        Edit2->setText(editing::FormatClipTime(end_));
        return;
    }
    setEnd(t);
    moveEndMarker(std::max(bar_.markerAt(t), startX() + 7));
    placeHighlight();
    updatePlaySelection();
}

void TForm_clip::bsSkinButton3Click() {
    moveStartMarker(editing::ClipBar::TrackLeft);
    moveEndMarker(editing::ClipBar::TrackRight);
    setStart(0);
    setEnd(bar_.wholeEnd());
    placeHighlight();
    YCLButton_play1->setEnabled(false);
}

// Takes the last position reported to Position as the start. A position at or past the end is
// ignored, since it would leave no length.
void TForm_clip::YCLButton1Click() {
    const std::int64_t p = lastPosition_;
    if (p >= end_)
        return;
    setStart(p);
    moveStartMarker(std::min(bar_.markerAt(p), endX() - 7));
    placeHighlight();
    // The preview now stands exactly on the start, where an end would give an empty range. The
    // next position event beyond start_ enables the button again.
    YCLButton2->setEnabled(false);
}

void TForm_clip::YCLButton2Click() {
    const std::int64_t p = lastPosition_;
    if (p <= start_)
        return;
    setEnd(p);
    // The marker is drawn 6 pixels right of the position's own pixel, which is why moveEndMarker
    // allows up to 427; end_ holds the exact position.
    moveEndMarker(std::max(bar_.markerAt(p) + 6, startX() + 7));
    placeHighlight();
    YCLButton1->setEnabled(false);
}

void TForm_clip::YCLButton_playClick() {
    // Plain playback must run on past end_, so the stop that Position makes for a clip is switched
    // off.
    playSelection_ = false;
    media::Player& player = player_.player();
    // After a stop the file may be closed, so playing opens it again; if that fails the buttons
    // stay as they were.
    if (!player.IsOpen()) {
        display->takeSize();
        if (!player.Open(settings::fileNameStd(SourceFile), display, false))
            return;
    } else {
        player.Resume();
    }
    bsSkinSlider2->setEnabled(true);
    display->setVisible(true);
    YCLButton_play->setEnabled(false);
    YCLButton_pause->setEnabled(true);
    YCLButton_stop->setEnabled(true);
}

void TForm_clip::YCLButton_play1Click() {
    media::Player& player = player_.player();
    if (!player.IsOpen()) {
        display->takeSize();
        if (!player.Open(settings::fileNameStd(SourceFile), display, false))
            return;
    }
    // The file is opened above because the seek needs it, and the seek comes before playback
    // resumes so that the preview starts at the clip's start.
    player.Seek(start_);
    YCLButton_playClick();
    // Must follow YCLButton_playClick, which clears the flag.
    playSelection_ = true;
}

void TForm_clip::FileOpen(const media::FileOpenInfo& info) {
    Label7->setText(editing::FormatClipTime(info.duration));
    bar_.duration = info.duration;
    SOUND_VOL->setValue(player_.player().AudioVolume());
    SOUND_VOL->setEnabled(true);
    {
        // Blocks sliderChange during the reset, so the played bar is resized by hand below.
        const QSignalBlocker quiet(bsSkinSlider2);
        bsSkinSlider2->setValue(0);
    }
    bsSkinSlider2->setEnabled(true);
    PLAY_BAR->resize(0, PLAY_BAR->height());
    YCLButton2->setEnabled(false);
    // The event comes after the call that opened the file: the buttons follow what the player does now.
    const bool paused = player_.player().IsPaused();
    YCLButton_play->setEnabled(paused);
    YCLButton_pause->setEnabled(!paused);
    YCLButton_stop->setEnabled(!paused);
    YCLButton_play1->setEnabled(false);
    updatePlaySelection();
}

void TForm_clip::Position(qint64 pts) {
    // Without a duration a position cannot be placed on the slider, so the event is dropped and
    // not counted.
    if (bar_.duration <= 0)
        return;
    // bsSkinSlider2MouseUp watches this count to learn that a position arrived after its seek.
    ++positionEvents_;
    lastPosition_ = pts;
    Label8->setText(editing::FormatClipTime(pts));
    // While the user drags or a seek is pending, playback must not pull the handle away. Otherwise
    // setValue runs sliderChange, which then just resizes the bar, as the slider is not held down.
    if (!bsSkinSlider2->isSliderDown() && !seeking_)
        bsSkinSlider2->setValue(preview::sliderValueAt(pts, bar_.duration, SliderMax));
    // Playback pauses at the first reported position at or past end_, which can lie a little after
    // it.
    if (playSelection_ && pts >= end_ && !player_.player().IsPaused())
        player_.player().Pause();
    if (pts > 0) {
        // The same limits that YCLButton1Click and YCLButton2Click check. Position 0 leaves both
        // buttons as they are.
        YCLButton1->setEnabled(pts < end_);
        YCLButton2->setEnabled(pts > start_);
    }
}

void TForm_clip::State(media::PlayState state) {
    switch (state) {
    case media::PlayState::psPause:
    case media::PlayState::psStep:
        YCLButton_play->setEnabled(true);
        YCLButton_play1->setEnabled(true);
        YCLButton_pause->setEnabled(false);
        YCLButton_stop->setEnabled(true);
        break;
    case media::PlayState::psStop:
        display->update();
        YCLButton_play->setEnabled(true);
        YCLButton_pause->setEnabled(false);
        YCLButton_stop->setEnabled(false);
        Label8->setText(ZeroTime);
        bsSkinSlider2->setEnabled(false);
        bsSkinSlider2->setValue(0);
        PLAY_BAR->resize(1, PLAY_BAR->height());
        break;
    case media::PlayState::psEnd:
        // At the end of the file the preview returns to the start and waits there, with the file
        // still open.
        player_.player().Seek(0);
        player_.player().Pause();
        break;
    case media::PlayState::psPlay:
    case media::PlayState::psResume:
        // The code that starts or resumes playback sets the buttons itself, as in
        // YCLButton_playClick and bsSkinSlider2MouseUp.
        break;
    }
}

void TForm_clip::sliderChange(int v) {
    // The bar covers 92.5% of the value, to fit the groove inside the slider: at 406 it is 376
    // pixels wide.
    PLAY_BAR->resize(int(std::nearbyint(v - v * 0.075)), PLAY_BAR->height());
    // Changes made by the program end here; without this check each position event would cause a
    // seek.
    if (!bsSkinSlider2->isSliderDown())
        return;
    media::Player& player = player_.player();
    // Playback is paused once per drag. Later moves find it paused and leave resumeAfterSeek_ set,
    // and a preview that was paused beforehand stays paused after the release.
    if (!player.IsPaused()) {
        player.Pause();
        resumeAfterSeek_ = true;
    }
    seeking_ = true;
    player.Seek(preview::positionAt(v, bar_.duration, SliderMax));
}

void TForm_clip::bsSkinSlider2MouseUp() {
    if (!seeking_)
        return;
    media::Player& player = player_.player();
    // Read before the seek, so that an event delivered during it counts as well.
    const std::uint64_t before = positionEvents_;
    player.Seek(preview::positionAt(bsSkinSlider2->value(), bar_.duration, SliderMax));
    // Position events need the event loop, so it is run here, for up to 100 rounds of 10 ms, about
    // a second plus the time spent on events. After that the code goes on even if no position
    // came.
    for (int i = 0; i < 100 && positionEvents_ == before; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (resumeAfterSeek_) {
        player.Resume();
        // Pausing for the drag can have switched the buttons to their paused state through State,
        // so they are set back.
        YCLButton_play->setEnabled(false);
        YCLButton_play1->setEnabled(false);
        YCLButton_pause->setEnabled(true);
        YCLButton_stop->setEnabled(true);
        resumeAfterSeek_ = false;
    }
    // Cleared last: until here Position leaves the handle where the user dropped it, even while
    // the loop above handles events.
    seeking_ = false;
}
