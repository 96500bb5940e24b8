#pragma once

#include <cstdint>
#include <vector>

namespace media {

// A 24-bit picture, bytes R, G, B per pixel, top row first, rows Stride bytes apart.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<std::uint8_t> Pixels;

    bool empty() const { return Width <= 0 || Height <= 0; }
    const std::uint8_t* pixel(int x, int y) const { return Pixels.data() + y * Stride + x * 3; }
};

} // namespace media
