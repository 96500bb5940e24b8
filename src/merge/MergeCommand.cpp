/*
 * Runs one merge session: a snapshot of the job tree fills the window, and only an accepted dialog
 * lets the tree be rebuilt from the window's lists. The snapshot outlives the dialog, since the
 * rebuild needs it to recognise merged jobs that existed before.
 */
#include "merge/MergeCommand.h"

#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "merge/MergeLists.h"
#include "merge/MergeWindow.h"

#include <QScopedValueRollback>
#include <QTreeView>

namespace merge {

bool mergeJobs(jobs::JobListPane& list, TForm_Merge*& window, QWidget* parent,
               const std::function<void()>& applyProfile,
               const std::function<void(const QString&)>& totalTime) {
    list.Tree1->clearSelection();
    MergeStart start;
    if (!loadMergeStart(*list.jobTree(), &start))
        return false;
    if (!window)
        window = new TForm_Merge(parent);
    window->load(start.lists, &list.nextJobId());
    if (window->exec() != QDialog::Accepted)
        return false;
    RebuildHost host;
    host.selectOnly = [&list](JobNode* job) { list.selectRow(job, false); };
    host.applyProfile = applyProfile;
    host.totalTime = totalTime;
    // Stays set while the rebuild removes, adds and selects rows; leaving the scope restores the
    // old value.
    const QScopedValueRollback<bool> quiet(list.SuppressTreeChange, true);
    applyMergeResult(*list.jobTree(), start, window->lists(), list.nextJobId(), host);
    return true;
}

} // namespace merge
