// The main window's run: the checks before it, the conversion window, the joins of merged jobs, what
// "After Done" asks for, the tray during the run, and the end asked for by Exit or a signal.
#include "shell/MainWindow.h"

#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListKeeper.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OutputFolderRow.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "platform/Tray.h"
#include "prefs/Preferences.h"
#include "prefs/PreferencesWindow.h"
#include "preview/PreviewPane.h"
#include "preview/PreviewPlayer.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "settings/OutputFolder.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

const QString ErrorId01 = QStringLiteral("                    Error ID=01                    ");
const QString MergeError = QStringLiteral("          Merge Error!          ");

} // namespace

void TForm1::setAfterDoneChoice(int index) {
    if (index < 0 || index > 5)
        return;
    afterDone_ = index;
    for (QAction* a : afterDoneGroup_->actions())
        if (a->data().toInt() == index)
            a->setChecked(true);
    if (Form_Preferences)
        Form_Preferences->ComboBox1->setCurrentIndex(index);
}

void TForm1::notifyRunEnd() {
    if ((!inTray_ && QApplication::activeWindow()) || run_->Converted + run_->Failed == 0)
        return;
    platform::desktop().notify(jobs::runEndSummary(run_->Converted, run_->Failed), outputFolder(),
                               outputFolder());
}

void TForm1::runAfterDone() {
    switch (afterDone_) {
    case 1:
        Form_Convert->Button_SPClick();
        Timer_close->start();
        break;
    case 2:
        openDestination();
        break;
    case 3:
        Form_Convert->Button_SPClick();
        openDestination();
        Timer_close->start();
        break;
    case 4:
        platform::desktop().restart();
        break;
    case 5:
        platform::desktop().shutDown();
        break;
    default:
        break;
    }
}

void TForm1::openDestination() {
    outputRow_->openDestination(run_ ? run_->LastOutputFile : QString());
}

bool TForm1::minimiseToTray() {
    if (!TrayIcon1->available()) {
        // No notification area: minimise instead, and the run goes on as before.
        showMinimized();
        Form_Convert->showMinimized();
        return false;
    }
    inTray_ = true;
    TrayIcon1->show();
    Form_Convert->hide();
    // A hidden modal window would still block the tray icon and its menu.
    Form_Convert->setWindowModality(Qt::NonModal);
    hide();
    return true;
}

void TForm1::restoreFromTray() {
    if (!inTray_)
        return;
    inTray_ = false;
    TrayIcon1->hide();
    show();
    if (Form_Convert->openForRun()) {
        Form_Convert->backgrounded = false;
        Form_Convert->setWindowModality(Qt::ApplicationModal);
        Form_Convert->raise();
        QCoreApplication::processEvents();
        Form_Convert->show();
        Form_Convert->raise();
        Form_Convert->activateWindow();
    }
}

void TForm1::Exit2Click() {
    if (!Form_Convert->openForRun()) {
        close();
        return;
    }
    if (run_->Tag == 1) {
        // A run the user paused stays paused when the question is answered Cancel.
        const bool wasRunning = !FFVCL->Paused();
        FFVCL->PauseConversion();
        if (platform::showMessage(
                platform::MsgKind::Warning, platform::MsgButtons::OkCancel,
                QStringLiteral("Are you sure to stop converting?\rUnfinished-conversion file "
                               "in some formats cannot be played properly."),
                this) != platform::MsgResult::Ok) {
            if (wasRunning)
                FFVCL->ResumeConversion();
            return;
        }
        Form_Convert->Timer1->stop();
        run_->stopMerge();
        FFVCL->StopConversion(false);
    }
    // Already answered: the window closes without asking again, and the program ends when it was in the
    // tray.
    Form_Convert->backgrounded = true;
    Form_Convert->close();
}

void TForm1::stopOnSignal() {
    if (endAfterRun_)
        return;
    endAfterRun_ = true;
    endForSignal(0);
}

void TForm1::endForSignal(int tries) {
    // A box or window open over the others would hold the program: each is closed first, and the rest waits
    // until it has returned. One that keeps coming back is left to the quit.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != Form_Convert && tries < 20) {
        modal->close();
        QTimer::singleShot(50, this, [this, tries] { endForSignal(tries + 1); });
        return;
    }
    if (Form_Convert->openForRun()) {
        if (run_->Tag == 1) {
            Form_Convert->Timer1->stop();
            run_->stopMerge();
            FFVCL->StopConversion(false);
        }
        // StartRun waits for the converter once the window has closed, and ends the program.
        Form_Convert->backgrounded = true;
        Form_Convert->close();
        return;
    }
    close();
    QCoreApplication::quit();
}

bool TForm1::outputFolderReady() {
    bool needed = false;
    for (int i = 0; i < jobList_->jobTree()->topLevelCount() && !needed; ++i)
        needed = jobs::convertible(*jobList_->jobTree()->topLevel(i));
    if (!needed)
        return true;
    const settings::OutputFolderCheck check = settings::prepareOutputFolder(outputFolder());
    if (check.usable())
        return true;
    // The fixed error text alone does not say what to mend: name the folder and the cause too.
    jobList_->logNote(check.describe());
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                          ErrorId01 + QLatin1Char('\n') + check.sentence(), this);
    return false;
}

