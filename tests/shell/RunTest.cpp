/*
 * Real media made with ffmpeg is pushed through whole runs of the main window, and the job
 * records, parameter panel, progress window, tray and output files are checked against what the
 * user should see. StartRun comes back only when the progress window is left, so whatever a test
 * does during a run is hooked up beforehand: slots on ConversionRun::progress act in the middle of
 * it, and onQueueFinished posts the button press that closes the window. Message box texts gather
 * in messages, and tests that need a particular answer install their own responder. TrayRun adds a
 * fake notification area, whose factory has to be in place before the window is made.
 */
#include "../platform/RecordingDesktop.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "editing/EffectHook.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OutputFolderRow.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "platform/MessageBox.h"
#include "platform/StopSignals.h"
#include "platform/Tray.h"
#include "profiles/ListRule.h"
#include "profiles/ParameterPanel.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"
#include "shell/Startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

namespace {

// Tiny media made with the ffmpeg command line, once per test run.
QString fixture(const QString& name, const QStringList& args) {
    // The folder is shared by the tests and outlives the process. The name alone decides whether a
    // clip is made, so changed arguments under an old name have no effect until the old file is
    // deleted.
    const QString dir = QStringLiteral(QUORVEL_FIXTURE_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        // Tests run as parallel processes: write under a name of this process's own, then rename.
        const QString part = dir + QStringLiteral("/%1.").arg(QCoreApplication::applicationPid()) + name;
        QProcess p;
        // The temporary name keeps the real one at its end, for example 4711.clip.mp4 for process
        // 4711, because ffmpeg picks the container from the extension. The -y lets it overwrite
        // what an earlier process with the same number left behind.
        p.start(QStringLiteral("ffmpeg"),
                QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} << args
                                                                                                 << part);
        p.waitForFinished(60000);
        // QFile::rename does not replace an existing file. When another process has finished the
        // same clip first, the rename fails, this copy is dropped and the other one is used.
        if (!QFile::rename(part, path))
            QFile::remove(part);
    }
    // The path comes back even if ffmpeg could not make the file; the caller then notices when the
    // clip cannot be added.
    return path;
}

