/*
 * Paints a video converter's pictures in code, from the splash to 16 pixel list icons, and returns
 * them as named images. artwork() at the end is the collector: it runs the painters one by one and
 * pairs each result with its name. A painter creates its image, sets up a QPainter with prepare(),
 * draws from back to front and ends the painter before returning. Recurring motifs are helpers
 * that draw on the caller's painter and leave its pen at Qt::NoPen but its brush changed, so
 * callers set the brush again. Only constant colours are shared, so the painters do not depend on
 * each other's order.
 */
#include "Artwork.h"

#include "DrawKit.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace assetgen {

namespace {

const QColor kInk(0x26, 0x32, 0x38);
// Blue and violet are the two ends of motifGradient() and of the splash triangle, so changing
// either shows in the splash, the tray icons and the program icon alike.
const QColor kBlue(0x2F, 0x80, 0xED);
const QColor kViolet(0x6A, 0x3D, 0xE8);
const QColor kGreen(0x2E, 0xC2, 0x5F);
const QColor kRed(0xE5, 0x39, 0x35);
const QColor kFolder(0xFF, 0xC1, 0x07);

// For std::cos and std::sin, which take radians, while the Qt arc calls in this code take degrees
// or sixteenths of a degree.
double rad(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// A film frame: perforated side columns around a small landscape picture.
void drawFilm(QPainter& p, const QRectF& r, const QColor& frame, const QColor& picture, bool scenery) {
    // One routine serves icons 9 units high and pictures 66 high. Sizes are fractions of the
    // rectangle with a lower limit, so that corners, columns and margins do not vanish at icon
    // size; outlines get thicker from a height of 30.
    const double h = r.height();
    p.setPen(QPen(frame.darker(150), h >= 30 ? 1.5 : 1));
    p.setBrush(verticalShade(frame, r.top(), r.bottom(), 125, 110));
    p.drawPath(roundedRect(r, std::max(1.5, h * 0.12)));

    // The hole count follows from the height, with at least three per side. For a 15 by 11 frame
    // the column is 2.55 and the hole 1.22, so 11 / 2.69 rounds to 4 holes, spaced 2.75 apart.
    const double column = std::max(2.5, r.width() * 0.17);
    const double hole = column * 0.48;
    const int holes = std::max(3, static_cast<int>(std::lround(h / (hole * 2.2))));
    const double spacing = h / holes;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 225));
    for (int i = 0; i < holes; ++i) {
        // The half step centres each hole in its share of the height, which leaves equal margins
        // at top and bottom.
        const double y = r.top() + spacing * (i + 0.5) - hole / 2.0;
        const double radius = hole * 0.25;
        p.drawRoundedRect(QRectF(r.left() + (column - hole) / 2.0, y, hole, hole), radius, radius);
        // Mirrors the left hole: both centres lie half a column in from their edge.
        p.drawRoundedRect(QRectF(r.right() - (column + hole) / 2.0, y, hole, hole), radius, radius);
    }

    const double inset = std::max(1.5, h * 0.12);
    // The picture fills what the columns and margins leave. Because of the lower limits above, the
    // rectangle must be wider than 5 and higher than 3, or nothing remains for it.
    const QRectF pic(r.left() + column, r.top() + inset, r.width() - 2 * column, h - 2 * inset);
    QLinearGradient sky(pic.topLeft(), pic.bottomLeft());
    sky.setColorAt(0, picture.lighter(150));
    sky.setColorAt(1, picture);
    p.setBrush(sky);
    p.drawRect(pic);
    if (!scenery)
        return;
    // The clip must not outlive the scenery: callers go on to draw badges and further frames with
    // the same painter, and these reach outside this picture.
    p.save();
    p.setClipRect(pic);
    p.setBrush(QColor(0xFF, 0xD5, 0x4F));
    p.drawEllipse(QPointF(pic.left() + pic.width() * 0.72, pic.top() + pic.height() * 0.3),
                  pic.height() * 0.13, pic.height() * 0.13);
    // Heights are fractions measured down from the top, so the smaller number is the higher point:
    // the left peak at 0.45 stands above the right one at 0.55.
    QPainterPath hills;
    hills.moveTo(pic.left(), pic.bottom());
    hills.lineTo(pic.left(), pic.top() + pic.height() * 0.75);
    hills.lineTo(pic.left() + pic.width() * 0.35, pic.top() + pic.height() * 0.45);
    hills.lineTo(pic.left() + pic.width() * 0.6, pic.top() + pic.height() * 0.7);
    hills.lineTo(pic.left() + pic.width() * 0.78, pic.top() + pic.height() * 0.55);
    hills.lineTo(pic.right(), pic.top() + pic.height() * 0.78);
    hills.lineTo(pic.right(), pic.bottom());
    hills.closeSubpath();
    p.setBrush(QColor(0x43, 0xA0, 0x47));
    p.drawPath(hills);
    p.restore();
}

