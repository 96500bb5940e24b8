// The tracks window through its handlers, its command on the main window's selection, and the Tracks row.

#include "tracks/TracksWindow.h"

#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/TrackRules.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Failures show texts, not bytes.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Every track number expected in this suite rests on this one file: audio 1 is English, audio 2 is
// German and subtitle 3 is English.
QString multiTrack() {
    return QString::fromStdString(fixtures::multiTrackMkv());
}

// The list as the user sees it: number, kind, codec, language, title, details and "x" when checked, "-" when
// not, "grey" when it takes no check.
QStringList listed(const TForm_tracks& w) {
    QStringList out;
    for (int i = 0; i < w.TrackList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = w.TrackList->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < w.TrackList->columnCount(); ++c)
            cells << item->text(c);
        // The flag is asked before the state, because a row without a check reports Qt::Unchecked
        // too and would pass for "-".
        cells << (!(item->flags() & Qt::ItemIsUserCheckable) ? QStringLiteral("grey")
                  : item->checkState(0) == Qt::Checked       ? QStringLiteral("x")
                                                             : QStringLiteral("-"));
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// The texts keep the order of the box, so a comparison also pins that "None" comes first.
QStringList burnChoices(const TForm_tracks& w) {
    QStringList out;
    for (int i = 0; i < w.BurnIn->count(); ++i)
        out << w.BurnIn->itemText(i);
    return out;
}

// Clicks a row's check box as the list does.
void setChecked(TForm_tracks& w, int row, bool checked) {
    // The row is the position in the list from 0, not the track number: after a move, row 0 can
    // hold track 2. Setting the state from code raises the same itemChanged signal as a click, and
    // it works on a grey row as well.
    w.TrackList->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void moveRow(TForm_tracks& w, int row, bool up) {
    // The buttons act on the current row, so the row is made current first. A click on a disabled
    // button does nothing, so a move that the window forbids leaves the order as it was.
    w.TrackList->setCurrentItem(w.TrackList->topLevelItem(row));
    (up ? w.Button_up : w.Button_down)->click();
}

void chooseBurn(TForm_tracks& w, const QString& text) {
    const int i = w.BurnIn->findText(text);
    // A failed ASSERT returns from this helper only; the calling test goes on with the old burn
    // choice.
    ASSERT_GE(i, 0) << text.toStdString();
    w.BurnIn->setCurrentIndex(i);
    // Setting the index from code does not raise activated(), the signal of a user's pick, so the
    // handler is called by hand.
    w.BurnInChange(i);
}

QStringList detailRows(const JobNode* feature) {
    QStringList out;
    for (const auto& d : feature->children)
        out << d->rec.Caption;
    return out;
}

// Finds the row by its caption among the job's direct children, and returns null when the job has
// none. The job owns the node, so the pointer must not be used once the row is removed.
JobNode* tracksRow(JobNode* job) {
    for (const auto& child : job->children)
        if (child->rec.Caption == QLatin1String("Tracks"))
            return child.get();
    return nullptr;
}

double megabytes(const QString& estimated) {
    // Takes the text before the first space, so "12.5 MB" gives 12.5. The unit is dropped: two
    // sizes compare correctly only when both are written in the same unit.
    return estimated.section(QLatin1Char(' '), 0, 0).toDouble();
}

// The rows as an output that takes everything opens them: file order and all checked. The subtitle
// has no title, hence its empty cell between two bars.
const QStringList MkvRows = {"1|Audio|aac|eng|English|Stereo, 48000 Hz|x",
                             "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x", "3|Subtitle|subrip|eng||Text|x"};

// The command blocks until its window closes, so a test first hands its steps to whenShown() and
// only then triggers the command. What the steps saw is copied into locals of the test and
// compared after the command returns.
class TracksCommand : public ProgramFolderTest {
protected:
    // The window that the command shows and waits for; `act` runs in it once, and whatever happens the
    // window closes before the suite could hang.
    void whenShown(std::function<void(TForm_tracks&)> act) {
        // Replacing the guard deletes the timer of an earlier call with it, so two polls never run
        // side by side.
        guard_ = std::make_unique<QObject>();
        auto* poll = new QTimer(guard_.get());
        poll->setInterval(10);
        // The function is copied into the timer's handler, but what it captured by reference is
        // not: those locals must live until the command has returned.
        QObject::connect(poll, &QTimer::timeout, guard_.get(), [poll, act] {
            // The timer still ticks while the command waits, because a modal window runs an event
            // loop of its own. Another modal widget, or none yet, gives null here and the poll
            // waits for the next tick.
            auto* w = qobject_cast<TForm_tracks*>(QApplication::activeModalWidget());
            if (!w)
                return;
            // Stopped before the steps run: if they let events through, another tick would start
            // them a second time.
            poll->stop();
            act(*w);
            // A failed expectation may leave the window up.
            if (w->isVisible())
                w->reject();
        });
        poll->start();
    }

    static QAction* item(const TForm1& w, const char* name) {
        return w.findChild<QAction*>(QLatin1String(name));
    }

    // Makes exactly these nodes the selection. The list must not be empty, since its first node
    // becomes the current one.
    static void select(TForm1& w, const std::vector<JobNode*>& nodes) {
        QItemSelectionModel* s = w.jobList()->Tree1->selectionModel();
        s->clearSelection();
        for (JobNode* n : nodes)
            s->select(w.jobList()->jobTree()->indexOf(n),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current index without touching the selection; a selecting flag here
        // could drop the other rows just added.
        s->setCurrentIndex(w.jobList()->jobTree()->indexOf(nodes.front()), QItemSelectionModel::NoUpdate);
    }

    static int profileIndex(const TForm1& w, const char* name) {
        const profiles::Catalogue& c = w.catalogue();
        for (int i = 0; i < c.size(); ++i)
            if (c.at(i).Name == QLatin1String(name))
                return i;
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // -1 tells the caller to stop.
        ADD_FAILURE() << "no profile " << name;
        return -1;
    }

    static void useProfile(TForm1& w, JobNode* job, const char* name) {
        const int i = profileIndex(w, name);
        // The index is tested first, so the catalogue is never asked for entry -1. The profile
        // goes straight into the job's record, past the main window's ApplyProfile().
        ASSERT_TRUE(i >= 0 && jobs::applyProfileToJob(job->rec, w.catalogue().at(i), i)) << name;
    }

private:
    // Owns the running poll. When the fixture goes, a timer whose window never came up goes with
    // it and cannot fire into the next test.
    std::unique_ptr<QObject> guard_;
};

// The test selects nothing itself: the state of both menu items has to follow from adding the
// files alone.
TEST_F(TracksCommand, MenuItemsNeedAJobWithTracksToChoose) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({QString::fromStdString(fixtures::redVideo())});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    EXPECT_FALSE(item(w, "Tracks1")->isEnabled()) << "a picture alone has no track to choose";
    EXPECT_FALSE(item(w, "Tracks2")->isEnabled());
    w.jobList()->addPaths({multiTrack()});
    EXPECT_EQ(item(w, "Tracks1")->text(), QStringLiteral("Tracks..."));
    EXPECT_TRUE(item(w, "Tracks1")->isEnabled());
    EXPECT_TRUE(item(w, "Tracks2")->isEnabled());
}

TEST_F(TracksCommand, CancelAfterEveryKindOfChangeLeavesTheJobAsItWas) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({multiTrack()});
    JobNode* job = w.jobList()->jobTree()->topLevel(0);
    useProfile(w, job, "MKV Video");
    // A copy, not a reference: job->rec is the live record, and comparing it with itself would
    // prove nothing.
    const TTree before = job->rec;

    QStringList opened, changed;
    jobs::TrackChoice edited;
    whenShown([&](TForm_tracks& t) {
        opened = listed(t);
        EXPECT_EQ(burnChoices(t), (QStringList{"None", "3: subrip, eng"}));
        EXPECT_EQ(t.BurnIn->currentText(), QStringLiteral("None"));
        EXPECT_TRUE(t.KeepChapters->isEnabled() && t.KeepChapters->isChecked());
        EXPECT_TRUE(t.KeepTags->isEnabled() && t.KeepTags->isChecked());
        EXPECT_TRUE(t.Label_note->isHidden()) << t.Label_note->text().toStdString();
        EXPECT_FALSE(t.Button_up->isEnabled()) << "the first row is current";
        EXPECT_TRUE(t.Button_down->isEnabled());

        setChecked(t, 1, false);
        // Enter presses the button that has the focus.
        t.TrackList->setCurrentItem(t.TrackList->topLevelItem(1));
        // With the focus on this button Return has to move the row and not accept the window.
        // German, unchecked as row 1, becomes row 0, so the next setChecked() on row 0 checks
        // German again.
        t.Button_up->setFocus();
        QTest::keyClick(t.Button_up, Qt::Key_Return);
        EXPECT_TRUE(t.isVisible());
        setChecked(t, 0, true);
        // The subtitle is alone in its block: it moves nowhere.
        t.TrackList->setCurrentItem(t.TrackList->topLevelItem(2));
        EXPECT_FALSE(t.Button_up->isEnabled());
        EXPECT_FALSE(t.Button_down->isEnabled());
        setChecked(t, 2, false);
        chooseBurn(t, QStringLiteral("3: subrip, eng"));
        t.KeepChapters->click();
        t.KeepTags->click();
        changed = listed(t);
        // Read while the window is still open. It proves that the edits reached the picker, so an
        // unchanged job afterwards is the work of the cancel and not of edits that were never
        // made.
        edited = t.picker().choice();
        QTest::keyClick(t.TrackList, Qt::Key_Escape);
    });
    item(w, "Tracks1")->trigger();

    EXPECT_EQ(opened, MkvRows);
    EXPECT_EQ(changed,
              (QStringList{"2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x",
                           "1|Audio|aac|eng|English|Stereo, 48000 Hz|x", "3|Subtitle|subrip|eng||Text|-"}));
    // The order counts: German was moved above English, so track 2 comes before track 1.
    EXPECT_EQ(edited.audio, (std::vector<int>{2, 1}));
    EXPECT_TRUE(edited.subtitles.empty());
    EXPECT_EQ(edited.burn, 3);
    EXPECT_FALSE(edited.chapters);
    EXPECT_FALSE(edited.tags);

    EXPECT_FALSE(job->rec.TracksOn);
    EXPECT_TRUE(job->rec.AudioTracks.isEmpty());
    // -1 stands for no burned-in subtitle; otherwise the field holds the track number, 3 for this
    // file.
    EXPECT_EQ(job->rec.BurnSubtitle, -1);
    EXPECT_EQ(job->rec.EstimatedSize, before.EstimatedSize);
    EXPECT_TRUE(job->children.empty());

    // Opened again, it shows the job as it was, not the cancelled edits.
    QStringList reopened;
    QString burn;
    bool chapters = false, tags = false;
    whenShown([&](TForm_tracks& t) {
        reopened = listed(t);
        burn = t.BurnIn->currentText();
        chapters = t.KeepChapters->isChecked();
        tags = t.KeepTags->isChecked();
        t.button_cancel->click();
    });
    // Calls the handler directly, where the first opening went through the menu item.
    w.TracksClick();
    EXPECT_EQ(reopened, MkvRows);
    EXPECT_EQ(burn, QStringLiteral("None"));
    EXPECT_TRUE(chapters);
    EXPECT_TRUE(tags);
}

TEST_F(TracksCommand, OkWritesTheChoiceAndItsRowWhichSwitchesItOffAndOn) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({multiTrack()});
    JobTree& tree = *w.jobList()->jobTree();
    JobNode* job = tree.topLevel(0);
    useProfile(w, job, "MKV Video");
    // useProfile() is followed by an explicit refresh, so that the size taken next belongs to this
    // profile with both audio tracks and can serve as the baseline.
    jobs::refreshEstimatedSize(job->rec);
    const QString bothAudio = job->rec.EstimatedSize;

    whenShown([](TForm_tracks& t) {
        setChecked(t, 0, false);
        setChecked(t, 2, false);
        chooseBurn(t, QStringLiteral("3: subrip, eng"));
        t.KeepTags->click();
        // With the focus in the list, Return accepts the window, unlike Return on a focused move
        // button.
        QTest::keyClick(t.TrackList, Qt::Key_Return);
    });
    item(w, "Tracks2")->trigger();

    // A reference to the live record, so the checks further down see each later change without
    // fetching it again.
    const TTree& rec = job->rec;
    EXPECT_TRUE(rec.TracksOn);
    EXPECT_EQ(rec.AudioTracks, QList<int32_t>{2});
    EXPECT_TRUE(rec.SubtitleTracks.isEmpty());
    EXPECT_EQ(rec.BurnSubtitle, 3);
    EXPECT_FALSE(rec.NoChapters);
    EXPECT_TRUE(rec.NoTags);
    JobNode* row = tracksRow(job);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isFeatureRow());
    EXPECT_EQ(row->check, Qt::Checked);
    EXPECT_EQ(detailRows(row),
              (QStringList{"Audio 2: aac, ger, Deutsch", "Burn in 3: subrip, eng", "No tags"}));
    EXPECT_EQ(JobTree::stateIconIndex(*row), 6);
    // The new row is selected and not the job. Nothing selects the job again before the next
    // TracksClick(), so that call also shows that the command works from the row.
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{row});
    EXPECT_TRUE(w.jobList()->Tree1->isExpanded(tree.indexOf(job)));
    EXPECT_TRUE(w.jobList()->Tree1->isExpanded(tree.indexOf(row)));
    const QString oneAudio = rec.EstimatedSize;
    EXPECT_LT(megabytes(oneAudio), megabytes(bothAudio))
        << oneAudio.toStdString() << " against " << bothAudio.toStdString();

    // Unchecked, the job has the defaults again; checked, its own choice.
    tree.setChecked(row, false);
    // Unchecking switches the choice off but does not erase it: checking the row again brings back
    // audio track 2 without the window.
    EXPECT_FALSE(rec.TracksOn);
    EXPECT_EQ(jobs::effectiveTracks(rec), jobs::defaultTracks(rec));
    EXPECT_EQ(rec.EstimatedSize, bothAudio);
    tree.setChecked(row, true);
    EXPECT_TRUE(rec.TracksOn);
    EXPECT_EQ(jobs::effectiveTracks(rec).audio, std::vector<int>{2});
    EXPECT_EQ(rec.EstimatedSize, oneAudio);

    // The window opens on the choice; ticking its way back to the defaults removes the row.
    QStringList reopened;
    QString burn;
    whenShown([&](TForm_tracks& t) {
        reopened = listed(t);
        burn = t.BurnIn->currentText();
        EXPECT_FALSE(t.KeepTags->isChecked());
        // Row 1 is English here, because the chosen German track is listed first. It is checked
        // and moved up, which restores the order 1, 2; with the subtitle, burn-in and tags put
        // back as well, the choice equals the defaults.
        setChecked(t, 1, true);
        moveRow(t, 1, true);
        setChecked(t, 2, true);
        chooseBurn(t, QStringLiteral("None"));
        t.KeepTags->click();
        t.Button_OK->click();
    });
    w.TracksClick();
    EXPECT_EQ(reopened,
              (QStringList{"2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x",
                           "1|Audio|aac|eng|English|Stereo, 48000 Hz|-", "3|Subtitle|subrip|eng||Text|-"}));
    EXPECT_EQ(burn, QStringLiteral("3: subrip, eng"));
    EXPECT_FALSE(rec.TracksOn);
    // The node that `row` points to is gone from here on; only `job` and `rec` may still be used.
    EXPECT_EQ(tracksRow(job), nullptr);
    EXPECT_EQ(rec.EstimatedSize, bothAudio);
}

