#include "platform/FocusStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace platform {

namespace {

// A solid line round `r`: the highlight colour, or white inside `r` where the background is the highlight
// itself (a selected row), so that the white background round the row does not swallow it.
void drawFocusFrame(QPainter* painter, const QRect& r, const QPalette& palette, const QColor& background) {
    const QColor highlight = palette.color(QPalette::Highlight);
    const bool onHighlight = background.isValid() && background.alpha() > 0 &&
                             qAbs(background.lightness() - highlight.lightness()) < 60;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(onHighlight ? palette.color(QPalette::HighlightedText) : highlight, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(onHighlight ? r.adjusted(1, 1, -2, -2) : r.adjusted(0, 0, -1, -1));
    painter->restore();
}

bool keyboardFocus(const QStyleOption* option) {
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

} // namespace

FocusStyle::FocusStyle(QStyle* base) : QProxyStyle(base) {}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    if (element == PE_FrameFocusRect) {
        // Only after keyboard navigation, as Fusion does: a click does not leave frames behind.
        if (option->state & State_KeyboardFocusChange) {
            const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
            drawFocusFrame(painter, option->rect, option->palette, focus ? focus->backgroundColor : QColor());
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Fusion marks a tool button's focus inside its icon, where a picture hides it, and a combo box's or a
// slider's with a pale tint: the frame goes round the whole control instead.
void FocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (control == CC_ToolButton && keyboardFocus(option)) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
            QStyleOptionToolButton plain(*button);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawComplexControl(control, &plain, painter, widget);
            drawFocusFrame(painter, option->rect.adjusted(1, 1, -1, -1), option->palette, QColor());
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if ((control == CC_ComboBox || control == CC_Slider) && keyboardFocus(option))
        drawFocusFrame(painter, option->rect, option->palette, QColor());
}

} // namespace platform