// A round badge with a plus or minus sign, as used on the add and remove buttons.
void drawSignBadge(QPainter& p, QPointF c, double radius, const QColor& colour, bool plus) {
    // The white rim sets the badge off from the picture it overlaps; it is at least 1 wide, so it
    // stays visible on small badges.
    p.setPen(QPen(Qt::white, std::max(1.0, radius * 0.16)));
    // The gradient's centre sits up and to the left of the badge's own, which makes the disc look
    // lit from there.
    QRadialGradient g(c.x() - radius * 0.3, c.y() - radius * 0.4, radius * 1.6);
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour.darker(115));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    // Round caps add half the pen width, 0.17 of the radius, to each arm of 0.5, so the sign
    // reaches 0.67 of the way to the rim.
    p.setPen(QPen(Qt::white, radius * 0.34, Qt::SolidLine, Qt::RoundCap));
    const double arm = radius * 0.5;
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    if (plus)
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
    p.setPen(Qt::NoPen);
}

// Two arcs chasing each other round a circle: "convert", the program's motif.
void drawCycleArrows(QPainter& p, QPointF c, double radius, double width, const QColor& colour) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    for (int k = 0; k < 2; ++k) {
        // Angles run counterclockwise from three o'clock. The arcs cover 110 to 238 and 290 to 418
        // degrees, which leaves two gaps of 52 degrees for the arrowheads.
        const double start = 110 + k * 180;
        const double span = 128;
        QPainterPath arc;
        arc.arcMoveTo(box, start);
        arc.arcTo(box, start, span);
        p.drawPath(arc);
        // The head sits at the arc's far end. Since y grows downwards on the image, the sine is
        // subtracted; along is the direction of growing angle and out points away from the centre.
        const double theta = rad(start + span);
        const QPointF at(c.x() + radius * std::cos(theta), c.y() - radius * std::sin(theta));
        const QPointF along(-std::sin(theta), -std::cos(theta));
        const QPointF out(std::cos(theta), -std::sin(theta));
        QPainterPath head;
        // The tip lies 1.6 pen widths ahead of the arc and the base is 2.5 widths across. With a
        // width of 6, that is 9.6 ahead and 15 across.
        head.moveTo(at + along * (width * 1.6));
        head.lineTo(at + out * (width * 1.25));
        head.lineTo(at - out * (width * 1.25));
        head.closeSubpath();
        // Without save and restore the second arc would be drawn with no pen and a solid brush, as
        // a filled shape instead of a stroke.
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
        p.restore();
    }
    p.setPen(Qt::NoPen);
}

// The ramp runs from corner to corner of r in the painter's coordinates, so pass the bounding box
// of the shape to be filled; a larger box would show only part of the blend.
QBrush motifGradient(const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kBlue.lighter(112));
    g.setColorAt(1, kViolet);
    return QBrush(g);
}

// ---- splash
// -------------------------------------------------------------------------------------------------

