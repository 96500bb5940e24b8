#include "media/Converter.h"

#include "media/MediaError.h"
#include "media/TaskRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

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
    const int base = getpriority(PRIO_PROCESS, id_t(gettid()));
    const int nice = std::clamp((errno != 0 ? 0 : base) + step, -20, 19);
    if (setpriority(PRIO_PROCESS, id_t(gettid()), nice) != 0)
        return "could not set the priority (nice " + std::to_string(nice) + "): " + std::strerror(errno);
    return {};
}

} // namespace

// The converter's side of a running task: pause, stop, throttled progress, and the events.
class Converter::Control : public TaskControl {
public:
    Control(Converter& c, int task, bool hookOn) : c_(c), task_(task) {
        std::lock_guard lock(c_.eventMutex_);
        hook_ = hookOn && c_.onHook_;
    }

    bool proceed() override {
        if (c_.paused_ && !c_.stop_) {
            std::unique_lock lock(c_.pauseMutex_);
            c_.pauseChanged_.wait(lock, [this] { return !c_.paused_ || c_.stop_; });
        }
        return !c_.stop_;
    }

    void progress(std::int64_t current, std::int64_t total) override {
        last_ = {task_, current, total};
        const auto now = std::chrono::steady_clock::now();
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
        std::lock_guard lock(c_.eventMutex_);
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

private:
    Converter& c_;
    int task_;
    bool hook_ = false;
    ProgressInfo last_;
    std::chrono::steady_clock::time_point lastSent_{};
};

Converter::Converter() = default;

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
    releaseUnstarted();
}

bool Converter::refuse(const std::string& message) {
    std::lock_guard lock(mutex_);
    lastError_ = message;
    return false;
}

bool Converter::analyse(const std::string& path, const TInputOptions& options, TaskInput& input) {
    try {
        InputContextPtr ic = openInputFile(path, options.InputFormat);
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
    {
        std::lock_guard lock(mutex_);
        if (task < 0 || task >= int(tasks_.size()) || tasks_[task].state != TaskState::Queued) {
            lastError_ = "There is no waiting task " + std::to_string(task);
            return false;
        }
        Task& t = tasks_[task];
        if (t.created && t.output.OutputPath == path) {
            // The same name again: the file is ours already.
            t.output = options;
            t.output.OutputPath = path;
            return true;
        }
        // A join that would write a broken file is refused before anything is created.
        if (std::string why = joinByCopyText(t.inputs, options); !why.empty()) {
            lastError_ = std::move(why);
            return false;
        }
    }
    if (path.empty())
        return refuse("No output file given");
    // Created now, so that the caller's next free-name test sees the name as taken; exclusively, so that a
    // file that is there already is neither overwritten nor later deleted as ours.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return refuse("\"" + path + "\" already exists");
        return refuse("Could not create \"" + path + "\": " + std::strerror(errno));
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (task >= int(tasks_.size()) || tasks_[task].state != TaskState::Queued) {
        ::unlink(path.c_str());
        lastError_ = "There is no waiting task " + std::to_string(task);
        return false;
    }
    Task& t = tasks_[task];
    dropCreatedFile(t, true);
    t.output = options;
    t.output.OutputPath = path;
    t.hasOutput = true;
    t.created = known;
    t.device = std::uint64_t(st.st_dev);
    t.inode = std::uint64_t(st.st_ino);
    return true;
}

std::string Converter::CheckOutput(int task, const TOutputOptions& options) const {
    std::lock_guard lock(mutex_);
    if (task < 0 || task >= int(tasks_.size()) || tasks_[task].inputs.empty())
        return "There is no task " + std::to_string(task);
    return missingStreamText(tasks_[task].inputs.front(), options);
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
    dropCreatedFile(tasks_[task], true);
    tasks_.erase(tasks_.begin() + task);
    return true;
}

bool Converter::ClearTasks() {
    std::lock_guard lock(mutex_);
    if (working_) {
        lastError_ = "The converter is still working";
        return false;
    }
    releaseUnstarted();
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

bool Converter::dropCreatedFile(Task& task, bool onlyEmpty) {
    if (!task.created)
        return false;
    task.created = false;
    const std::string& path = task.output.OutputPath;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_dev) != task.device ||
        std::uint64_t(st.st_ino) != task.inode || (onlyEmpty && st.st_size != 0))
        return false;
    return ::unlink(path.c_str()) == 0;
}

