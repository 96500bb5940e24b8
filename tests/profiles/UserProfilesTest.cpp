/*
 * Checks how profiles made by the user are saved, listed, renamed, deleted and found again at the
 * next start, and how the settings window changes jobs and undoes its changes. A save takes the
 * values of the selected job, adds a record to the catalogue and writes it to the first section of
 * the user ini file, moving older sections down. A second TForm1 in the same test plays the part
 * of a restart, since it reads the files the first one left. The dialogs block their caller, so a
 * test queues its answer on a zero timer before it starts the command.
 */
#include "../shell/ProgramFolder.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "platform/MessageBox.h"
#include "profiles/ListRule.h"
#include "profiles/ParameterPanel.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfilePane.h"
#include "profiles/ProfileSettingsWindow.h"
#include "profiles/SaveProfileWindow.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// The section of the profile saved last; older ones sit in the sections with higher numbers.
const QString Save1 = QStringLiteral("Save_1");

class UserProfiles : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath("format.dat")));
    }

    // Opens the file anew at the call, so a test reads it after the window has written to it.
    settings::IniFile userIni() const { return settings::IniFile(settings::userIniPath()); }

    // A ten-second video job with catalogue record `profile` (or none, -1), selected alone.
    static TTree& addJob(TForm1& w, int profile) {
        TTree rec;
        rec.FileName = QStringLiteral("/media/clip.mp4");
        rec.Caption = QStringLiteral("clip.mp4");
        rec.HasVideo = rec.HasAudio = true;
        rec.SourceWidth = 320;
        rec.SourceHeight = 240;
        rec.Duration = 10'000'000;
        // -1 stands for no volume chosen, which the panel shows as the first item of its volume
        // box.
        rec.Volume = -1;
        rec.ProfileIndex = -1;
        // The profile is applied before the row exists, so the job enters the tree complete and
        // the selection below shows its final values.
        if (profile >= 0)
            jobs::applyProfileToJob(rec, w.catalogue().at(profile), profile);
        JobNode* node = w.jobList()->jobTree()->appendJob(rec);
        w.jobList()->Tree1->selectionModel()->select(w.jobList()->jobTree()->indexOf(node),
                                                     QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        // A reference into the tree's node, not a copy: the tests change the job through it and
        // see what the window writes to it. It is usable for as long as the row exists.
        return node->rec;
    }

    // Answers the save dialog that the next command opens.
    static void answerSave(TForm1& w, const QString& name) {
        // Tied to the window, so the timer does not fire once the window is gone. It runs inside
        // the dialog's own event loop, when the dialog is already up.
        QTimer::singleShot(0, &w, [&w, name] {
            w.profilePane()->Form_SavePro->Edit1->setText(name);
            w.profilePane()->Form_SavePro->Button_OK->click();
        });
    }
    // The order matters: the command returns when the dialog has closed, so an answer queued after
    // it would come too late.
    static void saveAs(TForm1& w, const QString& name) {
        answerSave(w, name);
        w.findChild<QAction*>(QStringLiteral("Saveprofileas1"))->trigger();
    }

    // The captions of a profile menu group, in menu order.
    static QStringList groupNames(const TForm1& w, int group) {
        QStringList names;
        for (const QAction* a : w.profilePane()->PROMenu->entries(group))
            names << a->text();
        return names;
    }
    // Triggers the first entry with this caption and leaves. A caption that is not there is
    // reported as a failure, so a choice that did not happen cannot go unnoticed. A job has to be
    // selected, or the choice has no effect.
    static void choose(TForm1& w, int group, const QString& name) {
        for (QAction* a : w.profilePane()->PROMenu->entries(group))
            if (a->text() == name)
                return a->trigger();
        ADD_FAILURE() << "no entry " << name.toStdString();
    }
    int storedDefault() const {
        return settings::IniFile(settings::setupIniPath())
            .readInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), -99);
    }

    // The names as the catalogue lists its user profiles, whereas groupNames() reads the menu;
    // comparing both shows whether the menu follows the catalogue.
    static QStringList userNames(const TForm1& w) {
        QStringList names;
        for (const int index : w.catalogue().userDefined())
            names << w.catalogue().at(index).Name;
        return names;
    }
};

// Gives an index that is sure to differ from the current one, so that setting it makes the box
// report a change. The box needs at least two entries.
int otherIndex(const QComboBox* box) {
    return box->currentIndex() == 0 ? 1 : 0;
}

