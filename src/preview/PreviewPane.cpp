// The main window's preview pane: the player's buttons, position slider, times, volume and snapshots.
#include "preview/PreviewPane.h"

#include "jobs/JobRecords.h"
#include "media/Probe.h"
#include "media/RgbImage.h"
#include "platform/Buttons.h"
#include "platform/FocusStyle.h"
#include "platform/MessageBox.h"
#include "preview/InfoFields.h"
#include "preview/InfoWindow.h"
#include "preview/PaneRules.h"
#include "preview/PreviewPlayer.h"
#include "preview/Snapshot.h"
#include "preview/SoundControls.h"
#include "preview/VideoPanel.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleFactory>
#include <QThread>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/Desktop.h"

namespace preview {

namespace {

// A click on the position slider's groove jumps there instead of paging towards it. Over the program's focus
// frame, as the slider's own style replaces the program's.
class JumpingSliderStyle : public platform::FocusStyle {
public:
    using platform::FocusStyle::FocusStyle;
    // Answers the one hint that decides which mouse button sets a slider directly to the clicked
    // place; other hints go to the base style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return platform::FocusStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// Builds the controls from top to bottom, each parented to the pane so that Qt deletes it.
// Everything that needs a file starts disabled. connectPlayer comes last because it uses the
// player and the finished controls.
PreviewPane::PreviewPane(media::Probe& probe, QWidget* parent)
    : QGroupBox(QStringLiteral("Preview"), parent), probe_(probe) {
    setObjectName(QStringLiteral("PreviewPane"));
    auto* v = new QVBoxLayout(this);
    v->setSpacing(6);

    Panel1 = new VideoPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("display"));
    Panel1->setFixedSize(280, 209);
    v->addWidget(Panel1, 0, Qt::AlignHCenter);

    bsSkinSlider2 = new QSlider(Qt::Horizontal, this);
    bsSkinSlider2->setObjectName(QStringLiteral("bsSkinSlider2"));
    bsSkinSlider2->setRange(0, 270);
    bsSkinSlider2->setSingleStep(1);
    bsSkinSlider2->setEnabled(false);
    // A child of the slider, so it is drawn over the groove. It handles no mouse events itself,
    // and Qt passes those on to the slider beneath. At the slider's top value of 270, playBarWidth
    // makes it 240 pixels wide.
    PLAY_BAR = new QWidget(bsSkinSlider2);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    PLAY_BAR->setGeometry(4, 8, 1, 5);
    // A plain child widget paints no background of its own; without this the blue set below would
    // not show.
    PLAY_BAR->setAutoFillBackground(true);
    QPalette played = PLAY_BAR->palette();
    played.setColor(QPalette::Window, QColor(40, 118, 212));
    PLAY_BAR->setPalette(played);
    v->addWidget(bsSkinSlider2);