void Converter::releaseUnstarted() {
    for (Task& t : tasks_)
        if (t.state == TaskState::Queued)
            dropCreatedFile(t, true);
}

int Converter::QueuedTaskCount() const {
    std::lock_guard lock(mutex_);
    return int(tasks_.size());
}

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

bool Converter::StartTask() {
    std::lock_guard threadLock(threadMutex_);
    if (working_)
        return refuse("The converter is already working");
    if (worker_.joinable()) {
        // Started again from the end-of-queue handler: the old worker is about to return.
        if (worker_.get_id() == std::this_thread::get_id())
            worker_.detach();
        else
            worker_.join();
    }
    stop_ = false;
    paused_ = false;
    working_ = true;
    worker_ = std::thread(&Converter::workerMain, this, priority_.load());
    return true;
}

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
}

void Converter::StopConversion(bool wait) {
    {
        std::lock_guard lock(pauseMutex_);
        stop_ = true;
    }
    pauseChanged_.notify_all();
    if (!wait)
        return;
    // Joined outside the lock: a handler on the worker may be calling StartTask at this moment.
    std::thread ending;
    {
        std::lock_guard threadLock(threadMutex_);
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id() && !onStageThread())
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
    std::lock_guard lock(eventMutex_);
    onHook_ = std::move(h);
}

void Converter::SetOnLog(LogHandler h) {
    std::lock_guard lock(eventMutex_);
    onLog_ = std::move(h);
}

void Converter::log(const std::string& text) {
    std::string line = text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    std::fputs(line.c_str(), stderr);
    std::lock_guard lock(eventMutex_);
    if (onLog_)
        onLog_(text);
}

void Converter::fireTerminate(const TerminateInfo& info) {
    std::lock_guard lock(eventMutex_);
    if (onTerminate_)
        onTerminate_(info);
}

void Converter::workerMain(ThreadPriority priority) {
    const std::string priorityNote = applyPriority(priority);
    if (!priorityNote.empty())
        log("Converter: " + priorityNote);
    for (;;) {
        int index = -1;
        std::vector<TaskInput> inputs;
        TOutputOptions output;
        bool hasOutput = false;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                break;
            for (int i = 0; i < int(tasks_.size()); ++i) {
                if (tasks_[i].state == TaskState::Queued) {
                    index = i;
                    break;
                }
            }
            if (index < 0)
                break;
            Task& task = tasks_[index];
            task.state = TaskState::Running;
            inputs = task.inputs;
            output = task.output;
            hasOutput = task.hasOutput;
        }
        TerminateInfo info;
        info.TaskIndex = index;
        if (!hasOutput) {
            info.Exception = true;
            info.ErrorMessage = "Task " + std::to_string(index) + " has no output file";
        } else {
            Control control(*this, index, output.FrameHookOn);
            try {
                info.Finished = runTask(index, inputs, output, control) == TaskResult::Finished;
                control.sendProgress();
            } catch (const std::exception& e) {
                info.Exception = true;
                info.ErrorMessage = e.what();
            }
        }
        bool deleted = false;
        {
            std::lock_guard lock(mutex_);
            Task& task = tasks_[index];
            task.state = TaskState::Done;
            if (info.Exception) {
                lastError_ = info.ErrorMessage;
                // A broken part of a file nobody asked for would only mislead.
                deleted = dropCreatedFile(task, false);
            } else {
                // Finished or stopped while writing: the output is the user's now.
                task.created = false;
            }
        }
        if (info.Exception)
            log("Task " + std::to_string(index) + " failed: " + info.ErrorMessage +
                (deleted ? "\n  its unfinished output " + output.OutputPath + " was deleted"
                         : std::string()));
        else if (!info.Finished)
            log("Task " + std::to_string(index) + " stopped");
        fireTerminate(info);
    }
    {
        // Tasks left waiting after a stop never wrote their reserved files.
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