// Visits the settings window several times with one job. Changes reach the job at once, so Cancel
// has to restore, Default has to reset and OK just has to close.
TEST_F(UserProfiles, SettingsWindowDriveTheJobCancelUndoesDefaultResetsOkKeeps) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_FALSE(w.jobList()->Button_set->isEnabled());
    TTree& job = addJob(w, 0);
    const TFormat& profile = w.catalogue().at(0);
    ASSERT_TRUE(w.jobList()->Button_set->isEnabled());
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("ProfileSettings1"))->isEnabled());

    // A frame rate chosen in the main panel before the window opens.
    w.parameters()->Video_FrameRate->setCurrentIndex(1);
    const double fpsBefore = job.Frame_Rate;
    // If the chosen rate were the profile's own, the later check that Default resets it would
    // prove nothing.
    ASSERT_NE(fpsBefore, profile.Frame_Rate);
    // A full copy of the record as it is when the window opens, with the frame rate already
    // changed. Cancel is measured against this copy, not against the profile.
    const TTree before = job;

    TForm_seting& s = *w.Form_seting;
    s.show();
    for (size_t i = 0; i < s.boxes().size(); ++i) {
        // A box's partner in the main panel has the same name without the 1, as with
        // video_quality1 and video_quality. value(0) gives null when there is no such box, which
        // the assertion then reports.
        QComboBox* twin =
            w.findChildren<QComboBox*>(s.boxes()[i]->objectName().remove(QLatin1Char('1'))).value(0);
        ASSERT_TRUE(twin);
        EXPECT_EQ(s.boxes()[i]->count(), twin->count()) << i;
        EXPECT_EQ(s.boxes()[i]->currentText(), twin->currentText()) << i;
    }
    EXPECT_TRUE(s.bsSkinButton3->isEnabled()) << "a built-in profile can be saved";

    // Choices made here reach the job through the main boxes.
    s.video_quality1->setCurrentIndex(otherIndex(s.video_quality1));
    s.Video_size1->setCurrentIndex(otherIndex(s.Video_size1));
    s.audio_quality1->setCurrentIndex(otherIndex(s.audio_quality1));
    s.AspectRatio->setCurrentText(QStringLiteral("16:9"));
    s.Audio_Volume->setCurrentText(QStringLiteral("200"));
    EXPECT_EQ(w.parameters()->video_quality->currentIndex(), s.video_quality1->currentIndex());
    // A text such as "1500 kbps" is cut at the blank and multiplied by 1000, giving 1'500'000 in
    // the record.
    EXPECT_EQ(job.Video_Bitrate, s.video_quality1->currentText().section(' ', 0, 0).toLongLong() * 1000);
    EXPECT_EQ(profiles::sizeItem(job.Width, job.Height), s.Video_size1->currentText());
    EXPECT_EQ(job.Audio_Bitrate, s.audio_quality1->currentText().section(' ', 0, 0).toLongLong() * 1000);
    EXPECT_EQ(job.AspectRatio, QStringLiteral("16:9"));
    EXPECT_EQ(job.Volume, 200);

    // Cancel: everything done while the window was open is undone, and the panel shows it.
    s.bsSkinButton2->click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_EQ(job.Width, before.Width);
    EXPECT_EQ(job.Height, before.Height);
    EXPECT_EQ(job.Video_Bitrate, before.Video_Bitrate);
    EXPECT_EQ(job.Audio_Bitrate, before.Audio_Bitrate);
    // The rate chosen before the window opened survives, which shows that Cancel returns to the
    // state at opening.
    EXPECT_EQ(job.Frame_Rate, fpsBefore);
    EXPECT_EQ(job.AspectRatio, before.AspectRatio);
    EXPECT_EQ(job.Volume, -1);
    // The size text depends on the bit rates, so restoring those without it would leave the row
    // with a stale estimate.
    EXPECT_EQ(job.EstimatedSize, before.EstimatedSize);
    EXPECT_EQ(w.parameters()->video_quality->currentText(),
              QStringLiteral("%1 kbps").arg(before.Video_Bitrate / 1000));
    EXPECT_EQ(w.parameters()->Video_size->currentText(), profiles::sizeItem(before.Width, before.Height));
    EXPECT_EQ(w.parameters()->Audio_Volume->currentIndex(), 0);

    // Default: the profile's values, also the frame rate chosen in the main panel earlier.
    s.show();
    s.video_quality1->setCurrentIndex(otherIndex(s.video_quality1));
    s.AspectRatio->setCurrentText(QStringLiteral("4:3"));
    // Default goes back to the catalogue record, further than Cancel does, so it also drops the
    // frame rate that was chosen before the window opened.
    s.bsSkinButton1->click();
    EXPECT_TRUE(s.isVisible()) << "Default keeps the window open";
    EXPECT_EQ(job.Width, profile.Width);
    EXPECT_EQ(job.Height, profile.Height);
    EXPECT_EQ(job.Video_Bitrate, profile.Video_Bitrate);
    EXPECT_EQ(job.Audio_Bitrate, profile.Audio_Bitrate);
    EXPECT_EQ(job.Frame_Rate, profile.Frame_Rate);
    EXPECT_EQ(job.Sample_Rate, profile.Sample_Rate);
    EXPECT_EQ(job.AspectRatio, QStringLiteral("Auto"));
    // The estimate has to be worked out again from the job's duration and the profile's two bit
    // rates.
    EXPECT_EQ(job.EstimatedSize,
              jobs::estimatedSizeText(job.Duration, profile.Audio_Bitrate, profile.Video_Bitrate));
    EXPECT_EQ(w.parameters()->Video_FrameRate->currentText(), s.Video_FrameRate->currentText());
    EXPECT_EQ(s.video_quality1->currentText(), QStringLiteral("%1 kbps").arg(profile.Video_Bitrate / 1000));
    EXPECT_EQ(s.AspectRatio->currentIndex(), 0);

    // OK closes and the job keeps what it has now.
    s.video_quality1->setCurrentIndex(otherIndex(s.video_quality1));
    const int64_t chosen = job.Video_Bitrate;
    // Makes sure that the value kept by OK cannot be mistaken for the one Default had just put
    // there.
    ASSERT_NE(chosen, profile.Video_Bitrate);
    s.Button_OK->click();
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(job.Video_Bitrate, chosen);

    // The menu command opens the same window; without a selected row it is off.
    QTimer::singleShot(0, &w, [&s] { s.Button_OK->click(); });
    // Shows the window and returns when it is closed, which the OK click queued above takes care
    // of.
    w.findChild<QAction*>(QStringLiteral("ProfileSettings1"))->trigger();
    EXPECT_EQ(s.result(), QDialog::Accepted);
    w.jobList()->Tree1->clearSelection();
    EXPECT_FALSE(w.jobList()->Button_set->isEnabled());
    EXPECT_FALSE(w.findChild<QAction*>(QStringLiteral("ProfileSettings1"))->isEnabled());
}

