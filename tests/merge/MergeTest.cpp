// The merge window, the rebuild of the job list after it, and runs that join the files of merged jobs.

#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "editing/CropRules.h"
#include "editing/EditRows.h"
#include "editing/EffectSettings.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/OutputFiles.h"
#include "merge/MergeLists.h"
#include "merge/MergeWindow.h"
#include "preview/PreviewPane.h"
#include "profiles/ProfilePane.h"
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using merge::MergeLists;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Three sources that differ in picture size, frame rate, sample rate and channel count.
QString clipA() {
    return q(fixtures::make("merge_a.mp4",
                            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                            "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v libx264 "
                            "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
}
// Like the other two clips this one lasts 1 s, so the length of a merged job in these tests is the
// number of such inputs in seconds.
QString clipB() {
    return q(fixtures::make("merge_b.mp4",
                            "-f lavfi -i testsrc2=size=176x144:rate=30:duration=1 -f lavfi -i "
                            "sine=frequency=660:sample_rate=48000:duration=1 -ac 1 -c:v libx264 "
                            "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
}
// This clip also differs in container and codecs, so a merge with it cannot work by simply copying
// the streams together.
QString clipC() {
    return q(fixtures::make("merge_c.mkv", "-f lavfi -i testsrc2=size=240x160:rate=15:duration=1 -f lavfi -i "
                                           "sine=frequency=880:sample_rate=22050:duration=1 -ac 1 -c:v mpeg4 "
                                           "-c:a libmp3lame"));
}

// 3 s, 320x240: the left half red, the right half lime, with sound.
QString halves() {
    // Two pictures of 160x240 are stacked side by side, so x from 0 to 159 is red and from 160 to
    // 319 lime. The crop test relies on that border.
    return q(fixtures::make(
        "merge_halves.mp4",
        "-f lavfi -i color=c=red:s=160x240:r=25:d=3 -f lavfi -i color=c=lime:s=160x240:r=25:d=3 "
        "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -filter_complex "
        "'[0:v][1:v]hstack[v]' -map '[v]' -map 2:a -ac 2 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p -c:a aac"));
}

// Makes `count` free files with made-up paths that are never opened. Row i holds "/f" and i with
// the ID 10 + i, so a text and an ID can be matched by eye: /f3 belongs to 13.
MergeLists freeFiles(int count) {
    MergeLists l;
    for (int i = 0; i < count; ++i)
        l.ListBox1.append(QStringLiteral("/f%1").arg(i), QString::number(10 + i));
    return l;
}

TEST(MergeLists, CommandsKeepEveryListInStepWithItsIds) {
    MergeLists l = freeFiles(5);
    // An item put in by hand needs an entry in the name list and in both lists of inputs, as the
    // same row number is used in all of them. Its inputs are empty here.
    l.ListBox2.append(QStringLiteral("Merged Item 2"), QStringLiteral("50"));
    l.MergeFileLists << QStringList{};
    l.MergeIdLists << QStringList{};
    int counter = 2;
    int nextId = 100;
    // 2 is taken, so the new item is 3 and the counter goes on from 4.
    const int item = l.mergeFiles({0, 2, 4}, counter, nextId);
    // The result is the row of the new item, which comes after the one that was there.
    EXPECT_EQ(item, 1);
    EXPECT_EQ(l.ListBox2.text[1], QStringLiteral("Merged Item 3"));
    EXPECT_EQ(l.ListBox2.ids[1], QStringLiteral("100"));
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(nextId, 101);
    EXPECT_EQ(l.ListBox1.text, (QStringList{"/f1", "/f3"}));
    EXPECT_EQ(l.ListBox1.ids, (QStringList{"11", "13"}));
    EXPECT_EQ(l.ListBox3.ids, (QStringList{"10", "12", "14"}));
    // The third list shows the inputs of the current item, and the item's own stored lists must
    // stay equal to it after each command.
    EXPECT_EQ(l.MergeIdLists[1], l.ListBox3.ids);

    // Row 1 of the free files is now /f3. It goes to the end of the item's inputs, after /f4.
    l.moveIn({1});
    EXPECT_EQ(l.ListBox3.text, (QStringList{"/f0", "/f2", "/f4", "/f3"}));
    // Moving row 3 up gives f0, f2, f3, f4; moving row 0 down then gives f2, f0, f3, f4. The IDs
    // must make the same moves as the texts.
    l.move(3, true);
    l.move(0, false);
    EXPECT_EQ(l.ListBox3.text, (QStringList{"/f2", "/f0", "/f3", "/f4"}));
    EXPECT_EQ(l.ListBox3.ids, (QStringList{"12", "10", "13", "14"}));
    l.move(0, true);
    EXPECT_EQ(l.ListBox3.ids.front(), QStringLiteral("12")) << "the first cannot go further up";
    EXPECT_EQ(l.MergeFileLists[1], l.ListBox3.text);
    // Row 1 is /f0 by now, so ID 10 leaves the item and is added at the end of the free files, not
    // at its old place.
    l.moveOut(1);
    EXPECT_EQ(l.ListBox1.ids, (QStringList{"11", "10"}));
    EXPECT_EQ(l.MergeIdLists[1], (QStringList{"12", "13", "14"}));

    l.showItem(0);
    EXPECT_TRUE(l.ListBox3.text.isEmpty());
    l.showItem(1);
    // Splitting adds the inputs to the free files in their present order and takes the row out of
    // each list. No item is current afterwards, which -1 stands for.
    l.split(1);
    EXPECT_EQ(l.ListBox1.ids, (QStringList{"11", "10", "12", "13", "14"}));
    EXPECT_EQ(l.ListBox2.size(), 1);
    EXPECT_EQ(l.MergeFileLists.size(), 1);
    EXPECT_EQ(l.CurrentMergedItem, -1);
}

class MergeWindow : public ProgramFolderTest {};

// Selects rows of the free-file list as a click would.
void selectFiles(TForm_Merge& f, std::initializer_list<int> rows) {
    // Cleared first, so that the given rows are the whole selection. Each row must exist, since
    // item() returns null for one that does not.
    f.ListBox1->clearSelection();
    for (int r : rows)
        f.ListBox1->item(r)->setSelected(true);
}

// One long session in the window. Each step starts from the lists the last one left, so a step
// cannot be moved or taken out without working out the later expectations again.
TEST_F(MergeWindow, EnablingRulesFollowTheLists) {
    TForm_Merge f;
    int nextId = 40;
    f.load(freeFiles(4), &nextId);
    f.show();
    EXPECT_FALSE(f.button_merge->isEnabled());
    EXPECT_FALSE(f.button_split->isEnabled());
    selectFiles(f, {0});
    EXPECT_FALSE(f.button_merge->isEnabled()) << "one file is no merge";
    selectFiles(f, {0, 1, 3});
    EXPECT_TRUE(f.button_merge->isEnabled());
    // Files 0, 1 and 3 become the inputs and /f2 stays free. The new item takes the ID 40 from
    // nextId.
    f.button_mergeClick();
    EXPECT_EQ(f.ListBox2->count(), 1);
    EXPECT_EQ(f.ListBox2->item(0)->text(), QStringLiteral("Merged Item 1"));
    EXPECT_TRUE(f.ListBox2->item(0)->isSelected());
    EXPECT_TRUE(f.button_split->isEnabled());
    EXPECT_EQ(f.ListBox3->count(), 3);
    EXPECT_EQ(f.lists().ListBox2.ids, QStringList{"40"});

    // Setting the current row in code is not a click, so the click handler is called by hand to
    // bring the buttons up to date.
    f.ListBox3->setCurrentRow(2);
    f.ListBox3Click();
    EXPECT_TRUE(f.Button_up->isEnabled());
    EXPECT_FALSE(f.button_down->isEnabled()) << "the last cannot go down";
    EXPECT_TRUE(f.YCLButton2->isEnabled()) << "three inputs may give one back";
    EXPECT_FALSE(f.button_split->isEnabled());
    // The inputs are f0, f1, f3 with the last one chosen. The first press gives f0, f3, f1 and the
    // second f3, f0, f1, which works only if the choice moves along with its row.
    f.Button_upClick();
    f.Button_upClick();
    EXPECT_EQ(f.lists().ListBox3.text, (QStringList{"/f3", "/f0", "/f1"}));
    EXPECT_FALSE(f.Button_up->isEnabled()) << "it reached the top";
    EXPECT_TRUE(f.button_down->isEnabled());

    // Gives back the chosen input, /f3, which is at the top. It lands behind /f2 in the free
    // files, so it is row 1 when it is selected again below.
    f.YCLButton2Click();
    EXPECT_EQ(f.ListBox3->count(), 2);
    EXPECT_FALSE(f.YCLButton2->isEnabled()) << "a merged item keeps two inputs";
    EXPECT_EQ(f.lists().ListBox1.text, (QStringList{"/f2", "/f3"}));

    selectFiles(f, {1});
    EXPECT_TRUE(f.YCLButton_1->isEnabled());
    f.YCLButton_1Click();
    EXPECT_EQ(f.lists().MergeFileLists[0], (QStringList{"/f0", "/f1", "/f3"}));

    // F2 opens the editor over the name; Enter keeps the new one.
    f.ListBox2->setCurrentRow(0);
    // sendEvent delivers the key before it returns, so the editor can be checked on the next line
    // without running an event loop.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(f.ListBox2, &f2);
    ASSERT_TRUE(f.Edit1->isVisible());
    EXPECT_EQ(f.Edit1->text(), QStringLiteral("Merged Item 1"));
    f.Edit1->setText(QStringLiteral("Holiday"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Edit1, &enter);
    EXPECT_FALSE(f.Edit1->isVisible());
    EXPECT_EQ(f.lists().ListBox2.text, QStringList{"Holiday"});

    // The item is made the chosen one again, as splitting was disabled when an input was clicked.
    f.ListBox2Click();
    f.button_splitClick();
    EXPECT_EQ(f.ListBox2->count(), 0);
    EXPECT_EQ(f.ListBox1->count(), 4);
    EXPECT_FALSE(f.button_split->isEnabled());

    // The counter goes on: the next default name is 2.
    selectFiles(f, {0, 1});
    f.button_mergeClick();
    EXPECT_EQ(f.lists().ListBox2.text, QStringList{"Merged Item 2"});
}

TEST_F(MergeWindow, AnEmptyNameIsRefusedAndTheItemKeepsItsName) {
    TForm_Merge f;
    int nextId = 40;
    f.load(freeFiles(2), &nextId);
    f.show();
    selectFiles(f, {0, 1});
    f.button_mergeClick();
    // A name made only of spaces counts as empty too.
    for (const char* typed : {"", "   "}) {
        messages.clear();
        f.ListBox2->setCurrentRow(0);
        f.startRename();
        f.Edit1->setText(QLatin1String(typed));
        // Called directly in place of the editor losing the focus. The editor must close even
        // though the name is refused.
        f.Edit1Exit();
        EXPECT_FALSE(f.Edit1->isVisible());
        EXPECT_EQ(f.lists().ListBox2.text, QStringList{"Merged Item 1"}) << '"' << typed << '"';
        // The lists and the widget each hold the name, so both are checked for a trace of the
        // refused text.
        EXPECT_EQ(f.ListBox2->item(0)->text(), QStringLiteral("Merged Item 1"));
        EXPECT_EQ(messages, QStringList{"A merged item needs a name; it keeps the name \"Merged Item 1\"."});
    }
}

// Opens the merge window from the main window, lets `act` work in it, and returns once it closed.
void inMergeWindow(TForm1& w, const std::function<void(TForm_Merge&)>& act) {
    // The merge button opens the window and does not return until it is closed, so the work is
    // queued beforehand and runs once the window's own event loop is going. `act` must end with
    // accept or reject, or the click below never returns.
    QTimer::singleShot(0, &w, [&w, act] { act(*w.Form_Merge); });
    w.button_mergeClick();
}

// The job IDs of the top rows in order, so two states of the tree can be compared after its nodes
// have been rebuilt.
std::vector<int32_t> ids(const JobTree& tree) {
    std::vector<int32_t> out;
    for (int i = 0; i < tree.topLevelCount(); ++i)
        out.push_back(tree.topLevel(i)->rec.JobID);
    return out;
}

TEST_F(MergeWindow, OkRebuildsTheJobListAndCancelChangesNothing) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_FALSE(w.jobList()->button_merge->isEnabled()) << "nothing to merge yet";
    // The same clip is added twice on purpose: each path makes a job of its own, and the IDs tell
    // the two apart.
    w.jobList()->addPaths({clipA(), clipB(), clipC(), clipA()});
    EXPECT_TRUE(w.jobList()->button_merge->isEnabled()) << "a selection makes merging available";
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("Merge1"))->isEnabled());
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 4);
    const std::vector<int32_t> before = ids(tree);

    // A merge is made before the window is cancelled, so this shows that changes inside the window
    // stay there until it is accepted.
    inMergeWindow(w, [](TForm_Merge& f) {
        selectFiles(f, {0, 2});
        f.button_mergeClick();
        f.reject();
    });
    EXPECT_EQ(ids(tree), before) << "Cancel leaves the list alone";

    inMergeWindow(w, [](TForm_Merge& f) {
        selectFiles(f, {0, 1, 2});
        f.button_mergeClick();
        f.accept();
    });
    ASSERT_EQ(tree.topLevelCount(), 2);
    EXPECT_FALSE(w.preview()->PreviewedFile.isEmpty()) << "the selected row gets its preview";
    EXPECT_TRUE(w.preview()->YCLButton_play->isEnabled());
    EXPECT_EQ(tree.topLevel(0)->rec.JobID, before[3]) << "the job that stayed keeps its place";
    JobNode* merged = tree.topLevel(1);
    EXPECT_TRUE(merged->rec.Merged);
    // Only the start of the name is fixed here. The whole of it is kept for the comparison after
    // the rename.
    const QString firstName = merged->rec.FileName;
    EXPECT_TRUE(firstName.startsWith(QStringLiteral("Merged Item ")));
    EXPECT_EQ(merged->rec.OutputBaseName, firstName);
    ASSERT_EQ(merged->children.size(), 3u);
    EXPECT_EQ(merged->children[1]->rec.FileName, clipB());
    EXPECT_EQ(merged->children[1]->rec.Volume, -1);
    // Durations are in microseconds: three clips of 1 s give 3000000, with 0.1 s allowed for what
    // encoding adds.
    EXPECT_NEAR(merged->rec.Duration, 3000000, 100000) << "the inputs' durations summed";
    EXPECT_EQ(merged->rec.DurationText, QStringLiteral("00:00:03"));
    EXPECT_EQ(merged->rec.SourceWidth, 320) << "the first input's picture";
    EXPECT_EQ(merged->rec.ProfileName, w.catalogue().at(w.profilePane()->currentProfileIndex()).Name);
    // Both IDs are noted now, because the next rebuild moves the rows and the nodes have to be
    // looked up again.
    const int32_t mergedId = merged->rec.JobID;
    const int32_t returningId = merged->children[2]->rec.JobID;

    // Renamed and one input given back: the job keeps its ID and output name; the file comes back.
    inMergeWindow(w, [](TForm_Merge& f) {
        f.ListBox2->setCurrentRow(0);
        f.ListBox2Click();
        // Row 2 is clip C, the third input, so this is the file that comes back as a job.
        f.ListBox3->setCurrentRow(2);
        f.ListBox3Click();
        f.YCLButton2Click();
        f.ListBox2->setCurrentRow(0);
        f.startRename();
        f.Edit1->setText(QStringLiteral("Trip"));
        f.Edit1Exit();
        f.accept();
    });
    // The order after a rebuild is the plain jobs that stayed, then the files that came back, then
    // the merged jobs.
    ASSERT_EQ(tree.topLevelCount(), 3);
    EXPECT_EQ(tree.topLevel(0)->rec.JobID, before[3]);
    EXPECT_EQ(tree.topLevel(1)->rec.JobID, returningId) << "a returned file keeps the ID it had as input";
    EXPECT_EQ(tree.topLevel(1)->rec.FileName, clipC());
    EXPECT_EQ(tree.topLevel(1)->rec.DurationText, QStringLiteral("00:00:01")) << "probed afresh";
    // Read from the tree again, since the pointer from before the rebuild may no longer be valid.
    merged = tree.topLevel(2);
    EXPECT_EQ(merged->rec.JobID, mergedId);
    EXPECT_EQ(merged->rec.FileName, QStringLiteral("Trip"));
    EXPECT_EQ(merged->rec.OutputBaseName, firstName) << "the output keeps the first name";
    EXPECT_EQ(merged->rec.State, QStringLiteral("Ready"));
    EXPECT_EQ(merged->children.size(), 2u);

    // Split: both inputs return as plain jobs before the merged jobs; none are left.
    inMergeWindow(w, [](TForm_Merge& f) {
        f.ListBox2->setCurrentRow(0);
        f.button_splitClick();
        f.accept();
    });
    // Rows 0 and 1 are the plain jobs from before, so the two inputs of the split item follow in
    // rows 2 and 3 in their merged order.
    ASSERT_EQ(tree.topLevelCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tree.topLevel(i)->rec.Merged);
    EXPECT_EQ(tree.topLevel(2)->rec.FileName, clipA());
    EXPECT_EQ(tree.topLevel(3)->rec.FileName, clipB());
}

// Merges the first `count` free files into one new merged item.
void mergeFirst(TForm_Merge& f, int count) {
    f.ListBox1->clearSelection();
    for (int i = 0; i < count; ++i)
        f.ListBox1->item(i)->setSelected(true);
    f.button_mergeClick();
}

// Small and quick output settings for a merged job.
void makeSmall(TTree& job) {
    job.Width = 160;
    job.Height = 120;
    job.Video_Bitrate = 200000;
}

// Hidden files are not listed, and a folder that does not exist gives an empty list as well.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}

class MergeRun : public ProgramFolderTest {};

// Follows a whole run: five jobs become two merged ones, each input is converted to a piece, and
// each group of pieces is joined to one file. The sound and picture at the joins are checked
// through packet times.
TEST_F(MergeRun, TwoMergedJobsJoinWithoutGapsAndThePiecesGo) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({clipA(), clipB(), clipC(), clipC(), clipA()});
    inMergeWindow(w, [](TForm_Merge& f) {
        mergeFirst(f, 3);
        mergeFirst(f, 2);
        f.accept();
    });
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 2);
    for (int i = 0; i < 2; ++i)
        makeSmall(tree.topLevel(i)->rec);
    const QString mergeDir = dir.filePath(QStringLiteral("Merge"));
    ASSERT_FALSE(QDir(mergeDir).exists()) << "the run makes the folder";

    // The pieces' lengths, measured before they are joined.
    QStringList pieces;
    std::vector<double> pieceSeconds;
    // The signal comes between the two stages. This is the moment to measure the pieces, as they
    // are deleted by the time StartRun returns. The marker that closes a group is no file and is
    // skipped.
    QObject::connect(&w.run(), &jobs::ConversionRun::joinDue, [&] {
        pieces = w.run().Merge.MergeTemp;
        for (const QString& p : pieces)
            if (p != merge::GroupEnd)
                pieceSeconds.push_back(fixtures::ffprobe(p.toStdString()).duration());
        EXPECT_EQ(tree.topLevel(0)->rec.State, QStringLiteral("Waiting"));
    });
    // The press on Finish is put off with a timer of 0 ms, so it happens after the queue's own
    // callback has returned.
    w.onQueueFinished = [&] {
        QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
    };
    // Ends a run that hangs after three minutes, so the test fails instead of waiting forever. The
    // convert window is the timer's context, so the timer goes with it and cannot reach a main
    // window that no longer exists.
    QTimer::singleShot(180000, w.Form_Convert, [&] { w.Form_Convert->done(0); });
    w.StartRun();

    // Three pieces, a marker, two pieces and a marker make 7 entries, with the markers at 3 and 6.
    ASSERT_EQ(pieces.size(), 7) << "three and two pieces, each group closed";
    EXPECT_EQ(pieces[3], merge::GroupEnd);
    EXPECT_EQ(pieces[6], merge::GroupEnd);
    EXPECT_TRUE(pieces[0].endsWith(QStringLiteral("/Merge/Merge_Temp_(new).mp4")));
    EXPECT_TRUE(pieces[1].endsWith(QStringLiteral("/Merge/Merge_Temp_(new_1).mp4")));
    EXPECT_TRUE(pieces[2].endsWith(QStringLiteral("/Merge/Merge_Temp_(new_2).mp4")));
    EXPECT_TRUE(filesIn(mergeDir).isEmpty()) << "the pieces are deleted when the window closes";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    ASSERT_EQ(pieceSeconds.size(), 5u);

    // The sums use the measured lengths and not 3 s and 2 s, because an encoded piece can be a
    // little longer than its source.
    const double sums[2] = {pieceSeconds[0] + pieceSeconds[1] + pieceSeconds[2],
                            pieceSeconds[3] + pieceSeconds[4]};
    for (int i = 0; i < 2; ++i) {
        const TTree& job = tree.topLevel(i)->rec;
        EXPECT_EQ(job.State, QStringLiteral("Done"));
        const std::string out =
            dir.filePath(QStringLiteral("out/%1_(new)%2").arg(job.OutputBaseName, job.Extension))
                .toStdString();
        const auto facts = fixtures::ffprobe(out);
        ASSERT_TRUE(facts.ok) << out;
        EXPECT_EQ(facts.stream("video", "width"), "160");
        // The job's frame rate is in thousandths, so 25000 gives 0.04 s for a frame. The tolerance
        // below is one frame, but at least 0.05 s.
        const double frame = 1.0 / job.Frame_Rate * 1000.0;
        EXPECT_NEAR(facts.duration(), sums[i], std::max(frame, 0.05)) << out;
        // A good total length could still hide a fault at a join. Packet times that repeat would
        // mean overlapping pieces, and a step of more than two packet lengths a hole: with frames
        // of 0.04 s, steps up to 0.08 s pass.
        for (const char* stream : {"v", "a"}) {
            const fixtures::PacketTimes t = fixtures::packetTimes(out, stream);
            EXPECT_GT(t.count, 10) << stream;
            EXPECT_TRUE(t.distinct) << out << " " << stream;
            EXPECT_LE(t.maxStep, 2 * t.maxDuration + 1e-6) << out << " " << stream << ": a gap at a join";
        }
        EXPECT_TRUE(fixtures::decodesCleanly(out));
    }
}

