#pragma once

#include <QString>

#include <cstdint>

namespace preview {

// HH:MM:SS.mmm of a player position, hours not wrapped, the milliseconds cut rather than rounded so the
// text never runs ahead of the picture.
QString timeText(std::int64_t microseconds);
// The played part of the position bar for a slider value: 89 % of it, rounded half to even.
int playBarWidth(int sliderValue);
// Slider value for a position, and the position a slider value stands for.
int sliderValueAt(std::int64_t position, std::int64_t duration, int sliderMaximum);
std::int64_t positionAt(int sliderValue, std::int64_t duration, int sliderMaximum);

} // namespace preview
