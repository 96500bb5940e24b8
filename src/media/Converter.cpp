/*
 * Queues conversion tasks and runs them on the converter's own threads. A caller adds inputs, sets
 * an output whose name is reserved at once, and starts a worker, which gives each task it starts a
 * thread and joins that thread when the task ends. A task's thread converts into a part file,
 * places it under the output's name, records the result in the queue and then fires the terminate
 * event. Stop and pause are atomic flags that running tasks poll through Control, while mutex_
 * guards the queue and the last error, and separate locks guard thread handover, ended tasks and
 * handlers. Where locks nest, threadMutex_ or slotMutex_ is taken before mutex_, and handlers are
 * called without mutex_ because they may query the converter.
 */
#include "media/Converter.h"

#include "media/MediaError.h"
#include "media/OutputFiles.h"
#include "media/TaskPlanner.h"
#include "media/TaskRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

// Gives a step to add to the current nice value, not a final one. Normal falls to the default and
// gives 0; Idle does too, but applyPriority deals with it before calling here.
int niceValue(ThreadPriority p) {
    switch (p) {
    case ThreadPriority::Lowest:
        return 10;
    case ThreadPriority::Lower:
        return 5;
    case ThreadPriority::Higher:
        return -5;
    case ThreadPriority::Highest:
        return -10;
    default:
        return 0;
    }
}

// Applies to the calling thread only; threads it starts later inherit it.
std::string applyPriority(ThreadPriority p) {
    if (p == ThreadPriority::Idle) {
        sched_param param{};
        // Thread id 0 means the calling thread, and SCHED_IDLE accepts only a static priority of
        // 0, which the zeroed param supplies.
        if (sched_setscheduler(0, SCHED_IDLE, &param) != 0)
            return std::string("could not set the idle priority: ") + std::strerror(errno);
        return {};
    }
    const int step = niceValue(p);
    if (step == 0)
        return {};
    // A step from the program's own nice value, as a thread's priority is relative to its process's: started
    // with nice 5, "Lower" runs at 10, and started at nice 12 it is not refused.
    errno = 0;
    // -1 is a valid nice value as well as the error return, so only errno, cleared just before,
    // tells a failed read. On Linux a thread id given with PRIO_PROCESS addresses that one thread.
    const int base = getpriority(PRIO_PROCESS, id_t(gettid()));
    // The clamp keeps the sum in the range of nice values: a program at nice 12 asking for Lowest
    // gives 22, which becomes 19. If the current value could not be read, the step counts from 0.
    const int nice = std::clamp((errno != 0 ? 0 : base) + step, -20, 19);
    if (setpriority(PRIO_PROCESS, id_t(gettid()), nice) != 0)
        return "could not set the priority (nice " + std::to_string(nice) + "): " + std::strerror(errno);
    return {};
}

// The converter whose task runs on this thread.
thread_local const Converter* taskThreadOf = nullptr;

} // namespace

// The converter's side of a running task: pause, stop, throttled progress, and the events.
class Converter::Control : public TaskControl {
public:
    // Whether the task wants the frame hook is settled once, here. A handler set after the task
    // began is not called for it, while one replaced or cleared later takes effect, since hook()
    // reads onHook_ anew each time.
    Control(Converter& c, int task, bool hookOn) : c_(c), task_(task) {
        std::lock_guard lock(c_.hookMutex_);
        hook_ = hookOn && c_.onHook_;
    }

    // Blocks while paused and returns false once a stop is asked for. The first test avoids the
    // lock in the usual case; the wait repeats it under pauseMutex_, which resume and stop hold
    // while changing their flags, so a wake-up cannot slip in between test and sleep. A stop also
    // ends a pause.
    bool proceed() override {
        if (c_.paused_ && !c_.stop_) {
            std::unique_lock lock(c_.pauseMutex_);
            c_.pauseChanged_.wait(lock, [this] { return !c_.paused_ || c_.stop_; });
        }
        return !c_.stop_;
    }

