// Add Folder, Add Files and the output folder through the main window's handlers.

#include "../settings/UnwritableFolder.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "jobs/ConversionRun.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "jobs/OutputFolderRow.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "preview/PreviewPane.h"
#include "profiles/ListRule.h"
#include "profiles/ParameterPanel.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString videoClip() {
    return QString::fromStdString(fixtures::videoClip());
}

// Opens the settings file anew so that it sees what the window has just saved; the marker tells a
// missing key from an empty value.
QString setting(const char* key) {
    return settings::IniFile(settings::setupIniPath())
        .readString(QStringLiteral("Setup"), QLatin1String(key), QStringLiteral("<unset>"));
}

// The name must be that of an existing action: findChild gives null otherwise, and the callers use
// the result directly.
QAction* item(const TForm1& w, const char* name) {
    return w.findChild<QAction*>(QLatin1String(name));
}

QStringList captions(const JobTree& tree) {
    QStringList out;
    for (int i = 0; i < tree.topLevelCount(); ++i)
        out << tree.topLevel(i)->rec.Caption;
    return out;
}

// Replaces the file dialogs by a responder: a test queues answers, triggers a command, then looks
// at the recorded requests.
class Folders : public ProgramFolderTest {
protected:
    std::vector<platform::DialogRequest> requests;
    // What the next dialogs answer, first one first.
    QList<QStringList> answers;

    void SetUp() override {
        ProgramFolderTest::SetUp();
        // An empty queue answers with an empty list, which stands for a cancelled dialog. The
        // responder refers to this fixture, so TearDown has to remove it before the object goes.
        platform::setDialogResponder([this](const platform::DialogRequest& r) {
            requests.push_back(r);
            return answers.isEmpty() ? QStringList() : answers.takeFirst();
        });
    }
    void TearDown() override {
        platform::setDialogResponder({});
        ProgramFolderTest::TearDown();
    }

    // A folder of copies of the video clip under the given names, made in the order given.
    QString mediaFolder(const char* name, const QStringList& files) {
        const QString folder = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const QString& f : files)
            EXPECT_TRUE(QFile::copy(videoClip(), folder + QLatin1Char('/') + f));
        return folder;
    }
};

// Numbers in the names count as numbers and letter case is ignored: 10, 92, 291, 452. Comparing
// character by character would put f291 before f92. The files are created in another order, so
// creation order cannot pass for name order.
const QStringList scrambled = {"f291.mp4", "F10.mp4", "f452.mp4", "f92.mp4"};
const QStringList nameOrder = {"F10.mp4", "f92.mp4", "f291.mp4", "f452.mp4"};

TEST_F(Folders, AddFolderListsFilesInNameOrderAndShowsTheLast) {
    const QString folder = mediaFolder("films", scrambled);
    TForm1 w;
    ASSERT_TRUE(w.created());
    // The answer is queued first because triggering the action asks for it before returning.
    answers << QStringList{folder};
    item(w, "N34531")->trigger();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, platform::DialogRequest::Kind::Folder);
    EXPECT_EQ(requests[0].title, QStringLiteral("Please Select Folder..."));
    JobTree& tree = *w.jobList()->jobTree();
    EXPECT_EQ(captions(tree), nameOrder);
    // The IDs follow the listed positions, so they run in name order and not in the order the
    // files were made.
    for (int i = 0; i < tree.topLevelCount(); ++i) {
        EXPECT_EQ(tree.topLevel(i)->rec.JobID, i);
        EXPECT_EQ(tree.topLevel(i)->rec.State, QStringLiteral("Ready")) << "each job has the profile";
    }
    ASSERT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{tree.topLevel(3)})
        << "only the last is selected";
    EXPECT_EQ(w.preview()->PreviewedFile, folder + QStringLiteral("/f452.mp4"));
    // The expected size text is built from the current profile, so the test does not depend on
    // which profile that is.
    const TFormat& profile = w.catalogue().at(w.profilePane()->currentProfileIndex());
    EXPECT_EQ(w.parameters()->Video_size->currentText(), profiles::sizeItem(profile.Width, profile.Height))
        << "the panel shows the last job";
    EXPECT_TRUE(w.jobList()->YCLButton_ADD1->isEnabled());
    EXPECT_TRUE(item(w, "N34531")->isEnabled());
}

