/*
 * Measures estimates against real encodes. A fixture video is probed and made into a job with a
 * profile and a quality, the job goes into a JobTree, and QualityEstimates, given that tree,
 * replaces the job's size text while the event loop runs. settle() drives that loop, so a result
 * may be read only after it returns. A leading ~ marks a guess, and its absence a settled figure.
 * Edits to a job are announced with rowChanged().
 */
#include "jobs/QualityEstimates.h"
#include "BuiltInCatalogue.h"
#include "MediaFixtures.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OptionsBuilder.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "profiles/Catalogue.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

// The Estimated Size of jobs at a constant quality, filled in by jobs::QualityEstimates from sample encodes
// while it watches a job list, against the size of the real conversion as ffprobe reads it.
namespace {

// Qt timers and event loops need an application object, and a process may have just one, so the
// tests share this static. QCoreApplication keeps a reference to argc and uses argv for as long as
// it lives, which is why these are static too.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "media_job_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// The quality is set after the profile has been applied, and the size text is worked out again so
// that it matches. A quality of 0 gives a job that goes by bit rate. The checks are EXPECT because
// ASSERT returns without a value, which a function returning a record does not allow.
TTree qualityJob(const std::string& source, const QString& profileName, int quality, int32_t id) {
    const int index = profileNamed(profileName);
    EXPECT_GE(index, 0);
    media::Probe probe;
    EXPECT_TRUE(probe.Open(source)) << probe.LastErrorMessage();
    TTree job = jobs::makeJobRecord(probe, id);
    EXPECT_TRUE(jobs::applyProfileToJob(job, builtInCatalogue().at(index), index));
    job.Quality = quality;
    job.EstimatedSize = jobs::estimatedSizeOf(job);
    return job;
}

// Runs the event loop until the estimates have nothing left to do; false if that takes unreasonably long.
bool settle(jobs::QualityEstimates& estimates) {
    QEventLoop loop;
    QTimer poll;
    // quit() ends the loop with 0, which settle() reports as true; the time limit below ends it
    // with 1. The first look at idle() comes after 20 ms, so the estimates have had the event loop
    // for a while by then.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (estimates.idle())
            loop.quit();
    });
    poll.start(20);
    // With the loop as its context, the timer's callback is dropped when the loop is destroyed and
    // cannot fire into a later call.
    QTimer::singleShot(std::chrono::minutes(4), &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

// Turns "~1.5 MB" or "1.5 MB" into 1.5. Text that is not a number after that gives 0, which is why
// callers check for a value above 0 or compare a ratio.
double megabytes(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('~')).remove(QStringLiteral(" MB"));
    return t.toDouble();
}

// The size ffprobe finds in the job's real conversion, in MB of 1,000,000 bytes.
double convertedMegabytes(const TTree& job, const std::string& folder) {
    jobs::BuildSettings settings;
    settings.outputFolder = QString::fromStdString(fixtures::scratchDir(folder));
    settings.exeDir = settings.outputFolder + QLatin1Char('/');
    const media::TInputOptions in = jobs::BuildInputOptions(job, true);
    const auto out = jobs::BuildOutputOptions(job, settings);
    // A size of 0 makes the caller's ratio infinite or not a number, so its comparison fails
    // there.
    if (!out)
        return 0;
    media::Converter converter;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    converter.SetOnTerminate([&](const media::TerminateInfo& info) {
        std::lock_guard lock(m);
        // A negative index stands for the end of the whole run; a notice with a task's own index
        // does not end the wait. Once set, the flag stays set whatever notices follow.
        ended = ended || info.TaskIndex < 0;
        cv.notify_all();
    });
    const int task = converter.AddTask(in.InputPath, in);
    EXPECT_TRUE(converter.SetOutputFile(task, out->options.OutputPath, out->options));
    EXPECT_TRUE(converter.StartTask());
    std::unique_lock lock(m);
    // The predicate covers an end that was reported before this wait began, as well as wakeups
    // without cause. The mutex guards the flag it reads.
    EXPECT_TRUE(cv.wait_for(lock, std::chrono::minutes(3), [&] { return ended; }));
    const std::string written = converter.WrittenOutputFile(task);
    return std::stod(fixtures::ffprobe(written).get("format.size")) / 1e6;
}

} // namespace

