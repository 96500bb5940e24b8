#include "jobs/ConversionRun.h"

#include "jobs/JobQueue.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "media/OutputFiles.h"
#include "media/SizeFit.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace jobs {

ConversionRun::ConversionRun(JobTree& tree, media::Converter& converter, QObject* parent)
    : QObject(parent), tree_(tree), converter_(converter) {
    // The converter calls from its worker thread; everything it reports is handled on ours.
    QPointer<ConversionRun> self(this);
    converter_.SetOnProgress([self](const media::ProgressInfo& info) {
        QMetaObject::invokeMethod(
            self,
            [self, info] {
                if (self)
                    self->onProgress(info);
            },
            Qt::QueuedConnection);
    });
    converter_.SetOnTerminate([self](const media::TerminateInfo& info) {
        QMetaObject::invokeMethod(
            self,
            [self, info] {
                if (self)
                    self->onTerminate(info);
            },
            Qt::QueuedConnection);
    });
    converter_.SetOnPreviewBitmap([self](const media::PreviewInfo& info) {
        const media::RgbImage& p = info.Picture;
        if (p.empty())
            return;
        QImage image(p.Pixels.data(), p.Width, p.Height, p.Stride, QImage::Format_RGB888);
        QImage copy = image.copy();
        const int task = info.TaskIndex;
        QMetaObject::invokeMethod(
            self,
            [self, task, copy] {
                if (self && self->Tag != 0)
                    emit self->preview(task, copy);
            },
            Qt::QueuedConnection);
    });
}

ConversionRun::~ConversionRun() {
    detach();
}

void ConversionRun::detach() {
    converter_.SetOnProgress({});
    converter_.SetOnTerminate({});
    converter_.SetOnPreviewBitmap({});
    // The window's frame hook reads Tag: it goes with the run, which ends before the converter does.
    converter_.SetOnCustomHook({});
}

ConversionRun::Queued ConversionRun::buildQueue(const BuildSettings& settings) {
    if (!converter_.ClearTasks())
        return Queued::ClearRefused;
    if (converter_.QueuedTaskCount() == 0)
        TaskJobIDs.clear();
    Merge = merge::MergeBook{};
    joining_ = false;
    Converted = 0;
    Failed = 0;
    failedMerged_.clear();
    for (int i = 0; i < tree_.topLevelCount(); ++i) {
        JobNode* node = tree_.topLevel(i);
        if (!convertible(*node))
            continue;
        TTree& job = node->rec;
        JobUpdate update;
        bool queued = false;
        if (job.Merged) {
            std::vector<TTree> inputs;
            for (const JobNode* input : merge::inputNodes(*node))
                inputs.push_back(input->rec);
            const merge::Pieces pieces =
                merge::queuePieces(converter_, job, inputs, settings, Merge, TaskJobIDs);
            update = pieces.update;
            // A merged job that lost an input is noted in Merge.Lost; the other jobs still run.
            queued = pieces.outcome != merge::PiecesQueued::OutputFailed;
        } else {
            const QueuedJob task = queueJob(converter_, job, settings);
            update = task.update;
            queued = task.step == QueueStep::Queued;
            if (queued)
                TaskJobIDs << QString::number(job.JobID);
        }
        // The list's job keeps what its output was built from, whether or not the run goes ahead.
        applyJobUpdate(job, update);
        // The tasks queued so far stay until the next run, but not the names reserved for them.
        if (!queued) {
            converter_.ReleaseOutputFiles();
            return Queued::TaskFailed;
        }
    }
    startProgress();
    return Queued::Ok;
}

void ConversionRun::startProgress() {
    std::vector<qint64> lengths;
    for (int task = 0; task < converter_.QueuedTaskCount(); ++task)
        lengths.push_back(converter_.ExpectedDuration(task));
    Progress.reset(lengths);
}

JobNode* ConversionRun::jobOfTask(int task) const {
    if (task < 0 || task >= TaskJobIDs.size())
        return nullptr;
    return tree_.findByJobID(TaskJobIDs[task].toInt());
}

void ConversionRun::onProgress(const media::ProgressInfo& info) {
    if (Tag == 0)
        return;
    // Told only when it changes: each change of the list has the kept job list written again.
    if (JobNode* job = jobOfTask(info.TaskIndex); job && job->rec.State != QLatin1String("Converting")) {
        job->rec.State = QStringLiteral("Converting");
        tree_.rowChanged(job);
    }
    Progress.update(info.TaskIndex, info.CurrentDuration, info.TotalDuration);
    emit progress(info.TaskIndex, info.CurrentDuration, info.TotalDuration,
                  info.Passes > 0
                      ? QString::fromStdString(media::passName(info.Pass, info.Passes, info.Larger))
                      : QString());
}