// One second of 320x240 H.264 at 25 frames per second with AAC sound. Tests rely on these values,
// such as the width of 320 and the duration text 00:00:01, so a change here has to be followed
// there.
QString videoClip() {
    return fixture(QStringLiteral("clip.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f",
                                                "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                                "1", "-c:v", "libx264", "-c:a", "aac", "-shortest"});
}

// One second of sound without any picture, so that a video profile does not fit it.
QString song() {
    return fixture(QStringLiteral("song.mp3"),
                   {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100", "-t", "1"});
}

// Reads one field of the first video stream, for example "320" for stream=width. The output
// options strip section wrappers and key names so that only the value is left; a failed probe
// gives an empty string.
QString probeValue(const QString& path, const QString& entry) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", entry,
                                        "-of", "default=noprint_wrappers=1:nokey=1", path});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// TrayRun derives from this suite too, so anything set up here would also apply to the tray tests.
class Run : public ProgramFolderTest {};

TEST_F(Run, AddingFilesMakesJobsWithTheDefaultProfile) {
    // The name has a video extension while the content is plain text, so it is the content that
    // gets the file refused.
    QFile bad(dir.filePath(QStringLiteral("notes.avi")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no video");
    bad.close();

    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({videoClip(), song(), bad.fileName()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 2) << "the unreadable file is skipped";
    EXPECT_FALSE(w.jobList()->mmoLog->toPlainText().isEmpty()) << "and its error is logged";
    EXPECT_TRUE(messages.isEmpty()) << "without a message";

    const TTree& video = tree.topLevel(0)->rec;
    EXPECT_EQ(video.JobID, 0);
    EXPECT_EQ(video.Caption, QStringLiteral("clip.mp4"));
    EXPECT_EQ(video.DurationText, QStringLiteral("00:00:01"));
    EXPECT_TRUE(video.SizeText.endsWith(QStringLiteral(" KB")));
    EXPECT_EQ(video.SourceWidth, 320);
    EXPECT_EQ(video.ProfileName, w.catalogue().at(w.profilePane()->currentProfileIndex()).Name);
    EXPECT_EQ(video.State, QStringLiteral("Ready"));
    const TTree& audio = tree.topLevel(1)->rec;
    EXPECT_EQ(audio.JobID, 1);
    EXPECT_FALSE(audio.HasVideo);
    EXPECT_EQ(audio.ProfileName, QStringLiteral("---")) << "a video profile does not fit a sound file";
    EXPECT_EQ(audio.State, QStringLiteral("---"));
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{tree.topLevel(1)})
        << "only the last added is selected";
    EXPECT_TRUE(w.jobList()->MAIN_LOGO->isHidden());

    // The panel shows the selected job's values among its profile's choices; a change writes the job.
    EXPECT_EQ(w.parameters()->Video_size->count(), 0) << "the sound file has no profile";
    // ClearAndSelect with Rows does what a plain click on a row does. No events are processed
    // before the panel is read, so the panel has to follow the selection at once.
    w.jobList()->Tree1->selectionModel()->select(
        tree.indexOf(tree.topLevel(0)), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const TFormat& profile = w.catalogue().at(w.profilePane()->currentProfileIndex());
    EXPECT_EQ(w.parameters()->Video_size->currentText(), profiles::sizeItem(profile.Width, profile.Height));
    // Records hold bits per second and the boxes show kbps: 2000000 appears as "2000 kbps".
    EXPECT_EQ(w.parameters()->video_quality->currentText(),
              QStringLiteral("%1 kbps").arg(profile.Video_Bitrate / 1000));
    EXPECT_EQ(w.parameters()->Audio_SampleRate->currentText(),
              QStringLiteral("%1 Hz").arg(profile.Sample_Rate));
    ASSERT_GT(w.parameters()->video_quality->count(), 1);
    // Picks an entry that differs from the current one, because setting a combo box to the index
    // it already has emits no change signal and nothing would be written to the job.
    const int other = w.parameters()->video_quality->currentIndex() == 0 ? 1 : 0;
    w.parameters()->video_quality->setCurrentIndex(other);
    // Works back from the entry's text to the stored value: "1500 kbps" is cut at the space to
    // 1500 and times 1000 gives 1500000.
    EXPECT_EQ(tree.topLevel(0)->rec.Video_Bitrate,
              w.parameters()->video_quality->itemText(other).section(QLatin1Char(' '), 0, 0).toLongLong() *
                  1000);
    w.parameters()->Audio_Volume->setCurrentText(QStringLiteral("50"));
    EXPECT_EQ(tree.topLevel(0)->rec.Volume, 50);
    // A volume of -1 is what an untouched job holds; the panel shows it as "Keep original volume".
    EXPECT_EQ(tree.topLevel(1)->rec.Volume, -1) << "only the selected job changes";

    w.jobList()->CheckAll(false);
    EXPECT_EQ(tree.topLevel(0)->check, Qt::Unchecked);
    // The logo takes the place of an empty list: it was hidden once jobs came in and has to return
    // when the last one is gone.
    w.jobList()->ClearJobs();
    EXPECT_EQ(tree.topLevelCount(), 0);
    EXPECT_FALSE(w.jobList()->MAIN_LOGO->isHidden());
}

// Files an add leaves out and checked jobs a run leaves out are named in the status bar, with the reasons in
// the log the Log button shows; no box interrupts either.
TEST_F(Run, WhatIsLeftOutIsNamedAndTheLogSaysWhy) {
    QFile bad(dir.filePath(QStringLiteral("notes.avi")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no video");
    bad.close();
    // A single PNG frame is something ffmpeg can open, unlike the text file, so it has to be
    // turned away for a reason of its own.
    const QString still = fixture(QStringLiteral("still.png"),
                                  {"-f", "lavfi", "-i", "color=c=red:size=64x48", "-frames:v", "1"});
    TForm1 w;
    // A child widget counts as visible only when its window is shown, so the checks on the log
    // need this.
    w.show();
    w.jobList()->addPaths({videoClip(), bad.fileName(), still, song()});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 2) << "the clip and the song";
    // The status bar gives bare names in the order they were added; the full paths are left to the
    // log.
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Not added (see Log): notes.avi, still.png"));
    EXPECT_FALSE(w.jobList()->mmoLog->isVisible()) << "the log waits to be asked for";
    w.jobList()->LogButton->click();
    EXPECT_TRUE(w.jobList()->mmoLog->isVisible());
    const QString added = w.jobList()->mmoLog->toPlainText();
    EXPECT_TRUE(added.contains(
        QStringLiteral("Not added: \"%1\" is a still picture, not a video or sound file").arg(still)))
        << qPrintable(added);
    EXPECT_TRUE(added.contains(QStringLiteral("Not added: ")) && added.contains(bad.fileName()));

    // When the queue ends, Button_SP reads "Finish" and pressing it leaves the window, which lets
    // StartRun return. The press is posted with a zero timer so that the code calling this handler
    // has finished before the window closes.
    w.onQueueFinished = [&] {
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    // The song is checked like the clip but has no profile, so the run takes the clip alone and
    // has to say what it passed over.
    w.StartRun();
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.State, QStringLiteral("Done"));
    EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Skipped (see Log): song.mp3"));
    EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(QStringLiteral(
        "Skipped: song.mp3: it has sound only and the profile makes video; choose an audio profile for it")));
    EXPECT_TRUE(messages.isEmpty());

    // A later add that leaves nothing out clears the line.
    w.jobList()->addPaths({videoClip()});
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty());
}

TEST_F(Run, PanelShowsEachJobsOwnValuesAndSeveralSelectedJobsTakeOnlyTheChangedBox) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({videoClip(), song(), videoClip()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 3);
    // These are references into the nodes, so each later check reads the very record that the
    // panel writes to.
    TTree& a = tree.topLevel(0)->rec;
    const TTree& sound = tree.topLevel(1)->rec;
    TTree& b = tree.topLevel(2)->rec;
    const TFormat& profile = w.catalogue().at(w.profilePane()->currentProfileIndex());
    // Replaces the selection with a single row, so the panel has exactly one job to show and to
    // change.
    auto click = [&](int row) {
        w.jobList()->Tree1->selectionModel()->select(tree.indexOf(tree.topLevel(row)),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    };

    // File A gets 15 fps, a volume and an aspect of its own.
    click(0);
    // On a box that cannot be edited, setCurrentText picks the matching entry and does nothing if
    // there is none. The assert after these lines makes sure that the frame rate was really taken
    // before anything is built on it.
    w.parameters()->Video_FrameRate->setCurrentText(QStringLiteral("15 fps"));
    w.parameters()->Audio_Volume->setCurrentText(QStringLiteral("200"));
    w.parameters()->AspectRatio->setCurrentText(QStringLiteral("16:9"));
    ASSERT_DOUBLE_EQ(a.Frame_Rate, 15);
    EXPECT_EQ(a.Volume, 200);
    EXPECT_EQ(a.AspectRatio, QStringLiteral("16:9"));

    // File B shows its own values, not what A was given.
    click(2);
    // B was never changed, so its boxes must agree with the profile it was added with.
    EXPECT_EQ(w.parameters()->Video_FrameRate->currentText(), profiles::frameRateItem(profile.Frame_Rate));
    EXPECT_EQ(w.parameters()->Audio_Volume->currentText(), QStringLiteral("Keep original volume"));
    EXPECT_EQ(w.parameters()->AspectRatio->currentText(), QStringLiteral("Auto"));
    EXPECT_TRUE(w.jobList()->Button_set->isEnabled());

    // Select All, then a bit rate: every job with a profile takes it, and nothing else of the panel.
    w.findChild<QAction*>(QStringLiteral("SelectAll1"))->trigger();
    ASSERT_EQ(w.jobList()->selectedNodes().size(), 3u);
    // Both jobs now share one set of boxes but differ in frame rate, volume and aspect. If the
    // whole panel were written instead of the changed box, one of them would take over the other's
    // values.
    w.parameters()->video_quality->setCurrentText(QStringLiteral("2000 kbps"));
    for (const TTree* job : {&a, &b}) {
        EXPECT_EQ(job->Video_Bitrate, 2000000) << job->JobID;
        // The estimated size is worked out from the duration and both bit rates, so it goes stale
        // unless it is computed again with each change of a rate.
        EXPECT_EQ(job->EstimatedSize,
                  jobs::estimatedSizeText(job->Duration, job->Audio_Bitrate, job->Video_Bitrate));
        EXPECT_EQ(job->State, QStringLiteral("Ready"));
    }
    EXPECT_DOUBLE_EQ(a.Frame_Rate, 15) << "A keeps its frame rate";
    EXPECT_EQ(a.Volume, 200);
    EXPECT_EQ(a.AspectRatio, QStringLiteral("16:9"));
    EXPECT_DOUBLE_EQ(b.Frame_Rate, profile.Frame_Rate);
    EXPECT_EQ(b.Volume, -1);
    EXPECT_EQ(sound.ProfileName, QStringLiteral("---"));
    EXPECT_EQ(sound.Video_Bitrate, 0) << "a job without a profile takes nothing";
    EXPECT_EQ(sound.State, QStringLiteral("---"));

    // One job again: the panel shows all of A's values, and a change of one box keeps the others.
    click(0);
    EXPECT_EQ(w.parameters()->Video_FrameRate->currentText(), QStringLiteral("15 fps"));
    EXPECT_EQ(w.parameters()->video_quality->currentText(), QStringLiteral("2000 kbps"));
    EXPECT_EQ(w.parameters()->Audio_Volume->currentText(), QStringLiteral("200"));
    EXPECT_EQ(w.parameters()->AspectRatio->currentText(), QStringLiteral("16:9"));
    w.parameters()->audio_quality->setCurrentText(QStringLiteral("64 kbps"));
    EXPECT_EQ(a.Audio_Bitrate, 64000);
    EXPECT_DOUBLE_EQ(a.Frame_Rate, 15);
    EXPECT_EQ(a.Volume, 200);
    EXPECT_EQ(a.Video_Bitrate, 2000000);
    // The click on A ended the group selection, so B must keep the audio bit rate of its profile
    // although it took the video bit rate a moment ago.
    EXPECT_EQ(b.Audio_Bitrate, profile.Audio_Bitrate);

    // The sound file has no profile: an empty panel and no settings window.
    click(1);
    EXPECT_EQ(w.parameters()->Video_size->count(), 0);
    EXPECT_EQ(w.parameters()->audio_quality->count(), 0);
    EXPECT_FALSE(w.jobList()->Button_set->isEnabled());
    EXPECT_FALSE(w.findChild<QAction*>(QStringLiteral("ProfileSettings1"))->isEnabled());
}

TEST_F(Run, VolumeBoxShowsItsLongestChoiceWhole) {
    // In the program's own look, whose style and fonts decide the widths.
    applyLook(*qApp);
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    // Lets the pending show and layout events run, so that the box has its final width when it is
    // measured.
    QCoreApplication::processEvents();
    QComboBox* box = w.parameters()->Audio_Volume;
    QStyleOptionComboBox opt;
    // Copies the box's size, state and font metrics into the option; the style needs them to place
    // the parts of the box.
    opt.initFrom(box);
    const QRect text =
        box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
    // The edit field is what remains for text once frame and arrow are taken off, so it is this
    // width and not the whole box's that must hold the longest entry.
    EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance(QStringLiteral("Keep original volume")));
}

TEST_F(Run, ConvertsCheckedJobsReportsAFailureAndGoesOn) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    // The jobs get the ids 0 to 4 in this order. Job 1 is the song without a profile, so tasks can
    // come only from 0, 2, 3 and 4.
    w.jobList()->addPaths({videoClip(), song(), videoClip(), videoClip(), videoClip()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 5);
    // Job 2 cannot be encoded: H.264 takes no odd picture width.
    TTree& broken = tree.topLevel(2)->rec;
    broken.Width = 321;
    broken.Height = 240;
    broken.AspectRatio = QStringLiteral("4:3");
    // Job 3 is unchecked and never converted.
    tree.setChecked(tree.topLevel(3), false);

    std::vector<QString> seen;
    // The signal carries the position in the run, not a job id, and TaskJobIDs translates it. With
    // tasks "0", "2", "4", task 1 is job 2.
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, [&](int task) {
        const JobNode* job = tree.findByJobID(w.run().TaskJobIDs.value(task).toInt());
        if (job)
            seen.push_back(job->rec.State);
    });
    QString finalCaption;
    // Caption and buttons are read here because this is the last moment before the press that
    // closes the window.
    w.onQueueFinished = [&] {
        finalCaption = w.Form_Convert->Button_SP->text();
        EXPECT_FALSE(w.Form_Convert->Button_cancel->isEnabled());
        EXPECT_FALSE(w.Form_Convert->Button2->isEnabled());
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    w.StartRun();

    EXPECT_EQ(finalCaption, QStringLiteral("Finish"));
    // Job 1 is missing because it has no profile and job 3 because it is unchecked, so task
    // numbers and job ids part ways after the first.
    EXPECT_EQ(w.run().TaskJobIDs, (QStringList{"0", "2", "4"})) << "checked jobs with a profile only";
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("Converting")), seen.end());
    EXPECT_EQ(tree.topLevel(0)->rec.State, QStringLiteral("Done"));
    EXPECT_EQ(tree.topLevel(1)->rec.State, QStringLiteral("---"));
    EXPECT_EQ(tree.topLevel(2)->rec.State, QStringLiteral("Ready"))
        << "a failed job is ready again after the run";
    EXPECT_EQ(tree.topLevel(3)->rec.State, QStringLiteral("Ready"));
    EXPECT_EQ(tree.topLevel(4)->rec.State, QStringLiteral("Done")) << "the queue goes on after a failure";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Current file can not be conversion!")));

    // Each task of the run has its own name, _(new), _(new_1) and _(new_2). The middle one belongs
    // to the job that fails, and the last job does not move up into it.
    const QString first = dir.filePath(QStringLiteral("out/clip_(new).mp4"));
    const QString last = dir.filePath(QStringLiteral("out/clip_(new_2).mp4"));
    EXPECT_EQ(w.run().LastOutputFile, last);
    // The default profile keeps the source's own size.
    const TTree& source = tree.topLevel(0)->rec;
    // Comparing the output with the source's size makes sense only while the default profile keeps
    // that size, so this is settled first.
    ASSERT_EQ(w.catalogue().at(w.profilePane()->currentProfileIndex()).Width, KeepOriginalSize);
    for (const QString& out : {first, last}) {
        EXPECT_EQ(probeValue(out, QStringLiteral("stream=width")), QString::number(source.SourceWidth))
            << out.toStdString();
        EXPECT_EQ(probeValue(out, QStringLiteral("stream=height")), QString::number(source.SourceHeight));
    }
    EXPECT_TRUE(w.YCLButton_RUN->isEnabled()) << "jobs are still checked";

    // Done jobs are not converted again.
    messages.clear();
    // An even width can be encoded. Of the five jobs, only this one is now checked, has a profile
    // and is not done, so the second run has a single task.
    broken.Width = 320;
    w.StartRun();
    EXPECT_EQ(w.run().TaskJobIDs, (QStringList{"2"}));
    EXPECT_EQ(tree.topLevel(2)->rec.State, QStringLiteral("Done"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(Run, CancelAsksFirstAndStopsOnlyOnOk) {
    TForm1 w;
    w.jobList()->addPaths({videoClip(), videoClip()});
    JobTree& tree = *w.jobList()->jobTree();
    // Progress is reported many times for one task. The flag limits the two close requests to the
    // first report, and it is set before close() so that a report arriving while the question is
    // open does not start them again.
    bool asked = false;
    bool answeredCancel = false;
    // First close request: answered Cancel, the run goes on. Second: OK, the run stops.
    platform::setMessageResponder([&](platform::MsgKind, platform::MsgButtons buttons, const QString& text) {
        // This responder has to note the text itself, because the number and wording of the
        // questions are checked after the run.
        messages << text;
        EXPECT_EQ(buttons, platform::MsgButtons::OkCancel);
        if (!answeredCancel) {
            answeredCancel = true;
            return platform::MsgResult::Cancel;
        }
        return platform::MsgResult::Ok;
    });
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        if (task != 0 || asked)
            return;
        asked = true;
        // close() returns only after the question has been answered, so the window's state can be
        // checked on the next line.
        w.Form_Convert->close();
        EXPECT_TRUE(w.Form_Convert->isVisible()) << "Cancel keeps the window open";
        // "Pause" is the caption of a conversion under way, so the cancelled question has left the
        // run going.
        EXPECT_EQ(w.Form_Convert->Button_SP->text(), QStringLiteral("Pause"));
        w.Form_Convert->close();
    });
    bool ended = false;
    // This is not expected to run. It still posts the press, so that a run that wrongly reached
    // its end would fail the check on ended instead of waiting in the window.
    w.onQueueFinished = [&] {
        ended = true;
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    // Whatever happens, never hang the suite.
    QTimer::singleShot(60000, w.Form_Convert, [&] { w.Form_Convert->done(0); });
    w.StartRun();
    EXPECT_TRUE(asked);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("Are you sure to stop converting?")));
    EXPECT_FALSE(ended) << "a stopped run has no queue end";
    EXPECT_NE(tree.topLevel(1)->rec.State, QStringLiteral("Done")) << "the second job never ran";
    EXPECT_NE(tree.topLevel(0)->rec.State, QStringLiteral("Converting")) << "unfinished jobs are ready again";
}

TEST_F(Run, DroppedFilesAndFoldersAreAdded) {
    TForm1 w;
    const QString folder = dir.filePath(QStringLiteral("drop"));
    QDir().mkpath(folder);
    // The same sound is copied under two names, so the extension alone tells the files apart when
    // the folder is searched.
    ASSERT_TRUE(QFile::copy(song(), folder + QStringLiteral("/a.mp3")));
    ASSERT_TRUE(QFile::copy(song(), folder + QStringLiteral("/b.txt")));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(videoClip()), QUrl::fromLocalFile(folder)});
    // Row and column -1 with an invalid parent are what Qt passes for a drop on the empty part of
    // the list and not on or between items.
    EXPECT_TRUE(w.jobList()->jobTree()->dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 2);
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.Caption, QStringLiteral("clip.mp4"));
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(1)->rec.Caption, QStringLiteral("a.mp3"))
        << "the folder's media, not b.txt";
}

