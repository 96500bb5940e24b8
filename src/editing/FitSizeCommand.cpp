/*
 * Sets or removes the output size limit of the selected jobs, with or without a window. Both entry
 * points first reduce the selected rows to distinct jobs. The window version loops: it hands the
 * entered limit to the windowless one, which either changes all the jobs or gives a refusal to
 * show before the next try.
 */
#include "editing/FitSizeCommand.h"

#include "editing/EditRows.h"
#include "editing/FitSizeWindow.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "platform/MessageBox.h"

#include <algorithm>

namespace editing {

namespace {

// Several rows of one job yield it once, in order of first appearance, so the front entry belongs
// to the first selected row.
std::vector<JobNode*> jobsOf(const std::vector<JobNode*>& selected) {
    std::vector<JobNode*> targets;
    for (JobNode* n : selected)
        if (JobNode* job = n->job(); std::find(targets.begin(), targets.end(), job) == targets.end())
            targets.push_back(job);
    return targets;
}

} // namespace

int setSizeLimit(JobTree& tree, const std::vector<JobNode*>& selected, std::int64_t bytes, QString* refusal) {
    const std::vector<JobNode*> targets = jobsOf(selected);
    // Every job is checked before the first is changed, so a refusal leaves them all as they were.
    if (bytes > 0)
        for (const JobNode* job : targets)
            if (const std::int64_t smallest = jobs::smallestSizeLimit(job->rec); bytes < smallest) {
                *refusal =
                    QStringLiteral("The size limit of %1 is too small for \"%2\": its sound and the "
                                   "container leave no room for the picture. The smallest limit that "
                                   "can work is %3.")
                        .arg(jobs::megabytesText(bytes), job->rec.Caption, jobs::megabytesText(smallest));
                return 0;
            }
    for (JobNode* job : targets)
        applySizeLimit(tree, job, bytes);
    return static_cast<int>(targets.size());
}

int fitToSize(QWidget* parent, JobTree& tree, const std::vector<JobNode*>& selected) {
    const std::vector<JobNode*> targets = jobsOf(selected);
    if (targets.empty())
        return 0;
    TForm_fitSize window(parent);
    window.setLimit(targets.front()->rec.SizeLimit);
    for (;;) {
        if (window.exec() != QDialog::Accepted)
            return 0;
        QString refusal;
        // At least one job is selected here, so 0 can only mean a refusal.
        if (const int changed = setSizeLimit(tree, selected, window.limit(), &refusal); changed > 0)
            return changed;
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, refusal, parent);
        window.setLimit(window.limit());
    }
}

} // namespace editing