QImage splash() {
    // The positions below are absolute for 450 by 227. Changing the size means moving the drawing
    // too, as nothing here scales with it.
    QImage image = newImage(450, 227);
    QPainter p(&image);
    prepare(p);
    QLinearGradient bg(0, 0, 450, 227);
    bg.setColorAt(0, QColor(0x0B, 0x1E, 0x3F));
    bg.setColorAt(0.55, QColor(0x1D, 0x3E, 0x8A));
    bg.setColorAt(1, QColor(0x4A, 0x23, 0x8C));
    p.fillRect(image.rect(), bg);

    // Both stops have the same colour and only the opacity falls to zero, so the glow fades out
    // without a visible edge. Its centre lies behind the play disc drawn later.
    QRadialGradient glow(80, 80, 170);
    glow.setColorAt(0, QColor(0x4F, 0xA3, 0xFF, 110));
    glow.setColorAt(1, QColor(0x4F, 0xA3, 0xFF, 0));
    p.fillRect(image.rect(), glow);

    // Soft out-of-focus lights.
    const struct {
        double x, y, r;
        int alpha;
    } bokeh[] = {
        {380, 40, 34, 18}, {420, 110, 20, 14}, {300, 22, 14, 16}, {250, 70, 9, 20}, {30, 200, 26, 12}};
    p.setPen(Qt::NoPen);
    for (const auto& b : bokeh) {
        p.setBrush(QColor(255, 255, 255, b.alpha));
        p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
    }

    // A film strip sweeping across the bottom.
    p.save();
    // Moves the origin to the middle of the strip before turning, so it turns about its own
    // centre; minus 5 degrees lifts the right end. At 520 the strip is wider than the image, which
    // keeps its slanted ends out of sight.
    p.translate(225, 186);
    p.rotate(-5);
    const QRectF strip(-260, -24, 520, 48);
    p.setBrush(QColor(8, 12, 26, 215));
    p.drawRect(strip);
    p.setBrush(QColor(255, 255, 255, 190));
    // Holes 7 wide in steps of 14 leave gaps as wide as the holes. The two rows keep 3 units from
    // the strip's upper and lower edges.
    for (double x = strip.left() + 4; x < strip.right(); x += 14) {
        p.drawRoundedRect(QRectF(x, -21, 7, 5), 1.2, 1.2);
        p.drawRoundedRect(QRectF(x, 16, 7, 5), 1.2, 1.2);
    }
    const QColor frames[] = {QColor(0x26, 0xC6, 0xDA), QColor(0xFF, 0xA7, 0x26), QColor(0x66, 0xBB, 0x6A),
                             QColor(0xEC, 0x40, 0x7A), QColor(0x5C, 0x6B, 0xC0), QColor(0xFF, 0xCA, 0x28),
                             QColor(0x29, 0xB6, 0xF6), QColor(0xAB, 0x47, 0xBC)};
    int i = 0;
    // Starting at -254 in steps of 58 gives nine frames with gaps of 6. There are eight colours,
    // so the remainder in the index lets the ninth frame take the first colour again.
    for (double x = strip.left() + 6; x < strip.right(); x += 58, ++i) {
        const QRectF frame(x, -13, 52, 26);
        const QColor c = frames[i % 8];
        QLinearGradient g(frame.topLeft(), frame.bottomRight());
        g.setColorAt(0, c.lighter(135));
        g.setColorAt(1, c.darker(140));
        p.setBrush(g);
        p.drawRoundedRect(frame, 2, 2);
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawPath(playTriangle(frame.center(), 10));
    }
    // Back to upright image coordinates; the disc and the texts below rely on that.
    p.restore();

    // Play disc with the conversion arrows round it.
    const QPointF disc(78, 82);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawEllipse(disc + QPointF(0, 3), 44, 44);
    // The highlight is off centre by about 25.6, so the farthest point of the disc of radius 44 is
    // 69.6 away. A gradient radius of 70 just spans the whole face.
    QRadialGradient face(disc.x() - 16, disc.y() - 20, 70);
    face.setColorAt(0, QColor(255, 255, 255));
    face.setColorAt(1, QColor(0xD6, 0xE6, 0xFF));
    p.setBrush(face);
    p.drawEllipse(disc, 44, 44);
    // The stroke covers radii 30 to 36, and the arrowheads reach out to 40.5, still inside the
    // disc's 44.
    drawCycleArrows(p, disc, 33, 6, kBlue);
    QLinearGradient tri(disc.x() - 10, disc.y() - 14, disc.x() + 14, disc.y() + 14);
    tri.setColorAt(0, kBlue);
    tri.setColorAt(1, kViolet);
    p.setBrush(tri);
    p.drawPath(playTriangle(disc, 30));

    QFont title = labelFont(54, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    p.setFont(title);
    // The title is drawn twice: first a translucent black copy 2 to the right and 3 down as its
    // shadow, then the white text over it.
    p.setPen(QColor(0, 0, 0, 90));
    p.drawText(QPointF(143, 100), QStringLiteral("Quorvel"));
    p.setPen(Qt::white);
    p.drawText(QPointF(141, 97), QStringLiteral("Quorvel"));

    QFont tagline = labelFont(19, QFont::Normal);
    tagline.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    p.setFont(tagline);
    p.setPen(QColor(0xCF, 0xE3, 0xFF));
    p.drawText(QPointF(146, 126), QStringLiteral("VIDEO CONVERTER"));

    p.setPen(QPen(QColor(255, 255, 255, 70), 1));
    // Half coordinates put the line's centre in the middle of a pixel row, so a pen of width 1
    // fills exactly one row instead of blurring over two.
    p.drawLine(QPointF(146.5, 139.5), QPointF(420.5, 139.5));
    // The return value is formed before the local painter is destroyed, so the painter has to
    // release the image first. The other painters end the same way.
    p.end();
    return image;
}

// ---- profile bar
// ---------------------------------------------------------------------------------------------

QImage profileBar() {
    const int w = 489;
    const int h = 21;
    // Three looks of the bar are stacked in one image of 489 by 63: raised at y 0, a brighter
    // raised one at 21 and the pressed one at 42. Code that cuts it up depends on this order and
    // height.
    QImage image = newImage(w, h * 3);
    QPainter p(&image);
    prepare(p);
    struct Look {
        QColor top, bottom;
        bool sunken;
    };
    const Look looks[] = {{QColor(0x2F, 0x5D, 0x9A), QColor(0x1A, 0x3C, 0x70), false},
                          {QColor(0x41, 0x79, 0xC2), QColor(0x26, 0x52, 0x8E), false},
                          {QColor(0x14, 0x30, 0x59), QColor(0x1E, 0x42, 0x74), true}};
    for (int s = 0; s < 3; ++s) {
        const double y0 = s * h;
        const Look& look = looks[s];
        // Smoothing is off for the straight one-pixel edges, to keep them sharp, and on again
        // below for the slanted sides of the arrow.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Gradient points are in image coordinates, not relative to the filled area, so they have
        // to move down with y0 for each look to get its full ramp.
        QLinearGradient g(0, y0, 0, y0 + h);
        g.setColorAt(0, look.top);
        g.setColorAt(1, look.bottom);
        p.fillRect(QRectF(0, y0, w, h), g);
        // Bevel: light above and dark below when raised, the other way round when pressed.
        const QColor light(255, 255, 255, look.sunken ? 25 : 60);
        const QColor dark(0x0A, 0x1C, 0x38, 200);
        p.fillRect(QRectF(0, y0, w, 1), look.sunken ? dark : light);
        p.fillRect(QRectF(0, y0 + h - 1, w, 1), look.sunken ? light : dark);
        p.fillRect(QRectF(0, y0, 1, h), look.sunken ? dark : light);
        // The right edge is dark in both states, unlike the other three, which swap.
        p.fillRect(QRectF(w - 1, y0, 1, h), dark);
        // Separator and drop-down arrow at the right end.
        p.fillRect(QRectF(466, y0 + 3, 1, h - 6), QColor(0x0A, 0x1C, 0x38, 170));
        // A light line directly beside the dark one makes the separator look like a groove.
        p.fillRect(QRectF(467, y0 + 3, 1, h - 6), QColor(255, 255, 255, 45));
        p.setRenderHint(QPainter::Antialiasing, true);
        // The pressed look shifts the arrow by one pixel to the right and down, so it appears to
        // sink with the bar.
        const double nudge = look.sunken ? 1 : 0;
        QPainterPath arrow;
        arrow.moveTo(473 + nudge, y0 + 8.5 + nudge);
        arrow.lineTo(483 + nudge, y0 + 8.5 + nudge);
        arrow.lineTo(478 + nudge, y0 + 13.5 + nudge);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(248, 248, 248, 235));
        p.drawPath(arrow);
    }
    p.end();
    return image;
}

