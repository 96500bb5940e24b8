#include "preview/VideoPanel.h"

#include <QImage>
#include <QPainter>
#include <QResizeEvent>

namespace preview {

VideoPanel::VideoPanel(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Every pixel is painted: no need for Qt to clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPanel::present(std::shared_ptr<const media::RgbImage> picture) {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        picture_ = std::move(picture);
    }
    scheduleRepaint();
}

void VideoPanel::clear() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        picture_.reset();
    }
    scheduleRepaint();
}

std::shared_ptr<const media::RgbImage> VideoPanel::shownPicture() const {
    const std::lock_guard<std::mutex> hold(lock_);
    return picture_;
}

void VideoPanel::scheduleRepaint() {
    // One queued repaint at a time: a player running ahead of the screen must not flood the event queue.
    if (repaintPending_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            repaintPending_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void VideoPanel::takeSize() {
    width_ = width();
    height_ = height();
}

void VideoPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    takeSize();
}

void VideoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::shared_ptr<const media::RgbImage> picture = shownPicture();
    if (!picture || picture->empty()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QImage image(picture->Pixels.data(), picture->Width, picture->Height, picture->Stride,
                       QImage::Format_RGB888);
    // The player scales to the area; a picture from before a resize is fitted until the next one arrives.
    QSize shown(picture->Width, picture->Height);
    if (shown.width() > width() || shown.height() > height())
        shown.scale(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    // Black around the picture only, so it does not flicker.
    for (const QRect& r : QRegion(rect()).subtracted(target))
        painter.fillRect(r, Qt::black);
    painter.drawImage(target, image);
}

} // namespace preview
