#pragma once

#include "jobs/JobListFile.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>

class JobTree;

namespace jobs {

// The job list as the kept file holds it.
KeptList keptList(const JobTree& tree, int32_t nextJobId);

// Appends the kept jobs to the list, each row with its record and check box. Jobs left converting or waiting
// are ready again; a job whose source file is gone is left out and its path added to `gone` (merged jobs
// stay: a run tells which of their inputs are missing). Returns the number the next row takes.
int32_t restoreKeptList(JobTree& tree, const KeptList& list, QStringList* gone);

// Keeps the job list in a file while the program runs, so that it outlives a crash: each change is written
// a moment later, a burst of changes once, always whole and through a new file that replaces the old. An
// empty list leaves no file.
class JobListKeeper : public QObject {
    Q_OBJECT
public:
    JobListKeeper(JobTree& tree, QString path, std::function<int32_t()> nextJobId, QObject* parent = nullptr);

    // Starts following the list's changes; until then the file is left as it is.
    void start();
    bool started() const { return started_; }
    // Writes a pending change now.
    void flush();
    // Stops following the list and removes the file (the program ends properly).
    void discard();

    QString path() const { return path_; }
    // A line for the log, when the file cannot be written.
    std::function<void(const QString&)> onNote;

private:
    void changed();
    void write();

    JobTree& tree_;
    QString path_;
    std::function<int32_t()> nextJobId_;
    QTimer timer_;
    bool started_ = false;
    bool pending_ = false;
    // The last failure told, so a folder that cannot be written is not reported at every change.
    QString lastFailure_;
};

} // namespace jobs
