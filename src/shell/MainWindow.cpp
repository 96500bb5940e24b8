/*
 * Builds the main window and ties the job list, preview, parameter panel, profile pane, output row
 * and conversion run together. The constructor makes the controls, connects them and then calls
 * FormCreate, which sets created_ only once the media libraries and the profile catalogue have
 * loaded. From then on a selection in the list flows through Tree1Change to the preview and the
 * panel, and an edit in the panel flows back through Video_sizeChange into the selected jobs'
 * records. The list's SuppressTreeChange is the shared guard that keeps one flow from setting off
 * the other. A job list file found at start-up holds the keeper back until offerKeptJobList has
 * run.
 */
#include "shell/MainWindow.h"

#include "editing/ClipWindow.h"
#include "editing/CropWindow.h"
#include "editing/EditCommands.h"
#include "editing/EffectHook.h"
#include "editing/EffectWindow.h"
#include "editing/FitSizeCommand.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListFile.h"
#include "jobs/JobListKeeper.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OutputFolderRow.h"
#include "media/Converter.h"
#include "media/LibraryCheck.h"
#include "media/Probe.h"
#include "merge/MergeCommand.h"
#include "merge/MergeWindow.h"
#include "platform/Buttons.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/ScreenFit.h"
#include "platform/Tray.h"
#include "prefs/AboutWindow.h"
#include "prefs/PreferencesWindow.h"
#include "prefs/UpdateCheck.h"
#include "prefs/VendorSettings.h"
#include "preview/PreviewPane.h"
#include "preview/PreviewPlayer.h"
#include "profiles/FormatDatReader.h"
#include "profiles/ParameterPanel.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfilePane.h"
#include "profiles/ProfileSettingsWindow.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "settings/OutputFolder.h"
#include "shell/DayCounter.h"
#include "shell/QuorvelApplication.h"
#include "tracks/TrackRows.h"
#include "tracks/TracksCommand.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// Asked only when the kept file could be loaded and holds at least one job; an empty or unreadable
// list is dropped without a question.
const QString KeptListQuestion =
    QStringLiteral("Quorvel did not end properly last time. Restore the job list it had?");

QString requiredFilesMissing() {
    return QString::fromLatin1(settings::RequiredFilesMissing);
}

// The encoders and muxers that the profile catalogue's conversions are built from.
media::LibraryRequirements catalogueNeeds() {
    // The first list names encoders, the second muxers, so flv, ac3, flac and mp2 rightly stand in
    // both. FormCreate refuses to start when one is lacking, so a name added here becomes a
    // condition for the whole program, not just for the profiles that use it.
    return {{"libx264", "aac", "libmp3lame", "mpeg4", "libxvid", "wmv2", "wmav2", "mpeg1video", "mpeg2video",
             "flv", "h263", "rv10", "rv20", "ac3", "flac", "mp2"},
            {"mp4", "avi", "asf",    "psp", "matroska", "mov",  "flv", "mpeg", "vob",  "rm",   "3gp", "3g2",
             "ogg", "dv",  "mpegts", "swf", "mp3",      "ipod", "ac3", "wav",  "flac", "aiff", "mp2"}};
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));
    // Made before buildControls, which hands *probe_ by reference to the job list and the preview.
    probe_ = std::make_unique<media::Probe>();
    buildMenus();
    buildControls();
    connectPanes();
    // As large as the controls want, and no larger than the screen.
    platform::resizeWithinScreen(this, QSize(940, 660).expandedTo(sizeHint()));
    // Last, because it dereferences the panes made in buildControls, and its failure path shows a
    // message box over this window.
    FormCreate();
}

// A failed start returns from FormCreate before keeper_ is made, so the null check also leaves a
// list kept by an earlier run on disk for the next start.
TForm1::~TForm1() {
    // Ending properly: the next start has nothing to restore.
    if (keeper_)
        keeper_->discard();
    // The player draws into the preview from its own threads: it ends before the pane goes.
    delete preview_;
    preview_ = nullptr;
    // The run holds the converter's handlers; both go before the converter itself.
    delete Form_Convert;
    // Form_Convert was built on a reference to *run_, so it goes first. Leaving these to Qt's
    // parent ownership would delete them in the base class destructor, after members such as FFVCL
    // and probe_ are already gone. Deleting a child by hand takes it off its parent's list, so it
    // is not deleted twice.
    delete run_;
    delete TrayPopupMenu2;
}