    void progress(std::int64_t current, std::int64_t total) override {
        last_ = {task_, current, total, pass_, passes_, larger_};
        // The bar counts every pass: those before this one are done.
        if (pass_ > 0 && total > 0) {
            // In pass 2 of 2, with 30 of 100 done, this gives 130 of 200.
            last_.CurrentDuration = std::int64_t(pass_ - 1) * total + current;
            // The larger of the two numbers is used so that a pass beyond the announced count
            // cannot push the position past the total: pass 3 of 2 counts as three passes.
            last_.TotalDuration = std::int64_t(std::max(pass_, passes_)) * total;
        }
        const auto now = std::chrono::steady_clock::now();
        // A throttled report is not lost: last_ already holds it, and runOne sends last_ once more
        // when the passes end without an exception.
        if (now - lastSent_ < std::chrono::milliseconds(c_.progressInterval_.load()))
            return;
        lastSent_ = now;
        sendProgress();
    }

    void sendProgress() {
        std::lock_guard lock(c_.eventMutex_);
        if (c_.onProgress_)
            c_.onProgress_(last_);
    }

    bool hookWanted() const override { return hook_; }

    void hook(CustomHookInfo& info) override {
        std::lock_guard lock(c_.hookMutex_);
        if (c_.onHook_)
            c_.onHook_(info);
    }

    bool previewWanted() const override { return c_.preview_; }

    void preview(PreviewInfo& info) override {
        std::lock_guard lock(c_.eventMutex_);
        if (c_.onPreview_)
            c_.onPreview_(info);
    }

    void log(const std::string& text) override { c_.log(text); }

    // Only stores the values; they reach the handler with the next progress call.
    void passStarted(int pass, int passes, bool larger) override {
        pass_ = pass;
        passes_ = passes;
        larger_ = larger;
    }

private:
    Converter& c_;
    int task_;
    bool hook_ = false;
    int pass_ = 0;
    int passes_ = 0;
    bool larger_ = false;
    ProgressInfo last_;
    std::chrono::steady_clock::time_point lastSent_{};
};

Converter::Converter() = default;

// Tasks do not give back reserved names by themselves, so that is done last, after the worker has
// been dealt with. StopConversion normally takes worker_ away and joins it, but declines on the
// converter's own threads. A std::thread destroyed while still joinable ends the program, hence
// the second look here.
Converter::~Converter() {
    StopConversion(true);
    {
        std::lock_guard lock(threadMutex_);
        if (worker_.joinable()) {
            if (worker_.get_id() == std::this_thread::get_id())
                worker_.detach();
            else
                worker_.join();
        }
    }
    std::lock_guard lock(mutex_);
    for (Task& t : tasks_)
        releaseName(t);
}

// Takes mutex_, which is not recursive, so code already holding it must set lastError_ directly.
// The constant false lets callers return the call itself.
bool Converter::refuse(const std::string& message) {
    std::lock_guard lock(mutex_);
    lastError_ = message;
    return false;
}

// Touches no queue data and is called without mutex_, so a slow file does not block queries or
// running tasks. On failure the input may be half filled, and both callers drop it.
bool Converter::analyse(const std::string& path, const TInputOptions& options, TaskInput& input) {
    try {
        InputContextPtr ic = openInputFile(path, options.InputFormat);
        // FFmpeg marks an unknown duration with AV_NOPTS_VALUE, a huge negative number; 0 stands
        // for unknown here so that it never enters a sum.
        input.Duration = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration;
        noteStreams(ic.get(), input);
    } catch (const MediaError& e) {
        return refuse(e.what());
    }
    input.Path = path;
    input.Options = options;
    input.Options.InputPath = path;
    return true;
}

int Converter::AddTask(const std::string& path, const TInputOptions& options) {
    TaskInput input;
    if (!analyse(path, options, input))
        return -1;
    std::lock_guard lock(mutex_);
    Task task;
    task.inputs.push_back(std::move(input));
    tasks_.push_back(std::move(task));
    return int(tasks_.size()) - 1;
}

