// The main window's preview pane: the player's buttons, position slider, times, volume and snapshots.
#include "shell/MainWindow.h"

#include "editing/ClipWindow.h"
#include "editing/EditRows.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "media/RgbImage.h"
#include "platform/FocusStyle.h"
#include "platform/MessageBox.h"
#include "preview/InfoFields.h"
#include "preview/InfoWindow.h"
#include "preview/PaneRules.h"
#include "preview/PreviewPlayer.h"
#include "preview/Snapshot.h"
#include "preview/VideoPanel.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleFactory>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

namespace {

// A click on the position slider's groove jumps there instead of paging towards it. Over the program's focus
// frame, as the slider's own style replaces the program's.
class JumpingSliderStyle : public platform::FocusStyle {
public:
    using platform::FocusStyle::FocusStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return platform::FocusStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void TForm1::connectPreview() {
    qRegisterMetaType<media::FileOpenInfo>();
    qRegisterMetaType<media::PlayState>();
    connect(FFPlayer, &preview::PreviewPlayer::fileOpened, this, &TForm1::FFPlayerFileOpen);
    connect(FFPlayer, &preview::PreviewPlayer::position, this, &TForm1::FFPlayerPosition);
    connect(FFPlayer, &preview::PreviewPlayer::stateChanged, this, &TForm1::FFPlayerState);
    connect(YCLButton_play, &QToolButton::clicked, this, &TForm1::YCLButton_playClick);
    connect(YCLButton_pause, &QToolButton::clicked, this, &TForm1::YCLButton_pauseClick);
    connect(YCLButton_stop, &QToolButton::clicked, this, &TForm1::YCLButton_stopClick);
    connect(YCLButton_shot, &QToolButton::clicked, this, &TForm1::YCLButton_shotClick);
    auto* style = new JumpingSliderStyle(QStyleFactory::create(bsSkinSlider2->style()->name()));
    style->setParent(bsSkinSlider2);
    bsSkinSlider2->setStyle(style);
    connect(bsSkinSlider2, &QSlider::valueChanged, this, &TForm1::bsSkinSlider2Change);
    // A click on the groove moves the slider before it counts as held: the press seeks there too.
    connect(bsSkinSlider2, &QSlider::sliderPressed, this,
            [this] { bsSkinSlider2Change(bsSkinSlider2->value()); });
    connect(bsSkinSlider2, &QSlider::sliderReleased, this, &TForm1::bsSkinSlider2MouseUp);
    connect(SOUND_VOL, &QSlider::valueChanged, this,
            [this](int volume) { FFPlayer->player().SetAudioVolume(volume); });
}

bool TForm1::playerLent() const {
    return Form_clip && Form_clip->isVisible();
}

void TForm1::setPlayerButtons(bool play, bool pause, bool stop, bool shot) {
    YCLButton_play->setEnabled(play);
    YCLButton_pause->setEnabled(pause);
    YCLButton_stop->setEnabled(stop);
    YCLButton_shot->setEnabled(shot);
}

void TForm1::changePreviewedFile(const QString& path, int audioStream) {
    if (probe_->Open(settings::fileNameStd(path)))
        Label7->setText(jobs::durationTextFromInfo(probe_->InfoText(), 12));
    probe_->Close();
    PreviewedFile = path;
    previewAudio_ = audioStream;
    media::Player& player = FFPlayer->player();
    player.Stop();
    player.SetAudioStream(audioStream);
    setPlayerButtons(true, false, false, false);
    // The first picture shows at once; Play then only resumes.
    player.ScreenWidth = 0;
    player.ScreenHeight = 0;
    Panel1->takeSize();
    if (!player.Open(settings::fileNameStd(path), Panel1, true))
        logNote(
            QStringLiteral("Preview of %1: %2").arg(path, QString::fromStdString(player.LastErrorMessage())));
}

void TForm1::closePreview() {
    FFPlayer->player().Stop();
    PreviewedFile.clear();
    previewDuration_ = 0;
    bsSkinSlider2->setValue(0);
    bsSkinSlider2->setEnabled(false);
    PLAY_BAR->resize(1, PLAY_BAR->height());
    setPlayerButtons(false, false, false, false);
    SOUND_VOL->setEnabled(false);
}

void TForm1::YCLButton_playClick() {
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
            logNote(QStringLiteral("Preview of %1: %2")
                        .arg(PreviewedFile, QString::fromStdString(player.LastErrorMessage())));
            setPlayerButtons(true, false, false, false);
            return;
        }
    } else {
        player.Resume();
    }
    bsSkinSlider2->setEnabled(true);
    Panel1->setVisible(true);
    setPlayerButtons(false, true, true, true);
}

void TForm1::YCLButton_pauseClick() {
    FFPlayer->player().Pause();
}

void TForm1::YCLButton_stopClick() {
    FFPlayer->player().Stop();
}

