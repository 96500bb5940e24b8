#pragma once

#include "jobs/TTree.h"
#include "profiles/TFormat.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace profiles {

// The eleven boxes of the main window's parameter panel, named as their controls are.
enum class PanelBox {
    Video_size,
    Video_Encoder,
    AspectRatio,
    Norm,
    Video_FrameRate,
    video_quality,
    Audio_Volume,
    Audio_Encoder,
    Channels,
    Audio_SampleRate,
    audio_quality
};
inline constexpr int PanelBoxCount = 11;

QString panelBoxName(PanelBox box);
std::optional<PanelBox> panelBoxNamed(const QString& name);

// The fixed choices of the aspect and volume boxes. The volume box offers "Normalize loudness" (EBU R128, to
// -16 LUFS) second, after "Keep original volume".
QStringList aspectItems();
QStringList volumeItems();
QString normalizeLoudnessItem();

// Something indexed by box: the texts the boxes show, or what they are to show.
template <typename T> struct PerBox {
    std::array<T, PanelBoxCount> values{};
    T& operator[](PanelBox b) { return values[static_cast<size_t>(b)]; }
    const T& operator[](PanelBox b) const { return values[static_cast<size_t>(b)]; }
};
using PanelTexts = PerBox<QString>;

// What one box lists and which item it shows (-1: none).
struct BoxContent {
    QStringList items;
    int current = -1;
};
// A box without content keeps what it has (the hidden norm box).
using PanelContent = PerBox<std::optional<BoxContent>>;

// What the boxes show for a job among its profile's choices. A profile or job without an encoder gets
// "Default" stored in it, the container's own choice, so the box has something to show.
PanelContent panelForJob(TFormat& profile, TTree& job);

// The boxes emptied when the panel shows no job.
std::vector<PanelBox> boxesEmptiedWithoutJob();

// A change of box `sender` (none for a box outside the eleven) with one job selected: the changed box's
// value, then every other box copied into the job. Text that is not a number keeps the field's old value
// (the volume becomes -1, "unchanged"). The job becomes "Ready" and its estimated size follows.
void applyPanelTexts(TTree& job, std::optional<PanelBox> sender, const PanelTexts& texts);

// A change of one box with several jobs selected: only that box's value is written, and only into a job
// whose profile offers it (a video value never goes to an audio-only job, an encoder only to a profile that
// lists it). False, and the job untouched, when the job cannot take it.
bool applyBoxToJob(TTree& job, const TFormat* profile, PanelBox box, const QString& text);

} // namespace profiles
