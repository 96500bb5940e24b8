#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <vector>

class JobTree;
class QPlainTextEdit;
class QToolButton;
class QTreeView;
struct JobNode;
namespace media {
class Probe;
}
namespace profiles {
class Catalogue;
}

namespace jobs {

struct KeptList;
class QualityEstimates;

// The job list with its command row above it, the logo over an empty list and the log of what was left
// out. It adds files and folders, removes and checks jobs, and says through signals what changed; the
// window decides what the other panes show.
class JobListPane : public QWidget {
    Q_OBJECT
public:
    // New jobs take the profile set with setNewJobProfile(); `probe` reads each added file.
    JobListPane(const profiles::Catalogue& catalogue, media::Probe& probe, QWidget* parent = nullptr);
    ~JobListPane() override;

    JobTree* jobTree() const { return jobTree_; }
    std::vector<JobNode*> selectedNodes() const;
    // The jobs of the selected rows, each once; a feature row stands for its job.
    std::vector<JobNode*> selectedJobs() const;
    bool hasSelection() const;
    // Makes `node` the only selected and the current row; `show` expands it and scrolls it into view.
    void selectRow(JobNode* node, bool show = true);
    // The file the preview shows for the selected row, and the sound track it plays (-1: FFmpeg's best).
    struct PreviewSource {
        QString file;
        int audioStream = -1;
    };
    static PreviewSource previewSourceOf(JobNode& row);

    // The catalogue record that added files take; invalid for none.
    void setNewJobProfile(int index) { newJobProfile_ = index; }
    // IDs of jobs to come; the merge window takes its merged items' IDs from here too.
    int& nextJobId() { return NextJobID; }

    void AddFiles();
    void AddFolder();
    // Adds files and folders in the order given (dropped paths, tests).
    void addPaths(const QStringList& paths);
    void addFolderContents(const QString& folder);
    void RemoveSelected();
    void ClearJobs();
    void CheckAll(bool checked);
    // Gives catalogue record `index` to the job of the first selected row and the selected jobs after it;
    // returns those that took it, in that order.
    std::vector<JobNode*> applyProfile(int index);
    // Puts back the jobs of a list kept by a run that did not end properly.
    void restoreJobs(const KeptList& kept);

    // A line for standard error and the log.
    void logNote(const QString& text);
    // A line for the log alone.
    void logLine(const QString& text);

    // While set, selection changes are not passed on: rows are being added, removed or filled.
    bool SuppressTreeChange = false;

    // The command row above the list, which the window places.
    QWidget* commandRow = nullptr;
    QTreeView* Tree1 = nullptr;
    QWidget* MAIN_LOGO = nullptr;
    QToolButton *YCLButton_ADD1 = nullptr, *YCLButton_add = nullptr, *YCLButton_remove = nullptr,
                *button_clip = nullptr, *Button_Crop = nullptr, *button_effect = nullptr,
                *button_merge = nullptr, *Button_set = nullptr;
    // Why files were not added and checked jobs were skipped; shown by LogButton.
    QPlainTextEdit* mmoLog = nullptr;
    QToolButton* LogButton = nullptr;
    // Makes LogButton, for the window's status bar; made last so that Tab reaches it last.
    QToolButton* makeLogButton(QWidget* parent);

signals:
    // The selected job should be shown: the selection changed, or files were added or restored.
    void selectionShown();
    // Rows, their contents or the selection changed: the commands that depend on them may change.
    void commandsChanged();
    // Adding has started (true) or ended; the add commands wait for it.
    void addingChanged(bool adding);
    // For the status bar; empty clears it.
    void statusMessage(const QString& text);
    // The list's pop-up menu at `global`; `onSelected` when the click was on a selected row.
    void popupRequested(const QPoint& global, bool onSelected);
    // The preview's total time, for the newest added file ("HH:MM:SS.mmm").
    void totalTimeChanged(const QString& text);
    // Rows are about to be removed: the preview lets go of their files.
    void removing();
    // Rows were removed or the list cleared; `anySelected` when a row is still selected.
    void removed(bool anySelected);

private:
    void addFiles(const QStringList& files);
    bool addOneFile(const QString& path);
    void addJobFromProbe();
    void selectNewestJob();
    void setAddCommandsEnabled(bool enabled);
    // Where the Add Files and Add Folder dialogs open: the folder used last, else the home folder.
    QString lastOpenDir() const;
    void rememberOpenDir(const QString& dir);

    const profiles::Catalogue& catalogue_;
    media::Probe& probe_;
    JobTree* jobTree_ = nullptr;
    QualityEstimates* estimates_ = nullptr;
    int newJobProfile_ = -1;
    int NextJobID = 0;
    bool adding_ = false;
    QStringList pendingPaths_;
    // Names of the files the current add left out.
    QStringList notAdded_;
    // The job the running add command added last and has not selected yet; -1 when none.
    int32_t newestJobId_ = -1;
};

} // namespace jobs