// Runs the checked jobs and presses Finish when the queue has ended.
void runToTheEnd(TForm1& w) {
    w.onQueueFinished = [&w] {
        QTimer::singleShot(0, w.Form_Convert, [&w] { w.Form_Convert->Button_SPClick(); });
    };
    QTimer::singleShot(180000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    w.StartRun();
}

TEST_F(MergeRun, EachInputKeepsTheClipCropAndEffectItHadAsAJob) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({halves(), clipA()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 2);
    // The first keeps 1 s to 2 s of its lime half; the second is made black by its effect.
    JobNode* cut = tree.topLevel(0);
    // Edits are made while the files are still jobs of their own; the merge then has to carry them
    // over to the inputs.
    editing::applyClip(tree, cut, 1000000, 2000000);
    // The first rectangle is in source pixels as left, right, top and bottom: x from 160 to 320 is
    // the lime half. The last one is the same area at half the size.
    editing::applyCrop(tree, cut, {160, 320, 0, 240}, {160, 320, 0, 240}, {80, 160, 0, 120});
    editing::EffectSettings dark;
    dark.values.Brightness = -255;
    dark.wholeFrame = true;
    editing::applyEffect(tree, tree.topLevel(1), dark);

    inMergeWindow(w, [](TForm_Merge& f) {
        // A row is the path, then a second line with a note of the edits. The times in it are
        // joined by an en dash, written here as an escape.
        EXPECT_TRUE(f.ListBox1->item(0)->text().endsWith(QStringLiteral("\n    [clip 0:01\u20130:02, crop]")))
            << f.ListBox1->item(0)->text().toStdString();
        EXPECT_TRUE(f.ListBox1->item(1)->text().endsWith(QStringLiteral("\n    [effect]")));
        mergeFirst(f, 2);
        EXPECT_EQ(f.ListBox3->item(1)->text(), clipA() + QStringLiteral("\n    [effect]"))
            << "the note goes along";
        f.accept();
    });
    ASSERT_EQ(tree.topLevelCount(), 1);
    JobNode* merged = tree.topLevel(0);
    ASSERT_EQ(merged->children.size(), 2u);
    const TTree& first = merged->children[0]->rec;
    // The edits stay with the input that had them, so the first has no effect and the second
    // carries it.
    EXPECT_TRUE(first.ClipOn && first.CropOn && !first.EffectOn);
    EXPECT_EQ(first.CropLeft, 160);
    EXPECT_TRUE(merged->children[1]->rec.EffectOn);
    // 1 s of the clipped file and 1 s of clip A make 2 s. The whole first file would have made it
    // 4 s.
    EXPECT_NEAR(merged->rec.Duration, 2000000, 50000) << "the clip counts, not the whole file";
    EXPECT_EQ(merged->rec.EstimatedSize, jobs::estimatedSizeOf(merged->rec));
    makeSmall(merged->rec);

    runToTheEnd(w);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(' ').toStdString();
    EXPECT_EQ(merged->rec.State, QStringLiteral("Done"));
    const std::string out =
        dir.filePath(QStringLiteral("out/%1_(new)%2").arg(merged->rec.OutputBaseName, merged->rec.Extension))
            .toStdString();
    ASSERT_TRUE(fixtures::ffprobe(out).ok) << out;
    EXPECT_NEAR(fixtures::ffprobe(out).duration(), 2.0, 0.1);
    // The cropped lime half, 160x240, stands between black bars in the 160x120 frame.
    const fixtures::Picture cropped = fixtures::frameAt(out, 0.5);
    ASSERT_FALSE(cropped.empty());
    // At a height of 120 the 160x240 area becomes 80x120 and stands in the middle, from x = 40 to
    // 119. So x = 20 lies in the left bar and x = 80 in the lime.
    EXPECT_EQ(fixtures::colourAt(cropped, 20, 60), 'K');
    EXPECT_EQ(fixtures::colourAt(cropped, 80, 60), 'G');
    // The first piece ends at about 1 s, so 1.5 s is in the middle of the second. Its source is a
    // bright test pattern, and black can only come from the effect.
    const fixtures::Picture darkened = fixtures::frameAt(out, 1.5);
    ASSERT_FALSE(darkened.empty());
    EXPECT_EQ(fixtures::colourAt(darkened, 80, 60), 'K');

    // Split: the files come back as jobs with their own rows.
    inMergeWindow(w, [](TForm_Merge& f) {
        f.ListBox2->setCurrentRow(0);
        f.button_splitClick();
        f.accept();
    });
    // Each file has to come back with its settings and with the child rows that show them in the
    // tree.
    ASSERT_EQ(tree.topLevelCount(), 2);
    EXPECT_TRUE(tree.topLevel(0)->rec.ClipOn && tree.topLevel(0)->rec.CropOn);
    EXPECT_NE(editing::featureRow(tree.topLevel(0), "Clip"), nullptr);
    EXPECT_NE(editing::featureRow(tree.topLevel(0), "Crop"), nullptr);
    EXPECT_NE(editing::featureRow(tree.topLevel(1), "Effect"), nullptr);
}

// A merged job whose piece cannot be made is not joined and writes nothing; another merged job of the same
// run still joins, under the whole of its dotted name.
TEST_F(MergeRun, AMergedJobMissingAPieceSaysMergeErrorAndTheOthersJoin) {
    const QString gone = dir.filePath(QStringLiteral("gone.mp4"));
    const struct {
        const char* what;
        QString first;
    } cases[] = {
        {"the first piece fails to convert", q(fixtures::wrongCodecClip())},
        {"the first file is gone before the run", gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        // QFile::copy does not overwrite, so a copy from the last round has to go first.
        QFile::remove(gone);
        ASSERT_TRUE(QFile::copy(clipA(), gone));
        TForm1 w;
        ASSERT_TRUE(w.created());
        // The first two files make the merged job that fails, the other two the one that must
        // still work.
        w.jobList()->addPaths({c.first, clipA(), clipB(), clipC()});
        inMergeWindow(w, [](TForm_Merge& f) {
            mergeFirst(f, 2);
            mergeFirst(f, 2);
            // Row 1 is the second merged item. The dot in its new name must not be taken for the
            // start of a file extension.
            f.ListBox2->setCurrentRow(1);
            f.startRename();
            f.Edit1->setText(QStringLiteral("My.Trip"));
            f.Edit1Exit();
            f.accept();
        });
        JobTree& tree = *w.jobList()->jobTree();
        ASSERT_EQ(tree.topLevelCount(), 2);
        for (int i = 0; i < 2; ++i)
            makeSmall(tree.topLevel(i)->rec);
        // The file had to exist while the jobs were added and merged; only the run finds it gone.
        // In the other case it belongs to no job.
        QFile::remove(gone);

        runToTheEnd(w);
        const QString error =
            QStringLiteral("          Merge Error!          \n\"Merged Item 1\" was not joined: ");
        // Exactly one message may carry the error, so the healthy job must not report one and the
        // failed job must not report twice.
        ASSERT_EQ(messages.filter(error).size(), 1) << messages.join('|').toStdString();
        EXPECT_TRUE(messages.filter(error).front().startsWith(error));
        EXPECT_NE(tree.topLevel(0)->rec.State, QStringLiteral("Done"));
        const TTree& trip = tree.topLevel(1)->rec;
        EXPECT_EQ(trip.State, QStringLiteral("Done"));
        const QString joined = QStringLiteral("My.Trip_(new)") + trip.Extension;
        // The folder must hold this file alone, which shows both that the failed job wrote nothing
        // and that the name was not cut to "My".
        EXPECT_EQ(filesIn(dir.filePath(QStringLiteral("out"))), QStringList{joined});
        EXPECT_NEAR(fixtures::ffprobe(dir.filePath(QStringLiteral("out/") + joined).toStdString()).duration(),
                    2.0, 0.1);
        EXPECT_TRUE(filesIn(dir.filePath(QStringLiteral("Merge"))).isEmpty());
        // Both rounds write to the same folder, where a file left over would already hold the name
        // the next round expects.
        QFile::remove(dir.filePath(QStringLiteral("out/") + joined));
    }
}

// Closes the convert window as soon as the first of three pieces is finished, with the first stage
// still under way.
TEST_F(MergeRun, StoppingTheFirstStageDeletesThePieces) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({clipA(), clipB(), clipA()});
    inMergeWindow(w, [](TForm_Merge& f) {
        mergeFirst(f, 3);
        f.accept();
    });
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 1);
    makeSmall(tree.topLevel(0)->rec);
    bool stopped = false;
    QStringList pieces;
    QObject::connect(&w.run(), &jobs::ConversionRun::taskEnded, w.Form_Convert, [&](int task) {
        // Acts on the end of task 0 only, and once, since closing the window can bring further
        // signals.
        if (task != 0 || stopped)
            return;
        stopped = true;
        // The list is copied before the window closes, so the names are still known when their
        // deletion is checked.
        pieces = w.run().Merge.MergeTemp;
        w.Form_Convert->close();
    });
    QTimer::singleShot(120000, w.Form_Convert, [&] { w.Form_Convert->done(0); });
    w.StartRun();
    ASSERT_TRUE(stopped);
    ASSERT_FALSE(pieces.isEmpty());
    for (const QString& p : pieces) {
        // The marker closes a group and is not a path.
        if (p != merge::GroupEnd) {
            EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
        }
    }
    EXPECT_TRUE(filesIn(dir.filePath(QStringLiteral("Merge"))).isEmpty());
    EXPECT_TRUE(filesIn(dir.filePath(QStringLiteral("out"))).isEmpty()) << "nothing was joined";
    EXPECT_NE(tree.topLevel(0)->rec.State, QStringLiteral("Done"));
}