TEST_F(TracksCommand, RemovingTheRowForgetsTheChoice) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({multiTrack()});
    JobNode* job = w.jobList()->jobTree()->topLevel(0);
    useProfile(w, job, "MKV Video");
    whenShown([](TForm_tracks& t) {
        t.KeepChapters->click();
        t.Button_OK->click();
    });
    w.TracksClick();
    JobNode* row = tracksRow(job);
    ASSERT_NE(row, nullptr);
    // Only the chapters were changed, yet the row lists every track that goes in. Tags and burn-in
    // have no line, as both were left at their defaults.
    EXPECT_EQ(detailRows(row), (QStringList{"Audio 1: aac, eng, English", "Audio 2: aac, ger, Deutsch",
                                            "Subtitle 3: subrip, eng", "No chapters"}));
    // Only the row is selected, so the removal must take it and leave the job: the top level still
    // counts 1.
    select(w, {row});
    w.jobList()->RemoveSelected();
    EXPECT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    EXPECT_EQ(tracksRow(job), nullptr);
    EXPECT_FALSE(job->rec.TracksOn);
    EXPECT_FALSE(job->rec.NoChapters);
    EXPECT_TRUE(job->rec.AudioTracks.isEmpty());
}

// Both cases take the same steps and part at the last one: unchecking German leaves the AVI output
// without audio, while the MP3 output keeps it checked.
TEST_F(TracksCommand, OutputsOfOneAudioTrackCheckItLikeARadioButton) {
    const struct {
        const char* profile;
        QStringList opened;
        QString note;
        bool burn;
        // After checking German, then unchecking it.
        QStringList german, none;
    } cases[] = {
        {"AVI Xvid Video",
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|x", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|-",
          "3|Subtitle|subrip|eng||Text|grey"},
         "This output takes one audio track: checking one unchecks the other. Grey subtitles cannot be "
         "tracks of "
         "this output, but they can be burned in.",
         true,
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|-", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x",
          "3|Subtitle|subrip|eng||Text|grey"},
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|-", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|-",
          "3|Subtitle|subrip|eng||Text|grey"}},
        // Sound alone: no subtitle goes in, and one audio track always stays.
        {"MP3 Audio",
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|x", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|-",
          "3|Subtitle|subrip|eng||Text|grey"},
         "This output is sound only and takes one audio track: checking one unchecks the other. Subtitles "
         "cannot go into a sound-only output.",
         false,
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|-", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x",
          "3|Subtitle|subrip|eng||Text|grey"},
         {"1|Audio|aac|eng|English|Stereo, 48000 Hz|-", "2|Audio|aac|ger|Deutsch|Stereo, 48000 Hz|x",
          "3|Subtitle|subrip|eng||Text|grey"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // A fresh main window for each case, so no choice or profile carries over from the one
        // before.
        TForm1 w;
        ASSERT_TRUE(w.created());
        w.jobList()->addPaths({multiTrack()});
        JobNode* job = w.jobList()->jobTree()->topLevel(0);
        useProfile(w, job, c.profile);
        QStringList opened, german, none;
        QString note;
        bool noteShown = false, burn = false;
        whenShown([&](TForm_tracks& t) {
            opened = listed(t);
            note = t.Label_note->text();
            // isHidden() tells whether the label itself was hidden; isVisible() would also depend
            // on the windows around it.
            noteShown = !t.Label_note->isHidden();
            burn = t.BurnIn->isEnabled();
            setChecked(t, 1, true);
            german = listed(t);
            setChecked(t, 1, false);
            none = listed(t);
            // Tries to check the grey subtitle. Nothing is read afterwards: the step only has to
            // run through.
            setChecked(t, 2, true);
            t.button_cancel->click();
        });
        w.TracksClick();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(note, c.note);
        EXPECT_TRUE(noteShown);
        EXPECT_EQ(burn, c.burn);
        EXPECT_EQ(german, c.german);
        EXPECT_EQ(none, c.none);
    }
}

