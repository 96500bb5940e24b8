/*
 * Converts between picture pixels and view pixels, and finds the picture inside black borders.
 * cropPicture works out the drawn rectangle P and its two scales, and the selection functions take
 * that result, so a crop holds only for the CropPicture passed with it. A typed edge goes through
 * keepGap and then selectionForCrop; the border search goes through sampleFrames,
 * pictureInsideBorders and selectionInside. No state is kept here between calls, but sampleFrames
 * moves the probe's read position on.
 */
#include "editing/CropRules.h"

#include "media/Probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace editing {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int round(double v) {
    return static_cast<int>(std::lround(v));
}

// A pixel counts as picture when its luma is above this; black bars of compressed video stay well below.
constexpr int BrightLuma = 40;
// A line still counts as black when no more than this share of its pixels is bright (specks, a logo).
constexpr int BrightShareDivisor = 50;

// The weights add up to 256, so the shift by 8 brings the sum back to 0 ... 255; a grey of 40
// gives 40.
int luma(const std::uint8_t* rgb) {
    return (77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8;
}

} // namespace

CropPicture cropPicture(int frameWidth, int frameHeight, int viewWidth, int viewHeight) {
    CropPicture p;
    p.frameWidth = frameWidth;
    p.frameHeight = frameHeight;
    // Without a usable size P covers the view and both scales stay 1, so later divisions by them
    // still work.
    if (frameWidth <= 0 || frameHeight <= 0 || viewWidth <= 0 || viewHeight <= 0) {
        p.PR = std::max(viewWidth, 0);
        p.PB = std::max(viewHeight, 0);
        return p;
    }
    // The smaller ratio makes both sides fit. A 1920 x 800 frame in 280 x 209 has ratios 0.146 and
    // 0.261, so w = 280, h = 117, PT = 46 and PB = 163.
    const double scale = std::min(double(viewWidth) / frameWidth, double(viewHeight) / frameHeight);
    const int w = std::clamp(round(frameWidth * scale), 1, viewWidth);
    const int h = std::clamp(round(frameHeight * scale), 1, viewHeight);
    p.PL = (viewWidth - w) / 2;
    p.PT = (viewHeight - h) / 2;
    p.PR = p.PL + w;
    p.PB = p.PT + h;
    // Taken from the rounded w and h, not from `scale`, so the far edges of P map back to exactly
    // the frame's width and height.
    p.sx = double(frameWidth) / w;
    p.sy = double(frameHeight) / h;
    return p;
}

ViewRect clampSelection(const CropPicture& p, const ViewRect& s) {
    return {double(std::max(round(s.left), p.PL)), double(std::max(round(s.top), p.PT)),
            double(std::min(round(s.right), p.PR)), double(std::min(round(s.bottom), p.PB))};
}

ViewRect wholeSelection(const CropPicture& p) {
    return clampSelection(p, {0, 0, double(CropViewWidth), double(CropViewHeight)});
}

CropEdges roundedSelection(const ViewRect& s) {
    return {round(s.left), round(s.right), round(s.top), round(s.bottom)};
}

// The selection is rounded first, so the crop moves in steps of sx and sy: with sx = 6.857 and PL
// = 0, a left edge at 14 gives 96 and one at 15 gives 103.
CropEdges cropForSelection(const CropPicture& p, const ViewRect& selection) {
    const CropEdges s = roundedSelection(selection);
    const int r = std::min(s.right, p.PR) - p.PL;
    const int b = std::min(s.bottom, p.PB) - p.PT;
    const int l = std::max(s.left - p.PL, 0);
    const int t = std::max(s.top - p.PT, 0);
    return {round(l * p.sx), round(r * p.sx), round(t * p.sy), round(b * p.sy)};
}

ViewRect selectionForCrop(const CropPicture& p, const CropEdges& c) {
    return {c.left / p.sx + p.PL, c.top / p.sy + p.PT, c.right / p.sx + p.PL, c.bottom / p.sy + p.PT};
}

