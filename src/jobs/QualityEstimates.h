#pragma once

#include "jobs/TTree.h"
#include "media/QualitySampler.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

class JobTree;

namespace jobs {

// Fills in the Estimated Size of jobs at a constant quality from short sample encodes (media::sampleQuality),
// one job at a time on a worker thread. It watches the job list: a job that gets a quality, or whose picture
// settings, clip or crop change, is sampled (again), a sampling whose job changed or left is cancelled. Until
// its samples are in, a job shows a guess marked "~"; then the measured size, plain.
class QualityEstimates : public QObject {
    Q_OBJECT
public:
    explicit QualityEstimates(JobTree* tree, QObject* parent = nullptr);
    ~QualityEstimates() override;

    // No sampling is running or waiting.
    bool idle() const;

signals:
    // A job's estimate is in (its row has been updated).
    void estimated(int jobId);

private:
    // What a job's samples depend on; a change means sampling again.
    static QString settingsKey(const TTree& job);
    void scheduleScan();
    void scan();
    void startNext();
    void finished(int run, const media::QualitySample& sample);
    void cancelRunning();

    struct Measured {
        QString key;
        int64_t videoBitrate = 0;
    };

    JobTree* tree_;
    bool scanQueued_ = false;
    // Jobs whose samples are in, and jobs waiting, by JobID, with the settings they are for.
    std::map<int, Measured> measured_;
    std::map<int, QString> waiting_;
    // The sampling under way.
    std::thread worker_;
    int runningJob_ = -1;
    QString runningKey_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    // Counts the samplings started, so the end of a cancelled one is told from the current one's.
    int runs_ = 0;
};

} // namespace jobs