bool Converter::AddInputFile(int task, const std::string& path, const TInputOptions& options) {
    {
        // This first check spares opening a file for a request that cannot succeed.
        std::lock_guard lock(mutex_);
        if (task < 0 || task >= int(tasks_.size())) {
            lastError_ = "There is no task " + std::to_string(task);
            return false;
        }
        if (int(tasks_[task].inputs.size()) >= MaxInputs) {
            lastError_ = "A task takes at most " + std::to_string(MaxInputs) + " inputs";
            return false;
        }
    }
    TaskInput input;
    if (!analyse(path, options, input))
        return false;
    // The lock was free while the file was read, so the task may meanwhile have been removed,
    // started or filled by another thread. The conditions are therefore tested again before the
    // input is added.
    std::lock_guard lock(mutex_);
    if (task >= int(tasks_.size()) || tasks_[task].state != TaskState::Queued ||
        int(tasks_[task].inputs.size()) >= MaxInputs) {
        lastError_ = "Task " + std::to_string(task) + " cannot take another input now";
        return false;
    }
    tasks_[task].inputs.push_back(std::move(input));
    return true;
}

bool Converter::SetOutputFile(int task, const std::string& path, const TOutputOptions& options) {
    std::lock_guard lock(mutex_);
    if (task < 0 || task >= int(tasks_.size()) || tasks_[task].state != TaskState::Queued) {
        lastError_ = "There is no waiting task " + std::to_string(task);
        return false;
    }
    Task& t = tasks_[task];
    if (t.reserved && t.output.OutputPath == path) {
        // The same name again: it is ours already.
        t.output = options;
        t.output.OutputPath = path;
        return true;
    }
    // A join that would write a broken file is refused before anything is reserved.
    if (std::string why = joinByCopyText(t.inputs, options); !why.empty()) {
        lastError_ = std::move(why);
        return false;
    }
    if (path.empty()) {
        lastError_ = "No output file given";
        return false;
    }
    // The part file is made in the output's folder when the task runs: the folder must take it then.
    const std::size_t slash = path.rfind('/');
    // The slash is kept, so "/clip.mp4" gives "/" and not an empty path; a bare "clip.mp4" gives
    // the current folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat st {};
    // Yields the first failure as an errno value, or 0. Creating an entry in a folder needs both
    // write and search permission, hence W_OK and X_OK together.
    const int folderError = ::stat(folder.c_str(), &st) != 0             ? errno
                            : !S_ISDIR(st.st_mode)                       ? ENOTDIR
                            : ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno
                                                                         : 0;
    if (folderError != 0) {
        lastError_ = "Could not create \"" + path + "\": " + std::strerror(folderError);
        return false;
    }
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    if (::lstat(path.c_str(), &st) == 0) {
        lastError_ = "\"" + path + "\" already exists";
        return false;
    }
    if (!reserveOutputName(path)) {
        lastError_ = "\"" + path + "\" is the output of another task already";
        return false;
    }
    // The old name is given up only after the new one is reserved, so a refused call leaves the
    // task's former output intact. It must also come before the assignment below, because
    // releaseName reads the path from t.output.
    releaseName(t);
    t.output = options;
    t.output.OutputPath = path;
    t.hasOutput = true;
    t.reserved = true;
    return true;
}

// Changes nothing, not even the last error. Only the first input is examined, and a missing stream
// is reported ahead of any remark on the quality mode.
std::string Converter::CheckOutput(int task, const TOutputOptions& options) const {
    std::lock_guard lock(mutex_);
    if (task < 0 || task >= int(tasks_.size()) || tasks_[task].inputs.empty())
        return "There is no task " + std::to_string(task);
    const std::string missing = missingStreamText(tasks_[task].inputs.front(), options);
    return missing.empty() ? qualityModeText(options) : missing;
}

bool Converter::RemoveTask(int task) {
    std::lock_guard lock(mutex_);
    if (working_) {
        lastError_ = "Tasks cannot be removed while the converter is working";
        return false;
    }
    if (task < 0 || task >= int(tasks_.size())) {
        lastError_ = "There is no task " + std::to_string(task);
        return false;
    }
    releaseName(tasks_[task]);
    // Later tasks move down by one: after removing task 1, the former task 2 answers to index 1,
    // so indexes held by the caller need adjusting.
    tasks_.erase(tasks_.begin() + task);
    return true;
}

