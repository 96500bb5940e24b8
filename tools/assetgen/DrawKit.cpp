/*
 * Supplies blank canvases, fonts, colours, brushes and paths for painting with Qt. The functions
 * share no state: most return a value for the caller to paint with, while prepare and
 * drawFittedText act on the painter they are given. Text is fitted by measuring it with labelFont
 * at falling sizes, and only then by narrowing the glyphs. Coordinates follow Qt's convention of y
 * growing downwards, which the star and baseline sums rely on.
 */
#include "DrawKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {

QImage newImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so without the fill the background would be
    // arbitrary.
    image.fill(Qt::transparent);
    return image;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QFont labelFont(int pixelSize, QFont::Weight weight) {
    // DejaVu Sans is the one family the setup script guarantees, so every machine draws the same labels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void drawFittedText(QPainter& p, const QRectF& rect, const QString& text, const QColor& colour,
                    int maxPixelSize, int minPixelSize, QFont::Weight weight) {
    // This starting font is what remains if maxPixelSize is below minPixelSize and the loop never
    // runs.
    QFont font = labelFont(maxPixelSize, weight);
    // The largest size that fits wins; if none does, the font leaves the loop at minPixelSize.
    for (int size = maxPixelSize; size >= minPixelSize; --size) {
        font = labelFont(size, weight);
        if (QFontMetricsF(font).horizontalAdvance(text) <= rect.width())
            break;
    }
    double advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance > rect.width()) {
        // Stretch is a percentage, floored at 50: text 120 wide in a 90 wide rectangle gets 75.
        // The advance is measured again because centring needs the narrowed width.
        font.setStretch(std::max(50, static_cast<int>(100.0 * rect.width() / advance)));
        advance = QFontMetricsF(font).horizontalAdvance(text);
    }
    const QFontMetricsF metrics(font);
    const double x = std::round(rect.center().x() - advance / 2.0);
    // drawText takes the baseline, which lies half a capital's height below the centre: centre 20
    // with cap height 15 gives 27.5, rounded to 28. Whole pixels keep the hinted glyphs sharp.
    const double baseline = std::round(rect.center().y() + metrics.capHeight() / 2.0);
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x, baseline), text);
    p.restore();
}

QColor textColourOn(const QColor& fill) {
    // Weights reflect how bright each primary looks: pure yellow scores 0.886 and gets dark text,
    // pure red 0.299 and gets white.
    const double luma = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF();
    return luma > 0.62 ? QColor(33, 33, 33) : QColor(255, 255, 255);
}

// Blends alpha as well; t = 0 gives a and t = 1 gives b. t isn't clamped, so callers keep it
// between 0 and 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QBrush verticalShade(const QColor& colour, double top, double bottom, int lighten, int darken) {
    // The gradient uses the painter's coordinates, not the shape's, so top and bottom must match
    // the edges of what is filled.
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, colour.lighter(lighten));
    g.setColorAt(1, colour.darker(darken));
    return QBrush(g);
}

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath starPath(QPointF c, double outer, double inner) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? outer : inner;
        // Starts at the top, a quarter turn back from the x axis, and steps 36 degrees,
        // alternating outer tips with inner notches.
        const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF pt(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

QPainterPath playTriangle(QPointF centre, double height) {
    // The centroid sits a third of the width from the left edge; shifting by it looks centred.
    const double width = height * 0.9;
    // For height 30 the width is 27, so the left edge sits 9 before the centre and the tip 18
    // after it.
    const double left = centre.x() - width / 3.0;
    QPainterPath path;
    path.moveTo(left, centre.y() - height / 2);
    path.lineTo(left + width, centre.y());
    path.lineTo(left, centre.y() + height / 2);
    path.closeSubpath();
    return path;
}

} // namespace assetgen