// ---- 16 × 16 group and category icons
// -------------------------------------------------------------------------

QImage small() {
    return newImage(16, 16);
}

QImage clockIcon() {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    p.setPen(QPen(QColor(0x15, 0x65, 0xC0), 1.6));
    p.setBrush(verticalShade(QColor(0xFF, 0xFF, 0xFF), 1, 15, 100, 108));
    p.drawEllipse(QPointF(8, 8), 6.7, 6.7);
    p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
    // The long hand, 3.8, points straight up and the short one, about 3.2, towards four. The red
    // pivot comes last to cover the joint where they meet.
    p.drawLine(QPointF(8, 8), QPointF(8, 4.2));
    p.drawLine(QPointF(8, 8), QPointF(10.8, 9.6));
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(8, 8), 1, 1);
    p.end();
    return image;
}

QImage filmIcon(const QColor& frame, const QColor& picture) {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    // Drawn without scenery, because the play triangle goes over the picture. drawFilm() leaves no
    // pen set, so that triangle gets no outline.
    drawFilm(p, QRectF(1.5, 2.5, 13, 11), frame, picture, false);
    p.setBrush(Qt::white);
    p.drawPath(playTriangle(QPointF(8, 8), 5));
    p.end();
    return image;
}

QImage userIcon(bool withStar) {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    const QColor body(0xFB, 0x8C, 0x00);
    p.setPen(QPen(body.darker(160), 1));
    // Head and shoulders are filled with one brush spanning 1 to 15, so the shading runs on
    // through both shapes as if they were one.
    p.setBrush(verticalShade(body, 1, 15, 125, 110));
    p.drawEllipse(QPointF(6.5, 5), 3.2, 3.2);
    QPainterPath shoulders;
    shoulders.moveTo(1, 15);
    shoulders.cubicTo(1, 9, 12, 9, 12, 15);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    if (withStar) {
        p.setPen(QPen(QColor(0xB2, 0x6A, 0x00), 0.8));
        p.setBrush(QColor(0xFF, 0xEB, 0x3B));
        p.drawPath(starPath(QPointF(12, 10.6), 4.4, 1.9));
    }
    p.end();
    return image;
}

// ---- tray and program icon
// ----------------------------------------------------------------------------------