bool TForm1::tellMergeLosses(QWidget* parent) {
    const QStringList lines = run_->Merge.untoldLosses();
    if (lines.isEmpty())
        return false;
    for (const QString& line : lines)
        jobList_->logNote(line);
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                          MergeError + QLatin1Char('\n') + lines.join(QLatin1Char('\n')), parent);
    return true;
}

jobs::BuildSettings TForm1::runSettings() const {
    const settings::IniFile setup(settings::setupIniPath());
    jobs::BuildSettings settings;
    settings.outputFolder = outputFolder();
    settings.exeDir = settings::exeDir();
    settings.clipAccuracy = setup.readBool(QStringLiteral("Setup"), QStringLiteral("ClipMode"), true);
    return settings;
}

void TForm1::Timer_mergeTimer() {
    // The run's window closed while the tick was due.
    if (run_->Tag != 1) {
        Timer_merge->stop();
        return;
    }
    switch (run_->queueJoins(runSettings(), jobList_->nextJobId())) {
    case merge::JoinsQueued::ClearRefused:
        return;
    case merge::JoinsQueued::Failed:
        Timer_merge->stop();
        if (!tellMergeLosses(Form_Convert))
            platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, MergeError,
                                  Form_Convert);
        Form_Convert->showFinished();
        jobList_->Tree1->viewport()->update();
        updateCommands();
        Form_Convert->close();
        return;
    case merge::JoinsQueued::Ok:
        break;
    }
    Timer_merge->stop();
    // The merged jobs that lost a piece are left out; the others are joined.
    tellMergeLosses(Form_Convert);
    FFVCL->SetPreviewBitmap(false);
    Form_Convert->PREVIEW_CHECK->setEnabled(false);
    FFVCL->StartTask();
}

void TForm1::StartRun() {
    if (!outputFolderReady())
        return;
    // A crash during the run must not lose what was changed just before it.
    if (keeper_)
        keeper_->flush();
    const settings::IniFile setup(settings::setupIniPath());
    const jobs::BuildSettings settings = runSettings();
    QStringList skipped;
    for (int i = 0; i < jobList_->jobTree()->topLevelCount(); ++i) {
        const JobNode* job = jobList_->jobTree()->topLevel(i);
        if (const QString why = jobs::skipReason(*job); !why.isEmpty()) {
            skipped << job->rec.Caption;
            jobList_->logLine(QStringLiteral("Skipped: %1: %2").arg(job->rec.Caption, why));
        }
    }
    if (skipped.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(jobs::skippedSummary(QStringLiteral("Skipped"), skipped));
    switch (run_->buildQueue(settings)) {
    case jobs::ConversionRun::Queued::ClearRefused:
        return;
    case jobs::ConversionRun::Queued::TaskFailed:
        run_->endMerge();
        std::fprintf(stderr, "quorvel: %s\n", FFVCL->LastErrorMessage().c_str());
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, ErrorId01, this);
        return;
    case jobs::ConversionRun::Queued::Ok:
        break;
    }
    // Merged jobs with an input that cannot be read are left out of the run.
    tellMergeLosses(this);
    YCLButton_RUN->setEnabled(false);
    // The preview would play on behind the conversion window with nobody to stop it.
    if (!preview_->FFPlayer->player().IsPaused())
        preview_->YCLButton_pauseClick();
    FFVCL->SetSimultaneousTasks(prefs::readPreferences(setup).simultaneous);
    Form_Convert->resetForRun();
    probe_->Close();
    // The old-film texture must be there before anything is converted; the frame hook reads it from the
    // probe for as long as the run lasts.
    const bool film =
        probe_->Open(settings::fileNameStd(settings::exeDir() + QStringLiteral("data/oldfilm.dat")));
    if (!film) {
        probe_->Close();
        FFVCL->ReleaseOutputFiles();
        run_->endMerge();
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QString::fromLatin1(settings::RequiredFilesMissing), this);
        updateCommands();
        return;
    }
    if (FFVCL->QueuedTaskCount() > 0) {
        TrayIcon1->setImage(0);
        TrayIcon1->setHint(QStringLiteral("Converting..."));
        const int mode = setup.readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3);
        FFVCL->SetThreadPriority(static_cast<media::ThreadPriority>(std::clamp(mode, 0, 5)));
        QCoreApplication::processEvents();
        Form_Convert->adjustSize();
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        Form_Convert->move(screen.x() + screen.width() / 2 - Form_Convert->width() / 2,
                           screen.y() + screen.height() / 2 - Form_Convert->height() / 2);
        Form_Convert->runModal();
        // A stop from the tray does not wait for the worker, whose frame hook may still be reading the
        // old-film texture through the probe closed below.
        if (FFVCL->Working())
            FFVCL->StopConversion(true);
        // A stopped queue has deleted its unstarted outputs already; a window closed before starting has not.
        FFVCL->ReleaseOutputFiles();
    }
    probe_->Close();
    // The pieces go whatever the outcome.
    Timer_merge->stop();
    run_->endMerge();
    if (inTray_ || endAfterRun_) {
        run_->resetUnfinishedJobs();
        inTray_ = false;
        close();
        // Closing a hidden window is not the last window closing, so the program is ended here.
        QCoreApplication::quit();
        return;
    }
    run_->resetUnfinishedJobs();
    updateCommands();
}
