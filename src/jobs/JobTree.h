#pragma once

#include "jobs/TTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>

#include <functional>
#include <memory>
#include <vector>

// One row of the job list; the tree owns it and its record.
struct JobNode {
    TTree rec;
    JobNode* parent = nullptr;
    std::vector<std::unique_ptr<JobNode>> children;
    bool checkable = false;
    Qt::CheckState check = Qt::Unchecked;

    // 0 for a job row, 1 for feature and piece rows, 2 for detail rows.
    int level() const;
    int row() const;
    // The top-level row this row belongs to.
    JobNode* job();
    bool isFeatureRow() const;
};

// The job list: every row carries a TTree record. Columns: File Name, Duration, Size, Profile,
// Estimated Size, States.
class JobTree : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit JobTree(QObject* parent = nullptr);
    ~JobTree() override;

    enum Column {
        FileNameColumn,
        DurationColumn,
        SizeColumn,
        ProfileColumn,
        EstimatedSizeColumn,
        StateColumn
    };
    static constexpr int ColumnCount = 6;

    // Icons of job rows (0 plain, 1 merged) and of the rows below them (0 piece, 1 effect, 2 merge, 3 clip,
    // 4 crop, 5 detail, 6 tracks).
    void setIcons(QList<QIcon> jobIcons, QList<QIcon> stateIcons);
    static int jobIconIndex(const JobNode& node);
    static int stateIconIndex(const JobNode& node);

    JobNode* appendJob(const TTree& rec);
    JobNode* appendChild(JobNode* parent, const TTree& rec, bool checkable);
    void removeNode(JobNode* node);
    void clear();

    int topLevelCount() const { return static_cast<int>(root_.children.size()); }
    JobNode* topLevel(int i) const { return root_.children.at(static_cast<size_t>(i)).get(); }
    JobNode* nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const JobNode* node, int column = 0) const;
    // The first row in tree order whose JobID matches.
    JobNode* findByJobID(int32_t jobId) const;
    // Every row in tree order.
    void forEach(const std::function<void(JobNode&)>& visit) const;

    void setChecked(JobNode* node, bool checked);
    // Tells the view that a row's record changed.
    void rowChanged(JobNode* node);
    void allChanged();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;

signals:
    // A feature row's check box changed; the job's flag has been updated already.
    void featureChecked(JobNode* feature);
    // Files or folders were dropped onto the list.
    void pathsDropped(const QStringList& paths);

private:
    JobNode root_;
    QList<QIcon> jobIcons_;
    QList<QIcon> stateIcons_;
};