ViewRect selectionInside(const CropPicture& p, const CropEdges& c) {
    // A whole view pixel inside the edge reads back to a crop edge on or inside it; the slack keeps an
    // exact quotient from rounding the wrong way.
    constexpr double slack = 1e-6;
    const ViewRect exact = selectionForCrop(p, c);
    // With sx = 6.857 and PL = 0, a left edge of 50 lies at 7.29 and goes to 8, which reads back
    // as 55; rounding to 7 would give 48, outside the crop.
    const ViewRect inside{std::ceil(exact.left - slack), std::ceil(exact.top - slack),
                          std::floor(exact.right + slack), std::floor(exact.bottom + slack)};
    if (inside.right <= inside.left || inside.bottom <= inside.top)
        return exact;
    return inside;
}

// Moves just the edge named by `edge`. With right at 100, a left of 95 becomes 80. The clamp comes
// last and wins at the frame's border: with right at 5, a left of 0 becomes -15 and then 0 again.
CropEdges keepGap(CropEdges e, CropEdge edge, int frameWidth, int frameHeight) {
    switch (edge) {
    case CropEdge::Left:
        if (e.left >= e.right - 10)
            e.left = e.right - 20;
        e.left = std::clamp(e.left, 0, std::max(frameWidth, 0));
        break;
    case CropEdge::Right:
        if (e.right <= e.left + 10)
            e.right = e.left + 20;
        e.right = std::clamp(e.right, 0, std::max(frameWidth, 0));
        break;
    case CropEdge::Top:
        if (e.top >= e.bottom - 10)
            e.top = e.bottom - 20;
        e.top = std::clamp(e.top, 0, std::max(frameHeight, 0));
        break;
    case CropEdge::Bottom:
        if (e.bottom <= e.top + 10)
            e.bottom = e.top + 20;
        e.bottom = std::clamp(e.bottom, 0, std::max(frameHeight, 0));
        break;
    }
    return e;
}

// Points slightly outside the selection still grip it. On a selection 8 wide the reach is 2, which
// leaves 4 pixels in the middle for Move.
CropGrip gripAt(const ViewRect& s, double x, double y) {
    // A small selection keeps a middle to move it by.
    const double reachX = std::min(CropGripReach, (s.right - s.left) / 4);
    const double reachY = std::min(CropGripReach, (s.bottom - s.top) / 4);
    if (x < s.left - reachX || x > s.right + reachX || y < s.top - reachY || y > s.bottom + reachY)
        return CropGrip::None;
    const double toLeft = std::abs(x - s.left), toRight = std::abs(x - s.right);
    const double toTop = std::abs(y - s.top), toBottom = std::abs(y - s.bottom);
    const bool left = toLeft <= reachX && toLeft <= toRight;
    const bool right = !left && toRight <= reachX;
    const bool top = toTop <= reachY && toTop <= toBottom;
    const bool bottom = !top && toBottom <= reachY;
    if (top)
        return left ? CropGrip::TopLeft : right ? CropGrip::TopRight : CropGrip::Top;
    if (bottom)
        return left ? CropGrip::BottomLeft : right ? CropGrip::BottomRight : CropGrip::Bottom;
    if (left)
        return CropGrip::Left;
    if (right)
        return CropGrip::Right;
    return CropGrip::Move;
}

ViewRect dragSelection(const ViewRect& start, CropGrip grip, double dx, double dy, const CropPicture& p) {
    ViewRect s = start;
    if (grip == CropGrip::None)
        return s;
    if (grip == CropGrip::Move) {
        const double w = s.right - s.left, h = s.bottom - s.top;
        // The near limit is applied last, so a selection larger than P ends up at PL and PT. Right
        // and bottom follow from the kept size.
        s.left = std::max(std::min(s.left + dx, p.PR - w), double(p.PL));
        s.top = std::max(std::min(s.top + dy, p.PB - h), double(p.PT));
        s.right = s.left + w;
        s.bottom = s.top + h;
        return s;
    }
    const bool left = grip == CropGrip::Left || grip == CropGrip::TopLeft || grip == CropGrip::BottomLeft;
    const bool right = grip == CropGrip::Right || grip == CropGrip::TopRight || grip == CropGrip::BottomRight;
    const bool top = grip == CropGrip::Top || grip == CropGrip::TopLeft || grip == CropGrip::TopRight;
    const bool bottom =
        grip == CropGrip::Bottom || grip == CropGrip::BottomLeft || grip == CropGrip::BottomRight;
    if (left)
        s.left = std::max(std::min(s.left + dx, s.right - CropMinSelection), double(p.PL));
    if (right)
        s.right = std::min(std::max(s.right + dx, s.left + CropMinSelection), double(p.PR));
    if (top)
        s.top = std::max(std::min(s.top + dy, s.bottom - CropMinSelection), double(p.PT));
    if (bottom)
        s.bottom = std::min(std::max(s.bottom + dy, s.top + CropMinSelection), double(p.PB));
    return s;
}

