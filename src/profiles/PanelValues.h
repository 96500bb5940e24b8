#pragma once

#include "jobs/TTree.h"

#include <QString>

namespace profiles {

// The texts shown in the eleven parameter boxes of the main window.
struct PanelTexts {
    QString size, videoEncoder, aspect, norm, frameRate, videoBitrate;
    QString volume, audioEncoder, channels, sampleRate, audioBitrate;
};

// Writes what the boxes show into the job after the box named `sender` changed. Text that is not a number
// keeps the field's old value (the volume becomes -1, "unchanged"). The job becomes "Ready" and its estimated
// size follows the new bit rates.
void applyPanelTexts(TTree& job, const QString& sender, const PanelTexts& texts);

} // namespace profiles
