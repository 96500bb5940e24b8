#pragma once

#include "profiles/Catalogue.h"
#include "profiles/PanelValues.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QMenu;
class QSlider;
class QTimer;
class QToolButton;
class QTreeView;
class QWidget;

namespace profiles {
class ProfileBar;
class ProfileMenu;
struct LastClick;
} // namespace profiles
namespace media {
class Converter;
class Probe;
} // namespace media
namespace jobs {
class ConversionRun;
class JobListKeeper;
struct BuildSettings;
struct KeptList;
} // namespace jobs
namespace preview {
class PreviewPlayer;
class VideoPanel;
} // namespace preview
namespace media {
struct FileOpenInfo;
enum class PlayState;
} // namespace media
namespace platform {
class Tray;
}
class UpdateCheck;
class JobTree;
struct TTree;
struct JobNode;
class TForm_Convert;
class TForm_seting;
class TForm_SavePro;
class TForm_info;
class TForm_clip;
class TForm_crop;
class TForm_effect;
class TForm_Merge;
class TForm_Preferences;
class TForm_About;

// The main window: job list, preview pane, output parameters, profile bar and output folder.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // False when start-up failed (missing libraries or catalogue); the program then ends.
    bool created() const { return created_; }

    const profiles::Catalogue& catalogue() const { return catalogue_; }
    int currentProfileIndex() const { return currentProfileIndex_; }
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

    // Job list commands.
    void AddFiles();
    void AddFolder();
    // Adds files and folders as Add Files and Add Folder do (dropped paths, tests).
    void addPaths(const QStringList& paths);
    void addFolderContents(const QString& folder);
    void RemoveSelected();
    void ClearJobs();
    void CheckAll(bool checked);
    // Applies catalogue record `index` to the selected jobs; returns how many took it.
    int ApplyProfile(int index);
    // Rebuilds the profile menu's groups from the catalogue and the recent list, e.g. after a profile was
    // saved. rebuildUserGroup lists the given catalogue records under "User Defined" instead.
    void rebuildProfileMenu();
    void rebuildUserGroup(const std::vector<int>& indexes);
    // Lists the user profiles and the recent ones again after User.ini changed.
    void relistUserProfiles();
    // Renames a user profile, asking for its new name, and the jobs that show it.
    void renameUserProfile(int index);
    // Deletes a user profile once the user confirms; the jobs that use it keep their settings.
    void deleteUserProfile(int index);
    // The profile menu's choice of an entry.
    void PROMENUClick(int index, const QString& caption, const profiles::LastClick& clicked);
    // Shows the job of the first selected row in the parameter panel (or no job), without the boxes' own
    // filling counting as a change.
    void refillPanel();
    QComboBox* panelBox(profiles::PanelBox box) const;
    // The RUN command.
    void StartRun();
    // Saves the selected job's output values as a new user profile, asking for its name.
    void SaveProfileAs();
    // Opens the profile settings window on the selected job.
    void Button_setClick();
    // The preview pane.
    void YCLButton_playClick();
    void YCLButton_pauseClick();
    void YCLButton_stopClick();
    void YCLButton_shotClick();
    // Releasing the position slider after a drag.
    void bsSkinSlider2MouseUp();
    // Trims the selected job with the clip window.
    void button_clipClick();
    void button_mergeClick();
    // Crops the selected job's picture with the crop window.
    void Button_CropClick();
    // Sets picture effects on the selected job with the effect window.
    void button_effectClick();
    // Chooses the tracks of the selected jobs with the tracks window.
    void TracksClick();
    // The information window for the previewed file.
    void Information1Click();
    // Minimised to the notification area during a run.
    bool inTray() const { return inTray_; }

    JobTree* jobTree() const { return jobTree_; }
    std::vector<JobNode*> selectedNodes() const;
    // The jobs of the selected rows, each once; a feature row stands for its job.
    std::vector<JobNode*> selectedJobs() const;
    media::Converter& converter() const { return *FFVCL; }
    jobs::ConversionRun& run() const { return *run_; }
    // Holds the old-film texture for the frame hook while a run lasts.
    media::Probe& probe() const { return *probe_; }
    TForm_Convert* Form_Convert = nullptr;
    TForm_seting* Form_seting = nullptr;
    TForm_SavePro* Form_SavePro = nullptr;
    TForm_info* Form_info = nullptr;
    TForm_clip* Form_clip = nullptr;
    TForm_crop* Form_crop = nullptr;
    TForm_effect* Form_effect = nullptr;
    TForm_Merge* Form_Merge = nullptr;
    // Made once start-up has succeeded.
    TForm_Preferences* Form_Preferences = nullptr;
    TForm_About* Form_About = nullptr;
    // Why files were not added and checked jobs were skipped; under the job list, shown by LogButton.
    QPlainTextEdit* mmoLog = nullptr;
    QToolButton* LogButton = nullptr;
    QString PreviewedFile;
    // The one player: the preview pane's, lent to the clip window.
    preview::PreviewPlayer* FFPlayer = nullptr;
    bool SuppressTreeChange = false;
    // Called when a run's queue has ended, after the conversion window shows "Finish".
    std::function<void()> onQueueFinished;

    // Controls by the names the rest of the program and the tests use.
    QTreeView* Tree1 = nullptr;
    QWidget* MAIN_LOGO = nullptr;
    QToolButton *YCLButton_RUN = nullptr, *YCLButton_ADD1 = nullptr, *YCLButton_add = nullptr,
                *YCLButton_remove = nullptr, *YCLButton5 = nullptr, *bsSkinButton1 = nullptr,
                *button_effect = nullptr, *button_merge = nullptr, *button_clip = nullptr,
                *Button_Crop = nullptr, *Button_set = nullptr;
    QComboBox *Video_size = nullptr, *Video_Encoder = nullptr, *AspectRatio = nullptr, *Norm = nullptr,
              *Video_FrameRate = nullptr, *video_quality = nullptr, *Audio_Volume = nullptr,
              *Audio_Encoder = nullptr, *Channels = nullptr, *Audio_SampleRate = nullptr,
              *audio_quality = nullptr;
    preview::VideoPanel* Panel1 = nullptr;
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label9 = nullptr, *SOUND_ON = nullptr, *SOUND_OFF = nullptr;
    QSlider *bsSkinSlider2 = nullptr, *SOUND_VOL = nullptr;
    QWidget* PLAY_BAR = nullptr;
    QToolButton *YCLButton_play = nullptr, *YCLButton_pause = nullptr, *YCLButton_stop = nullptr,
                *YCLButton_shot = nullptr, *YCLButton_open = nullptr;
    profiles::ProfileBar* profile_bar = nullptr;
    profiles::ProfileMenu* PROMenu = nullptr;
    QLineEdit* video_name1 = nullptr;
    platform::Tray* TrayIcon1 = nullptr;
    QTimer* Timer_close = nullptr;
    QTimer* Timer_merge = nullptr;
    QMenu *TreePopupMenu = nullptr, *TrayPopupMenu2 = nullptr;

