#pragma once

#include <QtGlobal>

#include <vector>

namespace jobs {

// The progress of a queue whose tasks may run side by side. Each task counts by its expected length, so a
// long file weighs more than a short one; a task that has ended counts as done, whatever its outcome.
class QueueProgress {
public:
    // One expected length per task, microseconds; an unknown one (0 or less) counts as the mean of the
    // known ones, and all unknown count alike.
    void reset(const std::vector<qint64>& lengths);
    // `current` of `total` of a task is done (a task in passes counts them all in both).
    void update(int task, qint64 current, qint64 total);
    void finish(int task);
    int taskCount() const { return int(tasks_.size()); }
    // 0 … 1 of the whole queue.
    double fraction() const;
    // Whole percent of the queue, rounded down so that 100 means every task has ended.
    int percent() const;
    // The time left, microseconds, from the share done over `elapsed` by every task together; negative
    // before anything is done.
    qint64 remaining(qint64 elapsed) const;
    // Tasks that have reported progress and not ended, in queue order.
    std::vector<int> running() const;
    // Percent of one task; -1 before it reported a known total.
    int taskPercent(int task) const;
    bool ended(int task) const;

private:
    struct Task {
        double weight = 1;
        double done = 0;
        bool begun = false;
        bool ended = false;
        int percent = -1;
    };
    std::vector<Task> tasks_;
    double total_ = 0;
};

} // namespace jobs