QImage tray(int tenths) {
    // Takes progress in tenths, 0 to 10. The ring's centre line has radius 13.8 and a width of
    // 3.2, so it ends at 15.4, just inside the 16 available.
    QImage image = newImage(32, 32);
    QPainter p(&image);
    prepare(p);
    const QPointF c(16, 16);
    p.setPen(QPen(QColor(0x90, 0xA4, 0xAE, 170), 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 13.8, 13.8);
    // At 0 only the grey ring shows. Rounded ends suit a partial arc, while the full circle at 10
    // needs flat ones, as its two ends meet.
    if (tenths > 0) {
        p.setPen(
            QPen(QColor(0x3D, 0xDC, 0x6E), 3.2, Qt::SolidLine, tenths < 10 ? Qt::RoundCap : Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise. From 90
        // degrees, the top, 3 tenths give -1728, which is 108 degrees clockwise.
        p.drawArc(QRectF(2.2, 2.2, 27.6, 27.6), 90 * 16, -tenths * 36 * 16);
    }
    p.setPen(QPen(kViolet.darker(130), 1));
    p.setBrush(motifGradient(QRectF(5, 5, 22, 22)));
    p.drawEllipse(c, 10.5, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(playTriangle(c, 10));
    p.end();
    return image;
}

} // namespace

// Defined outside the unnamed namespace, so other sources can link to it and ask for further
// sizes; artwork() uses 128. The size must be positive.
QImage appIcon(int size) {
    QImage image = newImage(size, size);
    QPainter p(&image);
    prepare(p);
    // Drawn on a 128 pixel grid, scaled to the size asked for.
    p.scale(size / 128.0, size / 128.0);
    // The tile ends at 122 and its shadow, 3 lower, at 125, so both fit the grid of 128.
    const QRectF tile(6, 6, 116, 116);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawPath(roundedRect(tile.translated(0, 3), 26));
    p.setBrush(motifGradient(tile));
    p.drawPath(roundedRect(tile, 26));
    QLinearGradient gloss(0, tile.top(), 0, tile.center().y());
    gloss.setColorAt(0, QColor(255, 255, 255, 70));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(gloss);
    // The gloss ends at y 64, the tile's middle, exactly where its gradient reaches zero opacity,
    // so no edge shows. Its corner radius is 3 smaller than the tile's to match the inset of 3.
    p.drawPath(roundedRect(tile.adjusted(3, 3, -3, -58), 23));
    const QPointF c = tile.center();
    drawCycleArrows(p, c, 38, 8, Qt::white);
    p.setBrush(Qt::white);
    p.drawPath(playTriangle(c, 34));
    p.end();
    return image;
}

namespace {

// ---- job list
// --------------------------------------------------------------------------------------------------

QImage jobIcon(bool merged) {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    if (merged) {
        // The plain frame at the upper right is painted first, and the front one then covers its
        // lower left part. That overlap is what tells a merged job from a single one.
        drawFilm(p, QRectF(4.5, 0.5, 11, 9), QColor(0x78, 0x90, 0x9C), QColor(0x80, 0xDE, 0xEA), false);
        drawFilm(p, QRectF(0.5, 5.5, 12, 10), QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7), true);
    } else {
        drawFilm(p, QRectF(0.5, 2.5, 15, 11), QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7), true);
    }
    p.end();
    return image;
}

// Numbers without a case of their own get the dot from the default branch. Among the values
// artwork() asks for, that is 5.
QImage stateIcon(int kind) {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    switch (kind) {
    case 0: // a piece of a merged job
        drawFilm(p, QRectF(2.5, 3.5, 11, 9), QColor(0x00, 0x89, 0x7B), QColor(0xB2, 0xDF, 0xDB), false);
        break;
    case 1: { // effect: a wand with sparkles
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(2.5, 13.5), QPointF(9.5, 6.5));
        // Paints the last stretch of the wand again in white at the same width, which turns it
        // into a tip.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.6, 7.4), QPointF(9.5, 6.5));
        p.setPen(QPen(QColor(0xB2, 0x6A, 0x00), 0.7));
        p.setBrush(QColor(0xFF, 0xD5, 0x4F));
        p.drawPath(starPath(QPointF(11.3, 4.6), 4.2, 1.7));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xAB, 0x47, 0xBC));
        p.drawPath(starPath(QPointF(4.3, 4), 2.3, 0.9));
        p.drawPath(starPath(QPointF(13.2, 11.5), 2.3, 0.9));
        break;
    }
    case 2: { // merge: two streams joining into one
        const QColor c(0x2E, 0x7D, 0x32);
        p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The curves must stay unfilled, since a brush would fill the area enclosed by the path.
        p.setBrush(Qt::NoBrush);
        QPainterPath paths;
        // Both branches end at (8.5, 8), and only the second goes on to 11. The arrowhead's base
        // is at 10, so it overlaps the shaft by 1 and leaves no gap.
        paths.moveTo(1.5, 3);
        paths.cubicTo(5, 3, 5, 8, 8.5, 8);
        paths.moveTo(1.5, 13);
        paths.cubicTo(5, 13, 5, 8, 8.5, 8);
        paths.lineTo(11, 8);
        p.drawPath(paths);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath head;
        head.moveTo(15, 8);
        head.lineTo(10, 4.5);
        head.lineTo(10, 11.5);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    case 3: { // clip: scissors
        p.setPen(QPen(QColor(0x54, 0x6E, 0x7A), 1.6, Qt::SolidLine, Qt::RoundCap));
        // The blades mirror each other about x = 8 and cross at about y = 7.2, which is where the
        // pivot is put. Moving a blade end means moving the pivot as well.
        p.drawLine(QPointF(5.2, 10), QPointF(13.5, 1.8));
        p.drawLine(QPointF(10.8, 10), QPointF(2.5, 1.8));
        p.setPen(QPen(kRed, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(4.3, 12.3), 2.5, 2.5);
        p.drawEllipse(QPointF(11.7, 12.3), 2.5, 2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(8, 7.2), 0.9, 0.9);
        break;
    }
    case 4: { // crop: two interlocking corners
        p.setPen(QPen(QColor(0xEF, 0x6C, 0x00), 1.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath a;
        a.moveTo(4, 1.5);
        a.lineTo(4, 12);
        a.lineTo(14.5, 12);
        QPainterPath b;
        b.moveTo(1.5, 4);
        b.lineTo(12, 4);
        b.lineTo(12, 14.5);
        p.drawPath(a);
        // The second corner is stroked after the first, so it lies on top at both crossings, (4,
        // 4) and (12, 12).
        p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.drawPath(b);
        break;
    }
    case 6: { // tracks: three stacked lanes, a note on the top one
        const QColor lanes[] = {QColor(0x1E, 0x88, 0xE5), QColor(0x43, 0xA0, 0x47), QColor(0x8E, 0x24, 0xAA)};
        for (int i = 0; i < 3; ++i) {
            p.setPen(QPen(lanes[i].darker(140), 0.8));
            p.setBrush(verticalShade(lanes[i], 2.5 + i * 4.5, 6 + i * 4.5, 125, 105));
            // Each lane starts 1 further right and is 1 shorter, so the left ends step inwards
            // while the right ends line up at 14.5.
            p.drawRoundedRect(QRectF(1.5 + i, 2.5 + i * 4.5, 13 - i, 3.4), 1, 1);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(11.5, 13.3), 1.9, 1.6);
        p.setPen(QPen(kInk, 1.1, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(13.2, 13.2), QPointF(13.2, 8.8));
        break;
    }
    default: { // detail row: a small dot
        p.setPen(QPen(QColor(0x78, 0x90, 0x9C), 1));
        p.setBrush(verticalShade(QColor(0xB0, 0xBE, 0xC5), 5, 11, 120, 110));
        p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
        break;
    }
    }
    p.end();
    return image;
}

// ---- buttons
// ------------------------------------------------------------------------------------------------

QImage runButton() {
    QImage image = newImage(120, 48);
    QPainter p(&image);
    prepare(p);
    // A corner radius of 20.5 is half the height of 41, which makes the ends full half circles.
    // The shadow below reaches y 46 of the 48 available.
    const QRectF pill(1.5, 3.5, 117, 41);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 45));
    p.drawPath(roundedRect(pill.translated(0, 1.5), 20.5));
    p.setPen(QPen(QColor(0x14, 0x7A, 0x34), 1));
    QLinearGradient g(0, pill.top(), 0, pill.bottom());
    g.setColorAt(0, QColor(0x5C, 0xE0, 0x7E));
    g.setColorAt(1, QColor(0x1E, 0x9E, 0x45));
    p.setBrush(g);
    p.drawPath(roundedRect(pill, 20.5));
    QLinearGradient gloss(0, pill.top(), 0, pill.center().y());
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    p.drawPath(roundedRect(QRectF(pill.left() + 4, pill.top() + 2, pill.width() - 8, 18), 9));

    const QPointF disc(23, 24);
    p.setBrush(Qt::white);
    p.drawEllipse(disc, 14, 14);
    p.setBrush(QColor(0x1E, 0x9E, 0x45));
    p.drawPath(playTriangle(disc, 13));
    // The label's box starts at 41, clear of the disc that ends at 37. As on the splash, a shadow
    // copy goes first, here 1 lower.
    const QRectF label(41, 4, 72, 40);
    drawFittedText(p, label.translated(0, 1), QStringLiteral("Convert"), QColor(0x0E, 0x5E, 0x28, 140), 17,
                   12);
    drawFittedText(p, label, QStringLiteral("Convert"), Qt::white, 17, 12);
    p.end();
    return image;
}

// One picture for both buttons: true gives a green plus, false a red minus. With its rim the badge
// reaches about 31.4 of 32, so it has almost no room to grow.
QImage addButton(bool add) {
    QImage image = newImage(32, 32);
    QPainter p(&image);
    prepare(p);
    drawFilm(p, QRectF(1.5, 3.5, 24, 19), QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7), true);
    drawSignBadge(p, QPointF(23, 23), 7.8, add ? kGreen : kRed, add);
    p.end();
    return image;
}

QImage addBigButton() {
    QImage image = newImage(96, 96);
    QPainter p(&image);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 35));
    p.drawRoundedRect(QRectF(6, 16, 74, 58), 8, 8);
    // Drawn afresh at this size, not enlarged from the small button, so outline, holes and margins
    // get the proportions drawFilm() picks for a height of 58.
    drawFilm(p, QRectF(4.5, 12.5, 74, 58), QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7), true);
    drawSignBadge(p, QPointF(71, 71), 20, kGreen, true);
    p.end();
    return image;
}