TEST_F(Folders, DroppedFolderIsInNameOrderAndADropWhileAddingWaitsItsTurn) {
    const QString folder = mediaFolder("drop", scrambled);
    TForm1 w;
    // Set by the zero timer below, which runs when events are processed. The timer is started
    // before the drop, and adding the folder has to process events on the way for it to run in the
    // middle; otherwise this stays false and the check after the drop fails.
    bool dropped = false;
    // A second drop arrives while the folder's files are still being added.
    QTimer::singleShot(0, &w, [&] {
        dropped = true;
        EXPECT_FALSE(w.jobList()->YCLButton_ADD1->isEnabled()) << "adding cannot be started twice";
        EXPECT_FALSE(item(w, "N1231")->isEnabled());
        QMimeData more;
        more.setUrls({QUrl::fromLocalFile(videoClip())});
        // The drop is accepted although adding is under way; its file must be listed after the
        // four of the folder.
        EXPECT_TRUE(w.jobList()->jobTree()->dropMimeData(&more, Qt::CopyAction, -1, -1, {}));
    });
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    EXPECT_TRUE(w.jobList()->jobTree()->dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(captions(*w.jobList()->jobTree()), nameOrder + QStringList{QStringLiteral("clip.mp4")});
    // Index 4 is the fifth job, the file of the second drop, so the selection has moved on from
    // the folder's last file.
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{w.jobList()->jobTree()->topLevel(4)});
    EXPECT_TRUE(w.jobList()->YCLButton_ADD1->isEnabled());
    EXPECT_EQ(setting("LastOpenDir"), QStringLiteral("<unset>")) << "a drop is not a dialog's folder";
}

TEST_F(Folders, DialogsOpenInTheFolderUsedLastAndAtFirstInHome) {
    const QString films = mediaFolder("films", {QStringLiteral("a.mp4")});
    const QString clips = mediaFolder("clips", {QStringLiteral("b.mp4"), QStringLiteral("c.mp4")});
    TForm1 w;
    // One answer for each of the three dialogs: a folder, two files with c before b, and an empty
    // list to cancel.
    answers << QStringList{films} << QStringList{clips + QStringLiteral("/c.mp4"), clips + "/b.mp4"}
            << QStringList{};
    w.jobList()->AddFolder();
    w.jobList()->AddFiles();
    w.jobList()->AddFolder(); // cancelled
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].startDir, QDir::homePath()) << "never the program's own folder";
    EXPECT_EQ(requests[1].startDir, films);
    EXPECT_EQ(requests[1].kind, platform::DialogRequest::Kind::OpenFiles);
    ASSERT_GE(requests[1].selectedFilter, 0);
    EXPECT_TRUE(
        requests[1].filters.value(requests[1].selectedFilter).startsWith(QStringLiteral("All Video Media")));
    // For chosen files it is their folder that is remembered, not a file path.
    EXPECT_EQ(requests[2].startDir, clips);
    EXPECT_EQ(setting("LastOpenDir"), clips) << "a cancelled dialog changes nothing";
    EXPECT_EQ(captions(*w.jobList()->jobTree()), (QStringList{"a.mp4", "c.mp4", "b.mp4"}))
        << "files in the order chosen";

    // A remembered folder that has gone opens the home folder again.
    ASSERT_TRUE(QDir(clips).removeRecursively());
    // No answers are left, so this dialog is cancelled; what counts is the folder it was asked to
    // open in.
    w.jobList()->AddFiles();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].startDir, QDir::homePath());
}

TEST_F(Folders, TheFolderButtonRefusesAFolderThatCannotTakeFilesAndKeepsTheOldOne) {
    TForm1 w;
    const QString before = dir.filePath("out");
    // The refusals below are measured against this folder, in the row, the settings and the
    // messages.
    ASSERT_EQ(w.outputRow()->video_name1->text(), before);
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = dir.filePath(QStringLiteral("gone"));
    struct Case {
        QString chosen;
        QString says;
    };
    std::vector<Case> cases = {
        {missing, "The output folder " + missing + " does not exist."},
        {file.fileName(), "The output folder " + file.fileName() + " is not a folder."},
    };
    // Added just where such a folder can be found. The text stops at the colon because the reason
    // that follows differs between systems, hence the startsWith below.
    if (const QString ro = unwritableFolder(dir); !ro.isEmpty())
        cases.push_back({ro, "Cannot write into the output folder " + ro + ": "});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Emptied for each case so that the counts of 1 and index 0 refer to this click.
        messages.clear();
        requests.clear();
        answers << QStringList{c.chosen};
        w.outputRow()->YCLButton5->click();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].startDir, before) << "the browser opens on the current folder";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(c.says)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].endsWith("The output folder stays " + before + "."))
            << messages[0].toStdString();
        EXPECT_EQ(w.outputRow()->video_name1->text(), before);
        EXPECT_EQ(setting("OutputDir"), before);
    }

    messages.clear();
    const QString good = dir.filePath(QStringLiteral("good"));
    ASSERT_TRUE(QDir().mkpath(good));
    answers << QStringList{good};
    w.outputRow()->YCLButton5->click();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(w.outputRow()->video_name1->text(), good);
    EXPECT_EQ(setting("OutputDir"), good);
    EXPECT_EQ(QDir(good).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "the check leaves nothing behind";
}