void ConversionRun::onTerminate(const media::TerminateInfo& info) {
    if (Tag == 0)
        return;
    if (info.TaskIndex < 0) {
        if (Merge.joinDue())
            emit joinDue();
        else
            emit queueEnded();
        return;
    }
    Progress.finish(info.TaskIndex);
    JobNode* job = jobOfTask(info.TaskIndex);
    const bool piece = job && job->rec.Merged && !Merge.MergeStage;
    if (piece && !info.Finished && info.Exception) {
        Merge.pieceFailed(info.TaskIndex, job->rec, QString::fromStdString(info.ErrorMessage));
        // A merged job that lost a piece is not joined: it failed, once however many pieces it lost.
        if (!failedMerged_.contains(job->rec.JobID)) {
            failedMerged_.insert(job->rec.JobID);
            ++Failed;
        }
    } else if (!piece && info.Finished) {
        ++Converted;
    } else if (!piece && info.Exception) {
        ++Failed;
    }
    if (info.Finished) {
        // A piece is deleted when the window closes; it is no file to show the user.
        if (!piece)
            LastOutputFile =
                settings::fileNameFromBytes(converter_.ReadOutputOptions(info.TaskIndex).OutputPath);
        if (job) {
            job->rec.State = piece ? QStringLiteral("Waiting") : QStringLiteral("Done");
            tree_.rowChanged(job);
        }
    }
    emit taskEnded(info.TaskIndex, info.Finished, info.Exception, QString::fromStdString(info.ErrorMessage));
}

merge::JoinsQueued ConversionRun::queueJoins(const BuildSettings& settings, int32_t& nextJobId) {
    auto find = [this](int32_t id) -> const TTree* {
        const JobNode* node = tree_.findByJobID(id);
        return node ? &node->rec : nullptr;
    };
    const merge::JoinsQueued queued =
        merge::queueJoins(converter_, find, settings, Merge, TaskJobIDs, nextJobId);
    joining_ = queued == merge::JoinsQueued::Ok;
    if (joining_)
        startProgress();
    return queued;
}

void ConversionRun::endMerge() {
    merge::deletePieces(Merge, converter_);
}

void ConversionRun::resetUnfinishedJobs() {
    for (int task = 0; task < TaskJobIDs.size(); ++task) {
        JobNode* job = jobOfTask(task);
        // A stopped piece is deleted with the others: nothing of its merged job is kept.
        if (job && converter_.TaskStopped(task) && (!job->rec.Merged || joining_)) {
            job->rec.State = QStringLiteral("Stopped");
            tree_.rowChanged(job);
        }
    }
    for (int i = 0; i < tree_.topLevelCount(); ++i) {
        JobNode* job = tree_.topLevel(i);
        if (job->rec.State == QLatin1String("Converting") || job->rec.State == QLatin1String("Waiting")) {
            job->rec.State = QStringLiteral("Ready");
            tree_.rowChanged(job);
        }
    }
}

QStringList removeRunLeftovers(const QString& outputFolder, const QString& exeDir) {
    QStringList removed;
    if (!outputFolder.isEmpty())
        for (const std::string& path : media::removeLeftParts(outputFolder.toStdString()))
            removed << QString::fromStdString(path);
    return removed + merge::removeLeftPieces(QDir::cleanPath(settings::mergeFolder(exeDir)));
}

int taskPercent(qint64 current, qint64 total) {
    if (total <= 0)
        return -1;
    return static_cast<int>(
        std::nearbyint(static_cast<double>(current) / static_cast<double>(total) * 100.0));
}

QString clockText(qint64 us) {
    const qint64 seconds = us / 1000000;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

QString shortenLabel(QString text) {
    constexpr int Fit = 63;
    const QChar sep = QLatin1Char('/');
    const QString joined = QString(sep) + QStringLiteral("..");
    // The "[n/m]" before the path is no directory.
    const qsizetype floor = text.indexOf(QStringLiteral("]: "));
    while (text.size() > Fit) {
        // Join an earlier ".." with the directory before it.
        const qsizetype dots = text.indexOf(joined);
        if (dots > 2)
            text.remove(dots, 3);
        // The last directory: its end is the last separator not preceded by ".", its start the next one
        // leftwards not followed by ".".
        qsizetype end = -1;
        qsizetype i = text.size() - 1;
        for (; i > std::max<qsizetype>(0, floor); --i) {
            if (text[i] == sep && text[i - 1] != QLatin1Char('.')) {
                end = i;
                break;
            }
        }
        qsizetype start = -1;
        for (i = end - 1; end > 0 && i > floor; --i) {
            if (text[i] == sep && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('.'))) {
                start = i;
                break;
            }
        }
        if (end < 0 || start < 0)
            break;
        text.replace(start + 1, end - start - 1, QStringLiteral(".."));
    }
    if (text.size() > Fit)
        text = text.left(Fit) + QStringLiteral("..");
    return text;
}

} // namespace jobs
