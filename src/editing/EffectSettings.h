#pragma once

#include "editing/FrameEffects.h"

#include <QStringList>

#include <array>
#include <cstdint>

struct TTree;

namespace editing {

// One of the twelve effects as the effect window and the job list name it, with the range of its slider.
struct EffectKind {
    const char* name;
    int minimum;
    int maximum;
    std::int32_t EffectValues::*value;
};

inline constexpr int EffectCount = 12;
// In the order of the effect window's tabs and of the job list's rows: Brightness, Contrast, Saturation,
// Mosaic, Blur, Sharpen, Emboss, Noise, Old Film, Red, Green, Blue.
extern const std::array<EffectKind, EffectCount> EffectKinds;

// What the effect window edits of a job.
struct EffectSettings {
    EffectValues values;
    // The region of the last refresh, in frame pixels; all zero until the first OK.
    EffectRegion region;
    // The region rectangle in view pixels, rounded, so the window opens on it again.
    EffectRegion view;
    // The region covers the whole frame: the conversion then takes each frame's own size.
    bool wholeFrame = false;

    // A region counts as stored once it has been set by an OK.
    bool regionStored() const { return region.Left != region.Right && region.Top != region.Bottom; }
};

EffectSettings effectSettingsOf(const TTree& job);

// The detail rows of a job's "Effect" row: "Brightness = 10", … for the values that are not 0, in the
// order of EffectKinds.
QStringList effectRowTexts(const EffectValues& values);

} // namespace editing
