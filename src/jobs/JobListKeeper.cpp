#include "jobs/JobListKeeper.h"

#include "jobs/JobTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <span>

namespace jobs {

namespace {

// Long enough that adding a folder of files writes a few times rather than once per file, short enough that
// a crash loses little.
constexpr int WriteDelayMs = 500;

KeptRow keptRow(const JobNode& node) {
    KeptRow row;
    row.rec = node.rec;
    row.checkable = node.checkable;
    row.check = node.checkable ? node.check : Qt::Unchecked;
    row.rows.reserve(node.children.size());
    for (const auto& child : node.children)
        row.rows.push_back(keptRow(*child));
    return row;
}

int32_t highestJobId(const std::vector<KeptRow>& rows) {
    int32_t highest = -1;
    for (const KeptRow& row : rows)
        highest = std::max({highest, row.rec.JobID, highestJobId(row.rows)});
    return highest;
}

void appendRows(JobTree& tree, JobNode* parent, std::span<const KeptRow> rows) {
    for (const KeptRow& row : rows) {
        TTree rec = row.rec;
        // The run that converted it ended with the program.
        if (rec.State == QLatin1String("Converting") || rec.State == QLatin1String("Waiting"))
            rec.State = QStringLiteral("Ready");
        JobNode* node = parent ? tree.appendChild(parent, rec, row.checkable) : tree.appendJob(rec);
        // The record carries the feature flags already: the check box is set as it was, not through setData.
        // A job row always has its check box.
        if (node->checkable && (row.checkable || parent) && node->check != row.check) {
            node->check = row.check;
            tree.rowChanged(node);
        }
        appendRows(tree, node, row.rows);
    }
}

} // namespace

KeptList keptList(const JobTree& tree, int32_t nextJobId) {
    KeptList list;
    list.NextJobID = nextJobId;
    list.jobs.reserve(static_cast<size_t>(tree.topLevelCount()));
    for (int i = 0; i < tree.topLevelCount(); ++i)
        list.jobs.push_back(keptRow(*tree.topLevel(i)));
    return list;
}

int32_t restoreKeptList(JobTree& tree, const KeptList& list, QStringList* gone) {
    for (const KeptRow& job : list.jobs) {
        if (!job.rec.Merged && !QFileInfo(job.rec.FileName).isFile())
            gone->append(job.rec.FileName);
        else
            appendRows(tree, nullptr, std::span<const KeptRow>(&job, 1));
    }
    // New rows never take a number the list holds, nor one that a row left out had.
    const int32_t highest = highestJobId(list.jobs);
    return std::max(list.NextJobID, highest < std::numeric_limits<int32_t>::max() ? highest + 1 : highest);
}

JobListKeeper::JobListKeeper(JobTree& tree, QString path, std::function<int32_t()> nextJobId, QObject* parent)
    : QObject(parent), tree_(tree), path_(std::move(path)), nextJobId_(std::move(nextJobId)) {
    timer_.setSingleShot(true);
    timer_.setInterval(WriteDelayMs);
    connect(&timer_, &QTimer::timeout, this, &JobListKeeper::write);
}

void JobListKeeper::start() {
    if (started_)
        return;
    started_ = true;
    // A write cut short by a kill leaves its new file beside the kept one.
    const QFileInfo kept(path_);
    QDir folder = kept.dir();
    for (const QString& name :
         folder.entryList({kept.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
        folder.remove(name);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&tree_, signal, this, &JobListKeeper::changed);
    connect(&tree_, &QAbstractItemModel::rowsMoved, this, &JobListKeeper::changed);
    connect(&tree_, &QAbstractItemModel::dataChanged, this, &JobListKeeper::changed);
    connect(&tree_, &QAbstractItemModel::modelReset, this, &JobListKeeper::changed);
    connect(&tree_, &QAbstractItemModel::layoutChanged, this, &JobListKeeper::changed);
    // The file matches the list from now on: what was restored, or nothing.
    changed();
}

void JobListKeeper::changed() {
    if (!started_)
        return;
    pending_ = true;
    // Not restarted by each change: a long burst still writes every so often.
    if (!timer_.isActive())
        timer_.start();
}

void JobListKeeper::flush() {
    if (pending_)
        write();
}

void JobListKeeper::discard() {
    if (!started_)
        return;
    started_ = false;
    pending_ = false;
    timer_.stop();
    disconnect(&tree_, nullptr, this, nullptr);
    QFile::remove(path_);
}

void JobListKeeper::write() {
    timer_.stop();
    if (!started_)
        return;
    pending_ = false;
    QString failure;
    if (tree_.topLevelCount() == 0) {
        QFile file(path_);
        if (file.exists() && !file.remove())
            failure = file.errorString();
    } else {
        QSaveFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(writeJobList(keptList(tree_, nextJobId_()))) < 0 ||
            !file.commit())
            failure = file.errorString();
    }
    if (failure.isEmpty()) {
        lastFailure_.clear();
        return;
    }
    if (failure == lastFailure_)
        return;
    lastFailure_ = failure;
    if (onNote)
        onNote(QStringLiteral("The job list cannot be kept in %1: %2")
                   .arg(QDir::toNativeSeparators(path_), failure));
}

} // namespace jobs