void TForm1::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(10, 8, 10, 8);
    outer->setSpacing(8);

    // On a screen too small for them the commands, the list, the preview and the parameters scroll; the
    // profile, the output folder and Convert below stay in view.
    auto* scroll = new platform::ScrollPage(central);
    scroll->setObjectName(QStringLiteral("MainScroll"));
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("MainPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(8);
    scroll->setWidget(page);
    // Stretch 1 gives the scrolling page the spare height; the grid added below it has none and
    // keeps its natural height.
    outer->addWidget(scroll, 1);

    // The panes are made in the order Tab visits them.
    jobList_ = new jobs::JobListPane(catalogue_, *probe_, page);
    // The row belongs to the list pane but is placed in the page's own layout, so it runs across
    // the full width above both the list and the preview.
    pageLayout->addWidget(jobList_->commandRow);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    middle->addWidget(jobList_, 1);
    preview_ = new preview::PreviewPane(*probe_, page);
    middle->addWidget(preview_, 0, Qt::AlignTop);
    pageLayout->addLayout(middle, 1);
    parameters_ = new profiles::ParameterPanel(page);
    pageLayout->addWidget(parameters_);

    // Profile bar, output folder and the RUN button.
    profilePane_ = new profiles::ProfilePane(catalogue_, central);
    outputRow_ = new jobs::OutputFolderRow(central);
    YCLButton_RUN = platform::pictureButton("YCLButton_RUN", QStringLiteral(":/images/btn_run.png"),
                                            QStringLiteral("Start Conversion"), {120, 48}, central);
    YCLButton_RUN->setEnabled(false);
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(8);
    bottom->setVerticalSpacing(6);
    bottom->addWidget(profilePane_->Label_profile, 0, 0, Qt::AlignRight);
    bottom->addWidget(profilePane_->profile_bar, 0, 1, Qt::AlignLeft);
    bottom->addWidget(outputRow_->Label_output, 1, 0, Qt::AlignRight);
    bottom->addWidget(outputRow_, 1, 1);
    // The empty column 2 takes the spare width and so pushes the RUN button to the right edge,
    // where it spans both rows.
    bottom->setColumnStretch(2, 1);
    bottom->addWidget(YCLButton_RUN, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(bottom);

    statusBar()->setSizeGripEnabled(true);
    // A permanent widget is not covered by showMessage, so the log button stays reachable while a
    // status text is shown.
    statusBar()->addPermanentWidget(jobList_->makeLogButton(statusBar()));
}

// The panes mostly do not know each other: their signals meet here, and the window passes on what
// one pane needs from another. This runs before FormCreate, so a slot that uses run_, keeper_ or
// one of the dialogs must not fire until those exist.
void TForm1::connectPanes() {
    jobs::JobListPane* list = jobList_;
    connect(list->Button_set, &QToolButton::clicked, this, &TForm1::Button_setClick);
    connect(list->button_clip, &QToolButton::clicked, this, &TForm1::button_clipClick);
    connect(list->Button_Crop, &QToolButton::clicked, this, &TForm1::Button_CropClick);
    connect(list->button_effect, &QToolButton::clicked, this, &TForm1::button_effectClick);
    connect(list->button_merge, &QToolButton::clicked, this, &TForm1::button_mergeClick);
    connect(list, &jobs::JobListPane::selectionShown, this, &TForm1::Tree1Change);
    connect(list, &jobs::JobListPane::commandsChanged, this, &TForm1::updateCommands);
    connect(list, &jobs::JobListPane::addingChanged, this, [this](bool adding) {
        action("N1231")->setEnabled(!adding);
        action("N34531")->setEnabled(!adding);
    });
    connect(list, &jobs::JobListPane::statusMessage, this, [this](const QString& text) {
        if (text.isEmpty())
            statusBar()->clearMessage();
        else
            statusBar()->showMessage(text);
    });
    connect(list, &jobs::JobListPane::popupRequested, this, &TForm1::showTreePopup);
    connect(list, &jobs::JobListPane::totalTimeChanged, preview_, &preview::PreviewPane::setTotalTime);
    // Emitted before the jobs go, so the player stops while its source is still in the list; the
    // times and the panel are reset by the removed signal afterwards.
    connect(list, &jobs::JobListPane::removing, this, [this] { preview_->FFPlayer->player().Stop(); });
    connect(list, &jobs::JobListPane::removed, this, [this](bool anySelected) {
        preview_->resetTimes();
        if (!anySelected) {
            // Emptying the boxes may report changes like an edit does; with the flag set,
            // Video_sizeChange ignores them.
            const QScopedValueRollback<bool> quiet(jobList_->SuppressTreeChange, true);
            showNoJobInPanel();
        }
    });
    connect(preview_, &preview::PreviewPane::note, list, &jobs::JobListPane::logNote);
    connect(parameters_, &profiles::ParameterPanel::changed, this, &TForm1::Video_sizeChange);
    connect(profilePane_, &profiles::ProfilePane::barPressed, this, &TForm1::profile_barPressed);
    connect(profilePane_, &profiles::ProfilePane::chosen, this, &TForm1::PROMENUClick);
    connect(profilePane_, &profiles::ProfilePane::currentProfileChanged, list,
            &jobs::JobListPane::setNewJobProfile);
    // Each record keeps its own copy of the profile name beside the index. A rename therefore
    // walks the tree and rewrites the name in the nodes with that index, repainting just those
    // rows.
    connect(profilePane_, &profiles::ProfilePane::profileRenamed, this,
            [this](int index, const QString& name) {
                JobTree& tree = *jobList_->jobTree();
                tree.forEach([&tree, index, &name](JobNode& node) {
                    if (node.rec.ProfileIndex == index) {
                        node.rec.ProfileName = name;
                        tree.rowChanged(&node);
                    }
                });
            });
    connect(outputRow_, &jobs::OutputFolderRow::openRequested, this, &TForm1::openDestination);
    connect(YCLButton_RUN, &QToolButton::clicked, this, &TForm1::StartRun);
}

void TForm1::centreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The free area, and never above or left of it: the title bar must stay in reach.
    const QRect s = screen->availableGeometry();
    // Includes the title bar and borders once the window is on screen. Before the first show they
    // are not known yet, so the result in FormCreate is provisional and FormShow centres again.
    const QSize frame = frameGeometry().size();
    // With 1920 free pixels and a frame 960 wide the offset is 960 - 480 = 480. With 800 free and
    // a frame of 940 it would be 400 - 470 = -70, which max turns into 0, so the overflow falls to
    // the right.
    move(s.x() + std::max(0, s.width() / 2 - frame.width() / 2),
         s.y() + std::max(0, s.height() / 2 - frame.height() / 2));
}

