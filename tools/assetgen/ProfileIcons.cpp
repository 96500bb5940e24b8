/*
 * Turns a table of styles into finished icons: each row names a shape, its colours and a label,
 * and drawIcon picks the matching painter for it. Coordinates are pixels on a canvas 32 high, with
 * most outlines on half pixels so that a one-pixel pen fills whole pixels. Format painters write
 * their label into the picture, while devices are painted first and get a tag over the
 * bottom-right corner last. Device painters draw the body, then the screen, then the small parts,
 * and this order matters because drawBody leaves an outline pen set and drawScreen clears it.
 */
#include "ProfileIcons.h"

#include "DrawKit.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Selects the painter in drawIcon's switch. The first four values are format tiles and must agree
// with isFormatTile; NanoPlayer and NanoVideo share one painter and differ by a flag.
enum class Shape {
    Film,        // video container: coloured tile with sprocket bands
    HdFilm,      // high-definition video: dark tile, gold "HD", coloured label band
    Audio,       // audio format: paper sheet with a note and a coloured ribbon
    Web,         // video for the web: red tile with a play sign
    Smartphone,  // touch-screen slab
    Candybar,    // classic phone with keypad
    Flip,        // opened flip phone
    QwertyPhone, // phone with a thumb keyboard
    Pda,         // pocket computer with a navigation pad
    Tablet,      // portrait tablet
    WidePad,     // landscape media tablet
    WheelPlayer, // music player with a click wheel
    NanoPlayer,  // slim player with a small wheel
    NanoVideo,   // slim player with a tall screen
    FlatPlayer,  // player with a square touch pad
    Handheld,    // wide handheld console
    DualScreen,  // clamshell handheld with two screens
    Console,     // home console box
    Gamepad,     // game controller
    TvBox,       // television with a set-top box
};

// Drawn by drawScreen on top of the screen. Only the Smartphone and WheelPlayer painters take the
// value from the table row; the other device painters pass a fixed one, so setting it on their
// rows changes nothing.
enum class Glyph { None, Note, Play, Robot, Eye };

// One row of kIcons. The colours are 0xAARRGGBB, but QColor built from a QRgb ignores the alpha
// byte, so bodies and screens come out opaque whatever it holds.
struct IconStyle {
    const char* name;
    Shape shape;
    QRgb body;
    // Format tiles leave this 0 because their painters never read it. For devices it also decides
    // the tag's fill, through tagColour.
    QRgb accent; // screen or label colour
    const char* label;
    // Rows that stop after the label get None from this default.
    Glyph glyph = Glyph::None;
};

// Shared by the "HD" lettering of high-definition tiles and by the tags of devices whose label
// ends in HD, so the two read as the same mark.
constexpr QRgb kGold = 0xFFFFC107;