TEST_F(Run, MissingFilmTextureStopsTheRun) {
    // The run has to look for the texture before it converts anything, although this test turns on
    // no effect for its job.
    QFile::remove(dir.filePath(QStringLiteral("data/oldfilm.dat")));
    TForm1 w;
    w.jobList()->addPaths({videoClip()});
    w.onQueueFinished = [&] { ADD_FAILURE() << "nothing may be converted"; };
    // Nothing is hooked up to press a button here: the run has to give up and return by itself
    // after the message.
    w.StartRun();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Can not find required files, please reinstall!"));
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.State, QStringLiteral("Ready"));
}

TEST_F(Run, UnwritableOutputFolderIsErrorId01) {
    TForm1 w;
    w.jobList()->addPaths({videoClip()});
    // The path lies inside the test's own folder, where nothing creates it. The run must report it
    // and not make the missing folders.
    w.outputRow()->video_name1->setText(dir.filePath(QStringLiteral("no/such/folder")));
    w.StartRun();
    ASSERT_EQ(messages.size(), 1);
    // The fixed text, then which folder and why.
    EXPECT_EQ(messages[0].section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("                    Error ID=01                    "));
    // section with a start of 1 and no end returns everything after the first line break, so the
    // whole explanation is compared and not only its first line.
    EXPECT_EQ(messages[0].section(QLatin1Char('\n'), 1),
              "The output folder " + dir.filePath(QStringLiteral("no/such/folder")) + " does not exist.");
}

