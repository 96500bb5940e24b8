#pragma once

#include <QString>

#include <cstdint>

// The clip window's arithmetic: time texts and the range bar's markers.
namespace editing {

// HH:MM:SS.mmm, hours not wrapped, milliseconds cut.
QString FormatClipTime(std::int64_t microseconds);
// Three fields split at ':', each a non-negative decimal number ('.' as the point, whatever the locale);
// -1 when the text is not such a time.
std::int64_t ParseClipTime(const QString& text);

// The range bar: a track from x = 22 over 399 pixels for the whole file.
struct ClipBar {
    static constexpr int TrackLeft = 22;
    static constexpr int TrackRight = 421;
    static constexpr int TrackWidth = 399;

    std::int64_t duration = 0;

    // The time a marker at x stands for, in whole drag steps.
    std::int64_t step() const;
    std::int64_t timeAt(int x) const;
    // Where a marker for time t stands (before any offset of the end marker).
    int markerAt(std::int64_t t) const;
    // The whole file as the bar can show it: 399 steps.
    std::int64_t wholeEnd() const { return timeAt(TrackRight); }
};

} // namespace editing