// clang-format off
const IconStyle kIcons[] = {
    {"ICON3GP",          Shape::Film,        0xFF00897B, 0, "3GP"},
    {"ICON3GP2",         Shape::Film,        0xFF00596B, 0, "3G2"},
    {"ICONAAC",          Shape::Audio,       0xFFD81B60, 0, "AAC"},
    {"ICONAC3",          Shape::Audio,       0xFF6D4C41, 0, "AC3"},
    {"ICONAIFF",         Shape::Audio,       0xFF8E24AA, 0, "AIFF"},
    {"ICONANDROIDPHONE", Shape::Smartphone,  0xFF2B2B2B, 0xFF8BC34A, "", Glyph::Robot},
    {"ICONAPE",          Shape::Audio,       0xFF00897B, 0, "APE"},
    {"ICONAPPLETV",      Shape::TvBox,       0xFF263238, 0xFF42A5F5, "TV"},
    {"ICONARCHOS",       Shape::WidePad,     0xFF424242, 0xFFFF8F00, "A"},
    {"ICONASF",          Shape::Film,        0xFF4527A0, 0, "ASF"},
    {"ICONAV",           Shape::Film,        0xFF37474F, 0, "AV"},
    {"ICONAVI",          Shape::Film,        0xFFEF6C00, 0, "AVI"},
    {"ICONBLACKBERRY",   Shape::QwertyPhone, 0xFF212121, 0xFF4FC3F7, "BB"},
    {"ICONDELL",         Shape::Pda,         0xFF1565C0, 0xFF90CAF9, "DELL"},
    {"ICONDROID",        Shape::Smartphone,  0xFF3E3E3E, 0xFFD32F2F, "", Glyph::Eye},
    {"ICONDV",           Shape::Film,        0xFF8D6E63, 0, "DV"},
    {"ICONF4V",          Shape::Film,        0xFFAD1457, 0, "F4V"},
    {"ICONFLAC",         Shape::Audio,       0xFF2E7D32, 0, "FLAC"},
    {"ICONFLV",          Shape::Film,        0xFFD32F2F, 0, "FLV"},
    {"ICONGPHONE",       Shape::Smartphone,  0xFF263238, 0xFF26A69A, "G1"},
    {"ICONHDASF",        Shape::HdFilm,      0xFF4527A0, 0, "ASF"},
    {"ICONHDAVI",        Shape::HdFilm,      0xFFEF6C00, 0, "AVI"},
    {"ICONHDMOV",        Shape::HdFilm,      0xFF0097A7, 0, "MOV"},
    {"ICONHDMP4",        Shape::HdFilm,      0xFF1565C0, 0, "MP4"},
    {"ICONHDMPG",        Shape::HdFilm,      0xFF558B2F, 0, "MPG"},
    {"ICONHDTS",         Shape::HdFilm,      0xFF00897B, 0, "TS"},
    {"ICONHDVOB",        Shape::HdFilm,      0xFF6A1B9A, 0, "VOB"},
    {"ICONHDWMV",        Shape::HdFilm,      0xFF0288D1, 0, "WMV"},
    {"ICONHP",           Shape::Pda,         0xFF90A4AE, 0xFF5C6BC0, "HP"},
    {"ICONHTCG2MAGIC",   Shape::Smartphone,  0xFFECEFF1, 0xFF7E57C2, "G2"},
    {"ICONHTCHERO",      Shape::Smartphone,  0xFF8D8D8D, 0xFF29B6F6, "HTC"},
    {"ICONHTCTATTOO",    Shape::Smartphone,  0xFF5D4037, 0xFFFFB300, "HTC"},
    {"ICONI7500",        Shape::Smartphone,  0xFF1A1A1A, 0xFF5C6BC0, "7500"},
    {"ICONIPAD",         Shape::Tablet,      0xFF1C1C1E, 0xFF42A5F5, ""},
    {"ICONIPADHD",       Shape::Tablet,      0xFF1C1C1E, 0xFF42A5F5, "HD"},
    {"ICONIPHONE",       Shape::Smartphone,  0xFF1C1C1E, 0xFF3A8DFF, ""},
    {"ICONIPODCLASSIC",  Shape::WheelPlayer, 0xFFECEFF1, 0xFF42A5F5, ""},
    {"ICONIPODNANO",     Shape::NanoPlayer,  0xFFFF7043, 0xFF4FC3F7, ""},
    {"ICONIPODNANOD",    Shape::NanoVideo,   0xFF7E57C2, 0xFF4DD0E1, ""},
    {"ICONIPODTOUCH",    Shape::Smartphone,  0xFFB0BEC5, 0xFFFF7043, "", Glyph::Note},
    {"ICONIPODTOUCHB",   Shape::Smartphone,  0xFF212121, 0xFFAB47BC, "", Glyph::Note},
    {"ICONIPODVIDEO",    Shape::WheelPlayer, 0xFF212121, 0xFF26C6DA, "", Glyph::Play},
    {"ICONIRIVER",       Shape::FlatPlayer,  0xFFC62828, 0xFFFFCC80, "iR"},
    {"ICONM4A",          Shape::Audio,       0xFF1E88E5, 0, "M4A"},
    {"ICONM4V",          Shape::Film,        0xFF3949AB, 0, "M4V"},
    {"ICONMKA",          Shape::Audio,       0xFF558B2F, 0, "MKA"},
    {"ICONMKV",          Shape::Film,        0xFF2E7D32, 0, "MKV"},
    {"ICONMOBILEPHONE",  Shape::Candybar,    0xFF607D8B, 0xFFB2EBF2, ""},
    {"ICONMOTOROLA",     Shape::Flip,        0xFF78909C, 0xFF4FC3F7, "M"},
    {"ICONMOTOROLACLIQ", Shape::QwertyPhone, 0xFF455A64, 0xFFFFA726, "CLIQ"},
    {"ICONMOV",          Shape::Film,        0xFF0097A7, 0, "MOV"},
    {"ICONMP3",          Shape::Audio,       0xFFF57C00, 0, "MP3"},
    {"ICONMP4",          Shape::Film,        0xFF1565C0, 0, "MP4"},
    {"ICONMPEG1",        Shape::Film,        0xFF7CB342, 0, "MPG1"},
    {"ICONMPEG2",        Shape::Film,        0xFF33691E, 0, "MPG2"},
    {"ICONMYTOUCH3G",    Shape::Smartphone,  0xFFF5F5F5, 0xFFEC407A, "3G"},
    {"ICONNDS",          Shape::DualScreen,  0xFFCFD8DC, 0xFF1E88E5, "DS"},
    {"ICONNEXUS",        Shape::Smartphone,  0xFF3E2723, 0xFF00BCD4, "N1"},
    {"ICONNOKIA",        Shape::Candybar,    0xFF1565C0, 0xFFE3F2FD, "N"},
    {"ICONOGG",          Shape::Audio,       0xFFF4511E, 0, "OGG"},
    {"ICONPALM",         Shape::QwertyPhone, 0xFF37474F, 0xFF80DEEA, "P"},
    {"ICONPOCKETPC",     Shape::Pda,         0xFF455A64, 0xFF81C784, "PPC"},
    {"ICONPS3",          Shape::Console,     0xFF1A1A1A, 0xFF64B5F6, "PS3"},
    {"ICONPSP",          Shape::Handheld,    0xFF212121, 0xFF5C6BC0, "PSP"},
    {"ICONSWF",          Shape::Film,        0xFFB71C1C, 0, "SWF"},
    {"ICONVOB",          Shape::Film,        0xFF6A1B9A, 0, "VOB"},
    {"ICONWALKMAN",      Shape::FlatPlayer,  0xFFF57C00, 0xFFFFF3E0, "W"},
    {"ICONWAV",          Shape::Audio,       0xFF546E7A, 0, "WAV"},
    {"ICONWMA",          Shape::Audio,       0xFF3949AB, 0, "WMA"},
    {"ICONWMV",          Shape::Film,        0xFF0288D1, 0, "WMV"},
    {"ICONXBOX",         Shape::Gamepad,     0xFF43A047, 0xFF212121, "XBOX"},
    {"ICONYTB",          Shape::Web,         0xFFE53935, 0, "YT"},
    {"ICONZEN",          Shape::FlatPlayer,  0xFF212121, 0xFF29B6F6, "ZEN"},
    {"ICONZUNE",         Shape::FlatPlayer,  0xFF6D4C41, 0xFFFFAB40, "Z"},
    {"IPAD2",            Shape::Tablet,      0xFFF5F5F5, 0xFF26A69A, "2"},
    {"IPAD2HD",          Shape::Tablet,      0xFFF5F5F5, 0xFF26A69A, "2HD"},
};
// clang-format on

