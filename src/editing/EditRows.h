#pragma once

#include <cstdint>

class JobTree;
struct JobNode;

namespace editing {

struct CropEdges;
struct EffectSettings;

// Stores a clip in the job and shows it as a checked "Clip" row with its three detail rows, in place of any
// earlier one; nothing happens when start and end are both 0. Returns the "Clip" row, or null.
JobNode* applyClip(JobTree& tree, JobNode* job, std::int64_t start, std::int64_t end);

// Stores the crop window's result in the job (`previous`, the crop of its last refresh; `crop`, the edges
// the conversion uses; `view`, the selection in view pixels), switches the crop on and shows it as a
// checked "Crop" row with five detail rows, in place of any earlier one. A crop without a positive width
// and height changes nothing. Returns the "Crop" row, or null.
JobNode* applyCrop(JobTree& tree, JobNode* job, const CropEdges& previous, const CropEdges& crop,
                   const CropEdges& view);

// Stores the effect window's result in the job, switches its effects on, and shows them as a checked
// "Effect" row with one detail row per value that is not 0, in place of any earlier one. All values 0 still
// make the row. Returns the "Effect" row.
JobNode* applyEffect(JobTree& tree, JobNode* job, const EffectSettings& effect);

// Stores a size limit in bytes in the job and shows it as a "Size limit = 25.00 MB" row, in place of any
// earlier one; 0 (or less) removes the limit and its row. The Estimated Size shows the limit. Returns the
// row, or null.
JobNode* applySizeLimit(JobTree& tree, JobNode* job, std::int64_t bytes);
// The job's size limit row, or null.
JobNode* sizeLimitRow(JobNode* job);

// The job's feature row of this caption ("Clip", "Crop", "Effect"), or null.
JobNode* featureRow(JobNode* job, const char* caption);

} // namespace editing