// Asks the application to end but returns to the caller, which must return at once itself. With
// created_ false FormShow does nothing, and the members that FormCreate sets after the checks stay
// unset, which is why the slots that open those dialogs test for null.
void TForm1::failStartup() {
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, requiredFilesMissing(), this);
    QuorvelApplication::requestTerminate();
    created_ = false;
}

// Goes in three stages: the windows and the converter, then the checks that can fail, then what
// writes settings or follows the job list. New code that writes files belongs after the last
// failStartup, so that a failed start leaves the user's files as they were.
void TForm1::FormCreate() {
    centreOnScreen();
    Form_clip = new TForm_clip(*preview_->FFPlayer, this);
    preview_->lendPlayerTo(Form_clip);
    Form_crop = new TForm_crop(this);
    Form_effect = new TForm_effect(*probe_, this);
    // The converter comes first, since run_ takes a reference to it and Form_Convert takes
    // references to both.
    FFVCL = std::make_unique<media::Converter>();
    run_ = new jobs::ConversionRun(*jobList_->jobTree(), *FFVCL, this);
    // The hook reaches run_, the tree and the probe through this window while frames are
    // converted, so none of them may go while the converter is working. closeEvent stops the
    // converter before it closes the probe for that reason.
    FFVCL->SetOnCustomHook([this](media::CustomHookInfo& info) {
        editing::FFVCLCustomHook(info, run_->Tag, *jobList_->jobTree(), *FFVCL, *probe_);
    });
    Form_Convert = new TForm_Convert(*FFVCL, *run_, this);
    Form_Convert->onBackground = [this] { return minimiseToTray(); };
    Form_Convert->onPauseCaption = [this](const QString& caption, bool enabled) {
        QAction* pause = action("Pause1");
        pause->setText(caption);
        pause->setEnabled(enabled);
    };
    Form_Convert->onTray = [this](int image, const QString& hint) {
        TrayIcon1->setImage(image);
        TrayIcon1->setHint(hint);
    };
    // runAfterDone comes after the notice and the commands because it may press Button_SP, start
    // the closing timer, restart or shut down the computer. The notice also needs the run's counts
    // of converted and failed jobs as they stand now.
    Form_Convert->onQueueFinished = [this] {
        notifyRunEnd();
        updateCommands();
        runAfterDone();
        if (onQueueFinished)
            onQueueFinished();
    };

    // The pieces of merged jobs are joined from a timer tick, once the converter has left its working state.
    Timer_merge = new QTimer(this);
    Timer_merge->setObjectName(QStringLiteral("Timer_merge"));
    // The timer repeats, so Timer_mergeTimer has to stop it. When the queue cannot be cleared yet,
    // it leaves the timer running and tries again half a second later.
    Timer_merge->setInterval(500);
    connect(Timer_merge, &QTimer::timeout, this, &TForm1::Timer_mergeTimer);
    connect(run_, &jobs::ConversionRun::joinDue, Timer_merge, qOverload<>(&QTimer::start));

    // The settings window reaches the selection through these callbacks, which look it up anew at
    // each call. The record pointers they return point into the tree's own nodes and are good only
    // while those jobs exist, so they should not be kept.
    TForm_seting::Host host;
    host.catalogue = &catalogue_;
    host.panel = parameters_->boxes();
    host.job = [this]() -> TTree* {
        // job() leads from a feature row to the job it belongs to, so selecting a feature row
        // edits the job's settings. An empty selection gives null.
        const std::vector<JobNode*> selected = jobList_->selectedNodes();
        return selected.empty() ? nullptr : &selected.front()->job()->rec;
    };
    host.jobs = [this] {
        std::vector<TTree*> jobs;
        for (JobNode* job : jobList_->selectedJobs())
            jobs.push_back(&job->rec);
        return jobs;
    };
    host.showJob = [this] { refillPanel(); };
    host.jobChanged = [this] {
        for (JobNode* job : jobList_->selectedJobs())
            jobList_->jobTree()->rowChanged(job);
    };
    host.saveAs = [this] { SaveProfileAs(); };
    Form_seting = new TForm_seting(std::move(host), this);

    std::string missing;
    if (!media::librariesLoaded(catalogueNeeds(), &missing)) {
        std::fprintf(stderr, "quorvel: the media libraries lack %s\n", missing.c_str());
        failStartup();
        return;
    }

    // Must precede the two steps below, as outputFolder() reads the folder from this row.
    outputRow_->load();
    // An unusable folder stays shown as the user chose it (a drive may come back); a run refuses it.
    if (const settings::OutputFolderCheck check = settings::prepareOutputFolder(outputFolder());
        !check.usable())
        jobList_->logNote(check.describe());
    for (const QString& left : jobs::removeRunLeftovers(outputFolder(), settings::exeDir()))
        jobList_->logNote(QStringLiteral("Removed %1, left by a run that was killed").arg(left));

    // Handlers are tried in order, so the specific one, which can tell file, line and reason,
    // stands before the general one. Either way the start fails, because jobs cannot be given a
    // profile without the catalogue.
    try {
        catalogue_.loadBuiltIn(settings::formatDatPath());
    } catch (const profiles::FormatDatError& e) {
        std::fprintf(stderr, "quorvel: %s:%d: %s\n", qPrintable(settings::formatDatPath()), e.line(),
                     qPrintable(e.reason()));
        failStartup();
        return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        failStartup();
        return;
    }
    // User profiles join the built-in ones before the menu is rebuilt and a default is picked, so
    // that both steps see the whole catalogue.
    catalogue_.joinUserProfiles(settings::IniFile(settings::userIniPath()));
    profilePane_->rebuildProfileMenu();
    profilePane_->selectDefaultProfile();
    // Only once start-up has succeeded: creating the preferences writes Setup.ini, which a failed start
    // leaves alone.
    Form_Preferences = new TForm_Preferences(this);
    Form_Preferences->onAfterDoneChange = [this](int index) { setAfterDoneChoice(index); };
    Form_About = new TForm_About(this);
    updates_ = new UpdateCheck(this);
    updates_->setUpdateNowButton(Form_Preferences->Button_now);
    updates_->interactive = [this] { return Form_Preferences->isShowing(); };
    Form_Preferences->onUpdateNow = [this] { updates_->check(); };
    // The next job number is passed as a function, since it grows while the program runs and the
    // keeper needs the value of the moment.
    keeper_ = new jobs::JobListKeeper(
        *jobList_->jobTree(), settings::jobListPath(), [this] { return jobList_->nextJobId(); }, this);
    keeper_->onNote = [this](const QString& text) { jobList_->logNote(text); };
    // A list kept by a run that did not end properly is left as it is until the user has answered.
    keptListFound_ = QFile::exists(keeper_->path());
    if (!keptListFound_)
        keeper_->start();
    created_ = true;
}