bool isFormatTile(Shape shape) {
    // Shapes listed here paint their own label. A new shape that does so has to be added, or
    // drawIcon would lay a tag with the same text over it.
    return shape == Shape::Film || shape == Shape::HdFilm || shape == Shape::Audio || shape == Shape::Web;
}

bool isHdLabel(const QString& label) {
    // Tests the ending, so both "HD" and "2HD" get the gold tag. The comparison is case-sensitive.
    return label.endsWith(QStringLiteral("HD"));
}

// Perceived brightness from 0 (black) to 1 (white). The weights add up to 1, with green counting
// most and blue least, so a pure blue passes as dark where an equally strong green does not.
double luma(const QColor& c) {
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}

// The device's screen colour (its body colour when the screen is nearly white), darkened until white
// 8-pixel text on it stays readable.
QColor tagColour(const IconStyle& s) {
    // Worked case: the accent 0xFFE3F2FD has a saturation of about 26, below 70, so the body
    // 0xFF1565C0 is used instead. Its luma is about 0.34, already under the limit, and it is
    // returned unchanged.
    QColor colour(s.accent);
    if (colour.hsvSaturation() < 70)
        colour = QColor(s.body);
    // Each step divides the brightness by 1.18. The body 0xFFF57C00 starts at about 0.57 and goes
    // to 0.49 and then 0.41, so it stops after two steps. Even white would need only six, so the
    // cap of eight merely bounds the loop.
    for (int i = 0; i < 8 && luma(colour) > 0.42; ++i)
        colour = colour.darker(118);
    return colour;
}

// A small pill in the bottom-right corner naming the device; outlined in white so it stands off the body.
void drawTag(QPainter& p, int width, int height, const QString& text, const QColor& fill) {
    // The text is measured in the same size 8 that is passed to drawFittedText below, so the
    // pill's width follows from the label's real advance.
    const QFont font = labelFont(8);
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    // Two pixels of padding on each side, at least 10 wide, and never wider than the canvas less
    // one pixel; the canvas limit is applied last so that it wins. Rounding the advance up keeps
    // the width whole and the left edge on a half pixel: an advance of 13.2 gives 14 + 4 = 18, so
    // on a 32-pixel icon the pill runs from 13.5 to 31.5.
    const double w = std::min<double>(width - 1, std::max(10.0, std::ceil(advance) + 4));
    const QRectF tag(width - w - 0.5, height - 10.5, w, 10);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(verticalShade(fill, tag.top(), tag.bottom(), 115, 112));
    p.drawPath(roundedRect(tag, 3));
    drawFittedText(p, tag.adjusted(1.5, 0, -1.5, 0), text, textColourOn(fill), 8, 6);
}

// Rounded body with a darker rim; rect is on half pixels so the rim is crisp.
void drawBody(QPainter& p, const QRectF& r, double radius, const QColor& body) {
    // Pale bodies get a gentler rim: 0xFFF5F5F5 has a lightness of 245 and is darkened by 135,
    // anything at 200 or below by 170. The rim pen stays set on return, so small parts drawn
    // before the next drawScreen would be outlined too.
    p.setPen(QPen(body.darker(body.lightness() > 200 ? 135 : 170), 1));
    p.setBrush(verticalShade(body, r.top(), r.bottom(), 125, 110));
    p.drawPath(roundedRect(r, radius));
}

