#pragma once

#include <vector>

class JobTree;
class QWidget;
struct JobNode;

namespace tracks {

// The tracks window on the first selected job, started from what its output gets now. OK gives the choice
// to every selected job whose source has the same track layout (see sameTrackLayout), fitted to each one's
// output; merged jobs and jobs of other layouts stay as they are. Returns the first job's "Tracks" row, or
// null when the window was cancelled or the choice is the job's defaults.
JobNode* editTracks(QWidget* parent, JobTree& tree, const std::vector<JobNode*>& selected);

} // namespace tracks