// Every field the window may write, with the row's estimated size and state.
QStringList outputFields(const TTree& j) {
    // As text, two snapshots compare in one step. The profile's name and index are left out, so a
    // rename or a deleted profile does not count as a changed setting. QString::number() gives
    // doubles six significant digits, enough for rates such as 29.97.
    return {QString::number(j.Width),
            QString::number(j.Height),
            QString::number(j.Video_Bitrate),
            QString::number(j.Frame_Rate),
            QString::number(j.Sample_Rate),
            QString::number(j.Audio_Bitrate),
            QString::number(j.Channels),
            QString::number(j.Interpolation),
            QString::number(j.ResizeStyle),
            QString::number(j.Zoom),
            j.AudioEncoder,
            j.VideoEncoder,
            QString::number(j.Norm),
            QString::number(j.Formate),
            j.AspectRatio,
            QString::number(j.Volume),
            j.EstimatedSize,
            j.State};
}

// Takes the texts instead of the indexes, so the comparison is about what the user sees even if a
// box has been filled again.
QStringList panelTexts(const TForm1& w) {
    QStringList texts;
    for (const QComboBox* box :
         {w.parameters()->Video_size, w.parameters()->Video_Encoder, w.parameters()->AspectRatio,
          w.parameters()->Norm, w.parameters()->Video_FrameRate, w.parameters()->video_quality,
          w.parameters()->Audio_Volume, w.parameters()->Audio_Encoder, w.parameters()->Channels,
          w.parameters()->Audio_SampleRate, w.parameters()->audio_quality})
        texts << box->currentText();
    return texts;
}