// A spontaneous show comes from the window system, for instance when a minimised window is
// restored, and is skipped. A show() from the program itself, such as the one in restoreFromTray,
// runs FormShow again.
void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow() {
    if (!created_)
        return;
    QCoreApplication::processEvents();
    // A settings error must not keep the window from opening. It is shown, updateCheckDue_ keeps
    // the value it had, and the kept job list is still offered.
    try {
        const settings::IniFile setup(settings::setupIniPath());
        const int interval = shell::updateIntervalDays(
            setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Autoupdate"), 1));
        const shell::DayCount day = shell::countShowDay(setup, QDate::currentDate(), interval);
        // Both must hold: the day count says a check is due, and the Update switch, on when the
        // key is absent, allows it.
        updateCheckDue_ =
            day.checkDue && setup.readBool(QStringLiteral("Setup"), QStringLiteral("Update"), true);
    } catch (const std::exception& e) {
        QuorvelApplication::showError(e);
    }
    centreOnScreen();
    // Queued: the question and the check may show boxes, which must not run inside the show event; the check
    // waits on the network. The question about a kept job list comes first.
    const bool offer = keptListFound_;
    const bool check = updateCheckDue_;
    if (offer || check)
        QTimer::singleShot(0, this, [this, offer, check] {
            if (offer)
                offerKeptJobList();
            if (check)
                updates_->check();
        });
}

// The flag is cleared before the box opens, because the box runs its own event loop and a second
// show could otherwise ask again. The file is deleted when it cannot be read, holds no jobs or is
// declined; after Yes it stays until the keeper takes it over. The keeper starts in every case,
// and must not start sooner, or it could overwrite the list being asked about.
void TForm1::offerKeptJobList() {
    if (!keptListFound_)
        return;
    keptListFound_ = false;
    const QString path = keeper_->path();
    jobs::KeptList kept;
    QString why;
    bool restore = false;
    if (!jobs::loadJobList(path, &kept, &why))
        jobList_->logNote(QStringLiteral("The job list kept in %1 was not restored: %2")
                              .arg(QDir::toNativeSeparators(path), why));
    else if (!kept.jobs.empty())
        restore = platform::showMessage(platform::MsgKind::Confirmation, platform::MsgButtons::YesNo,
                                        KeptListQuestion, this) == platform::MsgResult::Yes;
    if (restore)
        jobList_->restoreJobs(kept);
    else
        QFile::remove(path);
    // From here on the file follows the list.
    keeper_->start();
}

void TForm1::closeEvent(QCloseEvent* event) {
    TrayIcon1->hide();
    preview_->FFPlayer->player().SetAudioVolume(0);
    preview_->FFPlayer->player().Stop();
    // Setting Tag to -1 marks the run as shut down, so a second close event skips this block.
    if (run_ && run_->Tag != -1) {
        try {
            run_->detach();
            run_->Tag = -1;
            // True makes the stop wait for the worker, whose frame hook may be reading through the
            // probe; only then can the probe be closed.
            FFVCL->StopConversion(true);
            probe_->Close();
        } catch (const std::exception&) {
            // A failure here is only signalled by a beep: the event is accepted all the same, so
            // the window can still be closed.
            QApplication::beep();
        }
    }
    event->accept();
}

QString TForm1::outputFolder() const {
    return outputRow_->folder();
}

void TForm1::N5671Click() {
    if (Form_Preferences)
        Form_Preferences->exec();
}

void TForm1::About1Click() {
    if (!Form_About)
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        Form_About->move(s.x() + s.width() / 2 - Form_About->width() / 2,
                         s.y() + s.height() / 2 - Form_About->height() / 2);
    }
    Form_About->exec();
}

