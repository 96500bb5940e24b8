/*
 * Combines the progress of single tasks into one share of the queue. reset() comes first, as it
 * creates the tasks and fixes their weights; update() and finish() then move each task's done part
 * towards its weight, and the queries add these up. Task numbers out of range are ignored.
 */
#include "jobs/QueueProgress.h"

#include <algorithm>
#include <cmath>

namespace jobs {

void QueueProgress::reset(const std::vector<qint64>& lengths) {
    tasks_.assign(lengths.size(), Task{});
    double known = 0;
    int count = 0;
    for (qint64 length : lengths) {
        if (length > 0) {
            known += double(length);
            ++count;
        }
    }
    // Lengths 60, 0 and 120 give the unknown one 90, so the total is 270.
    const double fallback = count > 0 ? known / count : 1.0;
    total_ = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        tasks_[i].weight = lengths[i] > 0 ? double(lengths[i]) : fallback;
        total_ += tasks_[i].weight;
    }
}

void QueueProgress::update(int task, qint64 current, qint64 total) {
    // A late report cannot pull an ended task back below 100.
    if (task < 0 || task >= int(tasks_.size()) || tasks_[task].ended)
        return;
    Task& t = tasks_[task];
    t.begun = true;
    // Without a known total the task counts as running, but its percent stays as it was.
    if (total <= 0)
        return;
    const double share = std::clamp(double(current) / double(total), 0.0, 1.0);
    t.done = share * t.weight;
    t.percent = int(std::nearbyint(share * 100));
}

void QueueProgress::finish(int task) {
    if (task < 0 || task >= int(tasks_.size()))
        return;
    Task& t = tasks_[task];
    t.ended = true;
    t.done = t.weight;
    t.percent = 100;
}

double QueueProgress::fraction() const {
    if (total_ <= 0)
        return 0;
    double done = 0;
    for (const Task& t : tasks_)
        done += t.done;
    return std::clamp(done / total_, 0.0, 1.0);
}

int QueueProgress::percent() const {
    const bool all = !tasks_.empty() && std::all_of(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.ended; });
    // Tasks that are all fully done but not yet ended still show 99.
    return all ? 100 : std::min(99, int(fraction() * 100));
}

qint64 QueueProgress::remaining(qint64 elapsed) const {
    const double f = fraction();
    if (f <= 0)
        return -1;
    // A quarter done after 10 seconds gives 0.75 / 0.25 * 10, so 30 seconds are left.
    return qint64(std::nearbyint((1 - f) / f * double(elapsed)));
}

std::vector<int> QueueProgress::running() const {
    std::vector<int> list;
    for (int i = 0; i < int(tasks_.size()); ++i)
        if (tasks_[i].begun && !tasks_[i].ended)
            list.push_back(i);
    return list;
}

int QueueProgress::taskPercent(int task) const {
    return task >= 0 && task < int(tasks_.size()) ? tasks_[task].percent : -1;
}

bool QueueProgress::ended(int task) const {
    return task >= 0 && task < int(tasks_.size()) && tasks_[task].ended;
}

} // namespace jobs