signals:
    // A profile was saved, renamed or deleted: the "User Defined" and "Recent" groups are listed again.
    void userProfilesChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static const QString RequiredFilesMissing;

    void buildMenus();
    void buildControls();
    QWidget* buildPreviewPane();
    QWidget* buildParameterPanel();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption, bool enabled);

    void FormCreate();
    void FormShow();
    void loadCatalogue();
    void selectDefaultProfile();
    void failStartup();
    // After a run that did not end properly: asks once whether to restore the job list it kept.
    void offerKeptJobList();
    void restoreJobs(const jobs::KeptList& kept);

    void addFiles(const QStringList& files);
    bool addOneFile(const QString& path);
    void addJobFromProbe();
    void selectNewestJob();
    void setAddCommandsEnabled(bool enabled);
    // Where the Add Files and Add Folder dialogs open: the folder used last, else the home folder.
    QString lastOpenDir() const;
    void rememberOpenDir(const QString& dir);
    // False, after saying why, when a run would meet an output folder that cannot take its files.
    // A line for standard error and the hidden log memo.
    void logNote(const QString& text);
    // "Merge Error!" with what went wrong, for the merged jobs of the run that lost a piece since the last
    // time; false when there are none.
    bool tellMergeLosses(QWidget* parent);
    bool outputFolderReady();
    void Tree1Change();
    void updateCommands();
    void FillPanel(TFormat& profile, TTree& job);
    void clearPanel();
    // The panel half of a selection change: the job's values, or nothing when it has no profile.
    void showJobInPanel(JobNode* job);
    void showNoJobInPanel();
    void setProfileSettingsEnabled(bool enabled);
    void Video_sizeChange(QObject* sender);
    void showTreePopup(const QPoint& pos);
    bool minimiseToTray();
    void restoreFromTray();
    void Exit2Click();
    void endForSignal(int tries);
    // What the "After Done" choice asks for once a run's queue has ended.
    void runAfterDone();
    // The last file written since the program started, revealed in the file manager; the output folder
    // when there is none or it is gone.
    void openDestination();
    void N5671Click();
    void About1Click();
    QAction* action(const char* name) const;

    // The preview pane: a new source, nothing selected, and the player's events.
    void connectPreview();
    // `audioStream`: the sound track the preview plays (the job's first kept one); -1 for FFmpeg's best.
    void changePreviewedFile(const QString& path, int audioStream = -1);
    void closePreview();
    void FFPlayerFileOpen(const media::FileOpenInfo& info);
    void FFPlayerPosition(qint64 pts);
    void FFPlayerState(media::PlayState state);
    void bsSkinSlider2Change(int value);
    void setPlayerButtons(bool play, bool pause, bool stop, bool shot);
    // The clip window has the player: the pane's controls are left alone.
    bool playerLent() const;

    void YCLButton5Click();
    void bsSkinButton1Click();
    void YCLButton_openClick();
    void profile_barPressed();
    // Pops the profile menu up `above` pixels over the profile bar.
    void popupProfileMenu(int above, bool openLastGroup);
    jobs::BuildSettings runSettings() const;
    void Timer_mergeTimer();

    profiles::Catalogue catalogue_;
    bool created_ = false;
    int currentProfileIndex_ = 0;
    int afterDone_ = 0;
    bool updateCheckDue_ = false;
    UpdateCheck* updates_ = nullptr;
    int NextJobID = 0;
    JobTree* jobTree_ = nullptr;
    std::unique_ptr<media::Probe> probe_;
    std::unique_ptr<media::Converter> FFVCL;
    jobs::ConversionRun* run_ = nullptr;
    // Keeps the job list beside Setup.ini while the program runs.
    jobs::JobListKeeper* keeper_ = nullptr;
    // Start-up found a list kept by a run that did not end properly; it waits for the user's answer.
    bool keptListFound_ = false;
    std::unique_ptr<platform::Tray> tray_;
    bool inTray_ = false;
    // A stop signal came: the program ends once the run's window has closed.
    bool endAfterRun_ = false;
    bool adding_ = false;
    QStringList pendingPaths_;
    // Names of the files the current add left out.
    QStringList notAdded_;
    // The job the running add command added last and has not selected yet; -1 when none.
    int32_t newestJobId_ = -1;
    QActionGroup* afterDoneGroup_ = nullptr;
    // The menu commands by name, each found once (see action()).
    mutable QHash<QByteArray, QPointer<QAction>> actions_;
    // Of the file the player opened last, in microseconds.
    std::int64_t previewDuration_ = 0;
    // The sound track of PreviewedFile that the preview plays and the Information window describes.
    int previewAudio_ = -1;
    bool seeking_ = false;
    bool resumeAfterSeek_ = false;
    // Position events so far: releasing the slider waits for the one its seek brings.
    std::uint64_t positionEvents_ = 0;
};
