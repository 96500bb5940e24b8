#pragma once

#include "media/ConverterOptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace media {

// A queue of conversion tasks, each up to MaxInputs inputs and one output, run in queue order on threads of
// the converter's own: one after another, or several at once (SetSimultaneousTasks).
//
// Events are plain callbacks, called on the converter's threads, one at a time (the frame hook apart, which
// may run beside another task's event); a window layer that needs them on its own thread posts them there. A handler may call the converter's query functions
// (ReadOutputOptions, QueuedTaskCount, LastErrorMessage) and StopConversion without waiting, but must not
// wait for a thread that is itself waiting in StopConversion(true).
class Converter {
public:
    static constexpr int MaxInputs = 20;
    // SetSimultaneousTasks: as many as the machine's cores keep busy.
    static constexpr int Automatic = 0;

    using ProgressHandler = std::function<void(const ProgressInfo&)>;
    using TerminateHandler = std::function<void(const TerminateInfo&)>;
    using PreviewHandler = std::function<void(const PreviewInfo&)>;
    using CustomHookHandler = std::function<void(CustomHookInfo&)>;
    using LogHandler = std::function<void(const std::string&)>;

    Converter();
    // Stops a running conversion and waits for it.
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Opens and analyses the input; the new task's index, or -1 with LastErrorMessage() set.
    int AddTask(const std::string& path, const TInputOptions& options);
    // False when the task is unknown, already has MaxInputs inputs, or the file cannot be read.
    bool AddInputFile(int task, const std::string& path, const TInputOptions& options);
    // Sets the task's output and reserves its name in this process (see OutputFiles.h), so that the caller's
    // next free-name test sees it as taken; no file is made yet. False with the reason when the folder cannot
    // take a new file, when something of that name is there already (it is never overwritten) or when another
    // task holds the name.
    //
    // A running task writes a hidden part file beside the output and gives it the output's name once its
    // trailer is written, with a rename that never replaces a file: when the name was taken meanwhile, the
    // output takes the next free numbered name ("clip_(new_1).mp4"), which ReadOutputOptions and
    // WrittenOutputFile then give. The part of a task that failed is deleted; a stopped task's finalised part
    // is kept under the name like a finished one, unless nothing was written. A killed run leaves only the
    // hidden part, which removeLeftParts deletes at the next start.
    //
    // The reservation ends when the task has run, is removed or cleared, on ReleaseOutputFiles and on
    // destruction.
    bool SetOutputFile(int task, const std::string& path, const TOutputOptions& options);
    // Empty when the task's first input gives these output options a stream to write; otherwise what is
    // missing, in words for the user. The task would fail with the same text.
    std::string CheckOutput(int task, const TOutputOptions& options) const;
    // Refused (false) while working, since task indexes would shift under the running queue.
    bool RemoveTask(int task);
    // Removes every task; refused (false, LastErrorMessage() says why) while working.
    bool ClearTasks();
    // Frees the names reserved for tasks that have not started (a run that ends before it began); the tasks
    // stay, and started later they write their outputs under those names if still free. Refused (false) while
    // working.
    bool ReleaseOutputFiles();
    // Tasks in the queue, run or not: they stay until ClearTasks or RemoveTask, so indexes and
    // ReadOutputOptions still work after a run.
    int QueuedTaskCount() const;
    // The task's output options as set; a fresh record when the task or its output does not exist.
    TOutputOptions ReadOutputOptions(int task, int output = 0) const;
    std::string LastErrorMessage() const;
    // The file the task's output was written to, finished or stopped; empty when the task has not run, failed
    // or was stopped before anything was written.
    std::string WrittenOutputFile(int task) const;
    // The expected length of the task's output, microseconds; 0 when unknown.
    std::int64_t ExpectedDuration(int task) const;
    // The task was stopped while it ran (its output, if any, holds what was converted until then).
    bool TaskStopped(int task) const;

    // Runs the tasks that have not run yet, one after another, and returns at once; false when already
    // working.
    bool StartTask();
    // Holds the worker at its next packet until resumed.
    void PauseConversion();
    void ResumeConversion();
    // Asks the running task to stop (its output is finalised) and the queue to end; with wait, returns
    // once the worker has ended. Called from a handler, it never waits.
    void StopConversion(bool wait);
    bool Working() const { return working_; }
    bool Paused() const { return paused_; }

