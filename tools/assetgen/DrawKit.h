#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

// Small drawing helpers shared by every picture the generator makes.
namespace assetgen {

QImage newImage(int width, int height);
void prepare(QPainter& p);

QFont labelFont(int pixelSize, QFont::Weight weight = QFont::Bold);

// Centres text on the rectangle's middle by cap height, shrinking the font (and finally narrowing it) so it
// fits.
void drawFittedText(QPainter& p, const QRectF& rect, const QString& text, const QColor& colour,
                    int maxPixelSize, int minPixelSize = 6, QFont::Weight weight = QFont::Bold);

// White on dark fills, near-black on light ones.
QColor textColourOn(const QColor& fill);

QColor mix(const QColor& a, const QColor& b, double t);

// Vertical gradient from a lighter to a darker tone of the colour.
QBrush verticalShade(const QColor& colour, double top, double bottom, int lighten = 118, int darken = 118);

QPainterPath roundedRect(const QRectF& r, double radius);

// A five-pointed star centred on c.
QPainterPath starPath(QPointF c, double outer, double inner);

// A play triangle pointing right, centred on its visual centre.
QPainterPath playTriangle(QPointF centre, double height);

} // namespace assetgen
