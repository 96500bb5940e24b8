/*
 * Converts between player positions in microseconds, their clock text and the position slider's
 * scale, using plain arithmetic with no shared state.
 */
#include "preview/PaneRules.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace preview {

QString timeText(std::int64_t us) {
    if (us < 0)
        us = 0;
    const std::int64_t seconds = us / 1000000;
    char text[48];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2d:%.2d.%.3d", seconds / 60 / 60,
                  int(seconds / 60 % 60), int(seconds % 60), int(us % 1000000 * 1000 / 1000000));
    return QString::fromLatin1(text);
}

int playBarWidth(int v) {
    // nearbyint rounds half to even in the default rounding mode.
    return int(std::nearbyint(v - 0.11 * v));
}

int sliderValueAt(std::int64_t position, std::int64_t duration, int sliderMaximum) {
    if (duration <= 0)
        return 0;
    // The 64-bit position widens the product, and the division cuts: 30 s of 120 s on a 0 to 270
    // slider gives 67, which positionAt turns back into about 29.78 s.
    const std::int64_t v = sliderMaximum * position / duration;
    return int(v < 0 ? 0 : v > sliderMaximum ? sliderMaximum : v);
}

std::int64_t positionAt(int sliderValue, std::int64_t duration, int sliderMaximum) {
    if (sliderMaximum <= 0)
        return 0;
    return duration * sliderValue / sliderMaximum;
}

} // namespace preview
