/*
 * Runs the tracks window on the first job of the selection and carries the accepted choice to the
 * others, with fittedChoice adapting it to each job before applyTracks stores it.
 */
#include "tracks/TracksCommand.h"

#include "jobs/JobTree.h"
#include "tracks/TrackRows.h"
#include "tracks/TracksWindow.h"

#include <algorithm>

namespace tracks {

JobNode* editTracks(QWidget* parent, JobTree& tree, const std::vector<JobNode*>& selected) {
    // A feature or detail row stands for its job; each job once, in selection order.
    std::vector<JobNode*> targets;
    for (JobNode* n : selected)
        if (JobNode* job = n->job(); std::find(targets.begin(), targets.end(), job) == targets.end())
            targets.push_back(job);
    // Only a merged job in first place ends the command; later ones are passed over in the loop
    // below.
    if (targets.empty() || targets.front()->rec.Merged)
        return nullptr;
    JobNode* first = targets.front();

    TForm_tracks window(parent);
    window.setPicker(TrackPicker(first->rec, jobs::effectiveTracks(first->rec)));
    if (window.exec() != QDialog::Accepted)
        return nullptr;
    const jobs::TrackChoice choice = window.picker().choice();

    JobNode* row = applyTracks(tree, first, fittedChoice(first->rec, choice));
    // The layout test reads the source tracks, not the choice just stored in the first job.
    for (JobNode* job : targets)
        if (job != first && !job->rec.Merged && sameTrackLayout(job->rec, first->rec))
            applyTracks(tree, job, fittedChoice(job->rec, choice));
    return row;
}

} // namespace tracks
