/*
 * Runs an edit window modally on the job of the first selected row and carries the result back to
 * the job list. Each command copies the job's stored edit into the window's public fields, stops
 * the preview and waits in exec(). Only an accepted window goes on to the apply function in
 * EditRows, which writes the job's record and rebuilds its row, so a cancelled one returns with
 * the job untouched.
 */
#include "editing/EditCommands.h"

#include "editing/ClipWindow.h"
#include "editing/CropWindow.h"
#include "editing/EditRows.h"
#include "editing/EffectWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "platform/MessageBox.h"
#include "preview/PreviewPlayer.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"

namespace editing {

namespace {

// The job of the first selected row when it can be edited, else nullptr.
JobNode* editableJob(const jobs::JobListPane& list) {
    const std::vector<JobNode*> selected = list.selectedNodes();
    if (selected.empty())
        return nullptr;
    // A selected row below a job stands for that job, so the test for a merged job reads the job's
    // record, not the row's.
    JobNode* job = selected.front()->job();
    return job->rec.Merged ? nullptr : job;
}

} // namespace

void clipSelectedJob(jobs::JobListPane& list, TForm_clip& window, preview::PreviewPlayer& player) {
    JobNode* job = editableJob(list);
    if (!job)
        return;
    window.SourceFile = job->rec.FileName;
    window.ClipOn = job->rec.ClipOn;
    window.ClipStart = job->rec.ClipStart;
    window.ClipEnd = job->rec.ClipEnd;
    player.player().Stop();
    if (window.exec() != QDialog::Accepted)
        return;
    // Null comes back when start and end are both 0; the selection then stays where it was.
    if (JobNode* clip = applyClip(*list.jobTree(), job, window.ClipStart, window.ClipEnd))
        list.selectRow(clip);
}

void cropSelectedJob(jobs::JobListPane& list, TForm_crop& window, preview::PreviewPlayer& player) {
    JobNode* job = editableJob(list);
    if (!job)
        return;
    const TTree& rec = job->rec;
    // The job's own source: the crop is in its pixels, whatever the preview shows.
    window.SourceFile = rec.FileName;
    // The edges go in by position: left, right, top, bottom. EffectRegion uses left, top, right,
    // bottom instead, so the two lists cannot be copied from one another.
    window.CropPrev = {rec.CropPrevLeft, rec.CropPrevRight, rec.CropPrevTop, rec.CropPrevBottom};
    window.Crop = {rec.CropLeft, rec.CropRight, rec.CropTop, rec.CropBottom};
    window.CropView = {rec.CropViewLeft, rec.CropViewRight, rec.CropViewTop, rec.CropViewBottom};
    player.player().Stop();
    if (window.exec() != QDialog::Accepted)
        return;
    if (JobNode* crop = applyCrop(*list.jobTree(), job, window.CropPrev, window.Crop, window.CropView))
        list.selectRow(crop);
}

void addEffectToSelectedJob(jobs::JobListPane& list, TForm_effect& window, preview::PreviewPlayer& player,
                            media::Probe& probe) {
    JobNode* job = editableJob(list);
    if (!job || !job->rec.HasVideo)
        return;
    // The probe is closed first so that the texture opens on one that holds no other file.
    probe.Close();
    if (!probe.Open(settings::fileNameStd(settings::exeDir() + QStringLiteral("data/oldfilm.dat"))) ||
        probe.VideoStreamCount() == 0) {
        // Open may have succeeded on a file with no video stream, so this path closes the probe
        // too.
        probe.Close();
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QString::fromLatin1(settings::RequiredFilesMissing), list.window());
        return;
    }
    // The job's own source: the region is in its pixels, whatever the preview shows.
    window.SourceFile = job->rec.FileName;
    window.Effect = effectSettingsOf(job->rec);
    player.player().Stop();
    // The window closes the texture when it closes, whichever way.
    if (window.exec() != QDialog::Accepted)
        return;
    // A row comes back even when all values are 0, so there is no null to test for.
    list.selectRow(applyEffect(*list.jobTree(), job, window.Effect));
}

} // namespace editing
