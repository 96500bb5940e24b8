/*
 * Tests how a size limit gets onto conversion jobs, first through the editing functions and then
 * through the modal window. The fixture builds a tree of three identical one-minute jobs, so the
 * expected sizes can be worked out by hand, and collects message texts instead of showing them.
 * Window tests queue their clicks before calling fitToSize, because that call does not return
 * until the window is finished. Within a test the steps build on the limits left by earlier ones,
 * so their order matters.
 */
#include "editing/EditRows.h"
#include "editing/FitSizeCommand.h"
#include "editing/FitSizeWindow.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A one-minute job with 128 kbit/s sound on an MP4 profile.
TTree minuteJob(int32_t id) {
    TTree r;
    r.FileName = QStringLiteral("/videos/clip%1.mp4").arg(id);
    r.Caption = QStringLiteral("clip%1.mp4").arg(id);
    r.JobID = id;
    r.ProfileName = QStringLiteral("MP4 H.264 Video");
    r.Extension = QStringLiteral(".mp4");
    r.Duration = 60'000'000;
    r.HasAudio = r.HasVideo = true;
    r.Width = 640;
    r.Height = 480;
    r.Video_Bitrate = 1'500'000;
    r.Audio_Bitrate = 128'000;
    r.Frame_Rate = 25;
    // Comes last because the estimate is worked out from the record: (1,500,000 + 128,000) bit/s
    // for 60 s, divided by 8, is 12,210,000 bytes, the "12.21 MB" expected below.
    r.EstimatedSize = jobs::estimatedSizeOf(r);
    return r;
}

// Acts in the Fit to Size window once the command shows it.
void whenShown(std::function<void(TForm_fitSize&)> act) {
    // The zero timer fires only once an event loop runs, which is the window's own loop, so this
    // must be called before the window opens. The action is captured by copy because whenShown has
    // returned by then. A failed assertion leaves only this lambda, not the test.
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<TForm_fitSize*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        act(*w);
    });
}

class FitSize : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids start at 1 while the vector starts at 0, so jobs[0] is "clip1.mp4".
        for (int32_t id = 1; id <= 3; ++id)
            jobs.push_back(tree.appendJob(minuteJob(id)));
        platform::setMessageResponder([this](platform::MsgKind, platform::MsgButtons, const QString& text) {
            messages << text;
            return platform::MsgResult::Ok;
        });
    }
    // The responder captures this fixture, so it has to be cleared before the fixture goes away.
    void TearDown() override { platform::setMessageResponder({}); }

    JobTree tree;
    // Plain pointers to the nodes appendJob returned; they are usable only as long as those nodes
    // stay in the tree.
    std::vector<JobNode*> jobs;
    QStringList messages;
};

TEST_F(FitSize, LimitGoesOnEverySelectedJobWithItsRow) {
    // The steps run on the same jobs: set a limit, replace it, then take it away. Zero means no
    // limit, so the row goes and the estimate returns to the 12.21 MB given by the bitrates.
    const struct {
        std::int64_t bytes;
        const char* row; // nullptr: no row
        const char* estimate;
    } steps[] = {
        {25'000'000, "Size limit = 25.00 MB", "25.00 MB"},
        {8'500'000, "Size limit = 8.50 MB", "8.50 MB"},
        {0, nullptr, "12.21 MB"},
    };
    // The second job's detail row stands for its job.
    JobNode* clip = editing::applyClip(tree, jobs[1], 0, 60'000'000);
    const std::vector<JobNode*> selected = {jobs[0], clip->children.front().get()};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.bytes);
        QString refusal;
        EXPECT_EQ(editing::setSizeLimit(tree, selected, step.bytes, &refusal), 2);
        for (JobNode* job : {jobs[0], jobs[1]}) {
            EXPECT_EQ(job->rec.SizeLimit, step.bytes);
            EXPECT_EQ(job->rec.EstimatedSize, QLatin1String(step.estimate));
            JobNode* row = editing::sizeLimitRow(job);
            // Requires the row to be present exactly when the step names one, so a stale row after
            // the zero step fails too.
            ASSERT_EQ(row != nullptr, step.row != nullptr);
            if (row) {
                EXPECT_EQ(row->rec.Caption, QLatin1String(step.row));
                EXPECT_TRUE(row->isFeatureRow());
            }
        }
        EXPECT_EQ(jobs[2]->rec.SizeLimit, 0) << "not selected";
        EXPECT_EQ(editing::sizeLimitRow(jobs[2]), nullptr);
    }
    // A converted job given another limit is ready to convert again; the same limit leaves it done.
    jobs[0]->rec.State = QStringLiteral("Done");
    // The last step above left the limit at 0, so this call changes nothing and the job stays
    // done.
    editing::applySizeLimit(tree, jobs[0], 0);
    EXPECT_EQ(jobs[0]->rec.State, QStringLiteral("Done"));
    editing::applySizeLimit(tree, jobs[0], 800'000);
    EXPECT_EQ(jobs[0]->rec.State, QStringLiteral("Ready"));
    // Removing the row removes the limit.
    editing::applySizeLimit(tree, jobs[0], 50'000'000);
    std::vector<JobNode*> removable;
    // Preparing the removal is enough to clear the limit and restore the estimate; the test
    // deletes no node itself.
    ASSERT_TRUE(jobs::prepareRemove({editing::sizeLimitRow(jobs[0])}, &removable));
    EXPECT_EQ(jobs[0]->rec.SizeLimit, 0);
    EXPECT_EQ(jobs[0]->rec.EstimatedSize, QStringLiteral("12.21 MB"));
}

