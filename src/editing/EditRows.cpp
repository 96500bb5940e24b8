#include "editing/EditRows.h"

#include "editing/ClipRules.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"

namespace editing {

namespace {

TTree row(const QString& caption) {
    TTree r;
    r.Caption = caption;
    return r;
}

} // namespace

JobNode* featureRow(JobNode* job, const char* caption) {
    for (const auto& child : job->children)
        if (child->isFeatureRow() && child->rec.Caption == QLatin1String(caption))
            return child.get();
    return nullptr;
}

JobNode* applyClip(JobTree& tree, JobNode* job, std::int64_t start, std::int64_t end) {
    if (start == 0 && end == 0)
        return nullptr;
    TTree& rec = job->rec;
    rec.ClipStart = start;
    rec.ClipEnd = end;
    rec.ClipOn = true;
    rec.EstimatedSize = jobs::estimatedSizeText(end - start, rec.Audio_Bitrate, rec.Video_Bitrate);
    if (JobNode* old = featureRow(job, "Clip"))
        tree.removeNode(old);
    JobNode* clip = tree.appendChild(job, row(QStringLiteral("Clip")), true);
    tree.setChecked(clip, true);
    tree.appendChild(clip, row(QStringLiteral("StartTime = ") + FormatClipTime(start)), false);
    tree.appendChild(clip, row(QStringLiteral("EndTime   = ") + FormatClipTime(end)), false);
    tree.appendChild(clip, row(QStringLiteral("TotalTime = ") + FormatClipTime(end - start)), false);
    tree.rowChanged(job);
    return clip;
}

} // namespace editing
