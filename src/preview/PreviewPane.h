#pragma once

#include <QGroupBox>
#include <QPointer>

#include <cstdint>

class QLabel;
class QSlider;
class QToolButton;
class TForm_info;
namespace media {
class Probe;
struct FileOpenInfo;
enum class PlayState;
} // namespace media

namespace preview {

class PreviewPlayer;
class VideoPanel;

// The preview pane: the picture, the position slider and times, the player's buttons, the sound and
// snapshots. It owns the program's one player, which the clip window borrows.
class PreviewPane : public QGroupBox {
    Q_OBJECT
public:
    // `probe` reads a source's length when it is shown.
    explicit PreviewPane(media::Probe& probe, QWidget* parent = nullptr);
    ~PreviewPane() override;

    // Shows `file` paused at its first picture, with `audioStream` as its sound (-1: FFmpeg's best); nothing
    // changes when it is shown already.
    void showSource(const QString& file, int audioStream);
    // `audioStream`: the sound track the preview plays (the job's first kept one); -1 for FFmpeg's best.
    void changePreviewedFile(const QString& path, int audioStream = -1);
    // Nothing selected: the player stops and its controls are off.
    void closePreview();
    void setTotalTime(const QString& text);
    // Both times back to zero, after jobs were removed.
    void resetTimes();
    // While `window` is visible it has the player, and the pane leaves its controls alone.
    void lendPlayerTo(QWidget* window) { borrower_ = window; }

    void YCLButton_playClick();
    void YCLButton_pauseClick();
    void YCLButton_stopClick();
    void YCLButton_shotClick();
    // Releasing the position slider after a drag.
    void bsSkinSlider2MouseUp();
    // The information window for the previewed file.
    void Information1Click();

    PreviewPlayer* FFPlayer = nullptr;
    QString PreviewedFile;
    TForm_info* Form_info = nullptr;
    VideoPanel* Panel1 = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *SOUND_ON = nullptr, *SOUND_OFF = nullptr;
    QSlider *bsSkinSlider2 = nullptr, *SOUND_VOL = nullptr;
    QWidget* PLAY_BAR = nullptr;
    QToolButton *YCLButton_play = nullptr, *YCLButton_pause = nullptr, *YCLButton_stop = nullptr,
                *YCLButton_shot = nullptr, *YCLButton_open = nullptr;

signals:
    // Something about the preview the user may want to read: a file that does not play, a snapshot not saved.
    void note(const QString& text);

private:
    void connectPlayer();
    void FFPlayerFileOpen(const media::FileOpenInfo& info);
    void FFPlayerPosition(qint64 pts);
    void FFPlayerState(media::PlayState state);
    void bsSkinSlider2Change(int value);
    void setPlayerButtons(bool play, bool pause, bool stop, bool shot);
    // The clip window has the player: the pane's controls are left alone.
    bool playerLent() const;

    media::Probe& probe_;
    QPointer<QWidget> borrower_;
    // Of the file the player opened last, in microseconds.
    std::int64_t previewDuration_ = 0;
    // The sound track of PreviewedFile that the preview plays and the Information window describes.
    int previewAudio_ = -1;
    bool seeking_ = false;
    bool resumeAfterSeek_ = false;
    // Position events so far: releasing the slider waits for the one its seek brings.
    std::uint64_t positionEvents_ = 0;
};

} // namespace preview