// Paints in three layers: a gradient lit from the top-left corner, a sheen, then the glyph. The
// glyph comes last so that the sheen does not tint it.
void drawScreen(QPainter& p, const QRectF& r, const QColor& colour, Glyph glyph, double radius = 1) {
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour.darker(125));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(roundedRect(r, radius));
    // A soft diagonal sheen reads as glass even at this size.
    QPainterPath sheen;
    // A triangle over the whole top edge and 55 % of the left one, in white at alpha 45 of 255, or
    // roughly 18 %, so the screen colour still shows through.
    sheen.moveTo(r.topLeft());
    sheen.lineTo(r.right(), r.top());
    sheen.lineTo(r.left(), r.top() + r.height() * 0.55);
    sheen.closeSubpath();
    p.setBrush(QColor(255, 255, 255, 45));
    p.drawPath(sheen);

    const QPointF c = r.center();
    // Play, Note and Eye scale with the shorter side, which keeps them inside narrow screens. A
    // smartphone's screen is 12 by 21, so they are sized from 12.
    const double s = std::min(r.width(), r.height());
    p.setBrush(Qt::white);
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Play:
        p.drawPath(playTriangle(c, s * 0.5));
        break;
    case Glyph::Note: {
        // The stem is centred on the screen: with a side of 12 it is 6.6 tall and the head sits
        // near its foot. Offsets across the screen are fixed, and the head's right edge at +1.4
        // just covers the stem at +1.2.
        const double h = s * 0.55;
        p.setPen(QPen(Qt::white, 1.2));
        p.drawLine(QPointF(c.x() + 1.2, c.y() + h / 2 - 1), QPointF(c.x() + 1.2, c.y() - h / 2));
        p.drawLine(QPointF(c.x() + 1.2, c.y() - h / 2), QPointF(c.x() + 3.2, c.y() - h / 2 + 1.5));
        // The pen is needed only for the stem and flag; left on, it would thicken the head by its
        // own outline.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(c.x() - 0.6, c.y() + h / 2 - 1), 2.0, 1.6);
        break;
    }
    case Glyph::Robot: {
        // A round-headed little robot: a friendly "open platform" hint.
        const QColor ink(255, 255, 255, 235);
        // Unlike the other glyphs this one has fixed sizes, 8 wide and a little over 10 tall, so
        // it needs a screen at least that large.
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(c.x() - 4, c.y() - 1);
        // Qt counts angles anticlockwise from three o'clock, so starting at 180 and sweeping -180
        // goes from the left over the top to the right. The path already stands on the arc's
        // starting point, so no stray line is added, and closing it gives the flat chin.
        head.arcTo(QRectF(c.x() - 4, c.y() - 5, 8, 8), 180, -180);
        head.closeSubpath();
        p.drawPath(head);
        // Begins 0.8 below the chin, which leaves a thin gap between head and body.
        p.drawRoundedRect(QRectF(c.x() - 4, c.y() - 0.2, 8, 5.5), 1.2, 1.2);
        // The eyes take a darker shade of the screen colour, so they look like holes in the head.
        p.setBrush(colour.darker(140));
        p.drawEllipse(QPointF(c.x() - 1.7, c.y() - 2.4), 0.7, 0.7);
        p.drawEllipse(QPointF(c.x() + 1.7, c.y() - 2.4), 0.7, 0.7);
        break;
    }
    case Glyph::Eye: {
        QRadialGradient eye(c, s * 0.35);
        eye.setColorAt(0, QColor(255, 235, 235));
        eye.setColorAt(0.35, QColor(255, 60, 60));
        // Alpha falls to 0 at the radius of the circle drawn below, so the glow melts into the
        // screen without an edge.
        eye.setColorAt(1, QColor(120, 0, 0, 0));
        p.setBrush(eye);
        p.drawEllipse(c, s * 0.35, s * 0.35);
        break;
    }
    }
    // Callers draw keys and buttons straight after this call and count on having no outline. The
    // brush is not reset, so they must set their own.
    p.setPen(Qt::NoPen);
}

// ---- format tiles
// -------------------------------------------------------------------------------------------

void drawFilmTile(QPainter& p, const IconStyle& s) {
    // Label, sprocket bands and outline all follow from the one body colour; the accent is not
    // used.
    const QColor body(s.body);
    const QRectF tile(1.5, 4.5, 29, 23);
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(verticalShade(body, tile.top(), tile.bottom(), 122, 112));
    p.drawPath(roundedRect(tile, 3.5));

    // Sprocket bands top and bottom, the one mark every film strip has.
    p.setPen(Qt::NoPen);
    p.setBrush(body.darker(175));
    p.save();
    // The bands are plain rectangles wider than the tile. Clipping to a shape half a pixel inside
    // it rounds their outer corners and keeps them off the outline; restore() then lifts the clip
    // for the holes and the label.
    p.setClipPath(roundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 3));
    p.drawRect(QRectF(1, 4, 30, 5));
    p.drawRect(QRectF(1, 23, 30, 5));
    p.restore();
    p.setBrush(QColor(255, 255, 255, 215));
    // Six holes, 2.4 wide and 4.6 apart, run from 3.5 to 28.9, which leaves nearly equal margins
    // of 2 and 1.6 within the tile. Changing the count or the spacing upsets that balance.
    for (int i = 0; i < 6; ++i) {
        const double x = 3.5 + i * 4.6;
        p.drawRoundedRect(QRectF(x, 5.5, 2.4, 2), 0.5, 0.5);
        p.drawRoundedRect(QRectF(x, 24.5, 2.4, 2), 0.5, 0.5);
    }
    // The text box spans 9 to 23, exactly the space between the two bands.
    drawFittedText(p, QRectF(2.5, 9, 27, 14), QString::fromLatin1(s.label), textColourOn(body), 11, 7);
}

// The tile itself is the same dark colour for every format; the row's body colour appears only in
// the lower band, where the label stands.
void drawHdTile(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF tile(1.5, 2.5, 29, 27);
    const QColor dark(0x26, 0x32, 0x38);
    p.setPen(QPen(dark.darker(150), 1));
    p.setBrush(verticalShade(dark, tile.top(), tile.bottom(), 150, 110));
    p.drawPath(roundedRect(tile, 4));

    p.save();
    // Clipped for the same reason as the film tile's bands: the rectangle reaches beyond the tile
    // and would cover its rounded bottom corners and outline.
    p.setClipPath(roundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 3.5));
    p.setPen(Qt::NoPen);
    p.setBrush(verticalShade(body, 17, 30, 120, 110));
    p.drawRect(QRectF(1, 17, 30, 13));
    p.restore();

    // This text is fixed, so the row's label must hold the container name alone, without "HD".
    drawFittedText(p, QRectF(2.5, 3.5, 27, 13), QStringLiteral("HD"), QColor(kGold), 13, 9, QFont::Black);
    drawFittedText(p, QRectF(2.5, 17.5, 27, 11), QString::fromLatin1(s.label), textColourOn(body), 10, 7);
}