TEST_F(TracksCommand, OkGivesTheChoiceToSelectedJobsOfTheSameLayoutOnly) {
    // A second file of the same layout, and one with a single audio track.
    const QString copy = dir.filePath(QStringLiteral("episode-2.mkv"));
    ASSERT_TRUE(QFile::copy(multiTrack(), copy));
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({multiTrack(), copy, QString::fromStdString(fixtures::videoClip())});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 3);
    JobNode* first = tree.topLevel(0);
    JobNode* same = tree.topLevel(1);
    JobNode* other = tree.topLevel(2);
    for (JobNode* job : {first, same, other})
        useProfile(w, job, "MKV Video");
    // The second job's output holds one audio track and no subtitles: it gets the first audio track of the
    // choice alone.
    useProfile(w, same, "AVI Xvid Video");
    // The first job becomes the current one. The window must show its tracks, and the other two
    // receive the choice only as far as their layout and output allow.
    select(w, {first, same, other});

    whenShown([](TForm_tracks& t) {
        // English is unchecked, moved below German and checked again as row 1, which makes the
        // choice 2, 1. That order differs from the defaults, so a Tracks row must appear although
        // every track is still in.
        setChecked(t, 0, false);
        moveRow(t, 0, false);
        setChecked(t, 1, true);
        t.Button_OK->click();
    });
    w.TracksClick();

    EXPECT_EQ(first->rec.AudioTracks, (QList<int32_t>{2, 1}));
    ASSERT_NE(tracksRow(first), nullptr);
    EXPECT_EQ(
        detailRows(tracksRow(first)),
        (QStringList{"Audio 2: aac, ger, Deutsch", "Audio 1: aac, eng, English", "Subtitle 3: subrip, eng"}));
    EXPECT_TRUE(same->rec.TracksOn);
    // From 2, 1 the AVI output takes the first entry, track 2. Taking the first audio track of the
    // file would give 1 and fail here.
    EXPECT_EQ(same->rec.AudioTracks, QList<int32_t>{2});
    ASSERT_NE(tracksRow(same), nullptr);
    EXPECT_EQ(detailRows(tracksRow(same)), QStringList{"Audio 2: aac, ger, Deutsch"});
    EXPECT_FALSE(other->rec.TracksOn);
    EXPECT_TRUE(other->children.empty());

    // Another profile for the first job: its row shows what that output gets, and the choice stays for one
    // that takes more.
    select(w, {first});
    // The 1 is the result for the single selected job.
    ASSERT_EQ(w.ApplyProfile(profileIndex(w, "AVI Xvid Video")), 1);
    EXPECT_EQ(detailRows(tracksRow(first)), QStringList{"Audio 2: aac, ger, Deutsch"});
    EXPECT_EQ(first->rec.AudioTracks, (QList<int32_t>{2, 1}));
}

// Walks the focus chain once round from the list; Qt links it as a ring, so the loop ends where it
// began. The window need not be shown.
TEST(TracksWindow, EveryControlIsReachedByTabInOrder) {
    TForm_tracks w;
    QStringList chain;
    QWidget* at = w.TrackList;
    do {
        // Skips widgets that Tab passes over and those that belong to another top-level window.
        // Disabled controls still count, as only the focus policy is asked.
        if ((at->focusPolicy() & Qt::TabFocus) && at->window() == &w)
            chain << at->objectName();
        at = at->nextInFocusChain();
    } while (at != w.TrackList);
    EXPECT_EQ(chain, (QStringList{"TrackList", "Button_up", "Button_down", "BurnIn", "KeepChapters",
                                  "KeepTags", "Button_OK", "button_cancel"}));
}

} // namespace
