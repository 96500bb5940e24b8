#pragma once

#include <cstdint>
#include <vector>

class JobTree;
class QString;
class QWidget;
struct JobNode;

namespace editing {

// The Fit to Size window, started from the first selected job's limit. OK sets the size limit on every
// selected job (a feature or detail row stands for its job) with its "Size limit" row; "No limit" removes it.
// A limit too small for a job's sound is refused with the smallest that can work, and the window shows again.
// Returns how many jobs changed; 0 when the window was cancelled.
int fitToSize(QWidget* parent, JobTree& tree, const std::vector<JobNode*>& selected);

// The same without the window: the limit (0 for none) on the selected jobs, or, when it is too small for
// one of them, nothing and the reason in `refusal`.
int setSizeLimit(JobTree& tree, const std::vector<JobNode*>& selected, std::int64_t bytes, QString* refusal);

} // namespace editing
