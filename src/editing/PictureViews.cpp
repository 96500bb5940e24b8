/*
 * Paints a picture fitted into a widget and, in the selection view, lays a rectangle over it that
 * the mouse can drag. A press records the grip, the position and the rectangle at that moment;
 * each move derives a new rectangle from those three and the picture bounds, and the release drops
 * the grip. Rectangle and mouse share the widget's coordinates, not the image's pixels, so
 * picture_ has to match where drawImage puts the image.
 */
#include "editing/PictureViews.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace editing {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before a paint, so drawImage has to fill the whole area, even
    // with no image set.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void PictureView::drawImage(QPainter& painter) const {
    painter.fillRect(rect(), Qt::black);
    if (image_.isNull())
        return;
    const CropPicture p = cropPicture(image_.width(), image_.height(), width(), height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(p.PL, p.PT, p.PR - p.PL, p.PB - p.PT), image_);
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawImage(painter);
}

SelectionView::SelectionView(QWidget* parent) : PictureView(parent) {
    // Without tracking, Qt reports moves only while a button is held, and the cursor would not
    // follow the grips on hover.
    setMouseTracking(true);
}

void SelectionView::setSelection(const ViewRect& selection) {
    selection_ = selection;
    update();
}

void SelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawImage(painter);
    if (image().isNull())
        return;
    const QRectF sel(QPointF(selection_.left, selection_.top), QPointF(selection_.right, selection_.bottom));
    // What the crop leaves out is dimmed.
    QPainterPath outside;
    outside.addRect(QRectF(picture_.PL, picture_.PT, picture_.PR - picture_.PL, picture_.PB - picture_.PT));
    // The path's default odd-even rule leaves the overlap of the two rectangles unfilled, so the
    // selection stays bright.
    outside.addRect(sel);
    painter.fillPath(outside, QColor(0, 0, 0, 110));
    painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    // Right and bottom are exclusive: for a selection from 10 to 110 the outline runs along 10 and
    // 109.
    painter.drawRect(sel.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    const double midX = (sel.left() + sel.right()) / 2, midY = (sel.top() + sel.bottom()) / 2;
    for (const QPointF& at :
         {sel.topLeft(), QPointF(midX, sel.top()), sel.topRight(), QPointF(sel.right(), midY),
          sel.bottomRight(), QPointF(midX, sel.bottom()), sel.bottomLeft(), QPointF(sel.left(), midY)})
        painter.drawRect(QRectF(at.x() - 3, at.y() - 3, 6, 6));
}

void SelectionView::showGripCursor(CropGrip grip) {
    switch (grip) {
    case CropGrip::None:
        unsetCursor();
        break;
    case CropGrip::Move:
        setCursor(Qt::SizeAllCursor);
        break;
    case CropGrip::Left:
    case CropGrip::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case CropGrip::Top:
    case CropGrip::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case CropGrip::TopLeft:
    case CropGrip::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case CropGrip::TopRight:
    case CropGrip::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    }
}

void SelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || image().isNull())
        return;
    grip_ = gripAt(selection_, event->position().x(), event->position().y());
    pressedAt_ = event->position();
    pressedSelection_ = selection_;
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    if (grip_ == CropGrip::None) {
        showGripCursor(image().isNull() ? CropGrip::None
                                        : gripAt(selection_, event->position().x(), event->position().y()));
        return;
    }
    // Measured from the press, not from the last move: a press at x 100 moved to 130 and back to
    // 120 gives 30, then 20, each applied to the rectangle as pressed, so no error adds up.
    const QPointF d = event->position() - pressedAt_;
    const ViewRect moved = dragSelection(pressedSelection_, grip_, d.x(), d.y(), picture_);
    if (moved == selection_)
        return;
    setSelection(moved);
    if (onUserChange)
        onUserChange();
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        grip_ = CropGrip::None;
}

} // namespace editing
