#pragma once

#include "editing/CropRules.h"
#include "editing/EffectSettings.h"
#include "editing/SourceFrames.h"

#include "editing/SourceWindow.h"
#include <QString>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
namespace media {
class Probe;
}
namespace editing {
class PictureView;
class SelectionView;
} // namespace editing

// A job's twelve picture effects on a region of its frames: the source plays on the left with the region,
// and the same frame with the effects applied shows on the right.
class TForm_effect : public editing::SourceWindow {
    Q_OBJECT
public:
    // oldFilmClip: the probe that holds the old film texture open while the window shows; the window rewinds
    // it when it opens and closes it when it closes.
    explicit TForm_effect(media::Probe& oldFilmClip, QWidget* parent = nullptr);
    ~TForm_effect() override;

    // Set before the window shows: the file and the job's effects as they stand. After OK, Effect holds what
    // the job keeps; after Cancel it is as it was set.
    editing::EffectSettings Effect;

    QPushButton* bsSkinButton6 = nullptr;
    QTabWidget* bsSkinPageControl1 = nullptr;
    // One per effect, in the order of editing::EffectKinds.
    std::array<QLabel*, editing::EffectCount> Labels{};
    std::array<QSpinBox*, editing::EffectCount> Edits{};
    std::array<QSlider*, editing::EffectCount> Sliders{};
    std::array<QPushButton*, editing::EffectCount> RestoreButtons{};
    QPushButton *bsSkinButton14 = nullptr, *Button_OK = nullptr, *button_cancel = nullptr;

    const editing::CropPicture& picture() const { return picture_; }
    // The region rectangle in view pixels.
    const editing::ViewRect& selection() const;
    void setSelection(const editing::ViewRect& selection);
    // Of the last refresh: the region in frame pixels, and whether it covers the whole frame.
    const editing::EffectRegion& region() const { return region_; }
    bool wholeFrame() const { return wholeFrame_; }
    // The sliders' values.
    editing::EffectValues values() const;

    // Handlers, by the names the tests use.
    void sliderChange(int effect);
    void editChange(int effect);
    void restoreClick(int effect);
    void bsSkinButton6Click();
    void bsSkinButton14Click();
    // The effects on the current frame's region, shown on the right.
    void refresh() override;

protected:
    void sourceOpened() override;
    void done(int result) override;

private:
    void buildEffectTabs();

    media::Probe& oldFilmClip_;
    // The right view's pictures.
    editing::PictureTurns shown_;
    editing::CropPicture picture_;
    editing::EffectRegion region_;
    editing::EffectRegion view_;
    bool wholeFrame_ = false;
    // Set while the window writes the edits itself: their change handling stays out.
    bool updating_ = false;
};