TEST_F(MergeRun, AJoinThatCannotBeWrittenSaysMergeErrorAndStillDeletesThePieces) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({clipA(), clipB()});
    inMergeWindow(w, [](TForm_Merge& f) {
        mergeFirst(f, 2);
        f.accept();
    });
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 1);
    makeSmall(tree.topLevel(0)->rec);
    // Once the pieces are there, the output folder is replaced by a file: the joined output cannot be set.
    const QString outDir = dir.filePath(QStringLiteral("out"));
    QStringList pieces;
    QObject::connect(&w.run(), &jobs::ConversionRun::joinDue, [&] {
        pieces = w.run().Merge.MergeTemp;
        QDir(outDir).removeRecursively();
        QFile blocker(outDir);
        // Opening for writing creates an empty file under the folder's name. It stays when
        // `blocker` goes out of scope, so no file can be made below that path.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    });
    bool afterDone = false;
    w.onQueueFinished = [&] { afterDone = true; };
    QTimer::singleShot(120000, w.Form_Convert, [&] { w.Form_Convert->done(0); });
    w.StartRun();
    // Two pieces and the marker of their group: the first stage went well, and only the join has
    // failed.
    ASSERT_EQ(pieces.size(), 3);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("          Merge Error!          \n")))
        << messages[0].toStdString();
    // The callback belongs to a queue that ended well, so a failed join must not reach it.
    EXPECT_FALSE(afterDone) << "no after-done action";
    EXPECT_FALSE(w.Form_Convert->isVisible());
    EXPECT_EQ(w.Form_Convert->Button_SP->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(filesIn(dir.filePath(QStringLiteral("Merge"))).isEmpty());
    EXPECT_NE(tree.topLevel(0)->rec.State, QStringLiteral("Done"));
}

