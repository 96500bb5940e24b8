/*
 * Applies a job's stored effects to a frame during conversion. The hook goes from the task to its
 * job, brings a whole-frame region to the frame's size, and passes pixels, region and values to
 * ApplyFrameEffects, which changes the frame's own buffer.
 */
#include "editing/EffectHook.h"

#include "jobs/JobTree.h"
#include "media/Converter.h"

namespace editing {

EffectValues effectValuesOf(const TTree& job) {
    EffectValues v;
    v.Brightness = job.Brightness;
    v.Mosaic = job.Mosaic;
    v.Contrast = job.Contrast;
    v.Saturation = job.Saturation;
    v.Blur = job.Blur;
    v.Sharpen = job.Sharpen;
    v.Emboss = job.Emboss;
    v.Noise = job.Noise;
    v.OldFilm = job.OldFilm;
    v.Red = job.Red;
    v.Green = job.Green;
    v.Blue = job.Blue;
    return v;
}

void FFVCLCustomHook(media::CustomHookInfo& info, int tag, const JobTree& jobs,
                     const media::Converter& converter, media::Probe& oldFilmClip, EffectState& state) {
    if (tag == 0)
        return;
    JobNode* node = jobs.findByJobID(converter.ReadOutputOptions(info.TaskIndex).JobTag);
    if (!node || !node->rec.EffectOn)
        return;
    TTree& job = node->rec;
    // The new region is written back to the job, so later frames of the same size skip this step.
    // A stored 0, 0, 1920, 1080 meeting a 1280 x 720 frame becomes 0, 0, 1280, 720.
    if (job.EffectWholeFrame && (job.EffectLeft != 0 || job.EffectTop != 0 || job.EffectRight != info.Width ||
                                 job.EffectBottom != info.Height)) {
        job.EffectLeft = 0;
        job.EffectTop = 0;
        job.EffectRight = info.Width;
        job.EffectBottom = info.Height;
    }
    const EffectRegion region{job.EffectLeft, job.EffectTop, job.EffectRight, job.EffectBottom};
    ProbeFilmClip clip(oldFilmClip);
    ApplyFrameEffects(FrameView{info.Pixels, info.Width, info.Height, info.Stride}, region,
                      effectValuesOf(job), state, &clip);
}

} // namespace editing
