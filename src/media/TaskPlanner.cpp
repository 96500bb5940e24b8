/*
 * Decides whether another task may start beside those running, from picture sizes, a limit and the
 * measured processor load. taskKindOf classes a task, started and ended keep the running set, and
 * sample takes wall time with cumulative CPU seconds such as processCpuSeconds gives. mayStart
 * only answers from that state; it records nothing, so started must follow. The wall times passed
 * in are compared with each other and must come from one clock.
 */
#include "media/TaskPlanner.h"

#include "media/TaskRunner.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

namespace media {

namespace {

constexpr long SmallPicture = 640L * 480L;
constexpr long LargePicture = 1280L * 720L;
// The span the load is measured over, seconds.
constexpr double Window = 1.0;

// 0 for text without two positive numbers, so the maximum in taskKindOf falls back to the inputs.
long pixelsOf(const std::string& size) {
    int w = 0, h = 0;
    if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0)
        return 0;
    return long(w) * long(h);
}

} // namespace

TaskKind taskKindOf(const std::vector<TaskInput>& inputs, const TOutputOptions& output) {
    TaskKind kind;
    kind.hooked = output.FrameHookOn;
    if (!picturesEncoded(inputs, output))
        return kind;
    long pixels = 0;
    for (const TaskInput& in : inputs)
        if (in.HasVideo)
            pixels = std::max(pixels, long(in.VideoShape.Width) * long(in.VideoShape.Height));
    // The larger side counts: a 1920x1080 source scaled to 640x480 has 2073600 pixels, above
    // 921600, and is Large.
    pixels = std::max(pixels, pixelsOf(output.FrameSizeText));
    kind.load = pixels <= SmallPicture ? TaskKind::Load::Small
                : pixels <= LargePicture ? TaskKind::Load::Medium
                                         : TaskKind::Load::Large;
    return kind;
}

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

TaskPlanner::TaskPlanner(bool automatic, int limit, int cores)
    : automatic_(automatic), limit_(std::max(1, limit)), cores_(std::max(1, cores)) {
    if (automatic_)
        limit_ = std::min(limit_, cores_);
}

void TaskPlanner::sample(double wall, double cpu) {
    samples_.emplace_back(wall, cpu);
    // Keep one sample older than the window, to measure from.
    while (samples_.size() > 2 && samples_[1].first <= wall - Window)
        samples_.pop_front();
}

// Average number of cores busy: 3.5 CPU seconds in 1.0 second gives 3.5. -1 while the samples span
// too little time.
double TaskPlanner::load() const {
    if (samples_.size() < 2)
        return -1;
    const auto& [wall0, cpu0] = samples_.front();
    const auto& [wall1, cpu1] = samples_.back();
    if (wall1 - wall0 < Window * 0.9)
        return -1;
    return (cpu1 - cpu0) / (wall1 - wall0);
}

bool TaskPlanner::mayStart(const TaskKind& next, double wall) const {
    if (running_.empty())
        return true;
    if (int(running_.size()) >= limit_)
        return false;
    using Load = TaskKind::Load;
    // Applies without automatic mode too: two hooked tasks never overlap.
    if (next.hooked && std::any_of(running_.begin(), running_.end(), [](const auto& r) { return r.second.hooked; }))
        return false;
    if (!automatic_)
        return true;
    auto all = [this](Load most) {
        return std::all_of(running_.begin(), running_.end(), [most](const auto& r) { return r.second.load <= most; });
    };
    // A Large task neither joins others nor lets others join it.
    if (next.load == Load::Large || !all(Load::Medium))
        return false;
    if (next.load <= Load::Small && all(Load::Small))
        return true;
    // A count reached before is allowed again without a new measurement.
    if (int(running_.size()) < slots_)
        return true;
    // The load of the tasks running now, and only theirs.
    if (wall - lastChange_ < Window || samples_.empty() || samples_.front().first < lastChange_)
        return false;
    const double busy = load();
    // With 4 cores, 3.5 busy leaves 0.5 and passes; 3.8 leaves 0.2 and does not.
    return busy >= 0 && cores_ - busy >= 0.25;
}

void TaskPlanner::started(int index, const TaskKind& kind, double wall) {
    running_[index] = kind;
    lastChange_ = wall;
    // Stays up when tasks end; a Large task resets it.
    slots_ = kind.load == TaskKind::Load::Large ? 1 : std::max(slots_, int(running_.size()));
}

void TaskPlanner::ended(int index, double wall) {
    running_.erase(index);
    lastChange_ = wall;
}

} // namespace media
