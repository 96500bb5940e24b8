// The window's run and quorvel-cli put a job into the converter's queue the same way.

#include "MediaFixtures.h"
#include "cli/CliJob.h"
#include "cli/CliOptions.h"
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

// Checks what ends up in a media::Converter's queue by reading the queued output options back,
// without starting a conversion. A file gets there by two routes: cli::queueFile takes its path, a
// profile and a request, while jobs::ConversionRun::buildQueue walks a JobTree whose records come
// from jobOf, which probes the file and applies the profile. The fixture gives both routes the
// same catalogue, profile and build settings, with a temporary folder for the output. A test that
// fills a queue empties it with ClearTasks at its end, and a merged run calls endMerge before
// that.
class Queueing : public ::testing::Test {
protected:
    // The ASSERT checks here are fatal, so GoogleTest skips the test body when one fails. Test
    // bodies can therefore rely on index_ being a valid catalogue position.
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
        // exeDir is given with its trailing slash, while outputFolder above has none.
        settings_.exeDir = dir_.path() + QLatin1Char('/');
    }

    // A job row as adding the file makes it, with the profile applied.
    TTree jobOf(const std::string& file, int32_t jobId) {
        media::Probe probe;
        // An ASSERT needs a function returning void, so this helper can only use EXPECT. A file
        // that does not open marks the test as failed, but the record is still built and returned.
        EXPECT_TRUE(probe.Open(file)) << probe.LastErrorMessage();
        TTree job = jobs::makeJobRecord(probe, jobId);
        probe.Close();
        EXPECT_TRUE(jobs::applyProfileToJob(job, profile_, index_));
        return job;
    }

    // The folder is deleted with its contents when the fixture is destroyed, so one test's outputs
    // cannot take names another test needs.
    QTemporaryDir dir_;
    profiles::Catalogue catalogue_;
    int index_ = -1;
    TFormat profile_;
    jobs::BuildSettings settings_;
};

// A merged job with sound and picture, named "joined", before its profile is given.
TTree mergedJob() {
    TTree merged;
    // Children are given IDs from 2 upwards, so a task that carries 1 can only have been queued
    // for the merged job itself.
    merged.JobID = 1;
    merged.Merged = true;
    merged.HasVideo = merged.HasAudio = true;
    merged.FileName = merged.OutputBaseName = merged.Caption = QStringLiteral("joined");
    merged.Volume = -1;
    return merged;
}

// Both routes get the same file, profile, catalogue index, settings and job ID 7, so any
// difference in the options comes from the route itself.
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
    // The comparison of output paths below depends on this: both routes must find the same name
    // free in the same folder.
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
    // The fixture's "X264" becomes "x264" in the record and libx264 in the options. Its "Default"
    // becomes an empty name, for which the options say libfaac.
    EXPECT_EQ(windowOptions.VideoEncoderName, "libx264");
    EXPECT_EQ(windowOptions.AudioEncoderName, "libfaac");
    // This comparison only gives true or false, so the single fields are checked first to show
    // which one differs.
    EXPECT_TRUE(windowOptions == cliOptions) << "the two front ends built different output options";
    EXPECT_EQ(run.TaskJobIDs.join(QLatin1Char(',')).toStdString(), "7");
    // The list's job takes over the names its output was built from.
    EXPECT_EQ(node->rec.VideoEncoder.toStdString(), "x264");
    EXPECT_EQ(node->rec.AudioEncoder.toStdString(), "");
    ASSERT_TRUE(windowConverter.ClearTasks());
}

