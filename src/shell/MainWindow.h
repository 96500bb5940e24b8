#pragma once

#include "profiles/Catalogue.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QTimer;
class QToolButton;

namespace profiles {
class ParameterPanel;
class ProfilePane;
struct LastClick;
} // namespace profiles
namespace media {
class Converter;
class Probe;
} // namespace media
namespace jobs {
class ConversionRun;
class JobListKeeper;
class JobListPane;
class OutputFolderRow;
struct BuildSettings;
} // namespace jobs
namespace preview {
class PreviewPane;
}
namespace platform {
class Tray;
}
class UpdateCheck;
struct JobNode;
class TForm_Convert;
class TForm_seting;
class TForm_clip;
class TForm_crop;
class TForm_effect;
class TForm_Merge;
class TForm_Preferences;
class TForm_About;

// The main window: it builds the menus, creates the panes (job list, preview, parameter panel, output
// profile, output folder), connects them, and holds the rules that span them: which commands are on, what
// a selection shows, and the run.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // False when start-up failed (missing libraries or catalogue); the program then ends.
    bool created() const { return created_; }

    const profiles::Catalogue& catalogue() const { return catalogue_; }
    QString outputFolder() const;
    int afterDoneChoice() const { return afterDone_; }
    // Set on the show that reached the update interval while automatic checks are on.
    bool updateCheckDue() const { return updateCheckDue_; }
    void setAfterDoneChoice(int index);

    // Brings the window to the front, restoring it when minimised (a second start asks for this).
    void bringToFront();
    // SIGTERM or SIGHUP: the program ends as on Exit, asking nothing; a run stops, its output finalised.
    void stopOnSignal();

    void centreOnScreen();

    jobs::JobListPane* jobList() const { return jobList_; }
    preview::PreviewPane* preview() const { return preview_; }
    profiles::ParameterPanel* parameters() const { return parameters_; }
    profiles::ProfilePane* profilePane() const { return profilePane_; }
    jobs::OutputFolderRow* outputRow() const { return outputRow_; }

    // Applies catalogue record `index` to the selected jobs; returns how many took it.
    int ApplyProfile(int index);
    // The profile menu's choice of an entry.
    void PROMENUClick(int index, const QString& caption, const profiles::LastClick& clicked);
    // Shows the job of the first selected row in the parameter panel (or no job), without the boxes' own
    // filling counting as a change.
    void refillPanel();
    // The RUN command.
    void StartRun();
    // Saves the selected job's output values as a new user profile, asking for its name.
    void SaveProfileAs();
    // Opens the profile settings window on the selected job.
    void Button_setClick();
    // The commands that open a window on the selected jobs.
    void button_clipClick();
    void button_mergeClick();
    void Button_CropClick();
    void button_effectClick();
    void TracksClick();
    // Sets a size limit on the selected jobs with the Fit to Size window.
    void FitToSizeClick();
    // Minimised to the notification area during a run.
    bool inTray() const { return inTray_; }

    media::Converter& converter() const { return *FFVCL; }
    jobs::ConversionRun& run() const { return *run_; }
    // Holds the old-film texture for the frame hook while a run lasts.
    media::Probe& probe() const { return *probe_; }
    TForm_Convert* Form_Convert = nullptr;
    TForm_seting* Form_seting = nullptr;
    TForm_clip* Form_clip = nullptr;
    TForm_crop* Form_crop = nullptr;
    TForm_effect* Form_effect = nullptr;
    TForm_Merge* Form_Merge = nullptr;
    // Made once start-up has succeeded.
    TForm_Preferences* Form_Preferences = nullptr;
    TForm_About* Form_About = nullptr;
    // Called when a run's queue has ended, after the conversion window shows "Finish".
    std::function<void()> onQueueFinished;

    QToolButton* YCLButton_RUN = nullptr;
    platform::Tray* TrayIcon1 = nullptr;
    QTimer* Timer_close = nullptr;
    QTimer* Timer_merge = nullptr;
    QMenu *TreePopupMenu = nullptr, *TrayPopupMenu2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void connectPanes();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, bool enabled);

    void FormCreate();
    void FormShow();
    void failStartup();
    // After a run that did not end properly: asks once whether to restore the job list it kept.
    void offerKeptJobList();

    // "Merge Error!" with what went wrong, for the merged jobs of the run that lost a piece since the last
    // time; false when there are none.
    bool tellMergeLosses(QWidget* parent);
    // False, after saying why, when a run would meet an output folder that cannot take its files.
    bool outputFolderReady();
    // The selected job in the preview and the parameter panel.
    void Tree1Change();
    void updateCommands();
    // The panel half of a selection change: the job's values, or nothing when it has no profile.
    void showJobInPanel(JobNode* job);
    void showNoJobInPanel();
    void setProfileSettingsEnabled(bool enabled);
    // A box of the parameter panel changed: the selected jobs take it.
    void Video_sizeChange(QObject* sender);
    void showTreePopup(const QPoint& global, bool onSelected);
    bool minimiseToTray();
    void restoreFromTray();
    void Exit2Click();
    void endForSignal(int tries);
    // A desktop notification of what the run did, when the user is looking at another program or the
    // window is in the tray.
    void notifyRunEnd();
    // What the "After Done" choice asks for once a run's queue has ended.
    void runAfterDone();
    // The last file written since the program started, revealed in the file manager; the output folder
    // when there is none or it is gone.
    void openDestination();
    void N5671Click();
    void About1Click();
    QAction* action(const char* name) const;
    void profile_barPressed();
    jobs::BuildSettings runSettings() const;
    void Timer_mergeTimer();

    profiles::Catalogue catalogue_;
    bool created_ = false;
    int afterDone_ = 0;
    bool updateCheckDue_ = false;
    UpdateCheck* updates_ = nullptr;
    std::unique_ptr<media::Probe> probe_;
    std::unique_ptr<media::Converter> FFVCL;
    jobs::ConversionRun* run_ = nullptr;
    jobs::JobListPane* jobList_ = nullptr;
    preview::PreviewPane* preview_ = nullptr;
    profiles::ParameterPanel* parameters_ = nullptr;
    profiles::ProfilePane* profilePane_ = nullptr;
    jobs::OutputFolderRow* outputRow_ = nullptr;
    // Keeps the job list beside Setup.ini while the program runs.
    jobs::JobListKeeper* keeper_ = nullptr;
    // Start-up found a list kept by a run that did not end properly; it waits for the user's answer.
    bool keptListFound_ = false;
    std::unique_ptr<platform::Tray> tray_;
    bool inTray_ = false;
    // A stop signal came: the program ends once the run's window has closed.
    bool endAfterRun_ = false;
    QActionGroup* afterDoneGroup_ = nullptr;
    // The menu commands by name, each found once (see action()).
    mutable QHash<QByteArray, QPointer<QAction>> actions_;
};
