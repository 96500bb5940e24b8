#pragma once

#include "editing/FrameEffects.h"

class JobTree;
struct TTree;

namespace media {
class Converter;
class Probe;
struct CustomHookInfo;
} // namespace media

namespace editing {

// The twelve effect values stored in a job.
EffectValues effectValuesOf(const TTree& job);

// The converter's per-frame hook. While a run is active (tag not 0) it finds the job whose JobID is the
// JobTag of the task's output, in list order, and when that job has its effects on, applies them to the
// frame, with the old film texture read from the clip the run keeps open in oldFilmClip. A job marked
// whole-frame takes the frame's size as its region. Runs on the converter's worker thread: the job list does
// not change while a run's window is open, and nothing here touches a widget.
void FFVCLCustomHook(media::CustomHookInfo& info, int tag, const JobTree& jobs,
                     const media::Converter& converter, media::Probe& oldFilmClip,
                     EffectState& state = sharedEffectState());

} // namespace editing