void TForm1::FFPlayerFileOpen(const media::FileOpenInfo& info) {
    if (playerLent())
        return;
    const media::Player& player = FFPlayer->player();
    Label7->setText(preview::timeText(info.duration));
    previewDuration_ = info.duration;
    if (!info.unplayable.empty())
        logNote(
            QStringLiteral("Preview of %1: %2").arg(PreviewedFile, QString::fromStdString(info.unplayable)));
    SOUND_VOL->setValue(player.AudioVolume());
    SOUND_VOL->setEnabled(true);
    {
        // Back to the start without it counting as a seek: the user may already hold the slider.
        const QSignalBlocker quiet(bsSkinSlider2);
        bsSkinSlider2->setValue(0);
    }
    bsSkinSlider2->setEnabled(true);
    PLAY_BAR->resize(0, PLAY_BAR->height());
    // The event arrives after the call that opened the file: the buttons follow what the player does now.
    if (player.IsPaused())
        setPlayerButtons(true, false, false, false);
    else
        setPlayerButtons(false, true, true, true);
}

void TForm1::FFPlayerPosition(qint64 pts) {
    if (playerLent())
        return;
    if (previewDuration_ <= 0)
        return;
    ++positionEvents_;
    if (!bsSkinSlider2->isSliderDown() && !seeking_)
        bsSkinSlider2->setValue(preview::sliderValueAt(pts, previewDuration_, bsSkinSlider2->maximum()));
    Label8->setText(preview::timeText(pts));
}

void TForm1::FFPlayerState(media::PlayState state) {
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
        bsSkinSlider2->setValue(0);
        PLAY_BAR->resize(1, PLAY_BAR->height());
        break;
    case media::PlayState::psEnd:
        // Back to the first picture, paused; the pause reports itself.
        FFPlayer->player().Seek(0);
        FFPlayer->player().Pause();
        break;
    case media::PlayState::psPlay:
    case media::PlayState::psResume:
        break;
    }
}

void TForm1::bsSkinSlider2Change(int value) {
    PLAY_BAR->resize(preview::playBarWidth(value), PLAY_BAR->height());
    if (bsSkinSlider2->isSliderDown()) {
        media::Player& player = FFPlayer->player();
        if (!player.IsPaused()) {
            player.Pause();
            resumeAfterSeek_ = true;
        }
        seeking_ = true;
        player.Seek(preview::positionAt(value, previewDuration_, bsSkinSlider2->maximum()));
    }
    bsSkinSlider2->update();
}

void TForm1::bsSkinSlider2MouseUp() {
    if (!seeking_)
        return;
    media::Player& player = FFPlayer->player();
    const std::uint64_t before = positionEvents_;
    player.Seek(preview::positionAt(bsSkinSlider2->value(), previewDuration_, bsSkinSlider2->maximum()));
    // Up to about a second for the picture at the new place, so playing resumes from there.
    for (int i = 0; i < 100 && positionEvents_ == before; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    if (resumeAfterSeek_) {
        player.Resume();
        setPlayerButtons(false, true, true, true);
        resumeAfterSeek_ = false;
    }
    seeking_ = false;
}

void TForm1::YCLButton_shotClick() {
    media::RgbImage picture;
    if (!FFPlayer->player().CurrentFrame(picture))
        return;
    preview::SnapshotResult result;
    try {
        result = preview::takeSnapshot(picture, settings::fileNameFromBytes(FFPlayer->player().FileName()));
    } catch (const settings::IniWriteError& e) {
        // The picture is saved; only the counter could not be kept.
        QuorvelApplication::showError(e);
        return;
    }
    if (result.outcome == preview::SnapshotResult::Outcome::NotSaved) {
        logNote(QStringLiteral("Snapshot not saved: %1").arg(result.reason));
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QString::fromLatin1(preview::SnapshotNotSavedMessage), this);
    }
}

void TForm1::Information1Click() {
    if (!Form_info)
        Form_info = new TForm_info(
            *probe_, [this] { return PreviewedFile; }, this,
            [this] { return previewAudio_ >= 0 ? previewAudio_ : preview::FirstAudioTrack; });
    Form_info->exec();
}

void TForm1::button_clipClick() {
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty())
        return;
    JobNode* job = selected.front()->job();
    if (job->rec.Merged)
        return;
    Form_clip->SourceFile = job->rec.FileName;
    Form_clip->ClipOn = job->rec.ClipOn;
    Form_clip->ClipStart = job->rec.ClipStart;
    Form_clip->ClipEnd = job->rec.ClipEnd;
    FFPlayer->player().Stop();
    if (Form_clip->exec() != QDialog::Accepted)
        return;
    JobNode* clip = editing::applyClip(*jobTree_, job, Form_clip->ClipStart, Form_clip->ClipEnd);
    if (!clip)
        return;
    const QModelIndex index = jobTree_->indexOf(clip);
    Tree1->expand(index);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}
