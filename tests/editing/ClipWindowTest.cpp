// The clip window through its handlers, with the real player.

#include "editing/ClipWindow.h"
#include "MediaFixtures.h"
#include "PlayingFixtures.h"
#include "ProgramFolder.h"
#include "editing/ClipRules.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Player.h"
#include "preview/PreviewPane.h"
#include "preview/PreviewPlayer.h"
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using fixtures::colourClip;
using fixtures::waitFor;

// Drives the window from inside its own event loop, since the clip command does not return to the
// test until the window has closed.
class ClipWindow : public ProgramFolderTest {
protected:
    // Runs the clip command on the selected job; `inside` acts on the window once it has opened the source.
    static void runClip(TForm1& w, const std::function<void(TForm_clip&)>& inside) {
        TForm_clip& clip = *w.Form_clip;
        bool ran = false;
        // Queued before the click below, because nothing after the click runs while the window is
        // open. The captured locals stay valid for the same reason: this frame is still waiting in
        // the click.
        QTimer::singleShot(0, &w, [&] {
            EXPECT_TRUE(waitFor([&] { return clip.opened() && clip.Label7->text() != "00:00:00.000"; }))
                << "the source opens";
            inside(clip);
            ran = true;
            // If the callback left the window open, the click would not return. An ASSERT that
            // fails in the callback leaves just the callback, so this still runs.
            if (clip.isVisible())
                clip.reject();
        });
        w.button_clipClick();
        EXPECT_TRUE(ran);
    }
    // Finds the row by its caption, as a job can have other child rows. The pointer is borrowed
    // from the job's children; null means the job has no clip row.
    static JobNode* clipRow(JobNode* job) {
        for (const auto& c : job->children)
            if (c->rec.Caption == QLatin1String("Clip"))
                return c.get();
        return nullptr;
    }
};