// A notification area of the test's own: the offscreen platform has none.
class FakeTray final : public platform::Tray {
public:
    // Whether a tray exists is fixed for the life of the object. The clicked signal that the tests
    // emit is inherited from platform::Tray, and as nothing is added to it the class needs no
    // Q_OBJECT.
    explicit FakeTray(bool available) : available_(available) {}
    bool available() const override { return available_; }
    void show() override { visible_ = true; }
    void hide() override { visible_ = false; }
    bool isVisible() const override { return visible_; }
    void setImage(int image) override { images.push_back(image); }
    void setHint(const QString& hint) override { hints << hint; }

    // Both lists keep every call in order, so tests can look at the first and last state as well
    // as at what was shown in between.
    std::vector<int> images;
    QStringList hints;

private:
    bool available_;
    bool visible_ = false;
};

// Four seconds at 25 frames per second make 100 frames, the number that the frame counts are
// compared with. The length leaves time to press buttons while a clip is being converted.
QString longerClip() {
    return fixture(QStringLiteral("clip4s.mp4"), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f",
                                                  "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t",
                                                  "4", "-c:v", "libx264", "-c:a", "aac", "-shortest"});
}

class TrayRun : public Run {
protected:
    // Points at the last tray the factory made and does not own it. It is null until a window has
    // asked for one and must not be used after that window is gone.
    FakeTray* tray = nullptr;
    bool trayAvailable = true;

