#pragma once

// Picture sizes on the way to the screen, and the scaler that draws them.

#include "media/Orientation.h"
#include "media/RgbImage.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <array>

namespace media::playback {

struct Size {
    int width = 0;
    int height = 0;
};

// The stored picture's size with the sample aspect applied.
Size displaySize(int width, int height, AVRational sar);
// The largest size with the picture's proportions that fits the area.
Size fitInto(Size picture, Size area);
Size upright(Size stored, const Orientation& o);
RgbImage newImage(Size size);

// Turns decoded pictures into RGB at a given size (stored orientation), with the colours the stream declares.
class Scaler {
public:
    Scaler() = default;
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;
    ~Scaler();

    bool scale(const AVFrame* frame, Size size, int flags, RgbImage& out);

private:
    SwsContext* context_ = nullptr;
    std::array<int, 7> key_{};
};

} // namespace media::playback