// A merged run that was killed leaves its pieces in "Merge/" and a part in the output folder: the next start
// deletes them, but leaves the pieces while a running program holds a claim on the folder, and never touches
// a file of another name.
TEST_F(MergeRun, AStartDeletesWhatAKilledRunLeft) {
    const QDir home(dir.path());
    ASSERT_TRUE(home.mkpath(QStringLiteral("Merge")));
    // The number of a process that has ended, so files that carry it in their names belong to no
    // running program.
    const QString ended = QString::number(fixtures::endedProcessId());
    // The order matters below: the first two are finished pieces, whose names carry no process
    // number, and the other three are hidden files that do.
    const QStringList left = {"Merge/Merge_Temp_(new).mp4", "Merge/Merge_Temp_(new_1).mp4",
                              "Merge/.Merge_Temp_(new_2).mp4." + ended + ".quorvel-part",
                              "Merge/.pieces." + ended + ".quorvel-claim",
                              "out/.clip_(new).mp4." + ended + ".quorvel-part"};
    const QStringList others = {"Merge/notes.txt", "out/clip_(new).mp4"};
    for (const QString& name : left + others) {
        QFile f(home.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
    }
    // Returns the names that still exist in the order given, so the result can be compared with a
    // list directly.
    auto present = [&](const QStringList& names) {
        QStringList found;
        for (const QString& name : names)
            if (QFile::exists(home.filePath(name)))
                found << name;
        return found;
    };
    {
        // Another run converts pieces meanwhile.
        const auto running =
            std::make_unique<media::FolderClaim>(home.filePath(QStringLiteral("Merge")).toStdString());
        TForm1 w;
        ASSERT_TRUE(w.created());
        // The cleaning is done by the time the main window has been created. Files marked with the
        // ended process go even now; only the two finished pieces are spared, as they could belong
        // to the run that holds the claim.
        EXPECT_EQ(present(left), left.mid(0, 2)) << "the pieces stay while claimed";
    }
    // The claim was released with the block above, so this second start may take the pieces too.
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_TRUE(present(left).isEmpty());
    EXPECT_EQ(present(others), others);
    EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(
        QStringLiteral("Removed %1, left by a run that was killed").arg(home.filePath(left[0]))))
        << w.jobList()->mmoLog->toPlainText().toStdString();
    // Hidden files are asked for as well, because a part or a claim left behind starts with a dot
    // and would not be listed otherwise.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Merge"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"notes.txt"});
}

} // namespace