    void SetUp() override {
        Run::SetUp();
        // The factory hands ownership to its caller and keeps only the raw pointer, through which
        // tests read what was recorded and emit clicks.
        platform::setTrayFactory([this] {
            auto t = std::make_unique<FakeTray>(trayAvailable);
            tray = t.get();
            return t;
        });
    }
    void TearDown() override {
        // The factory has captured this fixture, so it is taken away before the fixture is
        // destroyed; a later window would otherwise call into a dead object.
        platform::setTrayFactory({});
        Run::TearDown();
    }
    // Finds a menu entry by its object name, not by its caption, which changes for the pause
    // entry. A wrong name gives null.
    static QAction* trayItem(TForm1& w, const char* name) {
        return w.TrayPopupMenu2->findChild<QAction*>(QLatin1String(name));
    }
    // Whatever happens, never hang the suite.
    static void guard(TForm1& w) {
        // With Form_Convert as context the timer is dropped when that window is destroyed, so the
        // reference to w is not used after a test that ended in time.
        QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    }
};

TEST_F(TrayRun, BackgroundKeepsConvertingAndAClickBringsBothBack) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip(), longerClip()});
    JobTree& tree = *w.jobList()->jobTree();
    // There is one stage for each of the three clips: into the tray, back by a click, and back by
    // the menu. Each flag makes its stage happen once and only after the one before, and all are
    // checked at the end because expectations in a slot that never ran would go unnoticed.
    bool backgrounded = false, restored = false, again = false;
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        if (task == 0 && !backgrounded) {
            backgrounded = true;
            w.Form_Convert->Button2->click();
            EXPECT_TRUE(w.inTray());
            EXPECT_TRUE(tray->isVisible());
            EXPECT_FALSE(w.isVisible());
            EXPECT_FALSE(w.Form_Convert->isVisible());
            EXPECT_TRUE(w.Form_Convert->openForRun()) << "hiding the window does not end the run";
            // Time that has passed by the moment the window comes back.
            w.Form_Convert->ElapsedTime = 7000000;
        } else if (task == 1 && backgrounded && !restored) {
            restored = true;
            EXPECT_TRUE(w.Form_Convert->Timer1->isActive()) << "the clock runs in the tray";
            // The flag is true for the click that restores the windows; with false the same signal
            // opens the menu instead.
            emit tray->clicked(QPoint(10, 10), true);
            EXPECT_FALSE(w.inTray());
            EXPECT_FALSE(tray->isVisible());
            EXPECT_TRUE(w.isVisible());
            EXPECT_TRUE(w.Form_Convert->isVisible());
            EXPECT_EQ(w.Form_Convert->Button_SP->text(), QStringLiteral("Pause")) << "still converting";
            EXPECT_FALSE(w.converter().Paused());
            // If the clock started afresh when the window is shown, the value would fall below the
            // 7000000 planted in the first stage; running on, it can only have grown.
            EXPECT_GE(w.Form_Convert->ElapsedTime, 7000000) << "the clock was not reset";
            EXPECT_FALSE(w.isEnabled()) << "the main window waits for the run";
        } else if (task == 2 && restored && !again) {
            again = true;
            w.Form_Convert->Button2->click();
            EXPECT_TRUE(w.inTray());
            trayItem(w, "OpenWindow1")->trigger();
            EXPECT_FALSE(w.inTray());
            EXPECT_TRUE(w.Form_Convert->isVisible());
            // A window shown again has to block the main window as before, or jobs could be
            // changed while they are being converted.
            EXPECT_TRUE(w.Form_Convert->isModal());
        }
    });
    bool ended = false;
    w.onQueueFinished = [&] {
        ended = true;
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    guard(w);
    w.StartRun();

    EXPECT_TRUE(backgrounded);
    EXPECT_TRUE(restored);
    EXPECT_TRUE(again);
    EXPECT_TRUE(ended);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tree.topLevel(i)->rec.State, QStringLiteral("Done")) << i;
    EXPECT_TRUE(w.isVisible()) << "the program goes on after the run";
    // run().Tag becomes -1 when the main window closes, so any other value means that the program
    // is still there.
    EXPECT_NE(w.run().Tag, -1);
    ASSERT_FALSE(tray->images.empty());
    // The pictures go from 0 at the start to 10 when everything is processed, in step with the
    // percentage in the hint.
    EXPECT_EQ(tray->images.front(), 0);
    EXPECT_EQ(tray->images.back(), 10);
    EXPECT_EQ(tray->hints.front(), QStringLiteral("Converting..."));
    EXPECT_EQ(tray->hints.back(), QStringLiteral("100 % Processed"));
    // Looks for at least one hint from the middle of the run. The first and last hints have other
    // wordings, so checking those two alone would miss a tray that is never updated in between.
    EXPECT_TRUE(std::any_of(tray->hints.begin(), tray->hints.end(), [](const QString& h) {
        return h.startsWith(QStringLiteral("Current Clip [")) &&
               h.contains(QStringLiteral("\rElapsed time:")) && h.endsWith(QStringLiteral(" % Processed"));
    })) << "the hint follows the progress";
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TrayRun, RunEndsInTheTrayAndExitThereEndsTheProgram) {
    // Declared before the window, so it is destroyed after it and can still record what the window
    // reports while closing.
    RecordingDesktop desktop;
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip()});
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        if (task == 0 && !w.inTray())
            w.Form_Convert->Button2->click();
    });
    bool ended = false;
    w.onQueueFinished = [&] {
        ended = true;
        EXPECT_TRUE(w.inTray()) << "the finished run waits in the tray";
        // A finished run has nothing left to hold, so the menu must not offer it.
        EXPECT_FALSE(trayItem(w, "Pause1")->isEnabled());
        emit tray->clicked(QPoint(10, 10), false);
        EXPECT_TRUE(w.TrayPopupMenu2->isVisible()) << "the other buttons open the menu";
        EXPECT_TRUE(w.TrayPopupMenu2->isEnabled());
        // The popup is closed again before Exit is posted, and Exit comes by a zero timer because
        // it ends the window whose queue handler is still running.
        w.TrayPopupMenu2->hide();
        QTimer::singleShot(0, w.Form_Convert, [&] { trayItem(w, "Exit2")->trigger(); });
    };
    guard(w);
    w.StartRun();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(messages.isEmpty()) << "nothing to ask once the run has ended";
    EXPECT_EQ(w.run().Tag, -1) << "the main window closed";
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(1)->rec.State, QStringLiteral("Done"));
    // The user was not looking: the desktop says what the run did, and offers the output folder.
    ASSERT_EQ(desktop.notifications.size(), 1u);
    EXPECT_EQ(desktop.notifications[0].summary, QStringLiteral("2 files converted"));
    EXPECT_EQ(desktop.notifications[0].folder, w.outputFolder());
}