bool Converter::ClearTasks() {
    std::lock_guard lock(mutex_);
    if (working_) {
        lastError_ = "The converter is still working";
        return false;
    }
    for (Task& t : tasks_)
        releaseName(t);
    tasks_.clear();
    return true;
}

bool Converter::ReleaseOutputFiles() {
    std::lock_guard lock(mutex_);
    if (working_) {
        lastError_ = "The converter is still working";
        return false;
    }
    releaseUnstarted();
    return true;
}

// Clearing the flag makes a second call do nothing. The path itself stays in the options, so a
// task can still run after its name was released.
void Converter::releaseName(Task& task) {
    if (task.reserved)
        releaseOutputName(task.output.OutputPath);
    task.reserved = false;
}

// Running tasks are passed over because runOne still needs their names and releases them itself
// when it records the result.
void Converter::releaseUnstarted() {
    for (Task& t : tasks_)
        if (t.state == TaskState::Queued)
            releaseName(t);
}

int Converter::QueuedTaskCount() const {
    std::lock_guard lock(mutex_);
    return int(tasks_.size());
}

// After a run the path in this record is the name really written, which can differ from the one
// set. A task has a single output, so only output 0 exists.
TOutputOptions Converter::ReadOutputOptions(int task, int output) const {
    std::lock_guard lock(mutex_);
    if (task < 0 || task >= int(tasks_.size()) || output != 0 || !tasks_[task].hasOutput)
        return {};
    return tasks_[task].output;
}

std::string Converter::LastErrorMessage() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string Converter::WrittenOutputFile(int task) const {
    std::lock_guard lock(mutex_);
    return task >= 0 && task < int(tasks_.size()) ? tasks_[task].written : std::string();
}

std::int64_t Converter::ExpectedDuration(int task) const {
    std::lock_guard lock(mutex_);
    if (task < 0 || task >= int(tasks_.size()))
        return 0;
    return expectedDuration(tasks_[task].inputs, tasks_[task].output);
}

bool Converter::TaskStopped(int task) const {
    std::lock_guard lock(mutex_);
    return task >= 0 && task < int(tasks_.size()) && tasks_[task].stopped;
}

// threadMutex_ keeps two starts, or a start and a waiting stop, from handling worker_ at the same
// time.
bool Converter::StartTask() {
    std::lock_guard threadLock(threadMutex_);
    if (working_)
        return refuse("The converter is already working");
    // Working() turns false before the worker's last event, so an ended or ending thread may still
    // sit in worker_. Assigning over a joinable std::thread would end the program.
    if (worker_.joinable()) {
        // Started again from the end-of-queue handler: the old worker is about to return.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
    stop_ = false;
    paused_ = false;
    // Set before the thread exists: the caller sees Working() at once, and a worker with an empty
    // queue cannot have its final false overwritten by this line.
    working_ = true;
    worker_ = std::thread(&Converter::workerMain, this, priority_.load());
    return true;
}

// Running tasks halt at their next proceed(), and the worker starts no further ones. With nothing
// running the call has no effect.
void Converter::PauseConversion() {
    if (working_)
        paused_ = true;
}

void Converter::ResumeConversion() {
    {
        std::lock_guard lock(pauseMutex_);
        paused_ = false;
    }
    pauseChanged_.notify_all();
    // The worker may be holding back the next task because of the pause; this lets it look again
    // without sitting out its timed wait.
    wakeWorker();
}

void Converter::wakeWorker() {
    // Taken so that the worker is either before its check or already waiting.
    { std::lock_guard lock(slotMutex_); }
    slotChanged_.notify_all();
}

void Converter::StopConversion(bool wait) {
    {
        std::lock_guard lock(pauseMutex_);
        stop_ = true;
    }
    pauseChanged_.notify_all();
    wakeWorker();
    if (!wait)
        return;
    // Joined outside the lock: a handler on the worker may be calling StartTask at this moment.
    std::thread ending;
    {
        std::lock_guard threadLock(threadMutex_);
        // The worker joins the task threads, so a wait from the worker or from one of those
        // threads would wait for itself. Comparing taskThreadOf with this still lets a handler of
        // one converter wait for another.
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id() && !onStageThread() &&
            taskThreadOf != this)
            ending = std::move(worker_);
    }
    if (ending.joinable())
        ending.join();
}