    // When on, OnPreviewBitmap gets a picture of each frame sent to the encoder.
    void SetPreviewBitmap(bool on) { preview_ = on; }
    bool PreviewBitmap() const { return preview_; }
    // Scheduling priority of the worker (and the codec threads it starts), applied at StartTask:
    // Idle is the idle scheduling class, the others nice values 10, 5, 0, -5, -10. Raising above
    // normal needs the right to; without it the worker stays at normal and says so in the log.
    void SetThreadPriority(ThreadPriority p) { priority_ = p; }
    ThreadPriority GetThreadPriority() const { return priority_; }
    // Tasks run at once, from the next StartTask: 1 (the default) runs them one after another; Automatic
    // starts another while the running ones leave a core idle (see TaskPlanner.h). Tasks start in queue order
    // whatever the number, each keeps the output name it was given, and tasks with the frame hook never run
    // side by side.
    void SetSimultaneousTasks(int n) { simultaneous_ = n < 0 ? 1 : n; }
    int SimultaneousTasks() const { return simultaneous_; }
    // Least time between two progress events, milliseconds; 500 by default.
    void SetProgressInterval(int ms) { progressInterval_ = ms; }
    int ProgressInterval() const { return progressInterval_; }

    // Progress of each running task, at most every ProgressInterval.
    void SetOnProgress(ProgressHandler h);
    // After every task (on the thread that ran it), and once with TaskIndex -1 when the queue has ended and
    // every task's thread is over (Working() is already false then, so the handler may clear or refill the
    // queue).
    void SetOnTerminate(TerminateHandler h);
    // A picture of the frame being converted, while PreviewBitmap is on.
    void SetOnPreviewBitmap(PreviewHandler h);
    // Every decoded video frame of a task whose output has FrameHookOn.
    void SetOnCustomHook(CustomHookHandler h);
    // The task summary and notes; also written to standard error unless turned off below.
    void SetOnLog(LogHandler h);
    void SetLogToStandardError(bool on);

private:
    class Control;
    enum class TaskState { Queued, Running, Done };
    struct Task {
        std::vector<TaskInput> inputs;
        bool hasOutput = false;
        TOutputOptions output;
        TaskState state = TaskState::Queued;
        // output.OutputPath is reserved for this task.
        bool reserved = false;
        bool stopped = false;
        std::string written;
    };

    bool analyse(const std::string& path, const TInputOptions& options, TaskInput& input);
    // With mutex_ held: the task no longer holds its output's name.
    static void releaseName(Task& task);
    void releaseUnstarted();
    bool refuse(const std::string& message);
    // Starts the tasks, as many at once as allowed, and waits for them.
    void workerMain(ThreadPriority priority);
    // One task, on a thread of its own.
    void runOne(int index, std::vector<TaskInput> inputs, TOutputOptions output, bool hasOutput);
    void wakeWorker();
    void log(const std::string& text);
    void fireTerminate(const TerminateInfo& info);

    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    std::string lastError_;

    std::mutex threadMutex_;
    std::thread worker_;
    std::atomic<bool> working_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> paused_{false};
    std::mutex pauseMutex_;
    std::condition_variable pauseChanged_;

    std::atomic<bool> preview_{false};
    std::atomic<ThreadPriority> priority_{ThreadPriority::Normal};
    std::atomic<int> progressInterval_{500};
    std::atomic<int> simultaneous_{1};

    // Tasks whose thread has ended and is to be joined; the worker waits on slotChanged_.
    std::mutex slotMutex_;
    std::condition_variable slotChanged_;
    std::set<int> endedTasks_;

    // Held while a handler runs, so that replacing a handler waits for its current call to end.
    std::recursive_mutex eventMutex_;
    ProgressHandler onProgress_;
    TerminateHandler onTerminate_;
    PreviewHandler onPreview_;
    // The frame hook has a lock of its own: a slow effect must not hold up the other tasks' events.
    std::recursive_mutex hookMutex_;
    CustomHookHandler onHook_;
    LogHandler onLog_;
    bool logToStandardError_ = true;
};

} // namespace media