TEST_F(TrayRun, ExitFromTheTrayAsksAndStopsOnlyOnOk) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip(), longerClip()});
    int asked = 0;
    // Answers Cancel the first time and Ok from then on, which makes the two Exit requests of one
    // slot take different ways.
    platform::setMessageResponder([&](platform::MsgKind, platform::MsgButtons buttons, const QString& text) {
        messages << text;
        EXPECT_EQ(buttons, platform::MsgButtons::OkCancel);
        EXPECT_TRUE(w.converter().Paused()) << "held while the question is open";
        return ++asked == 1 ? platform::MsgResult::Cancel : platform::MsgResult::Ok;
    });
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        // The counter doubles as the once-only guard: it is above zero as soon as the first
        // question has been asked.
        if (task != 0 || asked > 0)
            return;
        w.Form_Convert->Button2->click();
        trayItem(w, "Exit2")->trigger();
        // trigger() returns after the question is answered, so this already sees the conversion
        // released again.
        EXPECT_FALSE(w.converter().Paused()) << "Cancel lets the conversion go on";
        EXPECT_TRUE(w.Form_Convert->openForRun());
        trayItem(w, "Exit2")->trigger();
    });
    w.onQueueFinished = [&] { ADD_FAILURE() << "a stopped run has no queue end"; };
    guard(w);
    w.StartRun();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(w.run().Tag, -1) << "the program ends after a stop from the tray";
    // The stop came during the first of three clips, so the last one cannot have been reached.
    EXPECT_NE(w.jobList()->jobTree()->topLevel(2)->rec.State, QStringLiteral("Done"));
}

// Exit from the tray stops without waiting; the run's end must still wait for a frame hook that is reading
// the old-film texture before the probe holding it closes.
TEST_F(TrayRun, ExitFromTheTrayWaitsForTheFrameHookBeforeTheTextureCloses) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip()});
    // The effect covers the whole frame of the first job, so that the pictures of this clip need
    // the old-film texture.
    TTree& rec = w.jobList()->jobTree()->topLevel(0)->rec;
    rec.EffectOn = true;
    rec.EffectWholeFrame = true;
    rec.OldFilm = 30;
    // The hook and the slot run at the same time on different threads, hence the atomics. inHook
    // counts pictures being worked on now, hooks all that have begun.
    std::atomic<int> inHook{0}, hooks{0};
    std::atomic<bool> closedUnderHook{false};
    editing::EffectState state(2);
    // Wraps the program's own frame hook to watch it from both sides. It refers to local
    // variables, so none of them may go before the converter has stopped.
    w.converter().SetOnCustomHook([&](media::CustomHookInfo& info) {
        ++inHook;
        ++hooks;
        // Slowed so that the stop comes while a picture is being worked on.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Checked after the delay and right before the texture is read, which is when a probe
        // closed too early would do harm.
        if (!w.probe().IsOpen())
            closedUnderHook = true;
        editing::FFVCLCustomHook(info, 1, *w.jobList()->jobTree(), w.converter(), w.probe(), state);
        // Comes last, so that a count of zero means no picture is using the texture any more.
        --inHook;
    });
    platform::setMessageResponder([&](platform::MsgKind, platform::MsgButtons, const QString& text) {
        messages << text;
        return platform::MsgResult::Ok;
    });
    bool exited = false;
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        // Waits for a later report until the hook has been entered at least once; stopping before
        // that would test nothing.
        if (task != 0 || exited || hooks == 0)
            return;
        // Exit while a picture is in the hook.
        for (int i = 0; i < 400 && inHook == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The loop before this gives up after 400 waits of 5 ms, two seconds in all. Sleeping here
        // holds up only this thread, while the converter goes on to bring the next picture into
        // the hook.
        exited = true;
        w.Form_Convert->Button2->click();
        trayItem(w, "Exit2")->trigger();
    });
    guard(w);
    w.StartRun();
    // Without an exit during the run closedUnderHook would stay false and prove nothing, so the
    // test ends here.
    ASSERT_TRUE(exited);
    EXPECT_FALSE(closedUnderHook) << "the texture stays open while a picture is being worked on";
    // Read after StartRun has returned: by then the last picture must have left the hook, since
    // the objects it uses are about to go.
    EXPECT_EQ(inHook, 0);
    EXPECT_FALSE(w.converter().Working());
    EXPECT_EQ(w.run().Tag, -1) << "the program ends after a stop from the tray";
}

