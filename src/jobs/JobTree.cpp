/*
 * Keeps the job list as a tree of owned nodes under a hidden root and serves it to Qt's views as
 * an item model. An index carries the raw pointer of its node, so it may be used only while that
 * node lives, and changes to the rows are bracketed by the begin and end calls that keep views and
 * their indexes in step. Check box changes come in through setData, which copies a feature row's
 * state into its job's record, refreshes the job's estimated size and then signals. Dropped files
 * add no rows here: their paths leave by signal.
 */
#include "jobs/JobTree.h"

#include "jobs/JobRecords.h"
#include "settings/FileNames.h"

#include <QMimeData>
#include <QUrl>

// Counts the steps up to the hidden root, starting from -1 so that the root itself is -1 and its
// direct children, the jobs, are 0.
int JobNode::level() const {
    int l = -1;
    for (const JobNode* n = parent; n; n = n->parent)
        ++l;
    return l;
}

// Searches the parent's children by address, so the number is right after any insertion or
// removal, at the cost of a linear search on each call.
int JobNode::row() const {
    if (!parent)
        return 0;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return static_cast<int>(i);
    return 0;
}

// Climbs until the parent is the hidden root, the one node without a parent. A job row returns
// itself.
JobNode* JobNode::job() {
    JobNode* n = this;
    while (n->parent && n->parent->parent)
        n = n->parent;
    return n;
}

// The level is tested as well as the caption, so a job or a detail row that happens to be called
// "Clip" does not count. A "Merge" row is not a feature row: checking it changes no flag of the
// job.
bool JobNode::isFeatureRow() const {
    return level() == 1 && (rec.Caption == QLatin1String("Effect") || rec.Caption == QLatin1String("Clip") ||
                            rec.Caption == QLatin1String("Crop") || rec.Caption == QLatin1String("Tracks") ||
                            jobs::isSizeLimitRow(rec));
}

JobTree::JobTree(QObject* parent) : QAbstractItemModel(parent) {}

JobTree::~JobTree() = default;

void JobTree::setIcons(QList<QIcon> jobIcons, QList<QIcon> stateIcons) {
    jobIcons_ = std::move(jobIcons);
    stateIcons_ = std::move(stateIcons);
}

int JobTree::jobIconIndex(const JobNode& node) {
    return node.rec.Merged ? 1 : 0;
}

// Captions are tested before the path, so a feature row keeps its own icon even when its record
// carries a file name.
int JobTree::stateIconIndex(const JobNode& node) {
    const QString& c = node.rec.Caption;
    if (c == QLatin1String("Effect"))
        return 1;
    if (c == QLatin1String("Merge"))
        return 2;
    if (c == QLatin1String("Clip"))
        return 3;
    if (c == QLatin1String("Crop"))
        return 4;
    if (c == QLatin1String("Tracks"))
        return 6;
    // Pieces carry a full path, detail rows only text.
    if (node.rec.FileName.contains(QLatin1Char('/')))
        return 0;
    return 5;
}

JobNode* JobTree::appendJob(const TTree& rec) {
    const int row = topLevelCount();
    // Qt wants the place of the new row before it exists: with three jobs in the list the new one
    // is row 3.
    beginInsertRows({}, row, row);
    auto node = std::make_unique<JobNode>();
    node->rec = rec;
    node->parent = &root_;
    node->checkable = true;
    node->check = Qt::Checked;
    // The pointer stays good after the move into the vector, and also when the vector grows later,
    // because only the unique_ptr moves and not the node.
    JobNode* raw = node.get();
    root_.children.push_back(std::move(node));
    endInsertRows();
    return raw;
}