TEST_F(UserProfiles, CancelAndEscapeUndoTheVisitForEverySelectedJobAndThePanelAsShown) {
    // Both ways of leaving must do the same, so the whole visit is run once for each, with a
    // window of its own.
    const std::vector<std::pair<const char*, std::function<void(TForm_seting&)>>> leaves = {
        {"Cancel", [](TForm_seting& s) { s.bsSkinButton2->click(); }},
        {"Escape", [](TForm_seting& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
    };
    for (const auto& [how, leave] : leaves) {
        SCOPED_TRACE(how);
        TForm1 w;
        ASSERT_TRUE(w.created());
        TTree& first = addJob(w, 0);
        // Set by hand because a change sets the state to "Ready"; bringing back "Done" shows that
        // the undo covers the state too.
        first.State = QStringLiteral("Done");
        // addJob() selects the new row alone, so the two changes below reach this job and leave
        // the first as it was.
        TTree& second = addJob(w, 0);
        // The panel shows the second job, which differs from the first, when both rows are selected.
        w.parameters()->Video_FrameRate->setCurrentIndex(otherIndex(w.parameters()->Video_FrameRate));
        w.parameters()->Audio_Volume->setCurrentText(QStringLiteral("150"));
        w.jobList()->Tree1->selectAll();
        ASSERT_EQ(w.jobList()->selectedNodes().size(), 2u);
        // With equal jobs, restoring both from the same copy would go unnoticed.
        ASSERT_NE(outputFields(first), outputFields(second));
        const QStringList firstBefore = outputFields(first), secondBefore = outputFields(second);
        const QStringList panelBefore = panelTexts(w);

        TForm_seting& s = *w.Form_seting;
        s.show();
        s.video_quality1->setCurrentIndex(otherIndex(s.video_quality1));
        s.audio_quality1->setCurrentIndex(otherIndex(s.audio_quality1));
        s.AspectRatio->setCurrentText(QStringLiteral("16:9"));
        s.Audio_Volume->setCurrentText(QStringLiteral("50"));
        // Default is pressed in the middle, between changes made before and after it, so the undo
        // has to reach back past it to the moment the window opened.
        s.bsSkinButton1->click();
        s.Video_size1->setCurrentIndex(otherIndex(s.Video_size1));
        // Default put the first job back to its profile; the second kept the changed boxes.
        EXPECT_EQ(first.State, QStringLiteral("Ready"));
        EXPECT_EQ(second.AspectRatio, QStringLiteral("16:9"));
        EXPECT_EQ(second.Volume, 50);

        leave(s);
        EXPECT_FALSE(s.isVisible());
        EXPECT_EQ(s.result(), QDialog::Rejected);
        EXPECT_EQ(outputFields(first), firstBefore);
        EXPECT_EQ(outputFields(second), secondBefore);
        EXPECT_EQ(panelTexts(w), panelBefore);
    }
}

TEST_F(UserProfiles, DefaultWithASixChannelProfileShowsSixChannels) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    // Takes the first built-in record that offers six channels; the second loop condition ends the
    // search once one is found.
    int surround = -1;
    for (int i = 0; i <= w.catalogue().lastBuiltIn() && surround < 0; ++i)
        if (w.catalogue().at(i).ChannelsList.contains(QLatin1String("6 Channels")))
            surround = i;
    ASSERT_GE(surround, 0) << "the built-in catalogue offers six channels somewhere";
    addJob(w, surround);
    // The choice is made in the main panel and lands in the selected job, from which the save
    // below takes the channel count.
    w.parameters()->Channels->setCurrentText(QStringLiteral("6 Channels"));
    saveAs(w, QStringLiteral("Six"));
    // The newest user profile is at the front of the list.
    const int six = w.catalogue().userDefined().front();
    ASSERT_EQ(w.catalogue().at(six).Channels, 6);

    TTree& job = addJob(w, six);
    TForm_seting& s = *w.Form_seting;
    s.show();
    // Moves the job away from six channels, so that Default has something to put back.
    s.Channels->setCurrentText(QStringLiteral("1 Channel Mono"));
    EXPECT_EQ(job.Channels, 1);
    s.bsSkinButton1->click();
    EXPECT_EQ(job.Channels, 6);
    EXPECT_EQ(s.Channels->currentText(), QStringLiteral("6 Channels"));
    EXPECT_EQ(w.parameters()->Channels->currentText(), QStringLiteral("6 Channels"));
    s.Button_OK->click();
}

TEST_F(UserProfiles, FirstSaveFillsSaveOneAndWritesTheOtherSlotsEmpty) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    QSignalSpy changed(w.profilePane(), &profiles::ProfilePane::userProfilesChanged);
    TTree& job = addJob(w, 0);
    // Written straight into the record, past the panel: the save has to take its values from the
    // job, not from the profile the job started with.
    job.Frame_Rate = 29.97;
    job.Video_Bitrate = 2'500'000;
    const int before = w.catalogue().size();

    saveAs(w, QStringLiteral("My phone"));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(w.catalogue().size(), before + 1);
    // The record is appended, so its index is the former size of the catalogue and the indexes
    // already held elsewhere stay good.
    EXPECT_EQ(w.catalogue().userDefined(), std::vector<int>{before});
    const TFormat& r = w.catalogue().at(before);
    EXPECT_EQ(r.Name, QStringLiteral("My phone"));
    EXPECT_EQ(r.categoryid, 2);
    EXPECT_EQ(r.Video_Bitrate, 2'500'000);
    // The job's own values replace those of the profile, while fields such as the extension and
    // the size list are carried over from record 0.
    EXPECT_EQ(r.Extension, w.catalogue().at(0).Extension);
    EXPECT_EQ(r.SizeList, w.catalogue().at(0).SizeList);

    const settings::IniFile u = userIni();
    // Index names the record this profile is based on, not the new profile's own place in the
    // catalogue.
    EXPECT_EQ(u.readInteger(Save1, QStringLiteral("Index"), -9), 0);
    EXPECT_EQ(u.readString(Save1, QStringLiteral("Name"), {}), QStringLiteral("My phone"));
    EXPECT_EQ(u.readInteger(Save1, QStringLiteral("categoryid"), -9), 2);
    // Read as text to pin down how numbers are written: the bit rate in plain digits and the rate
    // with a point.
    EXPECT_EQ(u.readString(Save1, QStringLiteral("Video_Bitrate"), {}), QStringLiteral("2500000"));
    EXPECT_EQ(u.readString(Save1, QStringLiteral("Frame_Rate"), {}), QStringLiteral("29.97"));
    EXPECT_EQ(u.readInteger(Save1, QStringLiteral("Width"), -9), job.Width);
    EXPECT_EQ(u.readString(Save1, QStringLiteral("AudioEncoder"), {}), job.AudioEncoder);
    // The first save lays out twenty sections. An Index of -1 marks an unused one; the fallbacks 0
    // and "x" differ from the expected values, so a missing key would fail here.
    for (int n = 2; n <= 20; ++n) {
        const QString s = QStringLiteral("Save_%1").arg(n);
        EXPECT_TRUE(u.sectionExists(s)) << n;
        EXPECT_EQ(u.readInteger(s, QStringLiteral("Index"), 0), -1) << n;
        EXPECT_EQ(u.readString(s, QStringLiteral("Name"), QStringLiteral("x")), QString()) << n;
    }
    EXPECT_FALSE(u.sectionExists(QStringLiteral("Save_21")));
    EXPECT_EQ(job.ProfileIndex, 0) << "the new profile is not applied to the job";
}

