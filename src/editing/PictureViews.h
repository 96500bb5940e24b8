#pragma once

#include "editing/CropRules.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <functional>

class QPainter;

namespace editing {

// A picture drawn centred and fitted on black, pixels repeated rather than smoothed.
class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void drawImage(QPainter& painter) const;

private:
    QImage image_;
};

// The source frame with the selection rectangle, which the mouse moves from inside and resizes by the
// handles at its corners and edges, always inside the drawn picture.
class SelectionView : public PictureView {
public:
    explicit SelectionView(QWidget* parent = nullptr);

    void setPicture(const CropPicture& picture) { picture_ = picture; }
    const ViewRect& selection() const { return selection_; }
    // Sets the selection without telling onUserChange.
    void setSelection(const ViewRect& selection);
    // Called after each change the mouse makes.
    std::function<void()> onUserChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showGripCursor(CropGrip grip);

    CropPicture picture_;
    ViewRect selection_;
    CropGrip grip_ = CropGrip::None;
    QPointF pressedAt_;
    ViewRect pressedSelection_;
};

} // namespace editing