TEST_F(ClipWindow, DraggingAndTypingSetTheRangeAndOkWritesTheRow) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({colourClip()});
    JobNode* job = w.jobList()->jobTree()->topLevel(0);
    ASSERT_NE(job->rec.ProfileName, QStringLiteral("---"));
    const QString wholeSize = job->rec.EstimatedSize;
    const QModelIndex duration = w.jobList()->jobTree()->indexOf(job, JobTree::DurationColumn);
    const auto durationShown = [&] {
        return w.jobList()->jobTree()->data(duration, Qt::DisplayRole).toString();
    };
    EXPECT_EQ(durationShown(), QStringLiteral("00:00:03"));
    std::int64_t step = 0;
    runClip(w, [&](TForm_clip& c) {
        // Built from the window's own duration, so the expected values hold whatever the exact
        // length of the source is.
        const editing::ClipBar bar{c.duration()};
        step = bar.step();
        EXPECT_EQ(c.YCLButton_start->x(), 22);
        EXPECT_EQ(c.YCLButoon_end->x(), 421);
        EXPECT_EQ(c.Edit1->text(), QStringLiteral("00:00:00.000"));
        // The end starts at 399 whole steps, not at the duration. For exactly 3000000 us the step
        // is 7518 and the end 2999682, shown as 00:00:02.999.
        EXPECT_EQ(c.Edit2->text(), editing::FormatClipTime(399 * step));
        EXPECT_FALSE(c.YCLButton_play1->isEnabled());

        // Left of the track in one step: the marker stays where it was.
        c.dragStart(-5);
        EXPECT_EQ(c.YCLButton_start->x(), 22);
        // Drags are distances, not positions: 22 + 40 = 62, and the time counts steps from 22.
        c.dragStart(40);
        EXPECT_EQ(c.YCLButton_start->x(), 62);
        EXPECT_EQ(c.start(), 40 * step);
        EXPECT_EQ(c.Edit1->text(), editing::FormatClipTime(40 * step));
        EXPECT_EQ(c.Image_clip->x(), 68);
        EXPECT_EQ(c.Image_clip->width(), 421 - 62 - 5);
        EXPECT_TRUE(c.YCLButton_play1->isEnabled());
        // The end marker cannot pass the start marker: it stops just after it.
        c.dragEnd(-1000);
        // The closest the end may come is 7 pixels after the start: 62 + 7 = 69, which is 69 - 22
        // = 47 steps.
        EXPECT_EQ(c.YCLButoon_end->x(), 69);
        EXPECT_EQ(c.end(), 47 * step);
        // Counts from where the marker stopped, not from where the last drag pointed: 69 + 352 =
        // 421.
        c.dragEnd(352);
        EXPECT_EQ(c.YCLButoon_end->x(), 421);

        // Typed end: refused when not after the start, taken otherwise.
        c.Edit2->setText(QStringLiteral("00:00:00.100"));
        // The start is at 40 steps, about 0.3 s for this 3 s clip, so 0.1 s lies before it and the
        // old text comes back.
        c.bsSkinButton2Click();
        EXPECT_EQ(c.Edit2->text(), editing::FormatClipTime(399 * step));
        c.Edit2->setText(QStringLiteral("0:0:2.5"));
        c.bsSkinButton2Click();
        EXPECT_EQ(c.Edit2->text(), QStringLiteral("00:00:02.500"));
        // A typed time is kept to the microsecond and not moved to the nearest marker step.
        EXPECT_EQ(c.end(), 2500000);
        EXPECT_EQ(c.Label3->text(), editing::FormatClipTime(2500000 - 40 * step));
        c.Edit1->setText(QStringLiteral("abc"));
        c.bsSkinButton1Click();
        EXPECT_EQ(c.Edit1->text(), editing::FormatClipTime(40 * step));
        c.Button_OK->click();
    });
    EXPECT_FALSE(w.Form_clip->isVisible());
    EXPECT_TRUE(job->rec.ClipOn);
    EXPECT_EQ(job->rec.ClipStart, 40 * step);
    EXPECT_EQ(job->rec.ClipEnd, 2500000);
    JobNode* row = clipRow(job);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->children.size(), 3u);
    EXPECT_EQ(row->children[1]->rec.Caption, QStringLiteral("EndTime   = 00:00:02.500"));
    // The new row is now the selection, so the second runClip below starts from the clip row and
    // must still find its job.
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{row});
    EXPECT_FALSE(w.preview()->FFPlayer->player().IsOpen()) << "closing the window closes the file";

    // Opened again, the window shows the stored range; Cancel after changes keeps it whole.
    runClip(w, [&](TForm_clip& c) {
        EXPECT_EQ(c.start(), 40 * step);
        EXPECT_EQ(c.Edit2->text(), QStringLiteral("00:00:02.500"));
        EXPECT_EQ(c.YCLButton_start->x(), 62);
        // Puts the start back to 0 in the window; the checks after Cancel show that the job did
        // not get it.
        c.bsSkinButton3Click();
        EXPECT_EQ(c.start(), 0);
        c.button_cancel->click();
    });
    EXPECT_EQ(job->rec.ClipStart, 40 * step);
    EXPECT_EQ(job->rec.ClipEnd, 2500000);
    EXPECT_EQ(clipRow(job)->children[0]->rec.Caption,
              QStringLiteral("StartTime = ") + editing::FormatClipTime(40 * step));

    // The job's Duration and Estimated Size follow the clip, and the whole file's come back with its box.
    EXPECT_EQ(durationShown(), QStringLiteral("00:00:02"));
    EXPECT_NE(job->rec.EstimatedSize, wholeSize);
    const QModelIndex box = w.jobList()->jobTree()->indexOf(clipRow(job));
    // Unchecks through the model's setData, the call a view makes when the user clicks the box.
    ASSERT_TRUE(w.jobList()->jobTree()->setData(box, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(durationShown(), QStringLiteral("00:00:03"));
    EXPECT_EQ(job->rec.EstimatedSize, wholeSize);
}

// The window plays through the preview pane's player, so the test also checks that the pane's
// labels do not follow along.
TEST_F(ClipWindow, PlayingTheRangeStopsAtItsEndAndLeavesThePaneAlone) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({colourClip()});
    const QString paneTotal = w.preview()->Label7->text();
    runClip(w, [&](TForm_clip& c) {
        c.Edit1->setText(QStringLiteral("00:00:01.000"));
        c.bsSkinButton1Click();
        c.Edit2->setText(QStringLiteral("00:00:01.600"));
        c.bsSkinButton2Click();
        ASSERT_TRUE(c.YCLButton_play1->isEnabled());
        c.YCLButton_play1->click();
        // The button is disabled while the range plays, so its coming back is the sign that
        // playback reached the end.
        EXPECT_FALSE(c.YCLButton_play->isEnabled());
        ASSERT_TRUE(waitFor([&] { return c.YCLButton_play->isEnabled(); }))
            << "pauses at the end of the range";
        EXPECT_TRUE(w.preview()->FFPlayer->player().IsPaused());
        // These texts have a fixed width with leading zeros, so comparing them as strings compares
        // the times. The pause may land a little after 1.6 s; the upper bound allows 0.4 s.
        EXPECT_GE(c.Label8->text(), QStringLiteral("00:00:01.600"));
        EXPECT_LT(c.Label8->text(), QStringLiteral("00:00:02.000"));
        // Taking the position as the start: it lies past the end, so only the end may take it.
        EXPECT_FALSE(c.YCLButton1->isEnabled());
        EXPECT_EQ(w.preview()->Label8->text(), QStringLiteral("00:00:00.000"))
            << "the pane's own labels stay";
        EXPECT_EQ(w.preview()->Label7->text(), paneTotal);
    });
}

TEST_F(ClipWindow, ASourceThePlayerCannotOpenClosesTheWindow) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({colourClip()});
    JobNode* job = w.jobList()->jobTree()->topLevel(0);
    // Changed after the job was added, so the job is complete and just its source is missing when
    // the window tries to open it.
    job->rec.FileName = dir.filePath(QStringLiteral("gone.mp4"));
    bool closed = false;
    // runClip does not fit here, as it expects the source to open. This waits up to 3 s for the
    // window to close by itself; the reject merely lets the click return, and closed stays false
    // so the test fails.
    QTimer::singleShot(0, &w, [&] {
        closed = waitFor([&] { return !w.Form_clip->isVisible(); }, 3000);
        if (!closed)
            w.Form_clip->reject();
    });
    w.button_clipClick();
    EXPECT_TRUE(closed);
    EXPECT_FALSE(job->rec.ClipOn);
    EXPECT_EQ(clipRow(job), nullptr);
}

} // namespace