TEST_F(UserProfiles, TwentyFirstSaveDropsTheOldestAndEveryEntryAppliesItsOwnRecordAfterARestart) {
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        TTree& job = addJob(w, 0);
        // The number in the name is tied to the bit rate: P7 goes with 700'000. A name joined to
        // another profile's record can then be recognised by its bit rate.
        for (int k = 1; k <= 21; ++k) {
            job.Video_Bitrate = k * 100'000;
            job.Frame_Rate = 29.97;
            saveAs(w, QStringLiteral("P%1").arg(k));
        }
        QStringList expected;
        for (int k = 21; k >= 2; --k)
            expected << QStringLiteral("P%1").arg(k);
        EXPECT_EQ(userNames(w), expected) << "P1 left the group";
        // Dropping P1 from the list leaves its record in place, directly after the built-in ones,
        // so the indexes of the later records do not move.
        EXPECT_EQ(w.catalogue().at(w.catalogue().lastBuiltIn() + 1).Name, QStringLiteral("P1"))
            << "but its record stays until the end of the run";
        for (const int index : w.catalogue().userDefined()) {
            const TFormat& r = w.catalogue().at(index);
            ASSERT_EQ(w.ApplyProfile(index), 1);
            EXPECT_EQ(job.ProfileName, r.Name);
            // Cuts the P off the name and rebuilds the bit rate from the number, as it was set in
            // the loop above.
            EXPECT_EQ(job.Video_Bitrate, r.Name.mid(1).toLongLong() * 100'000);
        }
        const settings::IniFile u = userIni();
        EXPECT_EQ(u.readString(Save1, QStringLiteral("Name"), {}), QStringLiteral("P21"));
        // P2 was written to Save_1 and moved down once for each of the saves P3 to P21, which is
        // 19 times, so it ends in Save_20.
        EXPECT_EQ(u.readString(QStringLiteral("Save_20"), QStringLiteral("Name"), {}), QStringLiteral("P2"));
        EXPECT_EQ(u.readString(QStringLiteral("Save_20"), QStringLiteral("Frame_Rate"), {}),
                  QStringLiteral("29.97"))
            << "shifted nineteen times";
        EXPECT_FALSE(u.sectionExists(QStringLiteral("Save_21")));
    }
    // The next start joins the file again, newest first, each entry with the record made from it.
    TForm1 next;
    ASSERT_TRUE(next.created());
    TTree& job = addJob(next, 0);
    // The file holds twenty profiles, so the record of P1 that outlived its place in the list is
    // gone after the restart.
    ASSERT_EQ(next.catalogue().userDefined().size(), 20u);
    for (const int index : next.catalogue().userDefined()) {
        const TFormat& r = next.catalogue().at(index);
        ASSERT_EQ(next.ApplyProfile(index), 1) << r.Name.toStdString();
        EXPECT_EQ(job.ProfileName, r.Name);
        EXPECT_EQ(job.Video_Bitrate, r.Name.mid(1).toLongLong() * 100'000) << r.Name.toStdString();
        EXPECT_EQ(job.Frame_Rate, 29.97);
        EXPECT_EQ(job.Extension, next.catalogue().at(0).Extension);
    }
    EXPECT_EQ(next.catalogue().at(next.catalogue().userDefined().front()).Name, QStringLiteral("P21"));

    // A profile saved now goes first, ahead of the ones joined at start.
    saveAs(next, QStringLiteral("P22"));
    EXPECT_EQ(userNames(next).front(), QStringLiteral("P22"));
    // The list was full, so adding P22 pushed out P2 and leaves P3 as the oldest.
    EXPECT_EQ(userNames(next).back(), QStringLiteral("P3"));
}

// A profile saved from a user profile is based on the same built-in record as that one. The
// position of a user record can change from one start to the next, so it would be no lasting base.
TEST_F(UserProfiles, ProfileSavedFromAUserProfileKeepsItsBuiltInBaseAfterARestart) {
    const int base = 1;
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        addJob(w, base);
        saveAs(w, QStringLiteral("Mine"));
        const int mine = w.catalogue().userDefined().front();
        TTree& job = addJob(w, mine);
        job.Video_Bitrate = 777'000;
        w.Form_seting->show();
        EXPECT_FALSE(w.Form_seting->bsSkinButton3->isEnabled()) << "the window saves built-in profiles only";
        w.Form_seting->Button_OK->click();
        saveAs(w, QStringLiteral("Mine too"));
        // 1, the built-in record under "Mine", although the job was using the record of "Mine"
        // itself.
        EXPECT_EQ(userIni().readInteger(Save1, QStringLiteral("Index"), -9), base);
    }
    TForm1 next;
    ASSERT_TRUE(next.created());
    const TFormat& r = next.catalogue().at(next.catalogue().userDefined().front());
    EXPECT_EQ(r.Name, QStringLiteral("Mine too"));
    EXPECT_EQ(r.Video_Bitrate, 777'000);
    // The extension and the size list match the built-in record, so the base was found again
    // through the stored Index.
    EXPECT_EQ(r.Extension, next.catalogue().at(base).Extension);
    EXPECT_EQ(r.SizeList, next.catalogue().at(base).SizeList);
}

TEST_F(UserProfiles, StoredIndexOutsideTheCatalogueStartsFromAnEmptyRecord) {
    const settings::IniFile u = userIni();
    const struct {
        int slot;
        int index;
        const char* name;
    } rows[] = {{1, 9999, "Far"}, {2, -7, "Below"}, {4, 0, "Zero"}};
    for (const auto& row : rows) {
        const QString s = QStringLiteral("Save_%1").arg(row.slot);
        u.writeInteger(s, QStringLiteral("Index"), row.index);
        u.writeString(s, QStringLiteral("Name"), QLatin1String(row.name));
        u.writeInteger(s, QStringLiteral("Width"), 400 + row.slot);
        u.writeInteger(s, QStringLiteral("Height"), 300);
    }
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_EQ(userNames(w), (QStringList{"Far", "Below", "Zero"}));
    TTree& job = addJob(w, 0);
    for (const int index : w.catalogue().userDefined()) {
        const TFormat& r = w.catalogue().at(index);
        const bool based = r.Name == QLatin1String("Zero");
        EXPECT_EQ(r.Extension, based ? w.catalogue().at(0).Extension : QString()) << r.Name.toStdString();
        EXPECT_EQ(r.SizeList.isEmpty(), !based) << r.Name.toStdString();
        // Even a record without a usable base can be applied, and it brings the values stored in
        // its own section.
        ASSERT_EQ(w.ApplyProfile(index), 1);
        EXPECT_EQ(job.ProfileName, r.Name);
        EXPECT_EQ(job.Width, r.Width);
    }
}

TEST_F(UserProfiles, EmptyOrBlankNameIsRefusedAndNothingIsSaved) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    QSignalSpy changed(w.profilePane(), &profiles::ProfilePane::userProfilesChanged);
    addJob(w, 0);
    const int before = w.catalogue().size();
    // Blanks and tabs count as no name at all, the same as a name of no characters.
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("\t ")}) {
        messages.clear();
        bool stayedOpen = false;
        // Capturing by reference works because SaveProfileAs() does not return before the dialog
        // is closed. OK is refused and leaves the dialog open, so Cancel must follow or the test
        // would wait for ever.
        QTimer::singleShot(0, &w, [&] {
            TForm_SavePro& d = *w.profilePane()->Form_SavePro;
            d.Edit1->setText(name);
            d.Button_OK->click();
            stayedOpen = d.isVisible();
            d.Button_Cancel->click();
        });
        w.SaveProfileAs();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(messages, QStringList{QStringLiteral("Please enter a name for the profile.")});
    }
    EXPECT_EQ(w.catalogue().size(), before);
    EXPECT_EQ(changed.count(), 0);
    // Not even the twenty empty sections are written, since the file does not exist after a
    // refused save.
    EXPECT_FALSE(QFile::exists(settings::userIniPath()));
}