// Built from back to front: the sheet, its folded corner, the notes, then the ribbon over the
// lower part. Paper and fold have fixed colours, and the body colour goes to the notes and the
// ribbon.
void drawAudioSheet(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    QPainterPath sheet;
    sheet.moveTo(5.5, 1.5);
    sheet.lineTo(20.5, 1.5);
    sheet.lineTo(27.5, 8.5);
    sheet.lineTo(27.5, 30.5);
    sheet.lineTo(5.5, 30.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x90, 0xA4, 0xAE), 1));
    p.setBrush(verticalShade(QColor(0xFA, 0xFA, 0xFA), 1, 31, 100, 106));
    p.drawPath(sheet);
    // Uses the same two points, (20.5, 1.5) and (27.5, 8.5), at which the sheet's corner was cut,
    // so both diagonals coincide. Move one and the other has to follow.
    QPainterPath fold;
    fold.moveTo(20.5, 1.5);
    fold.lineTo(20.5, 8.5);
    fold.lineTo(27.5, 8.5);
    fold.closeSubpath();
    p.setBrush(QColor(0xCF, 0xD8, 0xDC));
    p.drawPath(fold);

    // A beamed pair of notes says "sound" before the label is read.
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(10.6, 13.2), 2.4, 1.9);
    p.drawEllipse(QPointF(17.6, 11.7), 2.4, 1.9);
    // The stems stand at 12.5 and 19.5, just inside the right edges of their heads at 13 and 20,
    // so the parts join without a gap.
    p.setPen(QPen(body, 1.4));
    p.drawLine(QPointF(12.5, 13), QPointF(12.5, 4.5));
    p.drawLine(QPointF(19.5, 11.5), QPointF(19.5, 3.5));
    // Qt's default square cap would carry this thick beam 1.1 past both stems; a flat cap ends it
    // inside their width.
    p.setPen(QPen(body, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(12.5, 5.2), QPointF(19.5, 4.2));

    // The ribbon reaches past the sheet's edges, like a label wrapped round it.
    const QRectF ribbon(1.5, 17.5, 29, 11);
    // Painted after the sheet so that it hides the sheet's side edges, which it passes by 4 on the
    // left and 3 on the right.
    p.setPen(QPen(body.darker(160), 1));
    p.setBrush(verticalShade(body, ribbon.top(), ribbon.bottom(), 118, 112));
    p.drawPath(roundedRect(ribbon, 2.5));
    drawFittedText(p, ribbon.adjusted(1, 0, -1, 0), QString::fromLatin1(s.label), textColourOn(body), 10, 7);
}

// Play sign and label stand side by side. Both are plain white rather than chosen by textColourOn,
// so the body colour of such a row has to be dark or strong enough to carry white.
void drawWebTile(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF tile(1.5, 5.5, 29, 21);
    p.setPen(QPen(body.darker(150), 1));
    p.setBrush(verticalShade(body, tile.top(), tile.bottom(), 118, 115));
    p.drawPath(roundedRect(tile, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(playTriangle(QPointF(10, 16), 10));
    drawFittedText(p, QRectF(14, 9, 15, 14), QString::fromLatin1(s.label), Qt::white, 11, 7);
}

// ---- devices
// -----------------------------------------------------------------------------------------------

void drawSmartphone(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    // Rounding the centre before taking off 7.5 keeps the edges on half pixels for any centre. A
    // tagged phone on a 32-pixel icon has cx 12 and runs from 4.5 to 19.5; without a tag, cx is 16
    // and it runs from 8.5 to 23.5.
    const QRectF r(std::round(cx) - 7.5, 1.5, 15, 29);
    drawBody(p, r, 3, body);
    // Leaves 3.5 above for the earpiece and 4.5 below for the button.
    const QRectF screen(r.left() + 1.5, r.top() + 3.5, r.width() - 3, r.height() - 8);
    drawScreen(p, screen, QColor(s.accent), s.glyph);
    // Parts must contrast with the body in either direction: on a pale body they are darkened, on
    // a dark one lightened. The large factor is needed because lighter() multiplies the
    // brightness, which moves near-black very little.
    const QColor detail = body.lightness() > 160 ? body.darker(160) : body.lighter(230);
    p.setBrush(detail);
    p.drawRoundedRect(QRectF(r.center().x() - 2, r.top() + 1.2, 4, 1), 0.5, 0.5);
    // The button is a ring, so it is the one part here that needs a pen and no brush.
    p.setPen(QPen(detail, 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(r.center().x(), r.bottom() - 2.3), 1.3, 1.3);
    p.setPen(Qt::NoPen);
}

void drawCandybar(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 7.5, 1.5, 15, 29);
    drawBody(p, r, 4, body);
    drawScreen(p, QRectF(r.left() + 2, r.top() + 3.5, r.width() - 4, 9.5), QColor(s.accent), Glyph::None);
    p.setBrush(body.lighter(170));
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(r.left() + 2.5 + col * 3.7, r.top() + 15.5 + row * 3.2, 2.6, 2), 0.6,
                              0.6);
    }
}

