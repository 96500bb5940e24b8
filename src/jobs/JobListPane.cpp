#include "jobs/JobListPane.h"

#include "jobs/FolderScan.h"
#include "jobs/JobListKeeper.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/QualityEstimates.h"
#include "jobs/TrackRules.h"
#include "media/Probe.h"
#include "platform/Buttons.h"
#include "platform/FileDialogs.h"
#include "profiles/Catalogue.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace jobs {

namespace {

// Lets pending window events run during a long loop, but at most every 50 ms: the window stays responsive
// without repainting the growing list after every file, which would cost more than probing the file.
// `beforeEvents` brings the window up to date first.
class EventPump {
public:
    explicit EventPump(std::function<void()> beforeEvents) : beforeEvents_(std::move(beforeEvents)) {}
    void run() {
        if (timer_.isValid() && timer_.elapsed() < 50)
            return;
        beforeEvents_();
        QCoreApplication::processEvents();
        timer_.start();
    }

private:
    std::function<void()> beforeEvents_;
    QElapsedTimer timer_;
};

} // namespace

JobListPane::JobListPane(const profiles::Catalogue& catalogue, media::Probe& probe, QWidget* parent)
    : QWidget(parent), catalogue_(catalogue), probe_(probe) {
    setObjectName(QStringLiteral("JobListPane"));

    commandRow = new QWidget(this);
    commandRow->setObjectName(QStringLiteral("CommandRow"));
    auto* commands = new QHBoxLayout(commandRow);
    commands->setContentsMargins(0, 0, 0, 0);
    commands->setSpacing(4);
    YCLButton_ADD1 = platform::pictureButton("YCLButton_ADD1", QStringLiteral(":/images/btn_add.png"),
                                             QStringLiteral("Add Files"), {24, 24}, commandRow);
    YCLButton_ADD1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_remove = platform::pictureButton("YCLButton_remove", QStringLiteral(":/images/btn_remove.png"),
                                               QStringLiteral("Remove"), {24, 24}, commandRow);
    YCLButton_remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_remove->setEnabled(false);
    button_clip = platform::textButton("button_clip", QStringLiteral("Clip"), commandRow);
    Button_Crop = platform::textButton("Button_Crop", QStringLiteral("Crop"), commandRow);
    button_effect = platform::textButton("button_effect", QStringLiteral("Effect"), commandRow);
    button_merge = platform::textButton("button_merge", QStringLiteral("Merge"), commandRow);
    Button_set = platform::textButton("Button_set", QStringLiteral("Advanced"), commandRow);
    Button_set->setVisible(false);
    Button_set->setEnabled(false);
    commands->addWidget(YCLButton_ADD1);
    commands->addWidget(YCLButton_remove);
    commands->addSpacing(16);
    for (QToolButton* b : {button_clip, Button_Crop, button_effect, button_merge}) {
        b->setEnabled(false);
        commands->addWidget(b);
    }
    commands->addWidget(Button_set);
    commands->addStretch(1);
    connect(YCLButton_ADD1, &QToolButton::clicked, this, &JobListPane::AddFiles);
    connect(YCLButton_remove, &QToolButton::clicked, this, &JobListPane::RemoveSelected);

    auto* listLayout = new QGridLayout(this);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Tree1 = new QTreeView(this);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    jobTree_ = new JobTree(this);
    jobTree_->setIcons(
        {QIcon(QStringLiteral(":/images/job_0.png")), QIcon(QStringLiteral(":/images/job_1.png"))},
        {QIcon(QStringLiteral(":/images/state_0.png")), QIcon(QStringLiteral(":/images/state_1.png")),
         QIcon(QStringLiteral(":/images/state_2.png")), QIcon(QStringLiteral(":/images/state_3.png")),
         QIcon(QStringLiteral(":/images/state_4.png")), QIcon(QStringLiteral(":/images/state_5.png")),
         QIcon(QStringLiteral(":/images/state_6.png"))});
    Tree1->setModel(jobTree_);
    // A job at a constant quality gets its Estimated Size from sample encodes, on a thread of its own.
    estimates_ = new QualityEstimates(jobTree_, this);
    // Feature and detail rows have their text alone: it may use the whole width of the list.
    connect(jobTree_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const JobNode* node = jobTree_->nodeAt(jobTree_->index(row, 0, parent));
                    if (node && (node->isFeatureRow() || node->level() >= 2))
                        Tree1->setFirstColumnSpanned(row, parent, true);
                }
            });
    Tree1->setAcceptDrops(true);
    Tree1->setDragDropMode(QAbstractItemView::DropOnly);
    Tree1->setDropIndicatorShown(false);
    Tree1->setAllColumnsShowFocus(true);
    // Every row is one line of text beside an icon; the view need not measure each row.
    Tree1->setUniformRowHeights(true);
    connect(jobTree_, &JobTree::pathsDropped, this, &JobListPane::addPaths);
    connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!SuppressTreeChange)
            emit selectionShown();
        emit commandsChanged();
    });
    connect(Tree1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex at = Tree1->indexAt(pos);
        const bool onSelected = at.isValid() && Tree1->selectionModel()->isSelected(at.siblingAtColumn(0));
        emit popupRequested(Tree1->viewport()->mapToGlobal(pos), onSelected);
    });
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(jobTree_, signal, this, &JobListPane::commandsChanged);
    connect(jobTree_, &QAbstractItemModel::modelReset, this, &JobListPane::commandsChanged);
    connect(jobTree_, &QAbstractItemModel::dataChanged, this, &JobListPane::commandsChanged);
    Tree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree1->setRootIsDecorated(true);
    Tree1->setAlternatingRowColors(true);
    Tree1->setExpandsOnDoubleClick(true);
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->header()->setSectionsMovable(true);
    Tree1->header()->setStretchLastSection(true);
    Tree1->setColumnWidth(0, 180);
    Tree1->setColumnWidth(1, 60);
    Tree1->setColumnWidth(2, 80);
    Tree1->setColumnWidth(3, 140);
    Tree1->setColumnWidth(4, 100);
    Tree1->setMinimumSize(560, 300);
    listLayout->addWidget(Tree1, 0, 0);

    // Shown over the empty job list until the first file is added.
    MAIN_LOGO = new QWidget(this);
    MAIN_LOGO->setObjectName(QStringLiteral("MAIN_LOGO"));
    auto* logoLayout = new QVBoxLayout(MAIN_LOGO);
    YCLButton_add = platform::pictureButton("YCLButton_add", QStringLiteral(":/images/main_logo.png"),
                                            QStringLiteral("Add Files"), {360, 200}, MAIN_LOGO);
    logoLayout->addWidget(YCLButton_add, 0, Qt::AlignCenter);
    listLayout->addWidget(MAIN_LOGO, 0, 0, Qt::AlignCenter);
    connect(YCLButton_add, &QToolButton::clicked, this, &JobListPane::AddFiles);

    // The status bar names what was left out, the Log button shows the reasons here.
    mmoLog = new QPlainTextEdit(this);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    mmoLog->setMaximumHeight(110);
    mmoLog->setVisible(false);
    listLayout->addWidget(mmoLog, 1, 0);
}