TEST_F(UserProfiles, SavingFromAJobWithoutAProfileStartsFromAnEmptyRecordAndIsListed) {
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        // -1 leaves the job without a profile, so there is no record from which to take the
        // extension, the size list or the description.
        TTree& job = addJob(w, -1);
        job.Width = 0;
        job.Audio_Bitrate = 96'000;
        job.Sample_Rate = 22050;
        job.Channels = 1;
        job.ProfileName = QStringLiteral("---");
        saveAs(w, QStringLiteral("Bare"));
        const TFormat& r = w.catalogue().at(w.catalogue().userDefined().front());
        EXPECT_EQ(r.Name, QStringLiteral("Bare"));
        EXPECT_TRUE(r.Extension.isEmpty());
        EXPECT_TRUE(r.SizeList.isEmpty());
        EXPECT_TRUE(r.Description.isEmpty());
        EXPECT_EQ(r.Audio_Bitrate, 96'000);
        EXPECT_EQ(r.Sample_Rate, 22050);
        EXPECT_NE(userIni().readInteger(Save1, QStringLiteral("Index"), -1), -1)
            << "an Index of -1 would read as an empty slot and lose the profile";
    }
    TForm1 next;
    ASSERT_TRUE(next.created());
    // Being listed again after the restart shows that the section was not taken for an unused one.
    ASSERT_EQ(userNames(next), QStringList{QStringLiteral("Bare")});
    const TFormat& r = next.catalogue().at(next.catalogue().userDefined().front());
    EXPECT_TRUE(r.Extension.isEmpty());
    EXPECT_EQ(r.Audio_Bitrate, 96'000);
}

// A user profile's index is not the same at the next start, so the stored default and recent
// entries have to be carried over to the index the profile gets there. The checks therefore
// compare names.
TEST_F(UserProfiles, TheChosenUserProfileStaysDefaultAndRecentAcrossRestarts) {
    const int builtIn = 1;
    QString builtInName;
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        builtInName = w.catalogue().at(builtIn).Name;
        addJob(w, builtIn);
        saveAs(w, QStringLiteral("Phone big"));
        saveAs(w, QStringLiteral("Phone small"));
        // Chosen before the user profile, so that the recent list has a second entry of the other
        // kind.
        choose(w, profiles::BuiltInGroup, builtInName);
        // The older of the two, which the next start finds in the second section.
        choose(w, profiles::UserGroup, QStringLiteral("Phone big"));
        EXPECT_EQ(w.profilePane()->profile_bar->profileName(), QStringLiteral("Phone big"));
    }
    const QStringList recent{QStringLiteral("Phone big"), builtInName};
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        EXPECT_EQ(w.catalogue().at(w.profilePane()->currentProfileIndex()).Name, QStringLiteral("Phone big"));
        EXPECT_EQ(w.profilePane()->profile_bar->profileName(), QStringLiteral("Phone big"));
        // Within the first run "Phone big" was added before "Phone small". The next start reads
        // "Phone small" from the first section and "Phone big" from the second, so the two swap
        // places in the catalogue and the stored number must follow.
        EXPECT_EQ(storedDefault(), w.profilePane()->currentProfileIndex())
            << "stored as its index in the loaded catalogue";
        EXPECT_EQ(groupNames(w, profiles::RecentGroup), recent);
        // Saving moves every user profile down a section; what the settings name moves with it.
        addJob(w, builtIn);
        saveAs(w, QStringLiteral("Tablet"));
        EXPECT_EQ(groupNames(w, profiles::RecentGroup), recent);
        EXPECT_EQ(w.catalogue().at(w.profilePane()->currentProfileIndex()).Name, QStringLiteral("Phone big"));
        EXPECT_EQ(w.profilePane()->PROMenu->markedIndex(), w.profilePane()->currentProfileIndex())
            << "the entry chosen last stays marked";
    }
    // A third start, after the save of "Tablet" moved "Phone big" from the second section to the
    // third.
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_EQ(w.catalogue().at(w.profilePane()->currentProfileIndex()).Name, QStringLiteral("Phone big"));
    EXPECT_EQ(groupNames(w, profiles::RecentGroup), recent);
    EXPECT_EQ(
        groupNames(w, profiles::UserGroup),
        (QStringList{QStringLiteral("Tablet"), QStringLiteral("Phone small"), QStringLiteral("Phone big")}));
}

