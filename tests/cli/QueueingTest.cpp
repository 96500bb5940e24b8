// The window's run and quorvel-cli put a job into the converter's queue the same way.

#include "MediaFixtures.h"
#include "cli/CliJob.h"
#include "jobs/ConversionRun.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "profiles/Catalogue.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class Queueing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_NO_THROW(catalogue_.loadBuiltIn(QStringLiteral(QUORVEL_FORMAT_DAT)));
        index_ = cli::findProfile(catalogue_, QStringLiteral("MP4 H.264 Video")).index;
        ASSERT_GE(index_, 0);
        profile_ = catalogue_.at(index_);
        // Names as a user profile may carry them; a run reads them "Default" cleared and lower-cased.
        profile_.VideoEncoder = QStringLiteral("X264");
        profile_.AudioEncoder = QStringLiteral("Default");
        settings_.outputFolder = dir_.path();
        settings_.exeDir = dir_.path() + QLatin1Char('/');
    }

    // A job row as adding the file makes it, with the profile applied.
    TTree jobOf(const std::string& file, int32_t jobId) {
        media::Probe probe;
        EXPECT_TRUE(probe.Open(file)) << probe.LastErrorMessage();
        TTree job = jobs::makeJobRecord(probe, jobId);
        probe.Close();
        EXPECT_TRUE(jobs::applyProfileToJob(job, profile_, index_));
        return job;
    }

    QTemporaryDir dir_;
    profiles::Catalogue catalogue_;
    int index_ = -1;
    TFormat profile_;
    jobs::BuildSettings settings_;
};

TEST_F(Queueing, WindowRunAndCliQueueTheSameTask) {
    const std::string file = fixtures::videoClip();

    media::Converter cliConverter;
    const cli::FileQueued cli = cli::queueFile(cliConverter, QString::fromStdString(file), profile_, index_,
                                               cli::ConvertRequest{}, settings_, 7);
    ASSERT_FALSE(cli.output.isEmpty()) << cli.complaint.toStdString();
    ASSERT_EQ(cliConverter.QueuedTaskCount(), 1);
    const media::TOutputOptions cliOptions = cliConverter.ReadOutputOptions(0);
    EXPECT_EQ(cliOptions.OutputPath, cli.output.toStdString());
    // Frees the name for the window's run.
    ASSERT_TRUE(cliConverter.ClearTasks());
    ASSERT_FALSE(QFileInfo::exists(cli.output));

    JobTree tree;
    JobNode* node = tree.appendJob(jobOf(file, 7));
    media::Converter windowConverter;
    jobs::ConversionRun run(tree, windowConverter);
    ASSERT_EQ(run.buildQueue(settings_), jobs::ConversionRun::Queued::Ok)
        << windowConverter.LastErrorMessage();
    ASSERT_EQ(windowConverter.QueuedTaskCount(), 1);
    const media::TOutputOptions windowOptions = windowConverter.ReadOutputOptions(0);
    EXPECT_EQ(windowOptions.OutputPath, cliOptions.OutputPath);
    EXPECT_EQ(windowOptions.VideoEncoderName, "libx264");
    EXPECT_EQ(windowOptions.AudioEncoderName, "libfaac");
    EXPECT_TRUE(windowOptions == cliOptions) << "the two front ends built different output options";
    EXPECT_EQ(run.TaskJobIDs.join(QLatin1Char(',')).toStdString(), "7");
    // The list's job takes over the names its output was built from.
    EXPECT_EQ(node->rec.VideoEncoder.toStdString(), "x264");
    EXPECT_EQ(node->rec.AudioEncoder.toStdString(), "");
    ASSERT_TRUE(windowConverter.ClearTasks());
}

TEST_F(Queueing, MergedJobFitsEachPieceToItsOwnInput) {
    // 320x240 landscape, then 96x160 portrait.
    const std::string inputs[] = {fixtures::videoClip(), fixtures::portraitClip()};
    TTree merged;
    merged.JobID = 1;
    merged.Merged = true;
    merged.HasVideo = merged.HasAudio = true;
    merged.FileName = merged.OutputBaseName = merged.Caption = QStringLiteral("joined");
    merged.Volume = -1;
    merged.SourceWidth = 320;
    merged.SourceHeight = 240;
    ASSERT_TRUE(jobs::applyProfileToJob(merged, profile_, index_));

    JobTree tree;
    JobNode* node = tree.appendJob(merged);
    int32_t id = 2;
    for (const std::string& input : inputs)
        tree.appendChild(node, jobOf(input, id++), false);

    media::Converter converter;
    jobs::ConversionRun run(tree, converter);
    ASSERT_EQ(run.buildQueue(settings_), jobs::ConversionRun::Queued::Ok) << converter.LastErrorMessage();
    ASSERT_EQ(converter.QueuedTaskCount(), 2);
    const media::TOutputOptions landscape = converter.ReadOutputOptions(0);
    const media::TOutputOptions portrait = converter.ReadOutputOptions(1);
    EXPECT_EQ(landscape.FrameSizeText, "640x480");
    EXPECT_EQ(landscape.PadLeft, 0);
    EXPECT_EQ(portrait.FrameSizeText, "288x480");
    EXPECT_EQ(portrait.PadLeft, 176);
    EXPECT_EQ(portrait.PadRight, 176);
    EXPECT_TRUE(
        QString::fromStdString(portrait.OutputPath).startsWith(dir_.path() + QStringLiteral("/Merge/")))
        << portrait.OutputPath;
    EXPECT_EQ(run.TaskJobIDs.join(QLatin1Char(',')).toStdString(), "1,1");
    EXPECT_EQ(run.Merge.MergeTemp.size(), 3);

    // The merged job keeps its last input's picture size and the names its pieces were built from.
    EXPECT_EQ(node->rec.SourceWidth, 96);
    EXPECT_EQ(node->rec.SourceHeight, 160);
    EXPECT_EQ(node->rec.VideoEncoder.toStdString(), "x264");
    EXPECT_EQ(node->rec.AudioEncoder.toStdString(), "");
    run.endMerge();
    ASSERT_TRUE(converter.ClearTasks());
}

} // namespace