TEST_F(FitSize, LimitTooSmallForTheSoundIsRefusedWithTheSmallestThatWorks) {
    QString refusal;
    // A minute of 128 kbit/s sound takes 0.96 MB.
    EXPECT_EQ(editing::setSizeLimit(tree, {jobs[0], jobs[1]}, 900'000, &refusal), 0);
    // Both jobs are too small for the limit, and the text names the first one selected.
    EXPECT_TRUE(
        refusal.startsWith(QStringLiteral("The size limit of 0.90 MB is too small for \"clip1.mp4\"")))
        << refusal.toStdString();
    // The check stops after "1." because only the whole megabytes are pinned: the smallest limit
    // lies above the 0.96 MB of sound alone.
    EXPECT_TRUE(refusal.contains(QStringLiteral("The smallest limit that can work is 1.")))
        << refusal.toStdString();
    EXPECT_EQ(jobs[0]->rec.SizeLimit, 0);
    EXPECT_EQ(editing::sizeLimitRow(jobs[0]), nullptr);
    // The reported smallest limit is itself accepted, so the bound is inclusive.
    const std::int64_t smallest = jobs::smallestSizeLimit(jobs[0]->rec);
    EXPECT_EQ(editing::setSizeLimit(tree, {jobs[0]}, smallest, &refusal), 1);
}

TEST_F(FitSize, WindowPresetsNoLimitAndCancel) {
    // The cases share their jobs and run in order: "typed" starts from the 8 MB set by "preset",
    // and "cancel" must keep the 100 MB set by "typed".
    const struct {
        const char* name;
        std::function<void(TForm_fitSize&)> act;
        int changed;
        std::int64_t limit;
    } cases[] = {
        {"preset", [](TForm_fitSize& w) { w.Preset_8->click(); }, 2, 8'000'000},
        {"typed",
         [](TForm_fitSize& w) {
             EXPECT_EQ(w.Size_value->value(), 8.0) << "starts from the first job's limit";
             // Unit index 2 counts in steps of 1,000,000,000 bytes, so 0.1 becomes the 100,000,000
             // expected below.
             w.Size_unit->setCurrentIndex(2);
             w.Size_value->setValue(0.1);
             w.Button_OK->click();
         },
         2, 100'000'000},
        {"cancel", [](TForm_fitSize& w) { w.button_cancel->click(); }, 0, 100'000'000},
        {"no limit", [](TForm_fitSize& w) { w.Button_nolimit->click(); }, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        whenShown(c.act);
        EXPECT_EQ(editing::fitToSize(nullptr, tree, {jobs[0], jobs[2]}), c.changed);
        EXPECT_EQ(jobs[0]->rec.SizeLimit, c.limit);
        EXPECT_EQ(jobs[2]->rec.SizeLimit, c.limit);
    }
    // Too small: the reason, and the window again until a size that works.
    whenShown([](TForm_fitSize& w) {
        w.Size_unit->setCurrentIndex(0);
        w.Size_value->setValue(500);
        // Queued before OK is clicked, so that it acts on the window when it comes back after the
        // refusal.
        whenShown([](TForm_fitSize& again) { again.Preset_25->click(); });
        w.Button_OK->click();
    });
    EXPECT_EQ(editing::fitToSize(nullptr, tree, {jobs[1]}), 1);
    // Exactly one message: the refusal just provoked. The four cases above raised none.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("The smallest limit that can work is")));
    EXPECT_EQ(jobs[1]->rec.SizeLimit, 25'000'000);
}

} // namespace
