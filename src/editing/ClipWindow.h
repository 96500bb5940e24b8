#pragma once

#include "editing/ClipRules.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;
namespace media {
struct FileOpenInfo;
enum class PlayState;
} // namespace media
namespace preview {
class PreviewPlayer;
class VideoPanel;
} // namespace preview

// Trims a job to one range of its source, shown through the program's one player.
class TForm_clip : public QDialog {
    Q_OBJECT
public:
    TForm_clip(preview::PreviewPlayer& player, QWidget* parent = nullptr);

    // Set before the window shows: the source, and the job's clip as it stands.
    QString SourceFile;
    bool ClipOn = false;
    std::int64_t ClipStart = 0;
    std::int64_t ClipEnd = 0;

    // The working range; ClipStart and ClipEnd follow it while the window shows.
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    std::int64_t duration() const { return bar_.duration; }
    // The source is open in the player (the window then follows the player's events).
    bool opened() const { return opened_; }

    preview::VideoPanel* display = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *Label3 = nullptr, *SOUND_ON = nullptr,
           *SOUND_OFF = nullptr;
    QSlider *bsSkinSlider2 = nullptr, *SOUND_VOL = nullptr;
    QWidget *PLAY_BAR = nullptr, *Image_clip = nullptr, *YCLButton_start = nullptr, *YCLButoon_end = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
    QPushButton *bsSkinButton1 = nullptr, *bsSkinButton2 = nullptr, *bsSkinButton3 = nullptr,
                *Button_OK = nullptr, *button_cancel = nullptr;
    QToolButton *YCLButton_play = nullptr, *YCLButton_pause = nullptr, *YCLButton_stop = nullptr,
                *YCLButton_play1 = nullptr, *YCLButton1 = nullptr, *YCLButton2 = nullptr;

    // Handlers, by the names the tests use.
    void openSource();
    void bsSkinButton1Click();
    void bsSkinButton2Click();
    void bsSkinButton3Click();
    void YCLButton_playClick();
    void YCLButton_play1Click();
    void YCLButton1Click();
    void YCLButton2Click();
    // A marker dragged by dx screen pixels.
    void dragStart(int dx);
    void dragEnd(int dx);
    void bsSkinSlider2MouseUp();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FileOpen(const media::FileOpenInfo& info);
    void Position(qint64 pts);
    void State(media::PlayState state);
    void sliderChange(int value);
    void setStart(std::int64_t t);
    void setEnd(std::int64_t t);
    void placeHighlight();
    void updatePlaySelection();
    bool markersAtEnds() const;
    int startX() const;
    int endX() const;
    void moveStartMarker(int x);
    void moveEndMarker(int x);

    preview::PreviewPlayer& player_;
    editing::ClipBar bar_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t lastPosition_ = 0;
    bool playSelection_ = false;
    bool seeking_ = false;
    bool resumeAfterSeek_ = false;
    std::uint64_t positionEvents_ = 0;
    bool opening_ = false;
    bool opened_ = false;
    // The job's range as it was when the window opened, for Cancel.
    std::int64_t keptStart_ = 0;
    std::int64_t keptEnd_ = 0;
};
