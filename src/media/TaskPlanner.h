#pragma once

#include "media/ConverterOptions.h"

#include <deque>
#include <map>
#include <utility>
#include <vector>

namespace media {

// What the planner needs to know of a task before it starts.
struct TaskKind {
    // How much of the machine the task keeps busy, by the largest picture it decodes or encodes.
    enum class Load {
        // No picture is encoded (sound only, or the picture copied): one core at most.
        Light,
        // Pictures up to 640x480.
        Small,
        // Pictures up to 1280x720.
        Medium,
        // Larger: its decoder and encoder keep every core busy by themselves.
        Large,
    };
    Load load = Load::Light;
    // The frame hook runs for it; the program has one hook, so such tasks never run side by side.
    bool hooked = false;
};

TaskKind taskKindOf(const std::vector<TaskInput>& inputs, const TOutputOptions& output);

// Cores this process may run on.
int usableCores();
// CPU time this process has used, seconds.
double processCpuSeconds();

// Decides when the converter starts another task beside those running. With a fixed number, up to that
// many run at once. Automatic never runs more than there are cores, and nothing beside a large task; light
// and small tasks share the cores at once; medium ones add one more beside the others while those leave a
// quarter of a core idle, measured over a second in which no task started or ended. A task that ends makes
// room for the next at once.
class TaskPlanner {
public:
    TaskPlanner(bool automatic, int limit, int cores);

    // The process's CPU time at a moment of wall time, both in seconds; called often (every quarter second).
    void sample(double wall, double cpu);
    bool mayStart(const TaskKind& next, double wall) const;
    void started(int index, const TaskKind& kind, double wall);
    void ended(int index, double wall);
    int runningCount() const { return int(running_.size()); }
    // Cores busy over the last second; negative while less than a second has been measured.
    double load() const;

private:
    bool automatic_;
    int limit_;
    int cores_;
    std::map<int, TaskKind> running_;
    // Tasks that have run side by side since the last large one.
    int slots_ = 1;
    // When a task last started or ended.
    double lastChange_ = -1e9;
    std::deque<std::pair<double, double>> samples_;
};

} // namespace media
