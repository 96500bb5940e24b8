#pragma once

#include <functional>

class QString;
class QWidget;
class TForm_Merge;
namespace jobs {
class JobListPane;
}

namespace merge {

// The Merge command: the merge window on the whole job list, and on OK the list rebuilt to match it.
// `window` is made on first use and kept, so that default names count on across openings.
// `applyProfile` gives the current profile to the selected jobs, `totalTime` sets the preview's total time.
// False when the list was left as it was.
bool mergeJobs(jobs::JobListPane& list, TForm_Merge*& window, QWidget* parent,
               const std::function<void()>& applyProfile,
               const std::function<void(const QString&)>& totalTime);

} // namespace merge
