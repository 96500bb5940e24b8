/*
 * Writes the result of an edit into a job's record and mirrors it as rows under the job in the
 * tree. The functions share one pattern: store the values, remove the row an earlier edit left,
 * then append a new row, with detail rows below it for clip, crop and effect. The record is what
 * the conversion works from, while the rows only show it, so both have to change together.
 */
#include "editing/EditRows.h"

#include "editing/ClipRules.h"
#include "editing/CropRules.h"
#include "editing/EffectSettings.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"

#include <algorithm>

namespace editing {

namespace {

// The record carries only a caption; its other fields keep their defaults.
TTree row(const QString& caption) {
    TTree r;
    r.Caption = caption;
    return r;
}

} // namespace

// Looks at the job's direct children only and compares the caption exactly, case included. The
// first match wins, which is enough because the apply functions remove the old row before they add
// another.
JobNode* featureRow(JobNode* job, const char* caption) {
    for (const auto& child : job->children)
        if (child->isFeatureRow() && child->rec.Caption == QLatin1String(caption))
            return child.get();
    return nullptr;
}

// The caption of this row contains the limit itself, so the row is recognised by
// jobs::isSizeLimitRow rather than by a fixed text.
JobNode* sizeLimitRow(JobNode* job) {
    for (const auto& child : job->children)
        if (child->level() == 1 && jobs::isSizeLimitRow(child->rec))
            return child.get();
    return nullptr;
}

JobNode* applySizeLimit(JobTree& tree, JobNode* job, std::int64_t bytes) {
    TTree& rec = job->rec;
    // A negative number counts as no limit: -5 becomes 0, the old row goes and no new one is
    // added.
    const std::int64_t limit = std::max<std::int64_t>(0, bytes);
    // A converted job given another limit is one to convert again, as after a change in the panel.
    if (limit != rec.SizeLimit && rec.State == QLatin1String("Done"))
        rec.State = QStringLiteral("Ready");
    // Stored only after the comparison above, which needs the old limit, and before the estimate
    // below, which is worked out from the record.
    rec.SizeLimit = limit;
    jobs::refreshEstimatedSize(rec);
    if (JobNode* old = sizeLimitRow(job))
        tree.removeNode(old);
    JobNode* added = nullptr;
    if (rec.SizeLimit > 0)
        added = tree.appendChild(job, row(jobs::sizeLimitCaption(rec.SizeLimit)), false);
    tree.rowChanged(job);
    return added;
}

JobNode* applyClip(JobTree& tree, JobNode* job, std::int64_t start, std::int64_t end) {
    // Leaves before anything is written, so an earlier clip and its rows stay as they are.
    if (start == 0 && end == 0)
        return nullptr;
    TTree& rec = job->rec;
    rec.ClipStart = start;
    rec.ClipEnd = end;
    rec.ClipOn = true;
    // Has to follow the three assignments, since the estimate is refreshed from the record alone.
    jobs::refreshEstimatedSize(rec);
    if (JobNode* old = featureRow(job, "Clip"))
        tree.removeNode(old);
    JobNode* clip = tree.appendChild(job, row(QStringLiteral("Clip")), true);
    tree.setChecked(clip, true);
    tree.appendChild(clip, row(QStringLiteral("StartTime = ") + FormatClipTime(start)), false);
    tree.appendChild(clip, row(QStringLiteral("EndTime   = ") + FormatClipTime(end)), false);
    // The total is derived, not stored: a start of 5000 and an end of 12000 show 7000, formatted
    // as a time.
    tree.appendChild(clip, row(QStringLiteral("TotalTime = ") + FormatClipTime(end - start)), false);
    tree.rowChanged(job);
    return clip;
}

JobNode* applyCrop(JobTree& tree, JobNode* job, const CropEdges& previous, const CropEdges& crop,
                   const CropEdges& view) {
    // An empty crop is not stored: with the crop on, or switched on again by its row, the conversion
    // would get a rectangle that keeps no picture while the rows still show the old one.
    if (crop.width() <= 0 || crop.height() <= 0)
        return nullptr;
    TTree& rec = job->rec;
    rec.CropPrevLeft = previous.left;
    rec.CropPrevRight = previous.right;
    rec.CropPrevTop = previous.top;
    rec.CropPrevBottom = previous.bottom;
    rec.CropLeft = crop.left;
    rec.CropRight = crop.right;
    rec.CropTop = crop.top;
    rec.CropBottom = crop.bottom;
    rec.CropViewLeft = view.left;
    rec.CropViewRight = view.right;
    rec.CropViewTop = view.top;
    rec.CropViewBottom = view.bottom;
    rec.CropOn = true;
    // The old row is removed whole and not updated in place, so its detail rows cannot disagree
    // with the new edges.
    if (JobNode* old = featureRow(job, "Crop"))
        tree.removeNode(old);
    JobNode* feature = tree.appendChild(job, row(QStringLiteral("Crop")), true);
    tree.setChecked(feature, true);
    tree.appendChild(feature, row(QStringLiteral("Left = %1").arg(crop.left)), false);
    tree.appendChild(feature, row(QStringLiteral("Right   = %1").arg(crop.right)), false);
    tree.appendChild(feature, row(QStringLiteral("Top = %1").arg(crop.top)), false);
    tree.appendChild(feature, row(QStringLiteral("Bottom = %1").arg(crop.bottom)), false);
    tree.appendChild(feature,
                     row(QStringLiteral("Cropped area size = %1 X %2").arg(crop.width()).arg(crop.height())),
                     false);
    return feature;
}

// Has no early return, unlike applyClip and applyCrop, so callers can use the result without a
// null test.
JobNode* applyEffect(JobTree& tree, JobNode* job, const EffectSettings& effect) {
    TTree& rec = job->rec;
    const EffectValues& v = effect.values;
    rec.Brightness = v.Brightness;
    rec.Contrast = v.Contrast;
    rec.Saturation = v.Saturation;
    rec.Mosaic = v.Mosaic;
    rec.Blur = v.Blur;
    rec.Sharpen = v.Sharpen;
    rec.Emboss = v.Emboss;
    rec.Noise = v.Noise;
    rec.OldFilm = v.OldFilm;
    rec.Red = v.Red;
    rec.Green = v.Green;
    rec.Blue = v.Blue;
    rec.EffectLeft = effect.region.Left;
    rec.EffectTop = effect.region.Top;
    rec.EffectRight = effect.region.Right;
    rec.EffectBottom = effect.region.Bottom;
    rec.EffectViewLeft = effect.view.Left;
    rec.EffectViewTop = effect.view.Top;
    rec.EffectViewRight = effect.view.Right;
    rec.EffectViewBottom = effect.view.Bottom;
    // With this flag set, FFVCLCustomHook replaces the region stored above by the size of the
    // frame it is given.
    rec.EffectWholeFrame = effect.wholeFrame;
    rec.EffectOn = true;
    if (JobNode* old = featureRow(job, "Effect"))
        tree.removeNode(old);
    JobNode* feature = tree.appendChild(job, row(QStringLiteral("Effect")), true);
    tree.setChecked(feature, true);
    // Brightness 10 and Red -5 with the rest at 0 give two rows, "Brightness = 10" and then "Red =
    // -5".
    for (const QString& text : effectRowTexts(v))
        tree.appendChild(feature, row(text), false);
    return feature;
}

} // namespace editing
