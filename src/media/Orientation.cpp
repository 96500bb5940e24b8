/*
 * Works out how a stored picture must be turned and mirrored to be shown upright, and expresses
 * that as FFmpeg filters, as words or as a turned copy of the pixels. A display matrix or, failing
 * that, a rotate tag is reduced to the three flags of Orientation. The output functions work from
 * those flags alone, so they agree as long as all of them take the transpose first and the mirrors
 * after it.
 */
#include "media/Orientation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdlib>

namespace media {

// hflip does not change the turn, just whether a left-right mirror follows it: transpose with
// hflip is a plain 90, transpose alone is 90 and then mirrored.
int Orientation::degrees() const {
    if (transpose)
        return vflip ? 270 : 90;
    return vflip ? 180 : 0;
}

// The transpose and the two mirrors each reverse the picture's handedness, and two reversals
// cancel, so an odd number of flags means mirrored.
bool Orientation::mirrored() const {
    return (int(transpose) + int(hflip) + int(vflip)) % 2 == 1;
}

Orientation orientationFromMatrix(const std::int32_t matrix[9]) {
    Orientation o;
    const double angle = av_display_rotation_get(matrix);
    if (std::isnan(angle))
        return o;
    // Clockwise degrees in [0, 360).
    double theta = -std::round(angle);
    // av_display_rotation_get counts counterclockwise from -180 to 180, so its 90 is -90 by now
    // and becomes 270 here.
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1.0) {
        o.transpose = true;
        o.hflip = matrix[3] <= 0;
    } else if (std::fabs(theta - 180) < 1.0) {
        // A left-right mirror alone also reads as half a turn; matrix[0] < 0 with matrix[4] > 0
        // then gives hflip without vflip.
        o.hflip = matrix[0] < 0;
        o.vflip = matrix[4] < 0;
    } else if (std::fabs(theta - 270) < 1.0) {
        o.transpose = true;
        o.vflip = true;
        o.hflip = matrix[3] < 0;
    } else if (std::fabs(theta) < 1.0 || std::fabs(theta - 360) < 1.0) {
        o.vflip = matrix[4] < 0;
    }
    return o;
}

Orientation streamOrientation(const AVStream* stream) {
    std::size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(std::int32_t))
        return orientationFromMatrix(reinterpret_cast<const std::int32_t*>(matrix));
    Orientation o;
    const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    if (!tag)
        return o;
    char* end = nullptr;
    const long degrees = std::strtol(tag->value, &end, 10);
    if (end == tag->value)
        return o;
    // Adding 360 brings negative tags into range: -90 gives 270.
    switch ((degrees % 360 + 360) % 360) {
    case 90:
        o.transpose = o.hflip = true;
        break;
    case 180:
        o.hflip = o.vflip = true;
        break;
    case 270:
        o.transpose = o.vflip = true;
        break;
    default:
        break;
    }
    return o;
}

std::string orientationFilters(const Orientation& o) {
    if (o.transpose) {
        // The transpose filter's four directions are the transpose followed by each pair of mirrors.
        static const char* const directions[2][2] = {{"cclock_flip", "cclock"}, {"clock", "clock_flip"}};
        return std::string("transpose=dir=") + directions[o.hflip][o.vflip];
    }
    if (o.hflip && o.vflip)
        return "hflip,vflip";
    return o.hflip ? "hflip" : o.vflip ? "vflip" : "";
}

std::string describeOrientation(const Orientation& o) {
    std::string text;
    if (o.degrees() != 0)
        text = "turned " + std::to_string(o.degrees()) +
               (o.degrees() == 180 ? " degrees" : " degrees clockwise");
    if (o.mirrored())
        text += text.empty() ? "mirrored" : ", mirrored";
    return text;
}

RgbImage turnUpright(const RgbImage& in, const Orientation& o) {
    if (o.upright() || in.empty())
        return in;
    RgbImage out;
    out.Width = o.transpose ? in.Height : in.Width;
    out.Height = o.transpose ? in.Width : in.Height;
    // Rows are padded to a multiple of 32 bytes: a width of 100 needs 300 and gets 320.
    out.Stride = (out.Width * 3 + 31) & ~31;
    out.Pixels.resize(std::size_t(out.Stride) * out.Height + 64);
    for (int y = 0; y < out.Height; ++y) {
        std::uint8_t* row = out.Pixels.data() + std::size_t(y) * out.Stride;
        // Undo the mirrors, then the transpose, to find where each shown pixel is stored.
        const int my = o.vflip ? out.Height - 1 - y : y;
        for (int x = 0; x < out.Width; ++x) {
            const int mx = o.hflip ? out.Width - 1 - x : x;
            // For a stored 4x2 picture turned clockwise (transpose and hflip), shown pixel (0, 0)
            // has mx = 1 and my = 0 and comes from in.pixel(0, 1), the bottom left.
            const std::uint8_t* p = o.transpose ? in.pixel(my, mx) : in.pixel(mx, my);
            row[x * 3] = p[0];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[2];
        }
    }
    return out;
}

} // namespace media
