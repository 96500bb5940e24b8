#pragma once

#include "jobs/OptionsBuilder.h"
#include "jobs/QueueProgress.h"
#include "media/ConverterOptions.h"
#include "merge/MergeStage.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class JobTree;
struct JobNode;

namespace media {
class Converter;
}

namespace jobs {

// Turns the checked jobs into converter tasks and follows the converter's events on the thread this
// object lives in (the user-interface thread): job states, the last written file, the queue's end.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    ConversionRun(JobTree& tree, media::Converter& converter, QObject* parent = nullptr);
    ~ConversionRun() override;

    enum class Queued { Ok, ClearRefused, TaskFailed };
    // Clears the converter's queue and adds one task per convertible job, in list order. On TaskFailed the
    // tasks queued so far stay until the next run clears them; the names reserved for them are freed.
    Queued buildQueue(const BuildSettings& settings);

    // 1 while a started run's window is open, 0 after it closed, -1 before any run and while closing;
    // events are ignored while it is 0. Atomic: the frame hook reads it on the converter's thread, and a
    // stop that does not wait sets it while that thread may still be on a frame.
    std::atomic<int> Tag{-1};
    QStringList TaskJobIDs;
    QString LastOutputFile;
    // Outputs written and jobs failed since the queue was built; a merged job counts once, when joined.
    int Converted = 0;
    int Failed = 0;

    // The second stage of a run with merged jobs: their pieces joined, queued but not started. ClearRefused
    // while the converter is still leaving its working state.
    merge::JoinsQueued queueJoins(const BuildSettings& settings, int32_t& nextJobId);
    // Deletes the pieces of merged jobs (the run's window closed, whatever the outcome).
    void endMerge();
    // A stopped run never goes on to join its pieces.
    void stopMerge() { Merge.MergeStage = true; }
    merge::MergeBook Merge;
    // The queue's progress, task by task, for the run's window; started again for the joins.
    QueueProgress Progress;

    // When the run's window closes: a job whose output was stopped while being written shows "Stopped" (what
    // was converted is kept, and the job can be converted again); other jobs left "Converting" or "Waiting"
    // go back to "Ready".
    void resetUnfinishedJobs();
    // Stops forwarding the converter's events, the frame hook's too (the program is closing).
    void detach();

signals:
    // `pass` names the pass running ("Pass 1 of 2") for a task run in passes; empty otherwise.
    void progress(int task, qint64 current, qint64 total, const QString& pass);
    void taskEnded(int task, bool finished, bool failed, const QString& error);
    void queueEnded();
    // The pieces of merged jobs are converted and wait to be joined.
    void joinDue();
    void preview(int task, const QImage& picture);

private:
    void onProgress(const media::ProgressInfo& info);
    void onTerminate(const media::TerminateInfo& info);
    void startProgress();
    JobNode* jobOfTask(int task) const;

    JobTree& tree_;
    media::Converter& converter_;
    // The queue holds the joins of merged jobs rather than their pieces.
    bool joining_ = false;
    QSet<int32_t> failedMerged_;
};

// What killed runs left: partly written outputs in the output folder, and the part files and pieces in
// the merge folder of the program in `exeDir` that no running program owns. Deletes them and returns their
// paths.
QStringList removeRunLeftovers(const QString& outputFolder, const QString& exeDir);

// Integer percentage of a task, nearest with halves to even; -1 when the total is not known.
int taskPercent(qint64 current, qint64 total);
// "%.2d:%.2d:%.2d" with hours not wrapped.
QString clockText(qint64 microseconds);
// Replaces the directories nearest the file name by ".." until the text fits in 63 characters.
QString shortenLabel(QString text);

} // namespace jobs