TEST_F(TrayRun, PauseInTheTrayMenuAndTheWindowsButtonStayInStep) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip()});
    bool checked = false;
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        if (task != 0 || checked)
            return;
        checked = true;
        w.Form_Convert->Button2->click();
        ASSERT_TRUE(w.inTray());
        QAction* pause = trayItem(w, "Pause1");
        EXPECT_TRUE(pause->isEnabled());
        // From the tray menu, then from the window's button: both always say the same.
        struct Step {
            std::function<void()> press;
            // The caption names what the next press will do, so a paused run reads "Resume" and a
            // running one "Pause".
            QString caption;
            bool paused;
        };
        // Each control pauses and resumes once. The last step has to leave the conversion running,
        // or the queue would never end and only the guard would close the window.
        const Step steps[] = {{[&] { pause->trigger(); }, QStringLiteral("Resume"), true},
                              {[&] { pause->trigger(); }, QStringLiteral("Pause"), false},
                              {[&] { w.Form_Convert->Button_SPClick(); }, QStringLiteral("Resume"), true},
                              {[&] { w.Form_Convert->Button_SPClick(); }, QStringLiteral("Pause"), false}};
        for (const Step& s : steps) {
            s.press();
            EXPECT_EQ(pause->text(), s.caption);
            EXPECT_EQ(w.Form_Convert->Button_SP->text(), s.caption);
            EXPECT_EQ(w.converter().Paused(), s.paused);
            // Time spent paused is not to be counted, so the timer must stop and start together
            // with the converter.
            EXPECT_EQ(w.Form_Convert->Timer1->isActive(), !s.paused) << "the clock stops while paused";
        }
    });
    w.onQueueFinished = [&] {
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    guard(w);
    w.StartRun();
    EXPECT_TRUE(checked);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(w.jobList()->jobTree()->topLevel(i)->rec.State, QStringLiteral("Done")) << i;
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TrayRun, ExitWithoutARunClosesAtOnce) {
    TForm1 w;
    w.show();
    // No run is open, so there is nothing to stop: the main window closes before trigger()
    // returns.
    trayItem(w, "Exit2")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(messages.isEmpty()) << "nothing to ask";
}

TEST_F(TrayRun, WithoutATrayBackgroundMinimises) {
    // Must come before the window is made, because the factory reads it when it is asked for a
    // tray.
    trayAvailable = false;
    TForm1 w;
    w.show();
    w.jobList()->addPaths({longerClip(), longerClip()});
    bool pressed = false;
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, w.Form_Convert, [&](int task) {
        if (task != 0 || pressed)
            return;
        pressed = true;
        // Hidden windows could not be brought back without an icon to click, so here the button
        // must leave them on the taskbar.
        w.Form_Convert->Button2->click();
        EXPECT_FALSE(w.inTray());
        EXPECT_FALSE(tray->isVisible());
        EXPECT_TRUE(w.isMinimized());
    });
    w.onQueueFinished = [&] {
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    guard(w);
    w.StartRun();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(1)->rec.State, QStringLiteral("Done")) << "the run went on";
    EXPECT_NE(w.run().Tag, -1) << "and the program too";
}

// SIGTERM (the session ends) and SIGHUP end the program as Exit does, asking nothing: the output being
// written is finalised under its name and its job shows that it was stopped; the queued one leaves no file.
TEST_F(TrayRun, StopSignalsEndARunAsExitDoes) {
    const QDir out(dir.filePath(QStringLiteral("out")));
    // Each signal gets a fresh window and an empty output folder. A file left from the first round
    // would lead to another output name and spoil the exact listing.
    for (const int signal : {SIGTERM, SIGHUP}) {
        // Adds the signal's number to a failure message, so one can tell which round went wrong.
        SCOPED_TRACE(signal);
        for (const QString& f : out.entryList(QDir::Files | QDir::Hidden))
            QFile::remove(out.filePath(f));
        TForm1 w;
        w.show();
        // Has to exist before the signal is raised, as the default action of SIGTERM and SIGHUP
        // would end the test process.
        platform::StopSignals stops;
        QObject::connect(&stops, &platform::StopSignals::received, &w, &TForm1::stopOnSignal);
        w.jobList()->addPaths({longerClip(), longerClip()});
        // Held a second into the first output, so the stop comes while it is being written.
        media::Converter& converter = w.converter();
        converter.SetProgressInterval(0);
        std::atomic<bool> raised{false};
        converter.SetOnProgress([&](const media::ProgressInfo& info) {
            // Durations are in microseconds, so this waits for one second of the four, about 25 of
            // 100 frames. exchange returns the old value, which lets the first report that gets
            // this far pass and turns back the later ones.
            if (info.TaskIndex != 0 || info.CurrentDuration < 1'000'000 || raised.exchange(true))
                return;
            // Held before the signal goes out, because it is handled later in the event loop and
            // the converter could finish the clip in the meantime.
            converter.PauseConversion();
            ::raise(signal);
        });
        w.onQueueFinished = [&] { ADD_FAILURE() << "a stopped run has no queue end"; };
        guard(w);
        w.StartRun();
        ASSERT_TRUE(raised);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(w.run().Tag, -1) << "the program ends";
        EXPECT_FALSE(converter.Working());
        // Hidden files are listed as well, so neither a working file under a dot name nor an
        // output of the queued job could go unnoticed.
        EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip4s_(new).mp4")});
        const std::string written = out.filePath(QStringLiteral("clip4s_(new).mp4")).toStdString();
        // An mp4 can be read only when its index has been written, which normally happens at the
        // end, so a successful probe shows that the output was closed properly and not just cut
        // off.
        EXPECT_TRUE(fixtures::ffprobe(written).ok);
        const int frames = fixtures::countVideoFrames(written);
        // Some pictures but fewer than the clip's 100: the file holds what was converted up to the
        // stop.
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 100);
        // Only the job whose output was cut short is marked. The queued one was not touched and
        // stays ready for another run.
        EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.State, QStringLiteral("Stopped"));
        EXPECT_EQ(w.jobList()->jobTree()->topLevel(1)->rec.State, QStringLiteral("Ready"));
    }
}

