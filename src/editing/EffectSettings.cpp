/*
 * Holds the table that ties each effect's name and slider range to its field in EffectValues, and
 * the two conversions built around it: from a job's record to the window's settings, and from
 * values to row captions.
 */
#include "editing/EffectSettings.h"

#include "editing/EffectHook.h"
#include "jobs/TTree.h"

namespace editing {

// Code that loops over the effects relies on this order. ControlNames in EffectWindow.cpp is
// matched to it by index, so an entry moved here must move there too.
const std::array<EffectKind, EffectCount> EffectKinds = {{
    {"Brightness", -255, 255, &EffectValues::Brightness},
    {"Contrast", -255, 255, &EffectValues::Contrast},
    {"Saturation", -255, 255, &EffectValues::Saturation},
    {"Mosaic", 0, 30, &EffectValues::Mosaic},
    {"Blur", 0, 10, &EffectValues::Blur},
    {"Sharpen", 0, 10, &EffectValues::Sharpen},
    {"Emboss", 0, 10, &EffectValues::Emboss},
    {"Noise", 0, 255, &EffectValues::Noise},
    {"Old Film", 0, 30, &EffectValues::OldFilm},
    {"Red", -255, 255, &EffectValues::Red},
    {"Green", -255, 255, &EffectValues::Green},
    {"Blue", -255, 255, &EffectValues::Blue},
}};

EffectSettings effectSettingsOf(const TTree& job) {
    EffectSettings s;
    s.values = effectValuesOf(job);
    s.region = {job.EffectLeft, job.EffectTop, job.EffectRight, job.EffectBottom};
    s.view = {job.EffectViewLeft, job.EffectViewTop, job.EffectViewRight, job.EffectViewBottom};
    s.wholeFrame = job.EffectWholeFrame;
    return s;
}

QStringList effectRowTexts(const EffectValues& values) {
    QStringList rows;
    for (const EffectKind& kind : EffectKinds)
        if (const int v = values.*kind.value; v != 0)
            rows << QStringLiteral("%1 = %2").arg(QLatin1String(kind.name)).arg(v);
    return rows;
}

} // namespace editing