JobListPane::~JobListPane() {
    // Its sampling thread reads the jobs: it ends before the list goes.
    delete estimates_;
}

QToolButton* JobListPane::makeLogButton(QWidget* parent) {
    LogButton = new QToolButton(parent);
    LogButton->setObjectName(QStringLiteral("LogButton"));
    LogButton->setText(QStringLiteral("Log"));
    LogButton->setToolTip(QStringLiteral("Show why files were not added or jobs were skipped"));
    LogButton->setCheckable(true);
    LogButton->setAutoRaise(true);
    connect(LogButton, &QToolButton::toggled, mmoLog, &QWidget::setVisible);
    return LogButton;
}

std::vector<JobNode*> JobListPane::selectedNodes() const {
    // In tree order, whatever order the user clicked in. Only the selected rows are looked at: this runs on
    // every change of the list, and a walk over all rows made adding many files slow.
    std::vector<std::pair<std::vector<int>, JobNode*>> rows;
    for (const QModelIndex& index : Tree1->selectionModel()->selectedRows()) {
        JobNode* node = jobTree_->nodeAt(index);
        std::vector<int> path;
        for (const JobNode* n = node; n->parent; n = n->parent)
            path.insert(path.begin(), n->row());
        rows.emplace_back(std::move(path), node);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<JobNode*> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(r.second);
    return out;
}

std::vector<JobNode*> JobListPane::selectedJobs() const {
    std::vector<JobNode*> jobs;
    for (JobNode* row : selectedNodes())
        if (std::find(jobs.begin(), jobs.end(), row->job()) == jobs.end())
            jobs.push_back(row->job());
    return jobs;
}

bool JobListPane::hasSelection() const {
    return Tree1->selectionModel()->hasSelection();
}

void JobListPane::selectRow(JobNode* node, bool show) {
    const QModelIndex index = jobTree_->indexOf(node);
    if (show) {
        Tree1->expand(index);
        Tree1->scrollTo(index);
    }
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

JobListPane::PreviewSource JobListPane::previewSourceOf(JobNode& row) {
    const JobNode* job = row.job();
    PreviewSource source{job->rec.FileName, -1};
    if (job->rec.Merged) {
        source.file = &row != job ? row.rec.FileName
                                  : (job->children.empty() ? QString() : job->children[0]->rec.FileName);
        return source;
    }
    // The preview plays the sound track the job's output starts with.
    const std::vector<int> kept = effectiveTracks(job->rec).audio;
    if (!kept.empty())
        source.audioStream = kept.front();
    return source;
}

void JobListPane::AddFiles() {
    QStringList filters = addFilesFilters();
    platform::DialogRequest request;
    request.title = QStringLiteral("Add Files");
    request.startDir = lastOpenDir();
    request.selectedFilter = static_cast<int>(filters.size()) - 1;
    // Audio files can be converted too; the video list stays the first choice.
    filters << QStringLiteral(
                   "Audio Media (*.mp3 *.aac *.wav *.wma *.flac *.m4a *.mka *.ogg *.ac3 *.mp2 *.aiff)")
            << QStringLiteral("All Files (*)");
    request.filters = filters;
    const QStringList files = platform::askOpenFiles(request, window());
    if (files.isEmpty())
        return;
    addPaths(files);
    rememberOpenDir(QFileInfo(files.first()).absolutePath());
}

void JobListPane::AddFolder() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Please Select Folder...");
    request.startDir = lastOpenDir();
    const QString folder = platform::askFolder(request, window());
    if (folder.isEmpty())
        return;
    addPaths({folder});
    rememberOpenDir(folder);
}

QString JobListPane::lastOpenDir() const {
    const QString dir = settings::IniFile(settings::setupIniPath())
                            .readString(QStringLiteral("Setup"), QStringLiteral("LastOpenDir"), QString());
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

void JobListPane::rememberOpenDir(const QString& dir) {
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("LastOpenDir"), dir);
}

void JobListPane::setAddCommandsEnabled(bool enabled) {
    YCLButton_add->setEnabled(enabled);
    YCLButton_ADD1->setEnabled(enabled);
    emit addingChanged(!enabled);
}

void JobListPane::addPaths(const QStringList& paths) {
    // Paths dropped while files are being added wait for them, so the list keeps the order of arrival.
    if (adding_) {
        pendingPaths_ << paths;
        return;
    }
    adding_ = true;
    setAddCommandsEnabled(false);
    notAdded_.clear();
    emit statusMessage(QString());
    for (QStringList batch = paths; !batch.isEmpty(); batch = std::exchange(pendingPaths_, {})) {
        // Folders are scanned where they stand, so the list keeps the order of the paths.
        QStringList files;
        for (const QString& p : batch) {
            if (QFileInfo(p).isDir()) {
                addFiles(files);
                files.clear();
                addFolderContents(p);
            } else {
                files << p;
            }
        }
        addFiles(files);
    }
    adding_ = false;
    setAddCommandsEnabled(true);
    // Left out without a box, as before; the status bar says which and the log why.
    if (!notAdded_.isEmpty())
        emit statusMessage(skippedSummary(QStringLiteral("Not added"), notAdded_));
}

void JobListPane::addFiles(const QStringList& files) {
    if (files.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SuppressTreeChange = true;
    EventPump pump([this] { selectNewestJob(); });
    for (const QString& file : files) {
        pump.run();
        addOneFile(file);
    }
    // Selecting the last job shows it in the panel and the preview.
    SuppressTreeChange = false;
    selectNewestJob();
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    // When the last file could not be added, the selected job was added while changes were suppressed:
    // show it now, so the panel never shows (and writes to) another job's values.
    emit selectionShown();
}

void JobListPane::addFolderContents(const QString& folder) {
    EventPump pump([this] { selectNewestJob(); });
    pump.run();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SuppressTreeChange = true;
    bool added = false;
    for (const QString& file : folderMediaFiles(folder)) {
        pump.run();
        added = addOneFile(file) || added;
    }
    selectNewestJob();
    SuppressTreeChange = false;
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    if (added)
        emit selectionShown();
}

bool JobListPane::addOneFile(const QString& path) {
    QString refusal;
    try {
        if (!probe_.Open(settings::fileNameStd(path)))
            refusal = QString::fromStdString(probe_.LastErrorMessage());
        else if (refusal = sourceRefusal(probe_); refusal.isEmpty())
            addJobFromProbe();
    } catch (const std::exception& e) {
        // An error while adding one file skips that file; the others are still added.
        refusal = QString::fromLocal8Bit(e.what());
    }
    probe_.Close();
    if (refusal.isEmpty())
        return true;
    logLine(QStringLiteral("Not added: ") + refusal);
    notAdded_ << QFileInfo(path).fileName();
    return false;
}

void JobListPane::addJobFromProbe() {
    MAIN_LOGO->setVisible(false);
    TTree rec = makeJobRecord(probe_, NextJobID++);
    // The new row becomes the only one selected, so the current profile goes to it alone. It is given before
    // the row is shown, and the panel is filled once for the last job rather than for every file added.
    if (catalogue_.isValidIndex(newJobProfile_))
        applyProfileToJob(rec, catalogue_.at(newJobProfile_), newJobProfile_);
    newestJobId_ = jobTree_->appendJob(rec)->rec.JobID;
    // The preview's total time shows the newest file.
    emit totalTimeChanged(durationTextFromInfo(probe_.InfoText(), 12));
}

void JobListPane::selectNewestJob() {
    // Selecting makes the view lay out every row, so it waits until the window is next brought up to date.
    const int32_t id = std::exchange(newestJobId_, -1);
    const int count = jobTree_->topLevelCount();
    JobNode* newest = count > 0 ? jobTree_->topLevel(count - 1) : nullptr;
    if (id < 0 || !newest || newest->rec.JobID != id)
        return;
    const QModelIndex index = jobTree_->indexOf(newest);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

std::vector<JobNode*> JobListPane::applyProfile(int index) {
    std::vector<JobNode*> applied;
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty() || !catalogue_.isValidIndex(index))
        return applied;
    const TFormat& profile = catalogue_.at(index);
    // The job of the first selected row, then the selected rows that follow it; only job rows take it.
    JobNode* current = selected.front()->job();
    std::vector<JobNode*> order;
    jobTree_->forEach([&](JobNode& n) { order.push_back(&n); });
    auto position = [&](const JobNode* n) {
        return std::find(order.begin(), order.end(), n) - order.begin();
    };
    for (size_t k = 0; k < selected.size() && current; ++k) {
        if (current->level() == 0 && applyProfileToJob(current->rec, profile, index))
            applied.push_back(current);
        const auto here = position(current);
        JobNode* next = nullptr;
        for (JobNode* s : selected)
            if (position(s) > here) {
                next = s;
                break;
            }
        current = next;
    }
    return applied;
}

void JobListPane::RemoveSelected() {
    std::vector<JobNode*> removable;
    if (!prepareRemove(selectedNodes(), &removable))
        return;
    emit removing();
    SuppressTreeChange = true;
    for (JobNode* n : removable)
        jobTree_->removeNode(n);
    SuppressTreeChange = false;
    if (jobTree_->topLevelCount() > 0) {
        const QModelIndex last = jobTree_->indexOf(jobTree_->topLevel(jobTree_->topLevelCount() - 1));
        Tree1->selectionModel()->select(last,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Tree1->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    }
    if (jobTree_->topLevelCount() == 0)
        MAIN_LOGO->setVisible(true);
    emit removed(hasSelection());
    emit commandsChanged();
}

void JobListPane::ClearJobs() {
    jobTree_->clear();
    MAIN_LOGO->setVisible(true);
    emit removed(false);
    emit commandsChanged();
}

void JobListPane::CheckAll(bool checked) {
    for (int i = 0; i < jobTree_->topLevelCount(); ++i)
        jobTree_->setChecked(jobTree_->topLevel(i), checked);
    Tree1->viewport()->update();
}

void JobListPane::restoreJobs(const KeptList& kept) {
    QStringList gone;
    {
        const QScopedValueRollback<bool> quiet(SuppressTreeChange, true);
        NextJobID = std::max(NextJobID, restoreKeptList(*jobTree_, kept, &gone));
    }
    QStringList names;
    for (const QString& file : gone) {
        logNote(QStringLiteral("Not restored: %1: the file is no longer there").arg(file));
        names << QFileInfo(file).fileName();
    }
    if (!names.isEmpty())
        emit statusMessage(skippedSummary(QStringLiteral("Not restored"), names));
    const int count = jobTree_->topLevelCount();
    if (count > 0) {
        MAIN_LOGO->setVisible(false);
        newestJobId_ = jobTree_->topLevel(count - 1)->rec.JobID;
        selectNewestJob();
        emit selectionShown();
    }
    emit commandsChanged();
}

void JobListPane::logNote(const QString& text) {
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));
    logLine(text);
}

void JobListPane::logLine(const QString& text) {
    mmoLog->appendPlainText(text);
}

} // namespace jobs