TEST_F(Folders, AStoredFolderThatIsGoneStaysShownAndARunSaysWhichAndWhy) {
    const QString gone = dir.filePath(QStringLiteral("usb/films"));
    // Stored before the window is built, since it takes its output folder from the settings at
    // that time.
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), gone);
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_TRUE(messages.isEmpty()) << "nothing is asked at start";
    EXPECT_EQ(w.outputRow()->video_name1->text(), gone)
        << "the user's choice is kept; the drive may come back";
    EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(gone));
    EXPECT_FALSE(QFileInfo::exists(gone)) << "a folder the user named is never made";

    w.jobList()->addPaths({videoClip()});
    // Turns reaching the end of a queue into a failure; StartRun has to stop at the folder check.
    w.onQueueFinished = [&] { ADD_FAILURE() << "nothing may be converted"; };
    w.StartRun();
    ASSERT_EQ(messages.size(), 1);
    // One message carries both the error heading and the reason, parted by a line break.
    const QStringList lines = messages[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("                    Error ID=01                    "));
    EXPECT_EQ(lines[1], "The output folder " + gone + " does not exist.");
    // The refused run leaves the list as it was: no task is queued and the job is still Ready.
    EXPECT_TRUE(w.run().TaskJobIDs.isEmpty());
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.State, QStringLiteral("Ready"));
}

TEST_F(Folders, TheProgramsOwnOutputFolderIsMadeWhenMissing) {
    // exeDir ends with a separator, so Output is joined directly. The result is the default output
    // folder, which the program may create itself, unlike the folder in the test before.
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                     settings::exeDir() + QStringLiteral("Output"));
    TForm1 w;
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("Output"))).isDir());
    EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().isEmpty());
}

// The job list's pop-up menu enables its list commands as the main menu does; Merge needs jobs to merge.
TEST_F(Folders, ListCommandsOfThePopUpMenuAndMergeFollowTheList) {
    const QString folder = mediaFolder("pair", {"a.mp4", "b.mp4"});
    TForm1 w;
    ASSERT_TRUE(w.created());
    JobTree& tree = *w.jobList()->jobTree();
    // Checks both menus' copies of each command, so that one cannot be enabled without the other;
    // the when text says in a failure which stage it was.
    const auto expectListCommands = [&w](bool enabled, const char* when) {
        const char* const pairs[][2] = {
            {"Clear1", "Clear2"}, {"CheckAll1", "CheckAll2"}, {"UncheckAll1", "UncheckAll2"}};
        for (const auto& p : pairs) {
            EXPECT_EQ(item(w, p[0])->isEnabled(), enabled) << p[0] << ", " << when;
            EXPECT_EQ(item(w, p[1])->isEnabled(), enabled) << p[1] << ", " << when;
        }
    };
    // Merge has a button and a menu action, which must agree.
    const auto expectMerge = [&w](bool enabled, const char* when) {
        EXPECT_EQ(w.jobList()->button_merge->isEnabled(), enabled) << when;
        EXPECT_EQ(item(w, "Merge1")->isEnabled(), enabled) << when;
    };
    expectListCommands(false, "no jobs");
    expectMerge(false, "no jobs");

    w.jobList()->addPaths({folder + QStringLiteral("/a.mp4"), folder + QStringLiteral("/b.mp4")});
    ASSERT_EQ(tree.topLevelCount(), 2);
    ASSERT_FALSE(w.jobList()->selectedNodes().empty());
    expectListCommands(true, "jobs, one selected");
    expectMerge(true, "jobs, one selected");
    // Clearing the selection leaves the jobs in place, and these commands depend on the list and
    // not on what is selected.
    w.jobList()->Tree1->clearSelection();
    expectListCommands(true, "jobs, none selected");
    expectMerge(true, "once available, Merge stays so while there are jobs");

    // Unchecking comes first so that checking has something to change, whatever state new jobs
    // start in.
    item(w, "UncheckAll2")->trigger();
    for (int i = 0; i < tree.topLevelCount(); ++i)
        EXPECT_EQ(tree.topLevel(i)->check, Qt::Unchecked);
    item(w, "CheckAll2")->trigger();
    for (int i = 0; i < tree.topLevelCount(); ++i)
        EXPECT_EQ(tree.topLevel(i)->check, Qt::Checked);

    // An empty list takes these commands back to the state of a new window, Merge included, even
    // though it outlasted the lost selection.
    item(w, "Clear2")->trigger();
    EXPECT_EQ(tree.topLevelCount(), 0);
    expectListCommands(false, "cleared");
    expectMerge(false, "cleared");
}

} // namespace
