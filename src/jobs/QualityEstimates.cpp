/*
 * Turns sample encodes into size texts for the job list. A change in the tree queues a scan, which
 * compares each job's settings key with the measured and running ones, refreshes the texts,
 * cancels a stale run and starts the next. The worker posts its result back to this object's
 * thread, where finished() stores it and scans again. The maps and run fields belong to that
 * thread; the worker works on copies and shares only the cancel flag.
 */
#include "jobs/QualityEstimates.h"

#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OptionsBuilder.h"

#include <QDir>
#include <QTimer>

namespace jobs {

QualityEstimates::QualityEstimates(JobTree* tree, QObject* parent) : QObject(parent), tree_(tree) {
    auto changed = [this] { scheduleScan(); };
    connect(tree, &QAbstractItemModel::dataChanged, this, changed);
    connect(tree, &QAbstractItemModel::rowsInserted, this, changed);
    connect(tree, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(tree, &QAbstractItemModel::modelReset, this, changed);
    connect(tree, &QAbstractItemModel::layoutChanged, this, changed);
    // If the tree goes first, a scan already queued finds tree_ null and does nothing.
    connect(tree, &QObject::destroyed, this, [this] {
        tree_ = nullptr;
        cancelRunning();
    });
    // Jobs already in the tree send no signal, so the first scan is queued here.
    scheduleScan();
}

// The worker posts to this object, and destroying a joinable std::thread ends the program, so it
// is joined first.
QualityEstimates::~QualityEstimates() {
    cancelRunning();
}

bool QualityEstimates::idle() const {
    return runningJob_ < 0 && waiting_.empty() && !scanQueued_;
}

// Clip and crop count only while on, so moving the bounds of a disabled clip keeps the
// measurement. EstimatedSize is left out, or the scan's own writes would make jobs stale. A change
// to a field not listed, such as Audio_Bitrate, only rebuilds the text from the stored video bit
// rate.
QString QualityEstimates::settingsKey(const TTree& j) {
    QStringList k;
    k << j.FileName << j.ProfileName << j.Extension << j.FormatTag << j.VideoEncoder
      << QString::number(j.Quality) << QString::number(j.Width) << QString::number(j.Height)
      << decimalText(j.Frame_Rate) << j.AspectRatio << QString::number(j.Norm)
      << QString::number(j.BurnSubtitle) << QString::number(j.TracksOn);
    if (j.ClipOn)
        k << QStringLiteral("clip %1-%2").arg(j.ClipStart).arg(j.ClipEnd);
    if (j.CropOn)
        k << QStringLiteral("crop %1,%2,%3,%4")
                 .arg(j.CropLeft)
                 .arg(j.CropTop)
                 .arg(j.CropRight)
                 .arg(j.CropBottom);
    return k.join(QLatin1Char('\n'));
}

void QualityEstimates::scheduleScan() {
    if (scanQueued_)
        return;
    scanQueued_ = true;
    // Many changes in one go (a folder of files, a profile for every job) make one scan.
    QTimer::singleShot(0, this, [this] {
        // Cleared before scanning, so a change signalled during the scan can queue another.
        scanQueued_ = false;
        scan();
    });
}

void QualityEstimates::scan() {
    if (!tree_)
        return;
    std::map<int, QString> present;
    for (int i = 0; i < tree_->topLevelCount(); ++i) {
        JobNode* node = tree_->topLevel(i);
        TTree& job = node->rec;
        // A merged job's output is joined from pieces of several sources: it keeps its guess.
        if (!qualityEstimated(job) || job.Merged || job.ProfileName == QLatin1String("---"))
            continue;
        const QString key = settingsKey(job);
        present[job.JobID] = key;
        if (const auto m = measured_.find(job.JobID); m != measured_.end() && m->second.key == key) {
            const QString text = qualityEstimateText(job, m->second.videoBitrate);
            // Written only when different, or the row update could queue scan after scan.
            if (job.EstimatedSize != text) {
                job.EstimatedSize = text;
                tree_->rowChanged(node);
            }
            continue;
        }
        measured_.erase(job.JobID);
        if (!job.EstimatedSize.startsWith(QLatin1Char('~'))) {
            job.EstimatedSize = estimatedSizeOf(job);
            tree_->rowChanged(node);
        }
        // Already being sampled with these settings. Under an older key the job is queued anew,
        // and the old run is cancelled below.
        if (runningJob_ == job.JobID && runningKey_ == key)
            continue;
        waiting_[job.JobID] = key;
    }
    // Jobs that left the list or the quality, or changed while waiting, are no longer sampled as they were.
    std::erase_if(waiting_, [&](const auto& w) {
        const auto p = present.find(w.first);
        return p == present.end() || p->second != w.second;
    });
    std::erase_if(measured_, [&](const auto& m) { return !present.contains(m.first); });
    // Must come before startNext(), which returns at once while a job is marked as running.
    if (runningJob_ >= 0) {
        const auto p = present.find(runningJob_);
        if (p == present.end() || p->second != runningKey_)
            cancelRunning();
    }
    startNext();
}

void QualityEstimates::startNext() {
    if (runningJob_ >= 0 || waiting_.empty() || !tree_)
        return;
    // Copied out because the erase destroys the entry; the lowest JobID goes first.
    const auto [jobId, key] = *waiting_.begin();
    waiting_.erase(waiting_.begin());
    JobNode* node = tree_->findByJobID(jobId);
    if (!node)
        return startNext();
    const TTree& job = node->rec;
    BuildSettings settings;
    settings.outputFolder = QDir::tempPath();
    settings.exeDir = QDir::tempPath() + QLatin1Char('/');
    const std::optional<OutputRecord> out = BuildOutputOptions(job, settings);
    if (!out)
        return startNext();
    const media::TInputOptions in = BuildInputOptions(job, true);
    runningJob_ = jobId;
    runningKey_ = key;
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const int run = ++runs_;
    const std::string scratch = QDir::tempPath().toStdString();
    // The options are captured by value, so the job may change or leave the list during the
    // encode.
    worker_ = std::thread([this, in, out = out->options, scratch, cancel = cancel_, run] {
        const media::QualitySample sample = media::sampleQuality(in, out, scratch, *cancel);
        // Queued to this object's thread; dropped with the object if it is gone by then.
        QMetaObject::invokeMethod(
            this, [this, run, sample] { finished(run, sample); }, Qt::QueuedConnection);
    });
}

void QualityEstimates::finished(int run, const media::QualitySample& sample) {
    // A cancelled run's thread was joined when it was cancelled.
    if (run != runs_ || runningJob_ < 0)
        return;
    // Posting the result is the worker's last step, so this wait is short. Without the join,
    // assigning the next thread to worker_ would end the program.
    if (worker_.joinable())
        worker_.join();
    const int jobId = runningJob_;
    const QString key = runningKey_;
    runningJob_ = -1;
    runningKey_.clear();
    cancel_.reset();
    // A failed sampling stores nothing, so the job keeps its present text and a later scan queues
    // it again.
    if (!sample.cancelled && sample.error.empty() && sample.videoBitRate > 0 && tree_) {
        measured_[jobId] = {key, sample.videoBitRate};
        // Writes the new size into the row and also starts the next job, which works because the
        // running fields are already cleared.
        scan();
        emit estimated(jobId);
        return;
    }
    startNext();
}

// The flag is set before the join, which blocks until the sampler returns. A result already posted
// is dropped in finished(): if run 3 was cancelled, it finds either no running job or runs_ at 4.
void QualityEstimates::cancelRunning() {
    if (cancel_)
        cancel_->store(true);
    if (worker_.joinable())
        worker_.join();
    runningJob_ = -1;
    runningKey_.clear();
    cancel_.reset();
}

} // namespace jobs
