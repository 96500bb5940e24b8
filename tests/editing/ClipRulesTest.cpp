/*
 * Checks the arithmetic and the row building behind clip ranges, without a window or a media file.
 * Times are whole microseconds: they are turned into text and back, mapped to marker positions on
 * a bar, and finally stored on a job through applyClip. That call writes the range to the job's
 * record, builds a row with three detail lines and recalculates the estimated size, so the last
 * test reads results from both the record and the tree.
 */
#include "editing/ClipRules.h"
#include "editing/EditRows.h"
#include "jobs/JobTree.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipTimes, FormatAndParse) {
    // 3725 s is 1 h, 2 min and 5 s. The remaining 123456 us are cut to 123 ms; the 999 us case
    // below shows that nothing is rounded up.
    EXPECT_EQ(editing::FormatClipTime(3725123456), QStringLiteral("01:02:05.123"));
    EXPECT_EQ(editing::FormatClipTime(360000000000), QStringLiteral("100:00:00.000"));
    EXPECT_EQ(editing::FormatClipTime(999), QStringLiteral("00:00:00.000"));

    // Under a comma locale too: the point is the decimal point of these texts.
    fixtures::CommaLocale comma;
    const struct {
        const char* text;
        std::int64_t us;
    } cases[] = {
        {"01:02:03.5", 3723500000}, {"00:00:00.000", 0}, {"100:00:00.000", 360000000000},
        {"0:0:1.0000004", 1000000}, // to the nearest microsecond
        {"0:1.5:0", 90000000},      {"02:03", -1},       {"a:00:00", -1},
        {"-1:00:00", -1},           {"-2:00:00", -1}, // no clip starts before the file
        {"00:00:01,5", -1},         {"1:2:3:4", -1},     {"", -1},
        {"99999999999:00:00", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editing::ParseClipTime(QString::fromLatin1(c.text)), c.us) << c.text;
}

TEST(ClipTimes, BarStepsAndMarkers) {
    editing::ClipBar bar;
    bar.duration = 1000000;
    // Marker positions 22 and 421 lie 399 steps apart. 1000000 / 399 is cut to 2506, so the last
    // position stands for 399 * 2506 = 999894, slightly short of the duration.
    EXPECT_EQ(bar.step(), 2506);
    EXPECT_EQ(bar.wholeEnd(), 999894);
    EXPECT_EQ(bar.timeAt(22), 0);
    EXPECT_EQ(bar.timeAt(23), 2506);
    EXPECT_EQ(bar.markerAt(250000), 22 + 100); // 99.75 steps
    EXPECT_EQ(bar.markerAt(1000000), 421);
    bar.duration = 0;
    EXPECT_EQ(bar.markerAt(5), 22) << "no duration: no division by zero";
}

TEST(ClipRows, OkBuildsOneClipRowAndZeroRangeChangesNothing) {
    JobTree tree;
    TTree rec;
    rec.Caption = QStringLiteral("a.avi");
    rec.Video_Bitrate = 800000;
    rec.Audio_Bitrate = 128000;
    // Set by hand so that a recalculation shows: it survives the refused 0 to 0 range, then gives
    // way to 10.5 s * 928000 bit/s / 8 = 1218000 bytes.
    rec.EstimatedSize = QStringLiteral("9.99 MB");
    JobNode* job = tree.appendJob(rec);

    EXPECT_EQ(editing::applyClip(tree, job, 0, 0), nullptr);
    EXPECT_FALSE(job->rec.ClipOn);
    EXPECT_TRUE(job->children.empty());
    EXPECT_EQ(job->rec.EstimatedSize, QStringLiteral("9.99 MB"));

    editing::applyClip(tree, job, 1000000, 11000000);
    JobNode* clip = editing::applyClip(tree, job, 2000000, 12500000);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(job->children.size(), 1u) << "a second OK replaces the row";
    EXPECT_TRUE(job->rec.ClipOn);
    EXPECT_EQ(job->rec.ClipStart, 2000000);
    EXPECT_EQ(job->rec.ClipEnd, 12500000);
    EXPECT_EQ(clip->rec.Caption, QStringLiteral("Clip"));
    EXPECT_EQ(clip->check, Qt::Checked);
    ASSERT_EQ(clip->children.size(), 3u);
    EXPECT_EQ(clip->children[0]->rec.Caption, QStringLiteral("StartTime = 00:00:02.000"));
    EXPECT_EQ(clip->children[1]->rec.Caption, QStringLiteral("EndTime   = 00:00:12.500"));
    EXPECT_EQ(clip->children[2]->rec.Caption, QStringLiteral("TotalTime = 00:00:10.500"));
    // 10.5 s at (128 + 800) kbit/s.
    EXPECT_EQ(job->rec.EstimatedSize, QStringLiteral("1.22 MB"));

    // The row's box switches the clip without touching the range.
    tree.setChecked(clip, false);
    EXPECT_FALSE(job->rec.ClipOn);
    EXPECT_EQ(job->rec.ClipStart, 2000000);
}

} // namespace
