#pragma once

#include "media/RgbImage.h"

#include <vector>

namespace media {
class Probe;
}

// The crop window's arithmetic: where a frame lies in the view, how the selection there maps to picture
// pixels and back, the gap kept between typed edges, the selection's handles, and the black-border finder.
namespace editing {

// The size of both views of the crop window.
inline constexpr int CropViewWidth = 280;
inline constexpr int CropViewHeight = 209;

// A crop as edge coordinates, not margins: columns left ... right - 1 and rows top ... bottom - 1 are kept.
// Also used for a selection rounded to whole view pixels.
struct CropEdges {
    int left = 0, right = 0, top = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const CropEdges&) const = default;
};

// A rectangle of the view in floating point, as the selection is kept between refreshes.
struct ViewRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ViewRect&) const = default;
};

// Where a frame is drawn in a view (centred, scaled to fit, aspect kept): the rectangle P from (PL, PT) to
// (PR, PB), and the picture pixels per view pixel along each axis.
struct CropPicture {
    int frameWidth = 0, frameHeight = 0;
    int PL = 0, PT = 0, PR = 0, PB = 0;
    double sx = 1, sy = 1;
};
CropPicture cropPicture(int frameWidth, int frameHeight, int viewWidth = CropViewWidth,
                        int viewHeight = CropViewHeight);

// The selection rounded to whole view pixels, then kept inside P.
ViewRect clampSelection(const CropPicture& p, const ViewRect& selection);
// The whole view clamped into P: the whole picture.
ViewRect wholeSelection(const CropPicture& p);
// A selection rounded to whole view pixels.
CropEdges roundedSelection(const ViewRect& selection);

// The crop the selection stands for: offsets into P, scaled and rounded.
CropEdges cropForSelection(const CropPicture& p, const ViewRect& selection);
// The selection that stands for these edges.
ViewRect selectionForCrop(const CropPicture& p, const CropEdges& crop);
// The same on whole view pixels rounded inwards, so that the crop read back from it keeps nothing outside
// `crop`.
ViewRect selectionInside(const CropPicture& p, const CropEdges& crop);

enum class CropEdge { Left, Right, Top, Bottom };
// A typed edge keeps a gap to the opposite one: Left >= Right - 10 makes Left = Right - 20, Right <=
// Left + 10 makes Right = Left + 20, and the same for Top and Bottom. The typed edge stays within 0 ...
// frame width (or height).
CropEdges keepGap(CropEdges typed, CropEdge edge, int frameWidth, int frameHeight);

// What the mouse takes hold of in the selection: an edge or corner within CropGripReach view pixels (less
// on a small selection, which keeps a middle to move it by), the inside to move it, or nothing.
enum class CropGrip { None, Move, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
inline constexpr double CropGripReach = 4;
inline constexpr double CropMinSelection = 8;
CropGrip gripAt(const ViewRect& selection, double x, double y);
// The selection `start` dragged by (dx, dy) with `grip`: moved whole or by the gripped edges, kept inside
// P and never smaller than CropMinSelection on a side.
ViewRect dragSelection(const ViewRect& start, CropGrip grip, double dx, double dy, const CropPicture& p);

// Frames decoded from an open probe for the border finder: `count` of them, one a second from the start of
// the video (fewer when it ends earlier).
std::vector<media::RgbImage> sampleFrames(media::Probe& probe, int count = 8);
// The largest rectangle outside which every frame is black or nearly so (letterbox and pillarbox bars,
// noise and compression allowed). Frames of another size than the first are ignored. When every frame is
// black, or there are none, the whole picture of the first frame.
CropEdges pictureInsideBorders(const std::vector<media::RgbImage>& frames);

} // namespace editing