TEST(QualityEstimates, SampleEncodesGiveTheSizeOfTheRealConversion) {
    app();
    // A short source is encoded whole; a longer one in three samples.
    const std::string shortSource = fixtures::make(
        "estimate-short.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                              "sine=frequency=440:sample_rate=44100:duration=4 -ac 2 -c:v libx264 -preset "
                              "ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    // This source has no sound, unlike the short one, so its estimate rests on the video alone.
    const std::string longSource = fixtures::make(
        "estimate-long.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=16,noise=alls=8:allf=t "
                             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    JobTree tree;
    const struct {
        std::string source;
        const char* profile;
        int quality;
    } cases[] = {
        {shortSource, "MP4 H.264 Video", 23},
        {longSource, "MP4 H.264 Video", 26},
        {longSource, "MP4 MPEG-4 Video", 23},
    };
    int32_t id = 1;
    for (const auto& c : cases) {
        JobNode* node = tree.appendJob(qualityJob(c.source, QLatin1String(c.profile), c.quality, id++));
        EXPECT_TRUE(node->rec.EstimatedSize.startsWith(QLatin1Char('~')))
            << "a guess until the samples are in";
    }
    // The jobs are in the tree before the estimates exist, so they must be picked up from the list
    // as found. The tree is declared first and therefore outlives the object that watches it.
    jobs::QualityEstimates estimates(&tree);
    ASSERT_TRUE(settle(estimates));
    for (int i = 0; i < tree.topLevelCount(); ++i) {
        const TTree& job = tree.topLevel(i)->rec;
        SCOPED_TRACE(job.FileName.toStdString() + " " + job.ProfileName.toStdString());
        ASSERT_FALSE(job.EstimatedSize.startsWith(QLatin1Char('~'))) << job.EstimatedSize.toStdString();
        const double real = convertedMegabytes(job, "estimate-" + std::to_string(i));
        // A ratio within 0.2 of 1: an estimate of 0.50 MB passes for a real size from about 0.42
        // to 0.62 MB.
        EXPECT_NEAR(megabytes(job.EstimatedSize) / real, 1.0, 0.2)
            << job.EstimatedSize.toStdString() << " against " << real << " MB";
    }
}

TEST(QualityEstimates, FollowTheJobsChanges) {
    app();
    const std::string source = fixtures::make(
        "estimate-changes.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -c:v libx264 -preset "
                                "ultrafast -pix_fmt yuv420p");
    JobTree tree;
    JobNode* node = tree.appendJob(qualityJob(source, QStringLiteral("MP4 H.264 Video"), 30, 1));
    jobs::QualityEstimates estimates(&tree);
    ASSERT_TRUE(settle(estimates));
    const double small = megabytes(node->rec.EstimatedSize);
    ASSERT_GT(small, 0);

    // A better quality is sampled again, and weighs more.
    node->rec.Quality = 18;
    // Puts the ~ back. Without it the old figure would still stand there, and the check below for
    // a missing ~ would pass even if nothing had been sampled again.
    node->rec.EstimatedSize = jobs::estimatedSizeOf(node->rec);
    tree.rowChanged(node);
    ASSERT_TRUE(settle(estimates));
    EXPECT_FALSE(node->rec.EstimatedSize.startsWith(QLatin1Char('~')));
    EXPECT_GT(megabytes(node->rec.EstimatedSize), small * 1.5);

    // A job that changes while it is sampled, and one that leaves the list, are let go.
    node->rec.Quality = 30;
    tree.rowChanged(node);
    // Gives the estimates a turn of the event loop with quality 30 before it changes to 20. A late
    // result for 30 must not end up in the job: it would equal the first size, and the check for a
    // larger one would fail.
    QCoreApplication::processEvents();
    node->rec.Quality = 20;
    tree.rowChanged(node);
    ASSERT_TRUE(settle(estimates));
    const double middle = megabytes(node->rec.EstimatedSize);
    EXPECT_GT(middle, small);
    node->rec.Quality = 26;
    tree.rowChanged(node);
    QCoreApplication::processEvents();
    // The node must not be touched from here on. The estimates have to become idle although the
    // job they were told about is gone.
    tree.removeNode(node);
    ASSERT_TRUE(settle(estimates));

    // Back to a bit rate: the plain formula, no sampling.
    JobNode* rated = tree.appendJob(qualityJob(source, QStringLiteral("MP4 H.264 Video"), 0, 2));
    ASSERT_TRUE(settle(estimates));
    EXPECT_EQ(rated->rec.EstimatedSize, jobs::estimatedSizeOf(rated->rec));
    EXPECT_FALSE(rated->rec.EstimatedSize.startsWith(QLatin1Char('~')));
}