// Builds the folder from three layers: the back with its tab, a sheet of paper and the front. An
// open front reaches 1 beyond the right edge of r, so the caller has to leave room there.
void drawFolder(QPainter& p, const QRectF& r, bool open) {
    const QColor back = kFolder.darker(115);
    p.setPen(QPen(kFolder.darker(160), 1));
    p.setBrush(verticalShade(back, r.top(), r.bottom(), 105, 105));
    QPainterPath behind;
    const double tab = r.width() * 0.38;
    behind.moveTo(r.left(), r.bottom());
    behind.lineTo(r.left(), r.top() + 1);
    behind.quadTo(r.left(), r.top(), r.left() + 1, r.top());
    behind.lineTo(r.left() + tab, r.top());
    behind.lineTo(r.left() + tab + 2, r.top() + r.height() * 0.18);
    behind.lineTo(r.right(), r.top() + r.height() * 0.18);
    behind.lineTo(r.right(), r.bottom());
    behind.closeSubpath();
    p.drawPath(behind);
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Qt::NoPen);
    // The paper begins at 0.26 of the height and the front covers it from 0.34 when closed or 0.42
    // when open. At a height of 13, about 1 unit of paper shows in the closed folder.
    p.drawRect(QRectF(r.left() + 2, r.top() + r.height() * 0.26, r.width() - 4, r.height() * 0.3));
    p.setPen(QPen(kFolder.darker(160), 1));
    p.setBrush(verticalShade(kFolder, r.top(), r.bottom(), 125, 105));
    QPainterPath front;
    if (open) {
        // Open, the upper edge shifts right and the lower right corner moves in, so the front
        // leans as if tipped forward; closed, it is an upright rectangle.
        front.moveTo(r.left(), r.bottom());
        front.lineTo(r.left() + r.width() * 0.16, r.top() + r.height() * 0.42);
        front.lineTo(r.right() + 1, r.top() + r.height() * 0.42);
        front.lineTo(r.right() - r.width() * 0.12, r.bottom());
    } else {
        front.moveTo(r.left(), r.bottom());
        front.lineTo(r.left(), r.top() + r.height() * 0.34);
        front.lineTo(r.right(), r.top() + r.height() * 0.34);
        front.lineTo(r.right(), r.bottom());
    }
    front.closeSubpath();
    p.drawPath(front);
    p.setPen(Qt::NoPen);
}

