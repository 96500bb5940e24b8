#pragma once

#include "media/Player.h"

#include <QFrame>

#include <atomic>
#include <memory>
#include <mutex>

namespace preview {

// A black area the player draws into; the picture sits in its middle.
class VideoPanel : public QFrame, public media::VideoSink {
    Q_OBJECT
public:
    explicit VideoPanel(QWidget* parent = nullptr);

    int sinkWidth() const override { return width_.load(); }
    int sinkHeight() const override { return height_.load(); }
    void present(std::shared_ptr<const media::RgbImage> picture) override;
    void clear() override;

    // Takes the area's size for the player; resizes do it themselves, but a window not shown yet has had
    // none.
    void takeSize();
    // The picture shown now; empty when the area is black.
    std::shared_ptr<const media::RgbImage> shownPicture() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRepaint();

    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    mutable std::mutex lock_;
    std::shared_ptr<const media::RgbImage> picture_;
    std::atomic<bool> repaintPending_{false};
};

} // namespace preview