// The halves end at 15.5 and start at 16.5. The gap of one pixel is filled at the end by the
// darker hinge.
void drawFlip(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF upper(std::round(cx) - 7.5, 1.5, 15, 14);
    const QRectF lower(std::round(cx) - 7.5, 16.5, 15, 14);
    drawBody(p, upper, 3, body);
    drawBody(p, lower, 3, body);
    drawScreen(p, upper.adjusted(2, 2, -2, -2), QColor(s.accent), Glyph::None);
    // Etched keypad of the open lower half.
    p.setBrush(body.lighter(160));
    for (int row = 0; row < 4; ++row)
        p.drawRect(QRectF(lower.left() + 2.5, lower.top() + 2 + row * 2.8, lower.width() - 5, 1.6));
    p.setBrush(body.darker(170));
    p.drawRect(QRectF(upper.left() + 1, 15.5, upper.width() - 2, 1));
}

// The screen ends 13.5 below the top and the keys start at 18; the small round button at 15.6 fits
// between them. Five keys of 2.2 at a spacing of 3 end at 16.5 of the 19 available.
void drawQwertyPhone(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 9.5, 2.5, 19, 28);
    drawBody(p, r, 3.5, body);
    drawScreen(p, QRectF(r.left() + 2, r.top() + 2.5, r.width() - 4, 11), QColor(s.accent), Glyph::None);
    p.setBrush(body.lighter(240));
    p.drawEllipse(QPointF(r.center().x(), r.top() + 15.6), 1.1, 1.1);
    p.setBrush(body.lighter(190));
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 5; ++col)
            p.drawRoundedRect(QRectF(r.left() + 2.3 + col * 3, r.top() + 18 + row * 2.8, 2.2, 1.9), 0.6, 0.6);
    }
}

void drawPda(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 9.5, 1.5, 19, 29);
    drawBody(p, r, 3, body);
    drawScreen(p, QRectF(r.left() + 2, r.top() + 2.5, r.width() - 4, 17), QColor(s.accent), Glyph::None);
    // Same contrast rule as on the smartphone, with its own threshold and factors.
    const QColor key = body.lightness() > 150 ? body.darker(150) : body.lighter(170);
    p.setBrush(key);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 24), 2.8, 2.8);
    // A dot in the plain body colour turns the large disc into a ring.
    p.setBrush(body);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 24), 1.1, 1.1);
    p.setBrush(key);
    p.drawEllipse(QPointF(r.left() + 3.5, r.top() + 24), 1.3, 1.3);
    p.drawEllipse(QPointF(r.right() - 3.5, r.top() + 24), 1.3, 1.3);
}

void drawTablet(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    // The widest of the bodies placed by cx. With a tag it runs from 0.5 to 23.5, so a larger
    // shift to the left in drawIcon would cut it off.
    const QRectF r(std::round(cx) - 11.5, 1.5, 23, 29);
    drawBody(p, r, 3, body);
    drawScreen(p, QRectF(r.left() + 2.5, r.top() + 3, r.width() - 5, r.height() - 7), QColor(s.accent),
               Glyph::None);
    const QColor detail = body.lightness() > 160 ? body.darker(150) : body.lighter(220);
    p.setPen(QPen(detail, 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(r.center().x(), r.bottom() - 2), 1.1, 1.1);
    p.setPen(Qt::NoPen);
}

// Takes no cx, as a body 29 wide leaves no room to move aside. It sits high instead, ending at
// 23.5, so a tag that starts at 21.5 overlaps only its lowest two pixels.
void drawWidePad(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF r(1.5, 4.5, 29, 19);
    drawBody(p, r, 3, body);
    drawScreen(p, QRectF(r.left() + 3.5, r.top() + 2, r.width() - 7, r.height() - 4), QColor(s.accent),
               Glyph::Play);
    p.setBrush(body.lighter(200));
    p.drawEllipse(QPointF(r.left() + 1.8, r.center().y()), 0.8, 0.8);
}

// Shared by the wheel players. Pale bodies get fixed greys, since lightening them further would
// leave the ring invisible; on dark ones the ring is a lighter body shade and the hub, 0.38 of the
// radius, the body colour itself.
void drawWheel(QPainter& p, QPointF c, double radius, const QColor& body) {
    const bool light = body.lightness() > 160;
    const QColor ring = light ? QColor(0xB0, 0xBE, 0xC5) : body.lighter(190);
    p.setPen(Qt::NoPen);
    p.setBrush(verticalShade(ring, c.y() - radius, c.y() + radius, 112, 110));
    p.drawEllipse(c, radius, radius);
    p.setBrush(light ? QColor(0xEC, 0xEF, 0xF1) : body);
    p.drawEllipse(c, radius * 0.38, radius * 0.38);
}

void drawWheelPlayer(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 9.5, 1.5, 19, 29);
    drawBody(p, r, 3.5, body);
    drawScreen(p, QRectF(r.left() + 2.5, r.top() + 2.5, r.width() - 5, 11), QColor(s.accent), s.glyph);
    // The wheel reaches from 15.2 to 26.8 below the top, clear of the screen, which ends at 13.5.
    drawWheel(p, QPointF(r.center().x(), r.top() + 21), 5.8, body);
}