// The parent must be a node of this tree, since its index tells the views where the row appears.
JobNode* JobTree::appendChild(JobNode* parent, const TTree& rec, bool checkable) {
    const int row = static_cast<int>(parent->children.size());
    beginInsertRows(indexOf(parent), row, row);
    auto node = std::make_unique<JobNode>();
    node->rec = rec;
    node->parent = parent;
    node->checkable = checkable;
    node->check = checkable ? Qt::Checked : Qt::Unchecked;
    JobNode* raw = node.get();
    parent->children.push_back(std::move(node));
    endInsertRows();
    return raw;
}

void JobTree::removeNode(JobNode* node) {
    if (!node || !node->parent)
        return;
    // The parent and the row are read first because erase destroys the node with everything below
    // it; the caller's pointer dangles afterwards.
    JobNode* parent = node->parent;
    const int row = node->row();
    beginRemoveRows(parent == &root_ ? QModelIndex() : indexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
    // A job's own columns follow its feature rows (a removed clip gives the whole length back).
    if (parent != &root_)
        rowChanged(parent);
}

// Destroys every node, so no JobNode pointer or index taken before may be used again.
void JobTree::clear() {
    beginResetModel();
    root_.children.clear();
    endResetModel();
}

JobNode* JobTree::nodeAt(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    return static_cast<JobNode*>(index.internalPointer());
}

// The root and null give the invalid index, which Qt reads as the top level; appendChild relies on
// this for a parent at the root.
QModelIndex JobTree::indexOf(const JobNode* node, int column) const {
    if (!node || node == &root_ || !node->parent)
        return {};
    return createIndex(node->row(), column, const_cast<JobNode*>(node));
}

JobNode* JobTree::findByJobID(int32_t jobId) const {
    JobNode* found = nullptr;
    // forEach cannot be stopped early, so the test of `found` keeps later matches from replacing
    // the first.
    forEach([&](JobNode& n) {
        if (!found && n.rec.JobID == jobId)
            found = &n;
    });
    return found;
}

void JobTree::forEach(const std::function<void(JobNode&)>& visit) const {
    std::function<void(const JobNode&)> walk = [&](const JobNode& parent) {
        // A row is visited before its children. The loop runs over the live vector, so the visitor
        // must not add or remove rows.
        for (const auto& child : parent.children) {
            visit(*child);
            walk(*child);
        }
    };
    walk(root_);
}

void JobTree::setChecked(JobNode* node, bool checked) {
    if (!node || !node->checkable)
        return;
    // Going through setData gives a change made by code the same effects as a click: job flag,
    // size and signals.
    setData(indexOf(node), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void JobTree::rowChanged(JobNode* node) {
    if (node)
        emit dataChanged(indexOf(node, 0), indexOf(node, ColumnCount - 1));
}

void JobTree::allChanged() {
    // One signal for each row, because a dataChanged range can span only rows of the same parent.
    forEach([this](JobNode& n) { rowChanged(&n); });
}

QModelIndex JobTree::index(int row, int column, const QModelIndex& parent) const {
    const JobNode* p = parent.isValid() ? nodeAt(parent) : &root_;
    if (row < 0 || column < 0 || column >= ColumnCount || row >= static_cast<int>(p->children.size()))
        return {};
    return createIndex(row, column, p->children[static_cast<size_t>(row)].get());
}

QModelIndex JobTree::parent(const QModelIndex& child) const {
    const JobNode* n = nodeAt(child);
    // Jobs report no parent, which keeps the root hidden from the views.
    if (!n || !n->parent || n->parent == &root_)
        return {};
    return indexOf(n->parent);
}

int JobTree::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only the first column has children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const JobNode* p = parent.isValid() ? nodeAt(parent) : &root_;
    return static_cast<int>(p->children.size());
}

int JobTree::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant JobTree::data(const QModelIndex& index, int role) const {
    const JobNode* n = nodeAt(index);
    if (!n)
        return {};
    const TTree& r = n->rec;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case FileNameColumn:
            // The tool tip gives the full file name where the record has one, else the caption
            // like the cell itself.
            return role == Qt::ToolTipRole && !r.FileName.isEmpty() ? r.FileName : r.Caption;
        case DurationColumn:
            return jobs::durationColumnText(r);
        case SizeColumn:
            return r.SizeText;
        case ProfileColumn:
            return r.ProfileName;
        case EstimatedSizeColumn:
            return r.EstimatedSize;
        case StateColumn:
            return r.State;
        }
        return {};
    case Qt::TextAlignmentRole:
        return index.column() == FileNameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                : int(Qt::AlignCenter);
    case Qt::CheckStateRole:
        // Without a value for this role the view draws no check box at all.
        if (index.column() == FileNameColumn && n->checkable)
            return n->check;
        return {};
    case Qt::DecorationRole:
        if (index.column() != FileNameColumn)
            return {};
        if (n->level() == 0) {
            const int i = jobIconIndex(*n);
            // A list too short, or not yet set, means no icon: a merged job asks for icon 1, which
            // a list of one does not have.
            return i < jobIcons_.size() ? QVariant(jobIcons_[i]) : QVariant();
        } else {
            const int i = stateIconIndex(*n);
            return i < stateIcons_.size() ? QVariant(stateIcons_[i]) : QVariant();
        }
    }
    return {};
}

