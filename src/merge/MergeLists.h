#pragma once

#include "jobs/TTree.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class JobTree;
struct JobNode;

namespace merge {

// One list of the merge window with its hidden companion: an entry's text and its job ID change together.
struct PairedList {
    QStringList text;
    QStringList ids;

    int size() const { return static_cast<int>(text.size()); }
    void append(const QString& t, const QString& id) {
        text << t;
        ids << id;
    }
    void removeAt(int i) {
        text.removeAt(i);
        ids.removeAt(i);
    }
    void swap(int a, int b) {
        text.swapItemsAt(a, b);
        ids.swapItemsAt(a, b);
    }
    void clear() {
        text.clear();
        ids.clear();
    }
};

// What the merge window edits: the free files (ListBox1), the merged items (ListBox2) and the inputs of the
// current item (ListBox3), each with its IDs, and the inputs of every item.
struct MergeLists {
    PairedList ListBox1;
    PairedList ListBox2;
    PairedList ListBox3;
    QList<QStringList> MergeFileLists;
    QList<QStringList> MergeIdLists;
    // Index into ListBox2 of the item ListBox3 shows; -1 for none.
    int CurrentMergedItem = -1;
    // The clip, crop and effect each file carried when the window opened, by its ID (only files that carry
    // one): they go with the file into a merged item and back.
    QHash<QString, TTree> Edits;

    // Moves the rows of ListBox1 (ascending) into a new merged item named "Merged Item N", with N the first
    // free number from `counter`, which then counts on; `nextJobId` gives the item's ID. Returns its index.
    int mergeFiles(const std::vector<int>& rows, int& counter, int& nextJobId);
    // Returns the inputs of the item to ListBox1 and removes the item.
    void split(int item);
    // Moves the rows of ListBox1 (ascending) to the end of the current item.
    void moveIn(const std::vector<int>& rows);
    // Moves an input of the current item back to ListBox1.
    void moveOut(int row);
    // Swaps an input of the current item with the one above (up) or below.
    void move(int row, bool up);
    // Makes the item current and shows its inputs in ListBox3.
    void showItem(int item);
    void rename(int item, const QString& name);

private:
    void storeCurrent();
};

// The job list's state as the merge window starts from it.
struct MergeStart {
    MergeLists lists;
    // Records of the merged jobs as they were, and their IDs, in job-list order.
    std::vector<TTree> MergedJobCopies;
    QStringList oldMergedIds;
};
// False when a merged job has an empty name: the window is not to be opened.
bool loadMergeStart(const JobTree& tree, MergeStart* start);

// What a file of the window carries, in a few words: "clip 0:02–0:07, crop, effect"; empty for nothing.
QString editNote(const TTree& edits);

// What the rebuild needs from its host beside the job list.
struct RebuildHost {
    // Makes the job the only selected row.
    std::function<void(JobNode*)> selectOnly;
    // Applies the current profile to the selected jobs.
    std::function<void()> applyProfile;
    // The preview's total time, from the newest re-added file ("HH:MM:SS.mmm").
    std::function<void(const QString&)> totalTime;
};

// Rebuilds the job list to match the window closed with OK: jobs no longer free are removed, files that
// returned from merged items are added as jobs again, and every merged item becomes a merged job. Each file
// keeps the clip, crop and effect it carried, as an input or as a job again.
void applyMergeResult(JobTree& tree, const MergeStart& start, const MergeLists& result, int& nextJobId,
                      const RebuildHost& host);

// An input row's record from a probe of the file; false when it cannot be opened.
bool probeRecord(const QString& path, int32_t jobId, TTree* record, QString* durationMs = nullptr);

} // namespace merge
