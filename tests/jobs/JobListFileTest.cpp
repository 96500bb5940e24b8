/*
 * Writes job lists to bytes, reads them back and checks that the rebuilt tree matches the first
 * one. A list goes from JobTree through keptList and writeJobList to a version line and a JSON
 * object, then back through readJobList and restoreKeptList. The reader judges the bytes alone,
 * while restoring looks at the disk: it leaves out jobs whose file is gone and works out the next
 * job number. everyField fills a record so that a field lost on the way shows up when
 * expectSameRows compares the trees row by row.
 */
#include "jobs/JobListFile.h"

#include "editing/CropRules.h"
#include "editing/EditRows.h"
#include "editing/EffectSettings.h"
#include "jobs/JobListKeeper.h"
#include "jobs/JobTree.h"
#include "tracks/TrackRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using media::TrackKind;

// A job record with every field away from its new value, each field its own value.
TTree everyField(const QString& file, int32_t id) {
    TTree r;
    r.FileName = file;
    r.Caption = QFileInfo(file).fileName();
    r.JobID = id;
    r.DurationText = QStringLiteral("01:02:03");
    r.SizeText = QStringLiteral("3.50 MB");
    r.ProfileName = QStringLiteral("MP4 – H.264 «HD»");
    r.EstimatedSize = QStringLiteral("12.21 MB");
    r.State = QStringLiteral("Ready");
    r.OutputBaseName = file + QStringLiteral(".out");
    // Times are in microseconds: 3'723'456'789 is 1 h 2 min 3.456789 s, which DurationText shows
    // without the fraction.
    r.Duration = 3'723'456'789;
    r.ProfileIndex = 17;
    r.HasAudio = true;
    r.HasVideo = true;
    r.SourceWidth = 1920;
    r.SourceHeight = 1080;
    r.FormatTag = QStringLiteral("PS3 ");
    r.Extension = QStringLiteral(".mkv");
    r.Width = 1280;
    r.Height = 720;
    r.AspectRatio = QStringLiteral("16:9");
    // More than 32 bits can hold, so a bit rate narrowed on the way would come back changed.
    r.Video_Bitrate = 5'000'000'000;
    r.Quality = 26;
    r.SourceFrameRate = 59.94;
    r.Frame_Rate = 29.97002997;
    r.Sample_Rate = 48000;
    r.Audio_Bitrate = 192000;
    r.Channels = 6;
    r.Interpolation = 2;
    r.ResizeStyle = 3;
    r.Zoom = 4;
    r.AudioEncoder = QStringLiteral("aac");
    r.VideoEncoder = QStringLiteral("libx264");
    r.Norm = 2;
    r.Volume = 200;
    r.Formate = 5;
    r.EffectOn = true;
    r.EffectWholeFrame = true;
    // One third has no finite decimal or binary form and comes back equal only if enough digits
    // are written; 17 significant ones are enough for a double.
    r.EffectScaleX = 1.0 / 3.0;
    r.EffectScaleY = 2.5e-7;
    r.EffectLeft = 6, r.EffectTop = 7, r.EffectRight = 8, r.EffectBottom = 9;
    r.EffectViewLeft = 10, r.EffectViewTop = 11, r.EffectViewRight = 12, r.EffectViewBottom = 13;
    r.Brightness = 14, r.Mosaic = 15, r.Contrast = -16, r.Saturation = 17, r.Blur = 18, r.Sharpen = 19;
    r.Emboss = 20, r.Noise = 21, r.OldFilm = 22, r.Red = 23, r.Green = -24, r.Blue = 25;
    r.Merged = false;
    r.ClipOn = true;
    r.ClipStart = 1'000'000;
    // The largest 64-bit integer. A double cannot hold it and would round it up to 2^63, so the
    // number has to pass through the JSON as an integer.
    r.ClipEnd = 9'223'372'036'854'775'807;
    r.CropOn = true;
    r.CropPrevLeft = 26, r.CropPrevRight = 27, r.CropPrevTop = 28, r.CropPrevBottom = 29;
    r.CropViewLeft = 30, r.CropViewRight = 31, r.CropViewTop = 32, r.CropViewBottom = 33;
    r.CropScaleX = 0.1;
    r.CropScaleY = 1e300;
    r.CropLeft = 34, r.CropRight = 35, r.CropTop = 36, r.CropBottom = 37;
    media::TrackInfo video;
    video.Index = 0;
    video.Kind = TrackKind::Video;
    video.Codec = "h264";
    video.Width = 1920;
    video.Height = 1080;
    video.BitRate = 4'000'000;
    media::TrackInfo audio;
    audio.Index = 1;
    audio.Kind = TrackKind::Audio;
    audio.Codec = "aac";
    audio.Language = "eng";
    audio.Title = "Commentaire ☺";
    audio.Default = audio.Best = true;
    audio.Channels = 2;
    audio.SampleRate = 44100;
    media::TrackInfo second = audio;
    second.Index = 2;
    second.Default = second.Best = false;
    second.Forced = true;
    media::TrackInfo subtitle;
    subtitle.Index = 3;
    subtitle.Kind = TrackKind::Subtitle;
    subtitle.Codec = "subrip";
    subtitle.TextSubtitle = true;
    media::TrackInfo cover;
    cover.Index = 4;
    cover.Kind = TrackKind::CoverArt;
    media::TrackInfo other;
    other.Index = 5;
    r.SourceTracks = {video, audio, second, subtitle, cover, other};
    r.SourceChapters = {{0, 1'000'000, "One"}, {1'000'000, 2'000'000, ""}};
    r.SourceHasTags = true;
    r.TracksOn = true;
    // Not in source order: the order of the choice has to survive as well as its members.
    r.AudioTracks = {2, 1};
    r.SubtitleTracks = {3};
    r.BurnSubtitle = 3;
    r.NoChapters = true;
    r.NoTags = true;
    r.SizeLimit = 25'000'000;
    r.NormalizeLoudness = true;
    return r;
}

