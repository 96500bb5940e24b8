#pragma once

#include <string>

struct AVCodecContext;

namespace media {

// Constant quality on one scale for every encoder that has such a mode: x264's crf numbers, 18 near lossless,
// 23 balanced, 30 small. Each encoder gets the value of its own scale that gives a comparable picture:
//
//   entry   x264 crf   x265 crf   VP9 crf   SVT-AV1 crf   libaom crf   MPEG-4 qscale
//    18        18         23         25         28            25             2
//    20        20         25         28         31            28             3
//    23        23         28         32         35            32             4
//    26        26         31         37         40            37             6
//    30        30         35         43         46            43             9
//
// x265 needs about 5 more for the picture x264 gives (its own default 28 matches x264's 23); VP9, SVT-AV1 and
// libaom count 1.5 steps per x264 step around their balanced values; the MPEG-4 quantiser doubles every 6
// steps, as x264's does. VP9 and libaom run with no bit rate, which makes their crf a constant quality.
inline constexpr int LowestQuality = 1;
inline constexpr int HighestQuality = 51;

// The encoder (FFmpeg's name, after translateEncoderName) has a constant quality mode.
bool hasQualityScale(const std::string& encoder);
// "crf 23", "qscale 4": the encoder's own setting for `quality`; empty when it has none.
std::string qualitySetting(const std::string& encoder, int quality);
// Sets the encoder context, not yet opened, to `quality`. Throws MediaError when the encoder has no such
// mode.
void applyQuality(AVCodecContext* enc, const std::string& encoder, int quality);

} // namespace media
