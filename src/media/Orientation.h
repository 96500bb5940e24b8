#pragma once

#include "media/RgbImage.h"

#include <cstdint>
#include <string>

struct AVStream;

namespace media {

// How a stored picture is turned to be shown upright: first a transpose (rows become columns), then the
// mirrors. These eight cover every quarter turn and mirror that a display matrix can ask for.
struct Orientation {
    bool transpose = false;
    bool hflip = false;
    bool vflip = false;

    bool upright() const { return !transpose && !hflip && !vflip; }
    bool swapsSides() const { return transpose; }
    // Clockwise degrees of the turn, 0, 90, 180 or 270, when the picture is mirrored after it.
    int degrees() const;
    bool mirrored() const;
};

// From a display matrix, the way the ffmpeg command line turns such a picture; an angle that is not a
// quarter turn leaves the picture as stored.
Orientation orientationFromMatrix(const std::int32_t matrix[9]);
// From the stream's display matrix, or else its "rotate" tag (clockwise degrees, as older files carry it).
Orientation streamOrientation(const AVStream* stream);

// "transpose=dir=clock", "hflip,vflip" …; empty when the picture is upright.
std::string orientationFilters(const Orientation& orientation);
// "turned 90 degrees clockwise", "turned 180 degrees", with ", mirrored" when it is; empty when upright.
std::string describeOrientation(const Orientation& orientation);

// The picture as shown.
RgbImage turnUpright(const RgbImage& stored, const Orientation& orientation);

} // namespace media