// Each piece is scaled by its own input's shape and padded to the merged job's 640x480 frame,
// instead of being stretched to it.
TEST_F(Queueing, MergedJobFitsEachPieceToItsOwnInput) {
    // 320x240 landscape, then 96x160 portrait.
    const std::string inputs[] = {fixtures::videoClip(), fixtures::portraitClip()};
    TTree merged = mergedJob();
    merged.SourceWidth = 320;
    merged.SourceHeight = 240;
    ASSERT_TRUE(jobs::applyProfileToJob(merged, profile_, index_));
    // The frame size is set after the profile is applied, so these numbers stand whatever size the
    // profile wrote.
    merged.Width = 640;
    merged.Height = 480;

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
    // 320x240 doubled is exactly 640x480, so the landscape piece needs no padding.
    EXPECT_EQ(landscape.FrameSizeText, "640x480");
    EXPECT_EQ(landscape.PadLeft, 0);
    // The portrait piece is limited by its height: 480 / 160 = 3, and 96 * 3 = 288. The remaining
    // 640 - 288 = 352 columns are split evenly, 176 on each side.
    EXPECT_EQ(portrait.FrameSizeText, "288x480");
    EXPECT_EQ(portrait.PadLeft, 176);
    EXPECT_EQ(portrait.PadRight, 176);
    EXPECT_TRUE(
        QString::fromStdString(portrait.OutputPath).startsWith(dir_.path() + QStringLiteral("/Merge/")))
        << portrait.OutputPath;
    // One entry per queued task. Both pieces report the merged job's ID 1, not their own records'
    // 2 and 3.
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

TEST_F(Queueing, ProbedRecordCarriesTheSourcesTracks) {
    using media::TrackKind;
    TTree multi = jobOf(fixtures::multiTrackMkv(), 1);
    // A fatal check, because the lines below index the tracks directly. Positions here match the
    // stream numbers used in the later tests: audio is 1 and 2, the subtitle is 3.
    ASSERT_EQ(multi.SourceTracks.size(), 4u);
    const TrackKind kinds[] = {TrackKind::Video, TrackKind::Audio, TrackKind::Audio, TrackKind::Subtitle};
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(multi.SourceTracks[k].Kind, kinds[k]) << k;
    EXPECT_EQ(multi.SourceTracks[1].Language, "eng");
    EXPECT_EQ(multi.SourceTracks[1].Title, "English");
    EXPECT_TRUE(multi.SourceTracks[1].Default);
    EXPECT_EQ(multi.SourceTracks[2].Language, "ger");
    EXPECT_FALSE(multi.SourceTracks[2].Default);
    EXPECT_TRUE(multi.SourceTracks[3].TextSubtitle);
    ASSERT_EQ(multi.SourceChapters.size(), 2u);
    EXPECT_EQ(multi.SourceChapters[1].Title, "Ending");
    EXPECT_TRUE(multi.SourceHasTags) << "its title";

    media::Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::coverMp3()));
    // Built straight from the probe instead of through jobOf, so no profile is applied to this
    // record.
    const TTree cover = jobs::makeJobRecord(probe, 2);
    ASSERT_EQ(cover.SourceTracks.size(), 2u);
    EXPECT_EQ(cover.SourceTracks[1].Kind, TrackKind::CoverArt);
    EXPECT_TRUE(cover.SourceHasTags);

    // What the muxer wrote of its own accord (encoder, brands) are no tags of the file.
    const TTree plain = jobOf(fixtures::videoClip(), 3);
    EXPECT_FALSE(plain.SourceHasTags);
    EXPECT_TRUE(plain.SourceChapters.empty());
}