QImage folderButton() {
    QImage image = newImage(20, 20);
    QPainter p(&image);
    prepare(p);
    drawFolder(p, QRectF(1.5, 3.5, 17, 13), false);
    p.end();
    return image;
}

// A new value needs a case in controlButton() and a line in artwork(). The switch has no default,
// so without a case only the bare button face is drawn.
enum class Control { Play, Pause, Stop, Shot, Open, Up, Down };

QImage controlButton(Control control) {
    QImage image = newImage(24, 24);
    QPainter p(&image);
    prepare(p);
    // With a pen of width 1, an outline placed at 0.5 and 23.5 fills the outermost pixels exactly
    // and loses nothing at the image's edge.
    const QRectF face(0.5, 0.5, 23, 23);
    p.setPen(QPen(QColor(0x90, 0xA4, 0xAE), 1));
    p.setBrush(verticalShade(QColor(0xFA, 0xFB, 0xFC), 0, 24, 100, 112));
    p.drawPath(roundedRect(face, 5));
    p.setPen(Qt::NoPen);
    const QPointF c(12, 12);
    switch (control) {
    case Control::Play:
        p.setBrush(verticalShade(QColor(0x2E, 0xB8, 0x5C), 6, 18, 115, 110));
        p.drawPath(playTriangle(c, 12));
        break;
    case Control::Pause:
        p.setBrush(verticalShade(QColor(0x1E, 0x6F, 0xD9), 6, 18, 115, 110));
        p.drawRoundedRect(QRectF(7, 6, 3.6, 12), 1, 1);
        p.drawRoundedRect(QRectF(13.4, 6, 3.6, 12), 1, 1);
        break;
    case Control::Stop:
        p.setBrush(verticalShade(kRed, 6, 18, 115, 110));
        p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.5, 1.5);
        break;
    case Control::Shot: {
        p.setBrush(verticalShade(QColor(0x45, 0x5A, 0x64), 7, 19, 120, 110));
        // The viewfinder runs down to 9 and the body starts at 8, so the two merge without a seam.
        p.drawRoundedRect(QRectF(9, 6, 6, 3), 1, 1);
        p.drawRoundedRect(QRectF(4.5, 8, 15, 10.5), 2, 2);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(12, 13.2), 3.7, 3.7);
        p.setBrush(QColor(0x1E, 0x88, 0xE5));
        p.drawEllipse(QPointF(12, 13.2), 2.5, 2.5);
        p.setBrush(QColor(0xFF, 0xCA, 0x28));
        p.drawEllipse(QPointF(17.2, 9.9), 0.9, 0.9);
        break;
    }
    case Control::Open:
        drawFolder(p, QRectF(4.5, 6.5, 15, 11), true);
        break;
    case Control::Up:
    case Control::Down: {
        // An arrow with a shaft, pointing up; Down is the same turned over.
        QPainterPath arrow;
        arrow.moveTo(12, 5);
        arrow.lineTo(18.5, 12);
        arrow.lineTo(14.5, 12);
        arrow.lineTo(14.5, 19);
        arrow.lineTo(9.5, 19);
        arrow.lineTo(9.5, 12);
        arrow.lineTo(5.5, 12);
        arrow.closeSubpath();
        // The matrix maps y to 24 - y, so the tip at 5 moves to 19 and the foot to 5. Turning the
        // path and not the painter keeps the shading, set afterwards, light at the top for both
        // directions.
        if (control == Control::Down)
            arrow = QTransform(1, 0, 0, -1, 0, 24).map(arrow);
        p.setBrush(verticalShade(QColor(0x1E, 0x6F, 0xD9), 5, 19, 115, 110));
        p.drawPath(arrow);
        break;
    }
    }
    p.end();
    return image;
}