void TForm1::bringToFront() {
    std::fprintf(stderr, "quorvel: brought to the front by a second start\n");
    // During the splash the window is not shown yet; it comes up active by itself.
    if (!isVisible() && !isMinimized())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::profile_barPressed() {
    if (jobList_->hasSelection()) {
        profilePane_->popupProfileMenu(55, true);
        return;
    }
    platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok,
                          QStringLiteral("Please select files which you want to make changes."), this);
    // No menu opens on this path, so the bar is put back to its normal look here.
    profilePane_->profile_bar->setLook(profiles::ProfileBar::Look::Normal);
}

// ApplyProfile leaves SuppressTreeChange set, so both ways out of this method must clear it, or
// later selections and edits would be ignored. The choice is remembered only when at least one job
// took the profile.
void TForm1::PROMENUClick(int index, const QString& caption, const profiles::LastClick& clicked) {
    if (!jobList_->hasSelection()) {
        jobList_->SuppressTreeChange = false;
        return;
    }
    if (ApplyProfile(index) > 0)
        profilePane_->confirmChoice(index, caption, clicked);
    jobList_->Tree1->viewport()->update();
    jobList_->SuppressTreeChange = false;
    setProfileSettingsEnabled(true);
}

// Returns how many jobs took the profile, and 0 for an empty selection or an invalid index. The
// panel is filled once per job, so after three jobs it shows the third and the result is 3.
int TForm1::ApplyProfile(int index) {
    // Left set: the profile menu's choice clears it once the profile is remembered.
    jobList_->SuppressTreeChange = true;
    if (jobList_->selectedNodes().empty() || !catalogue_.isValidIndex(index))
        return 0;
    const std::vector<JobNode*> applied = jobList_->applyProfile(index);
    for (JobNode* job : applied) {
        tracks::refreshTracksRow(*jobList_->jobTree(), job);
        parameters_->FillPanel(catalogue_.at(index), job->rec);
        jobList_->jobTree()->rowChanged(job);
    }
    jobList_->Tree1->viewport()->update();
    setProfileSettingsEnabled(true);
    return static_cast<int>(applied.size());
}