TEST_F(Queueing, QueuedOutputKeepsTheTracksTheContainerHolds) {
    const std::string multi = fixtures::multiTrackMkv(), cover = fixtures::coverMp3(),
                      plain = fixtures::videoClip();
    using Streams = std::optional<std::vector<int>>;
    const struct Case {
        // A reference, not a copy: the strings declared above the table must outlive it.
        const std::string& file;
        const char* profile;
        QStringList args;
        // An empty optional means the options name no streams. For subtitles it goes together with
        // NoSubtitles being set.
        Streams audio, subtitles;
        // The stream number of the subtitle drawn into the picture, or -1 for none.
        int burn;
        bool chapters, tags, coverArt;
    } cases[] = {
        {multi, "MKV Video", {}, std::vector<int>{1, 2}, std::vector<int>{3}, -1, true, true, false},
        {multi,
         "MKV Video",
         {"--audio", "2", "--subtitles", "none", "--no-chapters"},
         std::vector<int>{2},
         std::nullopt,
         -1,
         false,
         true,
         false},
        {multi,
         "MP4 H.264 Video",
         {"--burn", "lang:eng"},
         std::vector<int>{1, 2},
         std::nullopt,
         3,
         true,
         true,
         false},
        {multi, "AVI Xvid Video", {"--no-tags"}, std::vector<int>{1}, std::nullopt, -1, true, false, false},
        {cover, "MP3 Audio", {}, std::nullopt, std::nullopt, -1, false, true, true},
        {cover, "M4A Audio", {}, std::nullopt, std::nullopt, -1, false, true, true},
        {cover, "FLAC Audio", {}, std::nullopt, std::nullopt, -1, false, true, true},
        {plain, "MKV Video", {}, std::nullopt, std::nullopt, -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.args.join(QLatin1Char(' ')).toStdString() + " " +
                     c.file);
        const int index = cli::findProfile(catalogue_, QString::fromLatin1(c.profile)).index;
        ASSERT_GE(index, 0);
        // The request comes from the real parser, with the case's options between the profile's
        // index and the file, as in: convert -p N --burn lang:eng FILE.
        const cli::ParseOutcome parsed =
            cli::parseCommandLine(QStringList{"convert", "-p", QString::number(index)} + c.args +
                                  QStringList{QString::fromStdString(c.file)});
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        media::Converter converter;
        const cli::FileQueued queued =
            cli::queueFile(converter, QString::fromStdString(c.file), catalogue_.at(index), index,
                           parsed.line.convert, settings_, 1);
        ASSERT_FALSE(queued.output.isEmpty()) << queued.complaint.toStdString();
        // Holds for the AVI case too, where only audio stream 1 is kept and the second audio track
        // and the subtitle are left out without a note.
        EXPECT_TRUE(queued.notes.isEmpty()) << queued.notes.join(QLatin1Char('\n')).toStdString();
        const media::TOutputOptions out = converter.ReadOutputOptions(0);
        EXPECT_EQ(out.AudioStreams, c.audio);
        EXPECT_EQ(out.SubtitleStreams, c.subtitles);
        // Also true for the burned subtitle: stream 3 goes into the picture and is not kept as a
        // track as well.
        EXPECT_EQ(out.NoSubtitles, !c.subtitles);
        EXPECT_EQ(out.BurnSubtitleStream, c.burn);
        EXPECT_EQ(out.KeepChapters, c.chapters);
        EXPECT_EQ(out.KeepTags, c.tags);
        EXPECT_EQ(out.KeepCoverArt, c.coverArt);
        EXPECT_FALSE(out.AllTracks);
        ASSERT_TRUE(converter.ClearTasks());
    }

    // A number that is no audio track of the file is refused before anything is queued.
    media::Converter converter;
    cli::ConvertRequest request;
    // Stream 3 does exist in this file, but it is the subtitle. The number picks a stream of the
    // file, not the third audio track.
    request.audio = cli::TrackPick{cli::TrackPick::Kind::Numbers, {3}, {}};
    const cli::FileQueued refused =
        cli::queueFile(converter, QString::fromStdString(multi), profile_, index_, request, settings_, 1);
    // A refusal is told by an empty output with the reason in complaint, and the queue stays as it
    // was.
    EXPECT_TRUE(refused.output.isEmpty());
    EXPECT_EQ(refused.complaint,
              QString::fromStdString(multi) +
                  ": --audio 3: stream 3 is not an audio track of the file; its audio tracks are 1, 2");
    EXPECT_EQ(converter.QueuedTaskCount(), 0);
}

// Track choices are made per piece: the first child leaves them open, the second picks its own
// audio, and the third has a single audio track and no subtitle.
TEST_F(Queueing, MergedPiecesTakeTheirOwnInputsTracks) {
    TTree merged = mergedJob();
    const int mkv = cli::findProfile(catalogue_, QStringLiteral("MKV Video")).index;
    ASSERT_TRUE(jobs::applyProfileToJob(merged, catalogue_.at(mkv), mkv));

    JobTree tree;
    JobNode* node = tree.appendJob(merged);
    TTree german = jobOf(fixtures::multiTrackMkv(), 2);
    // The child's own pick: audio stream 2 alone, where the same file without a pick gives 1 and
    // 2.
    german.TracksOn = true;
    german.AudioTracks = {2};
    // Tasks follow the order of appending, not the job IDs: the child with ID 3 becomes task 0 and
    // the one with ID 2 becomes task 1.
    tree.appendChild(node, jobOf(fixtures::multiTrackMkv(), 3), false);
    tree.appendChild(node, german, false);
    tree.appendChild(node, jobOf(fixtures::videoClip(), 4), false);

    media::Converter converter;
    jobs::ConversionRun run(tree, converter);
    ASSERT_EQ(run.buildQueue(settings_), jobs::ConversionRun::Queued::Ok) << converter.LastErrorMessage();
    ASSERT_EQ(converter.QueuedTaskCount(), 3);
    EXPECT_EQ(converter.ReadOutputOptions(0).AudioStreams, std::vector<int>({1, 2}));
    EXPECT_EQ(converter.ReadOutputOptions(0).SubtitleStreams, std::vector<int>({3}));
    EXPECT_EQ(converter.ReadOutputOptions(1).AudioStreams, std::vector<int>({2}));
    EXPECT_FALSE(converter.ReadOutputOptions(2).AudioStreams) << "one audio track: picked as before";
    EXPECT_TRUE(converter.ReadOutputOptions(2).NoSubtitles);
    run.endMerge();
    ASSERT_TRUE(converter.ClearTasks());
}

} // namespace