bool JobTree::setData(const QModelIndex& index, const QVariant& value, int role) {
    JobNode* n = nodeAt(index);
    if (!n || role != Qt::CheckStateRole || !n->checkable)
        return false;
    // The order matters: the node's state is stored first, the job's flag and size follow from it,
    // and featureChecked goes out last so that its listeners find the record up to date.
    n->check = static_cast<Qt::CheckState>(value.toInt());
    emit dataChanged(indexOf(n, 0), indexOf(n, 0), {Qt::CheckStateRole});
    if (n->isFeatureRow()) {
        // Unchecking keeps the feature's settings but leaves them out of the conversion.
        TTree& job = n->job()->rec;
        const bool on = n->check != Qt::Unchecked;
        if (n->rec.Caption == QLatin1String("Effect"))
            job.EffectOn = on;
        else if (n->rec.Caption == QLatin1String("Clip"))
            job.ClipOn = on;
        else if (n->rec.Caption == QLatin1String("Tracks"))
            job.TracksOn = on;
        else
            job.CropOn = on;
        // The kept audio tracks and the clip count in the size; the clip in the duration shown too.
        jobs::refreshEstimatedSize(job);
        rowChanged(n->job());
        emit featureChecked(n);
    }
    return true;
}

Qt::ItemFlags JobTree::flags(const QModelIndex& index) const {
    const JobNode* n = nodeAt(index);
    // The invalid index stands for the empty area of the view, so files can be dropped there and
    // on an empty list too.
    if (!n)
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // Detail rows cannot take the focus.
    if (n->level() < 2)
        f |= Qt::ItemIsSelectable;
    if (n->checkable && index.column() == FileNameColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant JobTree::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return section == FileNameColumn ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    // The titles stand in the order of the Column enum; a new column needs its title here and a
    // larger ColumnCount.
    static const char* const titles[] = {"File Name", "Duration",       "Size",
                                         "Profile",   "Estimated Size", "States"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QString();
}

QStringList JobTree::mimeTypes() const {
    return {QStringLiteral("text/uri-list")};
}

bool JobTree::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    return data && data->hasUrls();
}

// Where the drop landed is ignored. Links that are not local files are passed over, and a drop
// with nothing else is refused.
bool JobTree::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) {
    if (!data || !data->hasUrls())
        return false;
    QStringList paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) // by its bytes: a name that is not UTF-8 stays percent-encoded in the address
            paths << settings::fileNameFromBytes(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (paths.isEmpty())
        return false;
    emit pathsDropped(paths);
    return true;
}

// Copy only, so that the program the files are dragged from has no reason to remove them as it
// might after a move.
Qt::DropActions JobTree::supportedDropActions() const {
    return Qt::CopyAction;
}
