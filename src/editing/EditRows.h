#pragma once

#include <cstdint>

class JobTree;
struct JobNode;

namespace editing {

// Stores a clip in the job and shows it as a checked "Clip" row with its three detail rows, in place of any
// earlier one; nothing happens when start and end are both 0. Returns the "Clip" row, or null.
JobNode* applyClip(JobTree& tree, JobNode* job, std::int64_t start, std::int64_t end);

// The job's feature row of this caption ("Clip", "Crop", "Effect"), or null.
JobNode* featureRow(JobNode* job, const char* caption);

} // namespace editing