// Screen height, wheel centre and wheel radius belong together. The tall screen ends at 16.5 and
// its wheel starts at 18.9; the short one ends at 11.5 and its larger wheel starts at 15.1.
void drawNanoPlayer(QPainter& p, const IconStyle& s, double cx, bool tallScreen) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 6.5, 1.5, 13, 29);
    drawBody(p, r, 3, body);
    const double screenHeight = tallScreen ? 14 : 9;
    drawScreen(p, QRectF(r.left() + 2, r.top() + 2.5, r.width() - 4, screenHeight), QColor(s.accent),
               tallScreen ? Glyph::Play : Glyph::None);
    const double wheelY = tallScreen ? r.top() + 22.5 : r.top() + 19.5;
    drawWheel(p, QPointF(r.center().x(), wheelY), tallScreen ? 3.6 : 4.4, body);
}

// Shows a note whatever the row's glyph says. The dot in the body colour marks the centre of the
// touch pad.
void drawFlatPlayer(QPainter& p, const IconStyle& s, double cx) {
    const QColor body(s.body);
    const QRectF r(std::round(cx) - 9.5, 1.5, 19, 29);
    drawBody(p, r, 4, body);
    drawScreen(p, QRectF(r.left() + 2, r.top() + 2.5, r.width() - 4, 13), QColor(s.accent), Glyph::Note);
    const QColor pad = body.lightness() > 160 ? body.darker(130) : body.lighter(180);
    p.setBrush(verticalShade(pad, 18, 27, 110, 110));
    p.drawRoundedRect(QRectF(r.center().x() - 4.5, r.top() + 17.5, 9, 9), 3, 3);
    p.setBrush(body);
    p.drawEllipse(QPointF(r.center().x(), r.top() + 22), 1.3, 1.3);
}

// The corner radius of 7 is half the height, so both ends are full half circles. The cross and the
// four buttons are centred at the body's middle height, 14.5, on either side of the screen.
void drawHandheld(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF r(0.5, 7.5, 31, 14);
    drawBody(p, r, 7, body);
    drawScreen(p, QRectF(9, 9, 14, 11), QColor(s.accent), Glyph::None, 0.5);
    p.setBrush(body.lighter(230));
    p.drawRect(QRectF(3, 13.8, 4.4, 1.4));
    p.drawRect(QRectF(4.5, 12.3, 1.4, 4.4));
    p.drawEllipse(QPointF(27.3, 12.6), 0.9, 0.9);
    p.drawEllipse(QPointF(27.3, 16.4), 0.9, 0.9);
    p.drawEllipse(QPointF(25.4, 14.5), 0.9, 0.9);
    p.drawEllipse(QPointF(29.2, 14.5), 0.9, 0.9);
}

// The lower screen is smaller and a little darker than the upper one; the narrower width leaves
// room for the cross and the buttons.
void drawDualScreen(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF upper(3.5, 1.5, 21, 13);
    const QRectF lower(3.5, 15.5, 21, 13);
    drawBody(p, upper, 2.5, body);
    drawBody(p, lower, 2.5, body);
    const QColor screen(s.accent);
    drawScreen(p, QRectF(7.5, 3.5, 13, 9), screen, Glyph::None, 0.5);
    drawScreen(p, QRectF(9, 17.5, 10, 8), screen.darker(115), Glyph::None, 0.5);
    p.setBrush(body.darker(165));
    p.drawRect(QRectF(5, 20.5, 3, 1));
    p.drawRect(QRectF(6, 19.5, 1, 3));
    p.drawEllipse(QPointF(21.7, 20), 0.8, 0.8);
    p.drawEllipse(QPointF(21.7, 23), 0.8, 0.8);
}

void drawConsole(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    // A slim glossy box lying flat, with its disc slot.
    const QRectF box(1.5, 4.5, 29, 14);
    p.setPen(QPen(body.lighter(330), 1));
    // Gloss comes from a steep fall of brightness in the upper 45 % and a slow one below. The
    // factors are this large because they multiply: a body value of 26 rises only to about 83 at
    // 320. A pale body would turn white here.
    QLinearGradient g(0, box.top(), 0, box.bottom());
    g.setColorAt(0, body.lighter(320));
    g.setColorAt(0.45, body.lighter(150));
    g.setColorAt(1, body);
    p.setBrush(g);
    p.drawPath(roundedRect(box, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xB0, 0xBE, 0xC5));
    p.drawRect(QRectF(3, 15, 26, 1));
    p.setBrush(body.lighter(400));
    p.drawRoundedRect(QRectF(6, 10.5, 13, 1.3), 0.6, 0.6);
    p.setBrush(QColor(s.accent));
    p.drawEllipse(QPointF(26, 9), 1, 1);

    // Feet keep it from looking like a bar.
    p.setBrush(body.lighter(200));
    p.drawRoundedRect(QRectF(4, 19, 5, 1.5), 0.7, 0.7);
    p.drawRoundedRect(QRectF(19, 19, 5, 1.5), 0.7, 0.7);
}

