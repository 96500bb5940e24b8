/*
 * Works out picture sizes and converts frames to RGB24. displaySize, upright and fitInto lead from
 * the stored size to the drawn one; Scaler then fills an image from newImage, keeping its context
 * between frames.
 */
#include "media/PlaybackScaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace media::playback {

// The stored picture's size with the sample aspect applied.
Size displaySize(int width, int height, AVRational sar) {
    // An aspect of 0/1 means unknown and leaves the width alone. 720x576 with 16:15 becomes
    // 768x576.
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        width = std::max(1, int(std::lround(double(width) * sar.num / sar.den)));
    return {width, height};
}

// The largest size with the picture's proportions that fits the area.
Size fitInto(Size picture, Size area) {
    // With an empty area there is nothing to fit to, so the size comes back unchanged.
    if (area.width <= 0 || area.height <= 0 || picture.width <= 0 || picture.height <= 0)
        return picture;
    const double scale = std::min(double(area.width) / picture.width, double(area.height) / picture.height);
    // 1920x1080 in 800x600 scales by the smaller ratio, 0.4167, to 800x450. The clamp keeps a very
    // flat picture at least one pixel high.
    return {std::clamp(int(std::lround(picture.width * scale)), 1, area.width),
            std::clamp(int(std::lround(picture.height * scale)), 1, area.height)};
}

// Swapping twice restores the input, so this also turns an upright size back into a stored one.
Size upright(Size stored, const Orientation& o) {
    return o.swapsSides() ? Size{stored.height, stored.width} : stored;
}

RgbImage newImage(Size size) {
    RgbImage image;
    image.Width = size.width;
    image.Height = size.height;
    // Rows are rounded up to 32 bytes: 100 pixels need 300 and get 320.
    image.Stride = (size.width * 3 + 31) & ~31;
    // Scalers may write a little past the last row's end.
    image.Pixels.resize(std::size_t(image.Stride) * size.height + 64);
    return image;
}

Scaler::~Scaler() {
    sws_freeContext(context_);
}

bool Scaler::scale(const AVFrame* frame, Size size, int flags, RgbImage& out) {
    // The call may free the old context and return another, so the result has to replace context_,
    // null included.
    context_ =
        sws_getCachedContext(context_, frame->width, frame->height, AVPixelFormat(frame->format), size.width,
                             size.height, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
    if (!context_)
        return false;
    const std::array<int, 7> key = {frame->width, frame->height,          frame->format,          size.width,
                                    size.height,  int(frame->colorspace), int(frame->color_range)};
    // Setting the colour details rebuilds the scaler's tables: only when something changed.
    if (key != key_) {
        key_ = key;
        const int* coefficients = sws_getCoefficients(
            frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame->colorspace));
        // The output is full range; the last three values are neutral brightness, contrast and
        // saturation.
        sws_setColorspaceDetails(context_, coefficients, frame->color_range == AVCOL_RANGE_JPEG, coefficients,
                                 1, 0, 1 << 16, 1 << 16);
    }
    out = newImage(size);
    std::uint8_t* planes[4] = {out.Pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {out.Stride, 0, 0, 0};
    return sws_scale(context_, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
}

} // namespace media::playback