void Converter::SetOnProgress(ProgressHandler h) {
    std::lock_guard lock(eventMutex_);
    onProgress_ = std::move(h);
}

void Converter::SetOnTerminate(TerminateHandler h) {
    std::lock_guard lock(eventMutex_);
    onTerminate_ = std::move(h);
}

void Converter::SetOnPreviewBitmap(PreviewHandler h) {
    std::lock_guard lock(eventMutex_);
    onPreview_ = std::move(h);
}

void Converter::SetOnCustomHook(CustomHookHandler h) {
    std::lock_guard lock(hookMutex_);
    onHook_ = std::move(h);
}

void Converter::SetOnLog(LogHandler h) {
    std::lock_guard lock(eventMutex_);
    onLog_ = std::move(h);
}

void Converter::SetLogToStandardError(bool on) {
    std::lock_guard lock(eventMutex_);
    logToStandardError_ = on;
}

// The line break is added only for standard error; the handler gets the text exactly as passed.
// Holding the lock for both keeps messages of parallel tasks in the same order in each.
void Converter::log(const std::string& text) {
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::lock_guard lock(eventMutex_);
    if (logToStandardError_)
        std::fputs(line.c_str(), stderr);
    if (onLog_)
        onLog_(text);
}

// Must be called without mutex_ held, since a handler may call query functions that lock it.
void Converter::fireTerminate(const TerminateInfo& info) {
    std::lock_guard lock(eventMutex_);
    if (onTerminate_)
        onTerminate_(info);
}

// Works on copies of the task's inputs and options, and goes back to the queue only to record the
// result. Failures end up in info: Exception marks an error, and neither Finished nor Exception
// means the task was stopped.
void Converter::runOne(int index, std::vector<TaskInput> inputs, TOutputOptions output, bool hasOutput) {
    TerminateInfo info;
    info.TaskIndex = index;
    PartFile part;
    if (!hasOutput) {
        info.Exception = true;
        info.ErrorMessage = "Task " + std::to_string(index) + " has no output file";
    } else if (std::string refused = part.create(output.OutputPath); !refused.empty()) {
        info.Exception = true;
        info.ErrorMessage = std::move(refused);
    } else {
        Control control(*this, index, output.FrameHookOn);
        try {
            info.Finished = runTaskPasses(index, inputs, output, part, control) == TaskResult::Finished;
            // Skips the throttle, so the last position reaches the handler even if it came right
            // after an earlier report.
            control.sendProgress();
        } catch (const std::exception& e) {
            info.Exception = true;
            info.ErrorMessage = e.what();
        }
    }
    // A broken part of a file nobody asked for would only mislead; a stop before anything was written
    // leaves nothing either. What was finished or finalised after a stop takes the output's name.
    std::string written;
    std::string placeError;
    const bool wrote = hasOutput && !info.Exception && !part.empty();
    if (wrote)
        written = part.place(output.OutputPath, &placeError);
    // An empty name means placing failed, which turns even a completed conversion into a failure.
    if (wrote && written.empty()) {
        info.Finished = false;
        info.Exception = true;
        info.ErrorMessage = placeError;
    }
    // Has to be read before discard(), as it records whether a part file was still there to
    // delete. If create() refused, the log then claims no deletion.
    const bool deleted = info.Exception && part.open();
    if (written.empty())
        part.discard();
    {
        std::lock_guard lock(mutex_);
        // The index still fits because tasks cannot be removed or cleared while the converter
        // works. The element is looked up afresh since AddTask may have moved the vector's storage
        // meanwhile.
        Task& task = tasks_[index];
        task.state = TaskState::Done;
        task.stopped = !info.Finished && !info.Exception;
        task.written = written;
        // Comes before the path is replaced: the reservation is for the name first asked for, and
        // releasing after the change would free the numbered name and leave the original one
        // taken.
        releaseName(task);
        if (!written.empty())
            task.output.OutputPath = written;
        if (info.Exception)
            lastError_ = info.ErrorMessage;
    }
    if (info.Exception)
        log("Task " + std::to_string(index) + " failed: " + info.ErrorMessage +
            (deleted ? "\n  its unfinished output " + output.OutputPath + " was deleted" : std::string()));
    else if (!info.Finished)
        log("Task " + std::to_string(index) + " stopped" +
            (written.empty() ? "; nothing was written" : "; what was converted is in " + written));
    if (!written.empty() && written != output.OutputPath)
        log("Task " + std::to_string(index) + ": \"" + output.OutputPath +
            "\" was taken meanwhile; the output is \"" + written + "\"");
    fireTerminate(info);
}