// The button and the menu action open the same settings, so they are switched together here.
void TForm1::setProfileSettingsEnabled(bool enabled) {
    jobList_->Button_set->setEnabled(enabled);
    action("ProfileSettings1")->setEnabled(enabled);
}

void TForm1::showNoJobInPanel() {
    parameters_->clearPanel();
    setProfileSettingsEnabled(false);
}

// A null job and one whose profile index is not in the catalogue are treated alike: the panel is
// cleared and the settings command goes off, so catalogue_.at is reached only with a valid index.
void TForm1::showJobInPanel(JobNode* job) {
    if (!job || !catalogue_.isValidIndex(job->rec.ProfileIndex)) {
        showNoJobInPanel();
        return;
    }
    setProfileSettingsEnabled(true);
    parameters_->FillPanel(catalogue_.at(job->rec.ProfileIndex), job->rec);
}

void TForm1::refillPanel() {
    // Filling the boxes must not count as the user's edit. The rollback restores the previous
    // value rather than false, so this also works inside a caller that has already set the flag.
    const QScopedValueRollback<bool> quiet(jobList_->SuppressTreeChange, true);
    const std::vector<JobNode*> selected = jobList_->selectedNodes();
    showJobInPanel(selected.empty() ? nullptr : selected.front()->job());
}

