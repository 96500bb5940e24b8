#pragma once

#include <QProxyStyle>

namespace platform {

// The program's style over Fusion: the widget that has the keyboard after Tab shows it with a clear frame.
// Fusion's own focus mark is a faint tint that the picture buttons' icons and the job list's selected row
// hide.
class FocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit FocusStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace platform