// Names are compared without regard to letter case or surrounding blanks, against built-in and
// user profiles alike. A refused name is replaced in the box by the next free numbered one.
TEST_F(UserProfiles, ANameAnotherProfileHasIsRefusedAndAFreeOneOffered) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    addJob(w, 0);
    const QString builtIn = w.catalogue().at(0).Name;
    saveAs(w, QStringLiteral("Phone"));
    saveAs(w, QStringLiteral("Phone (2)"));
    QString offeredFirst;
    // Reads what the dialog offers before anything is typed, then cancels, so the list of profiles
    // is unchanged for the cases below.
    QTimer::singleShot(0, &w, [&] {
        offeredFirst = w.profilePane()->Form_SavePro->Edit1->text();
        w.profilePane()->Form_SavePro->Button_Cancel->click();
    });
    w.SaveProfileAs();
    EXPECT_EQ(offeredFirst, builtIn + QStringLiteral(" (2)")) << "the job's profile name is taken";

    const struct {
        const char* what;
        QString typed;
        QString offered;
    } cases[] = {
        {"a built-in profile's name", builtIn, builtIn + QStringLiteral(" (2)")},
        {"a user profile's name in other letters and blanks", QStringLiteral(" phone "),
         QStringLiteral("phone (3)")},
        {"a numbered name counts on past taken ones", QStringLiteral("PHONE (2)"),
         QStringLiteral("PHONE (4)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        bool stayedOpen = false;
        QString offered;
        QTimer::singleShot(0, &w, [&] {
            TForm_SavePro& d = *w.profilePane()->Form_SavePro;
            d.Edit1->setText(c.typed);
            d.Button_OK->click();
            stayedOpen = d.isVisible();
            offered = d.Edit1->text();
            // The first OK was refused and put the free name into the box; this second one accepts
            // it unchanged, which closes the dialog and saves.
            d.Button_OK->click();
        });
        w.SaveProfileAs();
        EXPECT_TRUE(stayedOpen);
        // The message quotes the name as typed, without the outer blanks, and not the new one
        // offered.
        EXPECT_EQ(
            messages,
            QStringList{QStringLiteral("A profile named \"%1\" already exists. Please enter another name.")
                            .arg(c.typed.trimmed())});
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(userIni().readString(Save1, QStringLiteral("Name"), {}), c.offered);
    }
    EXPECT_EQ(userNames(w), (QStringList{QStringLiteral("PHONE (4)"), QStringLiteral("phone (3)"),
                                         builtIn + QStringLiteral(" (2)"), QStringLiteral("Phone (2)"),
                                         QStringLiteral("Phone")}));
}

// Follows one profile through a refused and an accepted rename, a declined and a confirmed
// deletion, and a restart, looking at the ini file, the job, the bar and the menu groups.
TEST_F(UserProfiles, RenameAndDeleteChangeUserIniAndWhatNamesTheProfile) {
    platform::MsgResult answer = platform::MsgResult::No;
    // Takes the place of the message boxes. It reads `answer` by reference, so the test can turn
    // the later question from No to Yes.
    platform::setMessageResponder([&](platform::MsgKind, platform::MsgButtons, const QString& text) {
        messages << text;
        return answer;
    });
    const QString builtIn = QStringLiteral("MP4 H.264 Video");
    {
        TForm1 w;
        ASSERT_TRUE(w.created());
        ASSERT_EQ(w.catalogue().at(0).Name, builtIn);
        TTree& job = addJob(w, 0);
        saveAs(w, QStringLiteral("Phone"));
        saveAs(w, QStringLiteral("Tablet"));
        // Chosen in this order, the recent group holds "Phone" first and "Tablet" second, and the
        // job ends up with "Phone".
        choose(w, profiles::UserGroup, QStringLiteral("Tablet"));
        choose(w, profiles::UserGroup, QStringLiteral("Phone"));
        const int phone = job.ProfileIndex;
        // The job as it was when the profile was chosen, kept to show that a deleted profile
        // leaves its settings alone.
        const TTree chosen = job;

        // A name another profile has is refused here too; its own name in other letters is not.
        QString title;
        // Two answers in one visit: "tablet" is refused and leaves the dialog open, then "PHONE"
        // is accepted because a profile does not clash with its own name.
        QTimer::singleShot(0, &w, [&] {
            TForm_SavePro& d = *w.profilePane()->Form_SavePro;
            title = d.windowTitle();
            d.Edit1->setText(QStringLiteral("tablet"));
            d.Button_OK->click();
            d.Edit1->setText(QStringLiteral("PHONE"));
            d.Button_OK->click();
        });
        w.profilePane()->renameUserProfile(phone);
        EXPECT_EQ(title, QStringLiteral("Rename Profile"));
        EXPECT_EQ(messages, QStringList{QStringLiteral(
                                "A profile named \"tablet\" already exists. Please enter another name.")});
        QTimer::singleShot(0, &w, [&] {
            w.profilePane()->Form_SavePro->Edit1->setText(QStringLiteral("Phone XL"));
            w.profilePane()->Form_SavePro->Button_OK->click();
        });
        w.profilePane()->renameUserProfile(phone);
        // A rename stays in its section. "Phone" was saved before "Tablet" and so sits in Save_2,
        // and the other values there are kept.
        EXPECT_EQ(userIni().readString(QStringLiteral("Save_2"), QStringLiteral("Name"), {}),
                  QStringLiteral("Phone XL"));
        EXPECT_EQ(userIni().readInteger(QStringLiteral("Save_2"), QStringLiteral("Width"), -9), chosen.Width);
        // The job carries a copy of the profile's name, which has to be changed along with the
        // catalogue, the bar and both menu groups.
        EXPECT_EQ(job.ProfileName, QStringLiteral("Phone XL"));
        EXPECT_EQ(w.profilePane()->profile_bar->profileName(), QStringLiteral("Phone XL"));
        EXPECT_EQ(groupNames(w, profiles::UserGroup), (QStringList{"Tablet", "Phone XL"}));
        EXPECT_EQ(groupNames(w, profiles::RecentGroup), (QStringList{"Phone XL", "Tablet"}));

        // Deleting asks first; No keeps everything.
        messages.clear();
        // `answer` is still No here, so the question is asked and nothing changes.
        w.profilePane()->deleteUserProfile(phone);
        EXPECT_EQ(messages, QStringList{QStringLiteral(
                                "Delete the profile \"Phone XL\"?\nJobs that use it keep its settings.")});
        EXPECT_EQ(userNames(w), (QStringList{"Tablet", "Phone XL"}));
        answer = platform::MsgResult::Yes;
        w.profilePane()->deleteUserProfile(phone);
        EXPECT_EQ(userNames(w), QStringList{"Tablet"});
        EXPECT_EQ(groupNames(w, profiles::UserGroup), QStringList{"Tablet"});
        EXPECT_EQ(groupNames(w, profiles::RecentGroup), QStringList{"Tablet"});
        EXPECT_EQ(w.profilePane()->currentProfileIndex(), 0) << "the built-in default takes its place";
        EXPECT_EQ(w.profilePane()->profile_bar->profileName(), builtIn);
        // -1 means that no entry is marked: falling back to the built-in default is not a choice
        // made by the user.
        EXPECT_EQ(w.profilePane()->PROMenu->markedIndex(), -1);
        EXPECT_EQ(storedDefault(), 0);
        EXPECT_EQ(outputFields(job), outputFields(chosen)) << "the job keeps its settings";
        const settings::IniFile u = userIni();
        EXPECT_EQ(u.readString(Save1, QStringLiteral("Name"), {}), QStringLiteral("Tablet"));
        // The freed section is marked as unused with -1 and stays in the file, like the others up
        // to Save_20.
        EXPECT_EQ(u.readInteger(QStringLiteral("Save_2"), QStringLiteral("Index"), -9), -1);
        EXPECT_EQ(u.readInteger(QStringLiteral("Save_20"), QStringLiteral("Index"), -9), -1);
    }
    // After a restart the deleted profile must not return through the file, the stored default or
    // the recent slots.
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_EQ(userNames(w), QStringList{"Tablet"});
    EXPECT_EQ(w.profilePane()->profile_bar->profileName(), builtIn);
    EXPECT_EQ(groupNames(w, profiles::RecentGroup), QStringList{"Tablet"});
}

} // namespace