QImage soundIcon(bool on) {
    QImage image = small();
    QPainter p(&image);
    prepare(p);
    QPainterPath speaker;
    speaker.moveTo(1.5, 5.5);
    speaker.lineTo(4.5, 5.5);
    speaker.lineTo(8.5, 2);
    speaker.lineTo(8.5, 14);
    speaker.lineTo(4.5, 10.5);
    speaker.lineTo(1.5, 10.5);
    speaker.closeSubpath();
    p.setPen(QPen(kInk.darker(120), 0.8));
    p.setBrush(verticalShade(QColor(0x54, 0x6E, 0x7A), 2, 14, 130, 110));
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    if (on) {
        p.setPen(QPen(QColor(0x1E, 0x88, 0xE5), 1.3, Qt::SolidLine, Qt::RoundCap));
        // Both waves start 55 degrees below the horizontal and sweep 110 degrees upwards, so they
        // open evenly to the right of the speaker.
        p.drawArc(QRectF(6.5, 5, 6, 6), -55 * 16, 110 * 16);
        p.drawArc(QRectF(5, 2.5, 10, 11), -55 * 16, 110 * 16);
    } else {
        p.setPen(QPen(kRed, 1.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 5.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(14.5, 5.5), QPointF(10.5, 10.5));
    }
    p.end();
    return image;
}

QImage mainLogo() {
    QImage image = newImage(360, 200);
    QPainter p(&image);
    prepare(p);
    const QRectF panel(1.5, 1.5, 357, 197);
    p.setPen(Qt::NoPen);
    p.setBrush(verticalShade(QColor(0xF7, 0xFA, 0xFD), panel.top(), panel.bottom(), 100, 103));
    p.drawPath(roundedRect(panel, 18));
    QPen dash(QColor(0x90, 0xA4, 0xAE), 2, Qt::CustomDashLine, Qt::RoundCap);
    // Dash lengths count in pen widths: with a width of 2, a dash is 8 and a gap 6. The round caps
    // extend each dash by 1 at both ends, so about 10 and 4 are seen.
    dash.setDashPattern({4, 3});
    p.setPen(dash);
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(panel.adjusted(5, 5, -5, -5), 14));

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawRoundedRect(QRectF(138, 34, 84, 66), 8, 8);
    drawFilm(p, QRectF(136.5, 30.5, 84, 66), QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7), true);
    drawSignBadge(p, QPointF(216, 94), 17, kGreen, true);

    p.setFont(labelFont(17, QFont::Bold));
    p.setPen(QColor(0x45, 0x5A, 0x64));
    // The box from 10 to 350 is centred on the image's 360, so centred text lands in the middle.
    // The second line's box starts at 156, right where this one ends.
    p.drawText(QRectF(10, 128, 340, 28), Qt::AlignCenter,
               QStringLiteral("Click to add video or audio files"));
    p.setFont(labelFont(12, QFont::Normal));
    p.setPen(QColor(0x78, 0x90, 0x9C));
    p.drawText(QRectF(10, 156, 340, 22), Qt::AlignCenter,
               QStringLiteral("then choose a profile and press Convert"));
    p.end();
    return image;
}

} // namespace

// Paints the whole set anew on each call and returns it in the order written here. The names are
// built here only, so renaming one affects whoever looks an image up by it.
std::vector<NamedImage> artwork() {
    std::vector<NamedImage> images;
    auto add = [&images](const QString& name, QImage image) { images.push_back({name, std::move(image)}); };
    add(QStringLiteral("splash"), splash());
    add(QStringLiteral("profile_bak"), profileBar());
    add(QStringLiteral("category_1"), filmIcon(QColor(0x15, 0x65, 0xC0), QColor(0x90, 0xCA, 0xF9)));
    add(QStringLiteral("category_2"), userIcon(true));
    add(QStringLiteral("rootpro_0"), clockIcon());
    add(QStringLiteral("rootpro_1"), filmIcon(QColor(0x37, 0x47, 0x4F), QColor(0x4F, 0xC3, 0xF7)));
    add(QStringLiteral("rootpro_2"), userIcon(true));
    // Eleven images, since both 0 and 10 are included; the number in the name is the progress in
    // tenths given to tray().
    for (int i = 0; i <= 10; ++i)
        add(QStringLiteral("tray_%1").arg(i), tray(i));
    add(QStringLiteral("job_0"), jobIcon(false));
    add(QStringLiteral("job_1"), jobIcon(true));
    // The number in the name is the kind given to stateIcon(), so renumbering its cases changes
    // which picture a name stands for.
    for (int i = 0; i <= 6; ++i)
        add(QStringLiteral("state_%1").arg(i), stateIcon(i));
    add(QStringLiteral("btn_run"), runButton());
    add(QStringLiteral("btn_add"), addButton(true));
    add(QStringLiteral("btn_add_big"), addBigButton());
    add(QStringLiteral("btn_remove"), addButton(false));
    add(QStringLiteral("btn_folder"), folderButton());
    add(QStringLiteral("btn_play"), controlButton(Control::Play));
    add(QStringLiteral("btn_pause"), controlButton(Control::Pause));
    add(QStringLiteral("btn_stop"), controlButton(Control::Stop));
    add(QStringLiteral("btn_shot"), controlButton(Control::Shot));
    add(QStringLiteral("btn_open"), controlButton(Control::Open));
    add(QStringLiteral("btn_up"), controlButton(Control::Up));
    add(QStringLiteral("btn_down"), controlButton(Control::Down));
    add(QStringLiteral("sound_on"), soundIcon(true));
    add(QStringLiteral("sound_off"), soundIcon(false));
    add(QStringLiteral("app_icon"), appIcon(128));
    add(QStringLiteral("main_logo"), mainLogo());
    return images;
}

} // namespace assetgen