    auto* times = new QHBoxLayout;
    Label8 = new QLabel(QStringLiteral("00:00:00.000"), this);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label9 = new QLabel(QStringLiteral("/"), this);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label7 = new QLabel(QStringLiteral("00:00:00.000"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    times->addStretch(1);
    times->addWidget(Label8);
    times->addWidget(Label9);
    times->addWidget(Label7);
    times->addStretch(1);
    v->addLayout(times);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    using platform::pictureButton;
    YCLButton_play = pictureButton("YCLButton_play", QStringLiteral(":/images/btn_play.png"),
                                   QStringLiteral("Play"), {24, 24}, this);
    YCLButton_pause = pictureButton("YCLButton_pause", QStringLiteral(":/images/btn_pause.png"),
                                    QStringLiteral("Pause"), {24, 24}, this);
    YCLButton_stop = pictureButton("YCLButton_stop", QStringLiteral(":/images/btn_stop.png"),
                                   QStringLiteral("Stop"), {24, 24}, this);
    YCLButton_shot = pictureButton("YCLButton_shot", QStringLiteral(":/images/btn_shot.png"),
                                   QStringLiteral("Snapshot"), {24, 24}, this);
    YCLButton_open = pictureButton("YCLButton_open", QStringLiteral(":/images/btn_open.png"),
                                   QStringLiteral("Open the snapshot folder"), {24, 24}, this);
    connect(YCLButton_open, &QToolButton::clicked, this,
            [] { platform::openForUser(QUrl::fromLocalFile(snapshotFolder())); });
    // These four act on the player and wait for a file. The folder button is added separately and
    // stays enabled, as it needs none.
    for (QToolButton* b : {YCLButton_play, YCLButton_pause, YCLButton_stop, YCLButton_shot}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addWidget(YCLButton_open);
    buttons->addStretch(1);

    // The callback looks up FFPlayer at the time of the click, so the toggle can be made before
    // the player exists.
    const SoundToggle sound =
        makeSoundToggle(this, [this](bool muted) { FFPlayer->player().SetMute(muted); });
    SOUND_ON = sound.on;
    SOUND_OFF = sound.off;
    buttons->addWidget(SOUND_ON);
    buttons->addWidget(SOUND_OFF);
    SOUND_VOL = makeVolumeBar(this);
    SOUND_VOL->setFixedWidth(70);
    buttons->addWidget(SOUND_VOL);
    v->addLayout(buttons);

    FFPlayer = new PreviewPlayer(this);
    connectPlayer();
}

// The player is a child of the pane like Panel1, so leaving it to the base destructor would tie
// its end to the order in which the children are deleted. Deleting it here also takes it off the
// pane's child list, so it is not deleted twice.
PreviewPane::~PreviewPane() {
    // The player draws into Panel1 from its own threads: it ends before the panel goes.
    delete FFPlayer;
    FFPlayer = nullptr;
}

// Joins the player's events and the controls to the handlers below. PreviewPlayer emits its
// signals on the user-interface thread, so the handlers may touch widgets directly.
void PreviewPane::connectPlayer() {
    qRegisterMetaType<media::FileOpenInfo>();
    qRegisterMetaType<media::PlayState>();
    connect(FFPlayer, &PreviewPlayer::fileOpened, this, &PreviewPane::FFPlayerFileOpen);
    connect(FFPlayer, &PreviewPlayer::position, this, &PreviewPane::FFPlayerPosition);
    connect(FFPlayer, &PreviewPlayer::stateChanged, this, &PreviewPane::FFPlayerState);
    connect(YCLButton_play, &QToolButton::clicked, this, &PreviewPane::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, &PreviewPane::YCLButton_pauseClick);
    connect(YCLButton_stop, &QToolButton::clicked, this, &PreviewPane::YCLButton_stopClick);
    connect(YCLButton_shot, &QToolButton::clicked, this, &PreviewPane::YCLButton_shotClick);
    // Wraps a new instance of the slider's current style instead of the shared one.
    // QWidget::setStyle does not take ownership, so the style is parented to the slider to be
    // deleted with it.
    auto* style = new JumpingSliderStyle(QStyleFactory::create(bsSkinSlider2->style()->name()));
    style->setParent(bsSkinSlider2);
    bsSkinSlider2->setStyle(style);
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &PreviewPane::bsSkinSlider2Change);
    // A click on the groove moves the slider before it counts as held: the press seeks there too.
    connect(bsSkinSlider2, &QSlider::sliderPressed, this,
            [this] { bsSkinSlider2Change(bsSkinSlider2->value()); });
    connect(bsSkinSlider2, &QSlider::sliderReleased, this, &PreviewPane::bsSkinSlider2MouseUp);
    connect(SOUND_VOL, &QSlider::valueChanged, this,
            [this](int volume) { FFPlayer->player().SetAudioVolume(volume); });
}

// The loan ends by itself: hiding the window makes this false, and the QPointer becomes null when
// the window is destroyed. The player's event handlers ask this first, so a borrower's file does
// not change the pane.
bool PreviewPane::playerLent() const {
    return borrower_ && borrower_->isVisible();
}

void PreviewPane::setPlayerButtons(bool play, bool pause, bool stop, bool shot) {
    YCLButton_play->setEnabled(play);
    YCLButton_pause->setEnabled(pause);
    YCLButton_stop->setEnabled(stop);
    YCLButton_shot->setEnabled(shot);
}

// Shows the length from the probe at once, then reopens the player on the new file. PreviewedFile
// is set before Stop: state events are queued, so a stop event arriving later finds the new path
// and leaves Play enabled.
void PreviewPane::changePreviewedFile(const QString& path, int audioStream) {
    if (probe_.Open(settings::fileNameStd(path)))
        Label7->setText(jobs::durationTextFromInfo(probe_.InfoText(), 12));
    probe_.Close();
    PreviewedFile = path;
    previewAudio_ = audioStream;
    media::Player& player = FFPlayer->player();
    player.Stop();
    player.SetAudioStream(audioStream);
    // Play alone is enabled, since the file is opened paused. FFPlayerFileOpen sets the same when
    // its event finds the player paused.
    setPlayerButtons(true, false, false, false);
    // The first picture shows at once; Play then only resumes.
    player.ScreenWidth = 0;
    player.ScreenHeight = 0;
    // Stores the panel's present size in its own fields before the player is given the panel to
    // draw into.
    Panel1->takeSize();
    // After a failure PreviewedFile stays set and Play enabled, so a click on Play can try again.
    // The two-argument arg() fills both places in one pass, so a "%2" within a file name is not
    // replaced.
    if (!player.Open(settings::fileNameStd(path), Panel1, true))
        emit note(
            QStringLiteral("Preview of %1: %2").arg(path, QString::fromStdString(player.LastErrorMessage())));
}

// The same file with another sound track counts as a change and is reopened. The panel is made
// visible in either case.
void PreviewPane::showSource(const QString& file, int audioStream) {
    if (file != PreviewedFile || audioStream != previewAudio_)
        changePreviewedFile(file, audioStream);
    Panel1->setVisible(true);
}

void PreviewPane::setTotalTime(const QString& text) {
    Label7->setText(text);
}

// Changes only the two labels; the player, the slider and PreviewedFile stay as they are.
void PreviewPane::resetTimes() {
    Label7->setText(QStringLiteral("00:00:00.000"));
    Label8->setText(QStringLiteral("00:00:00.000"));
}

// PreviewedFile is cleared before the queued stop event is handled, so FFPlayerState then leaves
// Play disabled. With the duration at zero, FFPlayerPosition ignores late position events.
void PreviewPane::closePreview() {
    FFPlayer->player().Stop();
    PreviewedFile.clear();
    previewDuration_ = 0;
    bsSkinSlider2->setValue(0);
    bsSkinSlider2->setEnabled(false);
    // Moving the slider to 0 runs bsSkinSlider2Change, which makes the bar 0 wide; this puts back
    // the starting width of 1, so it comes after.
    PLAY_BAR->resize(1, PLAY_BAR->height());
    setPlayerButtons(false, false, false, false);
    SOUND_VOL->setEnabled(false);
}

// Resumes when the player still has this file open with a picture or sound stream. Otherwise it
// opens the file again, this time playing, for instance when the player holds another file or has
// been closed.
void PreviewPane::YCLButton_playClick() {
    if (PreviewedFile.isEmpty())
        return;
    media::Player& player = FFPlayer->player();
    if (settings::fileNameFromBytes(player.FileName()) != PreviewedFile || !player.IsOpen() ||
        (player.CurrentVideoStream() < 0 && player.CurrentAudioStream() < 0)) {
        player.Stop();
        player.ScreenWidth = 0;
        player.ScreenHeight = 0;
        Panel1->takeSize();
        if (!player.Open(settings::fileNameStd(PreviewedFile), Panel1, false)) {
            // Buttons that promise a playing file would have nothing to act on.
            emit note(QStringLiteral("Preview of %1: %2")
                          .arg(PreviewedFile, QString::fromStdString(player.LastErrorMessage())));
            setPlayerButtons(true, false, false, false);
            return;
        }
    } else {
        player.Resume();
    }
    // The slider may be off from an earlier stop, which disables it in FFPlayerState.
    bsSkinSlider2->setEnabled(true);
    Panel1->setVisible(true);
    setPlayerButtons(false, true, true, true);
}

// The buttons are not touched here: they change when the player's psPause event reaches
// FFPlayerState. The stop button works the same way through psStop.
void PreviewPane::YCLButton_pauseClick() {
    FFPlayer->player().Pause();
}

void PreviewPane::YCLButton_stopClick() {
    FFPlayer->player().Stop();
}

// Takes over the player's own duration, in microseconds, for the total time and for the slider's
// scale. Until this arrives the pane still holds the previous duration.
void PreviewPane::FFPlayerFileOpen(const media::FileOpenInfo& info) {
    if (playerLent())
        return;
    const media::Player& player = FFPlayer->player();
    Label7->setText(timeText(info.duration));
    previewDuration_ = info.duration;
    if (!info.unplayable.empty())
        emit note(
            QStringLiteral("Preview of %1: %2").arg(PreviewedFile, QString::fromStdString(info.unplayable)));
    // A changed value runs the valueChanged handler, which hands the player back the volume just
    // read from it.
    SOUND_VOL->setValue(player.AudioVolume());
    SOUND_VOL->setEnabled(true);
    {
        // Back to the start without it counting as a seek: the user may already hold the slider.
        const QSignalBlocker quiet(bsSkinSlider2);
        bsSkinSlider2->setValue(0);
    }
    // A stop event of the previous file may have been handled just before this one and disabled
    // the slider.
    bsSkinSlider2->setEnabled(true);
    // With the slider's signals blocked above, bsSkinSlider2Change did not run, so the bar is
    // reset by hand.
    PLAY_BAR->resize(0, PLAY_BAR->height());
    // The event arrives after the call that opened the file: the buttons follow what the player does now.
    if (player.IsPaused())
        setPlayerButtons(true, false, false, false);
    else
        setPlayerButtons(false, true, true, true);
}

void PreviewPane::FFPlayerPosition(qint64 pts) {
    if (playerLent())
        return;
    if (previewDuration_ <= 0)
        return;
    // Counted before the check for a held slider, because bsSkinSlider2MouseUp waits for this
    // number to change while seeking_ is still true.
    ++positionEvents_;
    // While the user drags, or a seek is pending, playback must not pull the slider away.
    // Otherwise setValue also moves PLAY_BAR through bsSkinSlider2Change, which does not seek
    // because the slider is not held.
    if (!bsSkinSlider2->isSliderDown() && !seeking_)
        bsSkinSlider2->setValue(sliderValueAt(pts, previewDuration_, bsSkinSlider2->maximum()));
    Label8->setText(timeText(pts));
}

// Brings the controls in line with what the player reports. Being queued, a state may arrive after
// the call that caused it has returned.
void PreviewPane::FFPlayerState(media::PlayState state) {
    if (playerLent())
        return;
    switch (state) {
    case media::PlayState::psPause:
    case media::PlayState::psStep:
        setPlayerButtons(true, false, true, true);
        break;
    case media::PlayState::psStop:
        Panel1->update();
        // Nothing selected any more: there is nothing to play.
        setPlayerButtons(!PreviewedFile.isEmpty(), false, false, false);
        Label8->setText(QStringLiteral("00:00:00.000"));
        bsSkinSlider2->setEnabled(false);
        // This comes before the bar is resized, since the change handler would set the bar's width
        // to 0.
        bsSkinSlider2->setValue(0);
        PLAY_BAR->resize(1, PLAY_BAR->height());
        break;
    case media::PlayState::psEnd:
        // Back to the first picture, paused; the pause reports itself.
        FFPlayer->player().Seek(0);
        FFPlayer->player().Pause();
        break;
    // The buttons are left alone here: YCLButton_playClick, FFPlayerFileOpen and
    // bsSkinSlider2MouseUp set them when they start or find playing.
    case media::PlayState::psPlay:
    case media::PlayState::psResume:
        break;
    }
}

// Runs for changes made by playback as well as by the user; only a held slider seeks. With 270
// steps and a duration of 120 s, value 135 seeks to 60,000,000 microseconds.
void PreviewPane::bsSkinSlider2Change(int value) {
    PLAY_BAR->resize(playBarWidth(value), PLAY_BAR->height());
    if (bsSkinSlider2->isSliderDown()) {
        media::Player& player = FFPlayer->player();
        // A playing file is paused for the drag and remembered for the release. One that was
        // already paused leaves the flag alone, so it stays paused afterwards.
        if (!player.IsPaused()) {
            player.Pause();
            resumeAfterSeek_ = true;
        }
        seeking_ = true;
        player.Seek(positionAt(value, previewDuration_, bsSkinSlider2->maximum()));
    }
    bsSkinSlider2->update();
}

// Ends a drag: seeks to the final place, waits for a position event and resumes if the drag had
// paused the player. A release without a seek before it does nothing.
void PreviewPane::bsSkinSlider2MouseUp() {
    if (!seeking_)
        return;
    media::Player& player = FFPlayer->player();
    const std::uint64_t before = positionEvents_;
    player.Seek(positionAt(bsSkinSlider2->value(), previewDuration_, bsSkinSlider2->maximum()));
    // Up to about a second for the picture at the new place, so playing resumes from there.
    for (int i = 0; i < 100 && positionEvents_ == before; ++i) {
        // Position events are queued to this thread, so without this call the counter could not
        // change during the loop. Other pending events are handled here too.
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (resumeAfterSeek_) {
        player.Resume();
        // Needed because the pause during the drag switched the buttons to Play, and FFPlayerState
        // does not change them on psResume.
        setPlayerButtons(false, true, true, true);
        resumeAfterSeek_ = false;
    }
    // Cleared only after the wait: the slider no longer counts as held by then, and this flag
    // alone keeps position events from moving it.
    seeking_ = false;
}

// Without a current picture the click does nothing. The file name comes from the player, not from
// PreviewedFile, so that the name belongs to the picture taken.
void PreviewPane::YCLButton_shotClick() {
    media::RgbImage picture;
    if (!FFPlayer->player().CurrentFrame(picture))
        return;
    SnapshotResult result;
    try {
        result = takeSnapshot(picture, settings::fileNameFromBytes(FFPlayer->player().FileName()));
    } catch (const settings::IniWriteError& e) {
        // The picture is saved; only the counter could not be kept.
        QuorvelApplication::showError(e);
        return;
    }
    // The note carries the exact reason, while the box shows the fixed warning. The outcome
    // NoPicture passes silently.
    if (result.outcome == SnapshotResult::Outcome::NotSaved) {
        emit note(QStringLiteral("Snapshot not saved: %1").arg(result.reason));
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QString::fromLatin1(SnapshotNotSavedMessage), this);
    }
}

void PreviewPane::Information1Click() {
    // Made once and reused. The two functions read PreviewedFile and previewAudio_ each time they
    // are called, so the same window can follow a change of file; a track of -1 becomes
    // FirstAudioTrack.
    if (!Form_info)
        Form_info = new TForm_info(
            probe_, [this] { return PreviewedFile; }, this,
            [this] { return previewAudio_ >= 0 ? previewAudio_ : FirstAudioTrack; });
    Form_info->exec();
}

} // namespace preview