// Both lists hold the same rows in the same places, with the same records and check boxes.
void expectSameRows(const JobNode& a, const JobNode& b, const std::string& where) {
    EXPECT_TRUE(a.rec == b.rec) << where << " " << a.rec.Caption.toStdString();
    EXPECT_EQ(a.checkable, b.checkable) << where;
    EXPECT_EQ(a.check, b.check) << where;
    // The loop indexes both lists by the size of the first, so a difference must end this call
    // here. ASSERT leaves only the current call; the callers above go on with their other rows.
    ASSERT_EQ(a.children.size(), b.children.size()) << where;
    for (size_t i = 0; i < a.children.size(); ++i)
        expectSameRows(*a.children[i], *b.children[i], where + "/" + std::to_string(i));
}

class KeptJobList : public ::testing::Test {
protected:
    QTemporaryDir dir;

    QString source(const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        // EXPECT, as ASSERT returns without a value and does not compile in a function that gives
        // one back.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
};

TEST_F(KeptJobList, EveryKindOfRowComesBackAsItWas) {
    JobTree tree;
    // A job with a clip (switched off by its row), a crop, an effect and a track choice.
    JobNode* job = tree.appendJob(everyField(source("film.mkv"), 3));
    ASSERT_NE(editing::applyClip(tree, job, 2'000'000, 7'500'000), nullptr);
    ASSERT_NE(editing::applyCrop(tree, job, {1, 2, 3, 4}, {10, 330, 20, 200}, {5, 6, 7, 8}), nullptr);
    editing::EffectSettings effect;
    effect.values.Brightness = 40;
    effect.values.OldFilm = 1;
    effect.region = {1, 2, 3, 4};
    effect.view = {5, 6, 7, 8};
    ASSERT_NE(editing::applyEffect(tree, job, effect), nullptr);
    jobs::TrackChoice choice;
    choice.audio = {2};
    choice.subtitles = {3};
    choice.chapters = false;
    ASSERT_NE(tracks::applyTracks(tree, job, choice), nullptr);
    // Unchecking the row clears ClipOn in the job's record but leaves the row in place, so both
    // the box and the flag have to be kept.
    tree.setChecked(editing::featureRow(job, "Clip"), false);
    ASSERT_FALSE(job->rec.ClipOn);

    // An unchecked job, and one a run finished.
    TTree plain;
    plain.FileName = source("plain.avi");
    plain.Caption = QStringLiteral("plain.avi");
    plain.JobID = 4;
    tree.setChecked(tree.appendJob(plain), false);
    TTree done = everyField(source("done.mp4"), 5);
    done.State = QStringLiteral("Done");
    tree.appendJob(done);

    // A merged item with its inputs, one of them clipped, and its effect.
    TTree merged;
    // No file is made for this name or for the two input paths below, yet nothing is reported gone
    // further down: a merged item and its inputs are restored without their files.
    merged.FileName = merged.OutputBaseName = merged.Caption = QStringLiteral("Merged Item 1");
    merged.JobID = 9;
    merged.Merged = true;
    merged.State = QStringLiteral("Ready");
    JobNode* item = tree.appendJob(merged);
    TTree input = everyField(dir.filePath(QStringLiteral("part1.mp4")), 7);
    input.ProfileName.clear();
    input.State.clear();
    tree.appendChild(item, input, false);
    input = everyField(dir.filePath(QStringLiteral("part2.mp4")), 8);
    input.ClipOn = false;
    tree.appendChild(item, input, false);
    ASSERT_NE(editing::applyEffect(tree, item, effect), nullptr);
    ASSERT_NE(editing::applySizeLimit(tree, item, 8'000'000), nullptr);

    const QByteArray bytes = jobs::writeJobList(jobs::keptList(tree, 10));
    EXPECT_TRUE(bytes.startsWith("Quorvel job list 1\n")) << bytes.left(40).constData();
    jobs::KeptList kept;
    QString why;
    ASSERT_TRUE(jobs::readJobList(bytes, &kept, &why)) << why.toStdString();
    EXPECT_EQ(kept.NextJobID, 10);

    JobTree restored;
    QStringList gone;
    EXPECT_EQ(jobs::restoreKeptList(restored, kept, &gone), 10);
    EXPECT_TRUE(gone.isEmpty());
    ASSERT_EQ(restored.topLevelCount(), tree.topLevelCount());
    for (int i = 0; i < tree.topLevelCount(); ++i)
        expectSameRows(*tree.topLevel(i), *restored.topLevel(i), std::to_string(i));
    // Top-level row 3 is the merged item, after the three jobs. 8'000'000 bytes read as 8.00 MB,
    // with a megabyte of a million bytes.
    EXPECT_EQ(editing::sizeLimitRow(restored.topLevel(3))->rec.Caption,
              QStringLiteral("Size limit = 8.00 MB"));
    // The Clip row still stands for the job's clip: checking it switches the clip on again.
    restored.setChecked(editing::featureRow(restored.topLevel(0), "Clip"), true);
    EXPECT_TRUE(restored.topLevel(0)->rec.ClipOn);
}

TEST_F(KeptJobList, UnfinishedJobsAreReadyAgainAndJobsWithoutTheirFileStayOut) {
    JobTree tree;
    const char* const states[] = {"Converting", "Waiting", "Done", "---"};
    int32_t id = 0;
    for (const char* state : states) {
        TTree rec = everyField(source(state), id++);
        rec.State = QLatin1String(state);
        tree.appendJob(rec);
    }
    // Left out of the restored tree but still counted: its 41 is the highest number in the list,
    // so the next is 42, although the list itself is written with 2.
    TTree lost = everyField(dir.filePath(QStringLiteral("gone.mp4")), 41);
    tree.appendJob(lost);

    jobs::KeptList kept;
    QString why;
    ASSERT_TRUE(jobs::readJobList(jobs::writeJobList(jobs::keptList(tree, 2)), &kept, &why));
    JobTree restored;
    QStringList gone;
    // New rows never take a number the list holds.
    EXPECT_EQ(jobs::restoreKeptList(restored, kept, &gone), 42);
    EXPECT_EQ(gone, QStringList{lost.FileName});
    ASSERT_EQ(restored.topLevelCount(), 4);
    // In step with states: a job caught waiting or converting starts over as Ready, while Done and
    // --- stay as they were.
    const char* const after[] = {"Ready", "Ready", "Done", "---"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(restored.topLevel(i)->rec.State, QLatin1String(after[i])) << states[i];
}

// A list kept before jobs had a quality or the source's rate reads as it was written: a bit rate, a size.
TEST_F(KeptJobList, ListsOfEarlierVersionsStillLoad) {
    // The check value 2 is Qt::Checked. The record names no file, which is no obstacle here
    // because reading does not look for the file; restoring does.
    const QByteArray older(
        "Quorvel job list 1\n"
        R"({"NextJobID":3,"jobs":[{"check":2,"record":{"JobID":2,"Width":640,"Height":480,)"
        R"("Video_Bitrate":1500000,"Frame_Rate":29.97}}]})");
    jobs::KeptList kept;
    QString why;
    ASSERT_TRUE(jobs::readJobList(older, &kept, &why)) << why.toStdString();
    ASSERT_EQ(kept.jobs.size(), 1u);
    const TTree& job = kept.jobs.front().rec;
    // Quality and SourceFrameRate are not in the text above and keep the defaults of a new record;
    // a missing field is no error.
    EXPECT_EQ(job.Quality, 0);
    EXPECT_EQ(job.Video_Bitrate, 1500000);
    EXPECT_EQ(job.Width, 640);
    EXPECT_DOUBLE_EQ(job.Frame_Rate, 29.97);
    EXPECT_DOUBLE_EQ(job.SourceFrameRate, 0);
}

TEST_F(KeptJobList, WhatIsNotAWholeListOfThisVersionIsRefusedWithItsReason) {
    JobTree tree;
    tree.appendJob(everyField(source("a.mp4"), 0));
    const QByteArray good = jobs::writeJobList(jobs::keptList(tree, 1));
    const QByteArray head("Quorvel job list 1\n");
    // The first member labels a failure and the last is the start of the expected reason. Where a
    // bad value lies inside the JSON, the reason gives its path, counted from 0. 4294967296 is
    // 2^32, which would become 0 if cut to 32 bits. Nesting ends at a job, its row and that row's
    // details, so rows inside jobs[0].rows[0].rows[0] are refused.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"an empty file", "", "it is not a Quorvel job list"},
        {"another program's file", "[Setup]\nOutputDir=/tmp\n", "it is not a Quorvel job list"},
        {"a newer version", "Quorvel job list 2\n{\"jobs\":[]}", "it was written by a newer Quorvel"},
        {"no version", "Quorvel job list x\n{}", "it is damaged: no version"},
        {"cut short", good.left(good.size() / 2), "it is damaged: "},
        {"no object", head + "[]", "it is damaged: the file: not an object"},
        {"a number that is text", head + R"({"NextJobID":0,"jobs":[{"record":{"JobID":"7"}}]})",
         "it is damaged: jobs[0].record.JobID: not a number"},
        {"a fraction", head + R"({"NextJobID":0.5,"jobs":[]})",
         "it is damaged: NextJobID: not a whole number"},
        {"beyond 32 bits", head + R"({"NextJobID":0,"jobs":[{"record":{"Width":4294967296}}]})",
         "it is damaged: jobs[0].record.Width: out of range"},
        {"a check state that is none", head + R"({"NextJobID":0,"jobs":[{"check":5,"record":{}}]})",
         "it is damaged: jobs[0].check: not a check state"},
        {"a kind of track that is none",
         head + R"({"NextJobID":0,"jobs":[{"record":{"SourceTracks":[{"Index":0,"Kind":"smell"}]}}]})",
         "it is damaged: jobs[0].record.SourceTracks[0].Kind: not a kind of track"},
        {"rows below detail rows",
         head + R"({"NextJobID":0,"jobs":[{"record":{},"rows":[{"record":{},"rows":[{"record":{},)"
                R"("rows":[{"record":{}}]}]}]}]})",
         "it is damaged: jobs[0].rows[0].rows[0]: rows nested too deep"},
        {"a negative next number", head + R"({"NextJobID":-1,"jobs":[]})", "it is damaged: NextJobID"},
    };
    for (const auto& c : cases) {
        jobs::KeptList kept;
        // A value from before the call, to show that a refusal empties the output instead of
        // leaving it as it was or half filled.
        kept.NextJobID = 99;
        QString why;
        EXPECT_FALSE(jobs::readJobList(c.bytes, &kept, &why)) << c.what;
        EXPECT_TRUE(why.startsWith(QLatin1String(c.reason))) << c.what << ": " << why.toStdString();
        EXPECT_TRUE(kept.jobs.empty() && kept.NextJobID == 0) << c.what;
    }
}

} // namespace