// Skipped frames are decoded too, and just their RGB copy is saved. At 30000 / 1001 frames a
// second the step is 30, so 8 samples are frames 0, 30 ... 210. A failed copy does not count
// towards `count`.
std::vector<media::RgbImage> sampleFrames(media::Probe& probe, int count) {
    std::vector<media::RgbImage> frames;
    int step = 25;
    // The lower bound of 1 keeps a very low frame rate from making the step 0, which would divide
    // by zero in `index % step`.
    if (probe.VideoFrameRateNum() > 0 && probe.VideoFrameRateDen() > 0)
        step = std::clamp(round(double(probe.VideoFrameRateNum()) / probe.VideoFrameRateDen()), 1, 120);
    for (int index = 0; int(frames.size()) < count; ++index) {
        if (!probe.DecodeNextVideoFrame())
            break;
        if (index % step != 0)
            continue;
        media::RgbImage frame;
        if (probe.CopyFrameRgb(frame))
            frames.push_back(std::move(frame));
    }
    return frames;
}

CropEdges pictureInsideBorders(const std::vector<media::RgbImage>& frames) {
    if (frames.empty())
        return {};
    const int width = frames.front().Width, height = frames.front().Height;
    // Starts inside out, so the first frame that counts sets all four edges and later ones can
    // only widen them.
    CropEdges found{width, 0, height, 0};
    std::vector<int> brightInColumn(std::size_t(std::max(width, 0)));
    for (const media::RgbImage& frame : frames) {
        if (frame.Width != width || frame.Height != height || frame.empty())
            continue;
        std::fill(brightInColumn.begin(), brightInColumn.end(), 0);
        int firstRow = -1, lastRow = -1;
        for (int y = 0; y < height; ++y) {
            int bright = 0;
            for (int x = 0; x < width; ++x)
                if (luma(frame.pixel(x, y)) > BrightLuma) {
                    ++bright;
                    ++brightInColumn[std::size_t(x)];
                }
            // At a width of 1920 the share is 38, so a row needs 39 bright pixels; below a width
            // of 50 one is enough.
            if (bright > width / BrightShareDivisor) {
                if (firstRow < 0)
                    firstRow = y;
                lastRow = y;
            }
        }
        if (firstRow < 0)
            continue;
        int firstColumn = -1, lastColumn = -1;
        for (int x = 0; x < width; ++x)
            if (brightInColumn[std::size_t(x)] > height / BrightShareDivisor) {
                if (firstColumn < 0)
                    firstColumn = x;
                lastColumn = x;
            }
        if (firstColumn < 0)
            continue;
        found.left = std::min(found.left, firstColumn);
        found.right = std::max(found.right, lastColumn + 1);
        found.top = std::min(found.top, firstRow);
        found.bottom = std::max(found.bottom, lastRow + 1);
    }
    // Only black frames: a dark scene, not borders.
    if (found.right <= found.left || found.bottom <= found.top)
        return {0, width, 0, height};
    // Bars leave far more than a quarter of the picture; less is a dark scene with a little light in it.
    if (found.width() < width / 4) {
        // Each axis is reset by itself: at 1920 x 1080 a found width of 400 becomes 1920, while a
        // found height of 800 stays.
        found.left = 0;
        found.right = width;
    }
    if (found.height() < height / 4) {
        found.top = 0;
        found.bottom = height;
    }
    return found;
}

} // namespace editing