void TForm1::Tree1Change() {
    if (jobList_->SuppressTreeChange)
        return;
    const std::vector<JobNode*> selected = jobList_->selectedNodes();
    if (selected.empty()) {
        showNoJobInPanel();
        return;
    }
    // With several rows selected the panel keeps what it shows; a change then writes only the changed box.
    if (selected.size() > 1)
        return;
    const QScopedValueRollback<bool> quiet(jobList_->SuppressTreeChange, true);
    // The preview follows the selected row itself, which may name its own file and audio stream,
    // while the panel below follows the job that row belongs to.
    const jobs::JobListPane::PreviewSource source = jobs::JobListPane::previewSourceOf(*selected.front());
    preview_->showSource(source.file, source.audioStream);
    // Also when the source can no longer be read: a panel left showing another job would write that job's
    // values into this one at the next change.
    showJobInPanel(selected.front()->job());
}

// write works on plain records and returns those it changed, whereas rowChanged needs tree nodes,
// so the records are matched back to their nodes by address. The single-selection flag counts
// rows, not jobs: two selected feature rows count as several even when they share a job.
void TForm1::Video_sizeChange(QObject* sender) {
    if (jobList_->SuppressTreeChange)
        return;
    const std::vector<JobNode*> selected = jobList_->selectedNodes();
    std::vector<TTree*> jobs;
    for (JobNode* job : jobList_->selectedJobs())
        jobs.push_back(&job->rec);
    for (TTree* changed : parameters_->write(sender, jobs, selected.size() == 1, catalogue_))
        for (JobNode* job : jobList_->selectedJobs())
            if (&job->rec == changed)
                jobList_->jobTree()->rowChanged(job);
}

void TForm1::Button_setClick() {
    if (jobList_->selectedNodes().empty())
        return;
    Form_seting->exec();
}

void TForm1::SaveProfileAs() {
    const std::vector<JobNode*> selected = jobList_->selectedNodes();
    // A feature row stands for its job.
    if (!selected.empty())
        profilePane_->saveProfileAs(selected.front()->job()->rec);
}

void TForm1::TracksClick() {
    if (!action("Tracks1")->isEnabled())
        return;
    JobNode* row = tracks::editTracks(this, *jobList_->jobTree(), jobList_->selectedNodes());
    if (!row)
        return;
    // The parent is expanded first, as a row inside a collapsed branch would be selected out of
    // sight.
    jobList_->Tree1->expand(jobList_->jobTree()->indexOf(row).parent());
    jobList_->selectRow(row);
}

void TForm1::FitToSizeClick() {
    if (!action("FitToSize1")->isEnabled())
        return;
    if (editing::fitToSize(this, *jobList_->jobTree(), jobList_->selectedNodes()) == 0)
        return;
    // The new "Size limit" rows in view.
    for (JobNode* job : jobList_->selectedJobs())
        jobList_->Tree1->expand(jobList_->jobTree()->indexOf(job));
}

void TForm1::button_clipClick() {
    editing::clipSelectedJob(*jobList_, *Form_clip, *preview_->FFPlayer);
}

void TForm1::Button_CropClick() {
    editing::cropSelectedJob(*jobList_, *Form_crop, *preview_->FFPlayer);
}

void TForm1::button_effectClick() {
    editing::addEffectToSelectedJob(*jobList_, *Form_effect, *preview_->FFPlayer, *probe_);
}

// ApplyProfile acts on whatever is selected when mergeJobs calls it back, and the second callback
// carries the total time to the preview. A false result means the list was not rebuilt, so the
// preview, panel and commands are left alone.
void TForm1::button_mergeClick() {
    const bool rebuilt = merge::mergeJobs(
        *jobList_, Form_Merge, this, [this] { ApplyProfile(profilePane_->currentProfileIndex()); },
        [this](const QString& text) { preview_->setTotalTime(text); });
    if (!rebuilt)
        return;
    // The row the rebuild selected gets its preview, as a click on it would.
    Tree1Change();
    jobList_->Tree1->viewport()->update();
    updateCommands();
}