void drawGamepad(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    QPainterPath pad;
    // Bar and grips overlap. Under the default odd-even rule the overlaps would count as outside
    // and become holes.
    pad.setFillRule(Qt::WindingFill);
    pad.addRoundedRect(QRectF(2.5, 6.5, 27, 11), 5.5, 5.5);
    pad.addEllipse(QPointF(7.5, 16.5), 5, 5.5);
    pad.addEllipse(QPointF(24.5, 16.5), 5, 5.5);
    // Merges the three shapes into one outline; otherwise the pen would also trace their edges
    // inside the pad.
    pad = pad.simplified();
    p.setPen(QPen(body.darker(170), 1));
    p.setBrush(verticalShade(body, 6, 22, 125, 115));
    p.drawPath(pad);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(s.accent));
    p.drawEllipse(QPointF(8, 11.5), 2.2, 2.2);
    p.drawRect(QRectF(11, 15, 3.6, 1.2));
    p.drawRect(QRectF(12.2, 13.8, 1.2, 3.6));
    p.drawEllipse(QPointF(20, 15.5), 2, 2);
    const QColor buttons[] = {QColor(0x66, 0xBB, 0x6A), QColor(0xEF, 0x53, 0x50), QColor(0x42, 0xA5, 0xF5),
                              QColor(0xFF, 0xCA, 0x28)};
    // Paired with the colours by index: bottom green, right red, left blue, top yellow. Both
    // arrays and the loop count have to change together.
    const QPointF spots[] = {{24.5, 12.8}, {26.6, 10.7}, {22.4, 10.7}, {24.5, 8.6}};
    for (int i = 0; i < 4; ++i) {
        p.setBrush(buttons[i]);
        p.drawEllipse(spots[i], 1.1, 1.1);
    }
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QPointF(16, 9.5), 1.4, 1.4);
}

// The stand's neck overlaps its foot by half a pixel so no gap shows, and the box beneath stays in
// the left half, away from the tag's corner.
void drawTvBox(QPainter& p, const IconStyle& s) {
    const QColor body(s.body);
    const QRectF tv(1.5, 2.5, 29, 18);
    drawBody(p, tv, 2, body);
    drawScreen(p, tv.adjusted(2, 2, -2, -2), QColor(s.accent), Glyph::Play, 0.5);
    p.setBrush(body.lighter(150));
    p.drawRect(QRectF(13, 20.5, 6, 2));
    p.drawRoundedRect(QRectF(10, 22, 12, 1.5), 0.7, 0.7);
    // The set-top box beneath the screen.
    p.setPen(QPen(QColor(0x78, 0x90, 0x9C), 1));
    p.setBrush(verticalShade(QColor(0xEC, 0xEF, 0xF1), 24, 29, 100, 115));
    p.drawRoundedRect(QRectF(3.5, 24.5, 12, 5), 1.5, 1.5);
    p.setPen(Qt::NoPen);
}

// Paints one row completely: canvas, picture by shape, then the tag. Text is measured and drawn on
// the way, so a QGuiApplication must exist before the call.
QImage drawIcon(const IconStyle& s) {
    // One device is taller than wide in the menu, so its icon is narrower.
    const int width = QString::fromLatin1(s.name) == QStringLiteral("ICONHTCG2MAGIC") ? 24 : 32;
    const int height = 32;
    QImage image = newImage(width, height);
    QPainter p(&image);
    prepare(p);
    const QString label = QString::fromLatin1(s.label);
    const bool tagged = !label.isEmpty();
    // A tag takes the bottom-right corner, so the device moves a little to the left to keep its face visible.
    const double cx = tagged ? width / 2.0 - 4 : width / 2.0;
    // There is no default branch, so a Shape added without a case here gets no picture, only its
    // tag if it has a label.
    switch (s.shape) {
    case Shape::Film:
        drawFilmTile(p, s);
        break;
    case Shape::HdFilm:
        drawHdTile(p, s);
        break;
    case Shape::Audio:
        drawAudioSheet(p, s);
        break;
    case Shape::Web:
        drawWebTile(p, s);
        break;
    case Shape::Smartphone:
        drawSmartphone(p, s, cx);
        break;
    case Shape::Candybar:
        drawCandybar(p, s, cx);
        break;
    case Shape::Flip:
        drawFlip(p, s, cx);
        break;
    case Shape::QwertyPhone:
        drawQwertyPhone(p, s, cx);
        break;
    case Shape::Pda:
        drawPda(p, s, cx);
        break;
    case Shape::Tablet:
        drawTablet(p, s, cx);
        break;
    case Shape::WidePad:
        drawWidePad(p, s);
        break;
    case Shape::WheelPlayer:
        drawWheelPlayer(p, s, cx);
        break;
    case Shape::NanoPlayer:
        drawNanoPlayer(p, s, cx, false);
        break;
    case Shape::NanoVideo:
        drawNanoPlayer(p, s, cx, true);
        break;
    case Shape::FlatPlayer:
        drawFlatPlayer(p, s, cx);
        break;
    case Shape::Handheld:
        drawHandheld(p, s);
        break;
    case Shape::DualScreen:
        drawDualScreen(p, s);
        break;
    case Shape::Console:
        drawConsole(p, s);
        break;
    case Shape::Gamepad:
        drawGamepad(p, s);
        break;
    case Shape::TvBox:
        drawTvBox(p, s);
        break;
    }
    // Format tiles carry their label inside; devices get it as a tag.
    if (tagged && !isFormatTile(s.shape))
        drawTag(p, width, height, label, isHdLabel(label) ? QColor(kGold) : tagColour(s));
    // Ends painting before the image is handed over, so it is never moved or copied while a
    // painter is still active on it.
    p.end();
    return image;
}

} // namespace

// Keeps the order of the table. The names become file names and resource paths, so each must be
// unique, or a later icon would overwrite an earlier one on disk.
std::vector<NamedImage> profileIcons() {
    std::vector<NamedImage> icons;
    for (const IconStyle& style : kIcons)
        icons.push_back({QString::fromLatin1(style.name), drawIcon(style)});
    return icons;
}

} // namespace assetgen