void Converter::workerMain(ThreadPriority priority) {
    // Done before any task thread is started, so that they inherit the priority. A refusal is only
    // logged and the queue runs anyway.
    const std::string priorityNote = applyPriority(priority);
    if (!priorityNote.empty())
        log("Converter: " + priorityNote);
    const int cores = usableCores();
    const int wanted = simultaneous_.load();
    const int limit = wanted == Automatic ? cores : std::max(1, wanted);
    TaskPlanner planner(wanted == Automatic, limit, cores);
    const auto origin = std::chrono::steady_clock::now();

    struct Running {
        int index;
        std::thread thread;
    };
    std::vector<Running> running;
    // Held throughout the loop except while joining and waiting. A task that ends in between
    // therefore cannot report unnoticed between the check of endedTasks_ and the wait.
    std::unique_lock slots(slotMutex_);
    for (;;) {
        const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
        // Threads of ended tasks are joined before anything else is started.
        for (auto it = running.begin(); it != running.end();) {
            if (endedTasks_.count(it->index) != 0) {
                endedTasks_.erase(it->index);
                planner.ended(it->index, now);
                // Released for the join so that other tasks can report their end and wakeWorker is
                // not held up. The iterator stays valid because only this thread changes running.
                slots.unlock();
                it->thread.join();
                slots.lock();
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        planner.sample(now, processCpuSeconds());
        bool started = false;
        {
            std::lock_guard lock(mutex_);
            int index = -1;
            // Picks the first waiting task. After a stop the search finds none, so nothing new
            // starts and the loop ends once the running tasks are joined.
            for (int i = 0; i < int(tasks_.size()) && !stop_; ++i) {
                if (tasks_[i].state == TaskState::Queued) {
                    index = i;
                    break;
                }
            }
            if (index < 0 && running.empty())
                break;
            const TaskKind kind =
                index >= 0 ? taskKindOf(tasks_[index].inputs, tasks_[index].output) : TaskKind{};
            // If the planner refuses this task, later ones are not tried in its place; that keeps
            // starts in queue order.
            if (index >= 0 && !paused_ && planner.mayStart(kind, now)) {
                Task& task = tasks_[index];
                // Set under mutex_ before the thread exists; from here on AddInputFile and
                // SetOutputFile refuse the task.
                task.state = TaskState::Running;
                planner.started(index, kind, now);
                // The inputs and options are copied while mutex_ is held, so the new thread keeps
                // no reference into tasks_, which can be reallocated when a task is added.
                running.push_back({index, std::thread([this, index, inputs = task.inputs, output = task.output,
                                                       hasOutput = task.hasOutput]() mutable {
                                       // Marks the thread so that a handler calling
                                       // StopConversion(true) on it returns without waiting.
                                       taskThreadOf = this;
                                       runOne(index, std::move(inputs), std::move(output), hasOutput);
                                       {
                                           // Reported only after runOne has returned, terminate
                                           // event included, so the worker's join is short.
                                           std::lock_guard ended(slotMutex_);
                                           endedTasks_.insert(index);
                                       }
                                       slotChanged_.notify_all();
                                   })});
                started = true;
            }
        }
        // Goes round again at once to see whether another task may start beside this one.
        if (started)
            continue;
        // Woken when a task ends, when paused or stopped, and every quarter second to measure the load.
        slotChanged_.wait_for(slots, std::chrono::milliseconds(250));
    }
    slots.unlock();
    {
        // Tasks left waiting after a stop give their names back.
        std::lock_guard lock(mutex_);
        releaseUnstarted();
    }
    working_ = false;
    paused_ = false;
    TerminateInfo end;
    end.TaskIndex = -1;
    fireTerminate(end);
}

} // namespace media