// With two conversions at once the window shows a line for each running file, the total counts both, and
// the run ends as one at a time would: every job done, the last finished output remembered.
TEST_F(TrayRun, SimultaneousConversionsShowALineForEachRunningFile) {
    settings::IniFile(settings::setupIniPath()).writeInteger(QStringLiteral("Setup"), QStringLiteral("Simultaneous"), 2);
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({longerClip(), longerClip(), longerClip()});
    TForm_Convert& window = *w.Form_Convert;
    // Clip lines seen at one moment, and the tasks in the order they ended.
    std::set<std::pair<QString, QString>> pairs;
    int mostRunning = 0;
    // The highest number seen is kept, because the count drops again whenever a file ends and the
    // last clip runs alone.
    QObject::connect(&w.run(), &jobs::ConversionRun::progress, &window, [&] {
        mostRunning = std::max(mostRunning, int(w.run().Progress.running().size()));
        // The second line is empty while only one file runs, so moments like that are left out;
        // otherwise an empty text would enter the comparison of the pairs.
        if (window.fileLines() == 2 && !window.clipLine(1)->text().isEmpty())
            pairs.insert({window.clipLine(0)->text(), window.clipLine(1)->text()});
    });
    // With two at work the order of ending need not be the order of the list, so the output paths
    // are noted as they finish and the last one is compared with what the run remembered.
    QStringList endedOrder;
    QObject::connect(&w.run(), &jobs::ConversionRun::taskEnded, &window, [&](int task) {
        endedOrder << QString::fromStdString(w.converter().ReadOutputOptions(task).OutputPath);
    });
    // Starts at -1, a value the gauge would not show, so a queue end that never came is noticed.
    // The gauge is read before the window closes.
    int total = -1;
    w.onQueueFinished = [&] {
        total = window.Main_Gauge->value();
        QTimer::singleShot(0, &window, [&] { window.Button_SPClick(); });
    };
    guard(w);
    w.StartRun();

    EXPECT_EQ(window.fileLines(), 2);
    EXPECT_FALSE(window.clipLine(1)->isHidden());
    EXPECT_FALSE(window.fileBar(1)->isHidden());
    EXPECT_EQ(mostRunning, 2);
    ASSERT_FALSE(pairs.empty()) << "both lines showed a file at once";
    for (const auto& [first, second] : pairs) {
        EXPECT_TRUE(first.startsWith(QStringLiteral("Current Clip ["))) << first.toStdString();
        EXPECT_NE(first, second);
    }
    // The two files that start together keep the list's order on the lines.
    EXPECT_TRUE(pairs.begin()->first.startsWith(QStringLiteral("Current Clip [1/3]")));
    // The set is sorted by text and not by time. The third file can replace either of the first
    // two on its line, but any pair with "[3/3]" in it sorts after "[1/3]" with "[2/3]", so the
    // first element is the pair that started together.
    EXPECT_TRUE(pairs.begin()->second.startsWith(QStringLiteral("Current Clip [2/3]")));
    EXPECT_EQ(total, 100);
    JobTree& tree = *w.jobList()->jobTree();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(tree.topLevel(i)->rec.State, QStringLiteral("Done")) << i;
    ASSERT_EQ(endedOrder.size(), 3);
    EXPECT_EQ(w.run().LastOutputFile, endedOrder.back()) << "the last one finished";
    // entryList sorts by name, so the comparison does not depend on which conversion finished
    // first.
    QDir out(dir.filePath(QStringLiteral("out")));
    EXPECT_EQ(out.entryList(QDir::Files | QDir::Hidden),
              (QStringList{"clip4s_(new).mp4", "clip4s_(new_1).mp4", "clip4s_(new_2).mp4"}));
    // Running side by side must not cost any pictures: each output has all 100 frames of its
    // source.
    for (const QString& name : out.entryList(QDir::Files))
        EXPECT_EQ(fixtures::countVideoFrames(out.filePath(name).toStdString()), 100) << name.toStdString();

    // One at a time again: a single line.
    settings::IniFile(settings::setupIniPath()).writeInteger(QStringLiteral("Setup"), QStringLiteral("Simultaneous"), 1);
    // Done jobs are passed over by a run, so they are set back by hand to be converted once more.
    for (int i = 0; i < 3; ++i)
        tree.topLevel(i)->rec.State = QStringLiteral("Ready");
    // The slot keeps only the maximum, so the 2 of the first run would hide what the second one
    // does.
    mostRunning = 0;
    // The window is the same as before, so the new setting has to be read when a run starts. The
    // slots and the queue handler from the first run are still connected and finish this one too.
    w.StartRun();
    EXPECT_EQ(window.fileLines(), 1);
    EXPECT_TRUE(window.clipLine(1)->isHidden());
    EXPECT_EQ(mostRunning, 1);
}

} // namespace
