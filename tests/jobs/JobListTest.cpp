/*
 * Checks the job list without a window: the tree model and its rows, the records behind them, and
 * the progress of a run. Rows and records are tied together: checking or removing a feature row
 * changes flags in the record of its job, and the size and duration columns follow the clip.
 * Removal takes two steps, prepareRemove to decide and update the flags, then removeNode for the
 * rows it lists. Sizes, times and percentages are compared as finished text or whole numbers, so
 * units and rounding are part of what is tested.
 */
#include "CommaLocale.h"
#include "editing/EditRows.h"
#include "jobs/ConversionRun.h"
#include "jobs/QueueProgress.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "profiles/PanelValues.h"
#include "profiles/UserProfiles.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A job as it stands before a profile is chosen, with --- for both profile and state. With video
// false it is a sound-only source, which limits the profiles and commands it accepts.
TTree job(const char* name, bool video = true) {
    TTree r;
    r.FileName = QStringLiteral("/v/") + QLatin1String(name);
    r.Caption = QLatin1String(name);
    r.HasVideo = video;
    r.ProfileName = QStringLiteral("---");
    r.State = QStringLiteral("---");
    return r;
}

TTree caption(const char* text) {
    TTree r;
    r.Caption = QLatin1String(text);
    return r;
}

TEST(JobTreeRows, ColumnsChecksIconsAndFeatureFlags) {
    JobTree tree;
    JobNode* a = tree.appendJob(job("a.avi"));
    a->rec.DurationText = QStringLiteral("00:01:02");
    a->rec.SizeText = QStringLiteral("3.50 MB");
    // The last argument gives the row a check box; a feature row has one, its detail rows do not.
    JobNode* clip = tree.appendChild(a, caption("Clip"), true);
    JobNode* detail = tree.appendChild(clip, caption("StartTime = 00:00:01.000"), false);

    const QModelIndex ai = tree.indexOf(a);
    EXPECT_EQ(tree.data(ai, Qt::DisplayRole).toString(), QStringLiteral("a.avi"));
    EXPECT_EQ(tree.data(tree.indexOf(a, JobTree::DurationColumn), Qt::DisplayRole).toString(),
              QStringLiteral("00:01:02"));
    EXPECT_EQ(tree.data(ai, Qt::CheckStateRole).toInt(), Qt::Checked) << "jobs are checked when added";
    EXPECT_FALSE(tree.data(tree.indexOf(detail), Qt::CheckStateRole).isValid()) << "detail rows have no box";
    EXPECT_FALSE(tree.flags(tree.indexOf(detail)) & Qt::ItemIsSelectable) << "detail rows refuse the focus";
    EXPECT_EQ(detail->level(), 2);
    EXPECT_EQ(detail->job(), a);

    EXPECT_EQ(JobTree::jobIconIndex(*a), 0);
    a->rec.Merged = true;
    EXPECT_EQ(JobTree::jobIconIndex(*a), 1);
    a->rec.Merged = false;
    // The caption picks the icon of a feature row, a file name marks a piece of a merged job (0),
    // and what is left is a detail row (5).
    struct {
        const char* caption;
        const char* file;
        int icon;
    } icons[] = {{"Effect", "", 1},
                 {"Merge", "", 2},
                 {"Clip", "", 3},
                 {"Crop", "", 4},
                 {"piece.avi", "/v/piece.avi", 0},
                 {"Left = 4", "", 5}};
    for (const auto& c : icons) {
        JobNode n;
        n.rec.Caption = QLatin1String(c.caption);
        n.rec.FileName = QLatin1String(c.file);
        EXPECT_EQ(JobTree::stateIconIndex(n), c.icon) << c.caption;
    }

    // Unchecking the Clip row leaves the clip out; checking it again brings it back.
    a->rec.ClipOn = true;
    tree.setChecked(clip, false);
    EXPECT_FALSE(a->rec.ClipOn);
    tree.setChecked(clip, true);
    EXPECT_TRUE(a->rec.ClipOn);
    // The Clip row and its detail were given no job number either and so hold the same 0; the
    // answer is still the job.
    EXPECT_EQ(tree.findByJobID(0), a);
}

TEST(JobTreeRows, RemoveRules) {
    JobTree tree;
    JobNode* a = tree.appendJob(job("a.avi"));
    a->rec.EffectOn = true;
    JobNode* effect = tree.appendChild(a, caption("Effect"), true);
    JobNode* detail = tree.appendChild(effect, caption("Brightness = 10"), false);
    JobNode* merged = tree.appendJob(job("Merge 1"));
    merged->rec.Merged = true;
    JobNode* p1 = tree.appendChild(merged, job("p1.avi"), false);
    tree.appendChild(merged, job("p2.avi"), false);

    // An Effect row with a detail row: the row goes, its details with it, and the job's effects are off.
    std::vector<JobNode*> removable;
    // prepareRemove decides, lists the rows and clears the flags, but takes nothing out of the
    // tree: effect is still used below. Rows go only with removeNode.
    ASSERT_TRUE(jobs::prepareRemove({effect, detail}, &removable));
    EXPECT_EQ(removable, std::vector<JobNode*>{effect});
    EXPECT_FALSE(a->rec.EffectOn);

    // A merged job keeps at least two pieces: nothing at all is removed, not even other rows.
    a->rec.EffectOn = true;
    // Taking p1 would leave one piece of two. The Effect row comes first in the request, so the
    // refusal has to be settled before its flag is touched.
    EXPECT_FALSE(jobs::prepareRemove({effect, p1}, &removable));
    EXPECT_TRUE(a->rec.EffectOn);

    // A job and its own child: only the job is listed, the child goes with it.
    ASSERT_TRUE(jobs::prepareRemove({a, effect}, &removable));
    // Listing the child too would hand removeNode a row that had already gone with its job.
    EXPECT_EQ(removable, std::vector<JobNode*>{a});
    tree.removeNode(a);
    EXPECT_EQ(tree.topLevelCount(), 1);
}

TEST(JobTreeRows, CommandEnabling) {
    JobTree tree;
    jobs::CommandState s = jobs::commandState(tree, nullptr, false);
    EXPECT_FALSE(s.listCommands);
    EXPECT_FALSE(s.run);

    JobNode* audio = tree.appendJob(job("song.mp3", false));
    JobNode* video = tree.appendJob(job("a.avi"));
    s = jobs::commandState(tree, audio, true);
    EXPECT_TRUE(s.listCommands && s.selection && s.clip && s.run);
    EXPECT_FALSE(s.effect || s.crop) << "no effects or crop without a picture";
    s = jobs::commandState(tree, video, true);
    EXPECT_TRUE(s.effect && s.crop && s.clip);
    video->rec.Merged = true;
    s = jobs::commandState(tree, video, true);
    EXPECT_FALSE(s.effect || s.crop || s.clip);

    tree.setChecked(audio, false);
    tree.setChecked(video, false);
    EXPECT_FALSE(jobs::commandState(tree, nullptr, false).run) << "RUN needs a checked job";
}

TEST(JobRecords, ProfileGateAndEstimatedSize) {
    QLocale::setDefault(QLocale::c());
    TFormat videoProfile;
    videoProfile.Name = QStringLiteral("MP4");
    videoProfile.Width = 320;
    videoProfile.Height = 240;
    videoProfile.Video_Bitrate = 1500000;
    videoProfile.Audio_Bitrate = 128000;
    TFormat audioProfile;
    audioProfile.Name = QStringLiteral("MP3");
    audioProfile.Audio_Bitrate = 128000;

    TTree song = job("song.mp3", false);
    song.Duration = 60'000'000;
    EXPECT_FALSE(jobs::applyProfileToJob(song, videoProfile, 3));
    EXPECT_EQ(song.ProfileName, QStringLiteral("---"));
    EXPECT_TRUE(jobs::applyProfileToJob(song, audioProfile, 4));
    EXPECT_EQ(song.ProfileIndex, 4);
    EXPECT_EQ(song.State, QStringLiteral("Ready"));
    // 60 s at 128'000 bit/s is 7'680'000 bits or 960'000 bytes; a megabyte here is a million
    // bytes.
    EXPECT_EQ(song.EstimatedSize, QStringLiteral("0.96 MB"));

    // Both rates add up: 60 s at 1'628'000 bit/s is 12'210'000 bytes. A length of 0 gives a zero
    // size, not an empty text.
    EXPECT_EQ(jobs::estimatedSizeText(60'000'000, 128000, 1500000), QStringLiteral("12.21 MB"));
    EXPECT_EQ(jobs::estimatedSizeText(0, 128000, 1500000), QStringLiteral("0.00 MB"));
}

// Why a checked job is left out of a run, and the status line that names what was left out.
TEST(JobRecords, SkipReasonsAndTheirSummary) {
    JobTree tree;
    TTree ready = job("ready.mp4");
    ready.ProfileName = QStringLiteral("MP4");
    ready.State = QStringLiteral("Ready");
    TTree done = ready;
    done.State = QStringLiteral("Done");
    TTree merged = job("trip.mp4");
    merged.Merged = true;
    // The checked song has no profile either, so only one reason is given, and sound only comes
    // before the missing profile. An unchecked job has no reason, because leaving it out needs no
    // explanation, and it is still not convertible.
    const struct {
        TTree rec;
        bool checked;
        const char* reason;
    } cases[] = {
        {ready, true, ""},
        {done, true, "converted already"},
        {job("song.mp3", false), true,
         "it has sound only and the profile makes video; choose an audio profile for it"},
        {job("clip.mp4"), true, "no output profile chosen for it"},
        {merged, true, "no output profile chosen for it"},
        {job("song.mp3", false), false, ""},
    };
    for (const auto& c : cases) {
        JobNode* node = tree.appendJob(c.rec);
        tree.setChecked(node, c.checked);
        EXPECT_EQ(jobs::skipReason(*node), QLatin1String(c.reason)) << qPrintable(c.rec.Caption);
        EXPECT_EQ(jobs::convertible(*node), c.checked && !*c.reason) << qPrintable(c.rec.Caption);
    }

    EXPECT_EQ(jobs::skippedSummary(QStringLiteral("Skipped"), {"a.mp3"}),
              QStringLiteral("Skipped (see Log): a.mp3"));
    // Three names are written out and the rest counted: 5 - 3 = 2.
    EXPECT_EQ(jobs::skippedSummary(QStringLiteral("Not added"), {"a", "b", "c", "d", "e"}),
              QStringLiteral("Not added (see Log): a, b, c and 2 more"));
}

// A clipped job's Estimated Size and Duration columns follow the clip, however the size is worked out again,
// and give the whole length back once the clip is off or its row is gone.
TEST(JobRecords, RunEndSummaryCountsFilesAndFailures) {
    // The first number counts converted files, the second failed ones. One failure changes the
    // wording, and then both counts are given, even a 0 for the converted files.
    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{3, 0}, "3 files converted"},
        {{1, 0}, "1 file converted"},
        {{2, 1}, "2 converted, 1 failed"},
        {{0, 2}, "0 converted, 2 failed"},
    };
    for (const auto& [counts, text] : cases)
        EXPECT_EQ(jobs::runEndSummary(counts.first, counts.second), QString::fromLatin1(text));
}

TEST(JobRecords, ClipLengthInSizeAndDuration) {
    QLocale::setDefault(QLocale::c());
    TFormat first;
    first.Name = QStringLiteral("MP4");
    first.Width = 320;
    first.Height = 240;
    first.Video_Bitrate = 1'500'000;
    first.Audio_Bitrate = 128'000;
    first.VideoBitrateList = QStringLiteral("768 kbps,1500 kbps");
    TFormat second = first;
    second.Name = QStringLiteral("AVI");
    second.Video_Bitrate = 800'000;
    TFormat song;
    song.Name = QStringLiteral("MP3");
    song.Audio_Bitrate = 128'000;

    JobTree tree;
    TTree rec = job("twelve.mp4");
    rec.HasAudio = true;
    rec.Duration = 12'000'000;
    rec.DurationText = QStringLiteral("00:00:12");
    JobNode* a = tree.appendJob(rec);
    TTree& r = a->rec;
    const QModelIndex duration = tree.indexOf(a, JobTree::DurationColumn);
    const QModelIndex size = tree.indexOf(a, JobTree::EstimatedSizeColumn);
    ASSERT_TRUE(jobs::applyProfileToJob(r, first, 1));
    // 5.5 s from 3.25 s: the fraction of a second is cut from the duration shown.
    JobNode* clip = editing::applyClip(tree, a, 3'250'000, 8'750'000);
    ASSERT_NE(clip, nullptr);

    // The expected size comes from the estimator itself, so the steps test which length and rates
    // are used; the arithmetic is tested on its own with fixed texts.
    const auto sizeOf = [](int64_t us, const TFormat& p) {
        return jobs::estimatedSizeText(us, p.Audio_Bitrate, p.Video_Bitrate);
    };
    // The steps run in order and each builds on the state the last one left. With the first
    // profile the size is 1.12 MB for the 5.5 s clip and 2.44 MB for all 12 s. Removing the row
    // has to come last, since clip points to no live row afterwards.
    const struct {
        const char* change;
        std::function<void()> apply;
        int64_t length;
        const TFormat* profile;
        const char* shown;
    } steps[] = {
        {"clip applied", [] {}, 5'500'000, &first, "00:00:05"},
        {"another profile", [&] { jobs::applyProfileToJob(r, second, 2); }, 5'500'000, &second, "00:00:05"},
        {"a panel box",
         [&] {
             // 1500 kbps is an entry of the first profile's list and takes the place of the
             // 800'000 bit/s from the step before, so the size is that of the first profile again.
             ASSERT_TRUE(profiles::applyBoxToJob(r, &first, profiles::PanelBox::video_quality,
                                                 QStringLiteral("1500 kbps")));
         },
         5'500'000, &first, "00:00:05"},
        {"an audio profile", [&] { jobs::applyProfileToJob(r, song, 3); }, 5'500'000, &song, "00:00:05"},
        {"the profile's own values again", [&] { profiles::resetToProfile(r, second); }, 5'500'000, &second,
         "00:00:05"},
        {"Clip row unchecked", [&] { tree.setChecked(clip, false); }, 12'000'000, &second, "00:00:12"},
        {"another profile, clip off", [&] { jobs::applyProfileToJob(r, first, 1); }, 12'000'000, &first,
         "00:00:12"},
        {"Clip row checked", [&] { tree.setChecked(clip, true); }, 5'500'000, &first, "00:00:05"},
        {"Clip row removed",
         [&] {
             std::vector<JobNode*> removable;
             ASSERT_TRUE(jobs::prepareRemove({clip}, &removable));
             for (JobNode* n : removable)
                 tree.removeNode(n);
         },
         12'000'000, &first, "00:00:12"},
    };
    for (const auto& s : steps) {
        s.apply();
        // The size is stored in the record, so the record and its column are both checked. The
        // shortened duration exists only in what the model answers; the record keeps the full
        // text.
        EXPECT_EQ(r.EstimatedSize, sizeOf(s.length, *s.profile)) << s.change;
        EXPECT_EQ(tree.data(size, Qt::DisplayRole).toString(), r.EstimatedSize) << s.change;
        EXPECT_EQ(tree.data(duration, Qt::DisplayRole).toString(), QLatin1String(s.shown)) << s.change;
    }
    EXPECT_EQ(r.DurationText, QStringLiteral("00:00:12")) << "the file's own length is kept";

    // Over an hour, and a clip without a profile: the size stays unknown.
    TTree noProfile = job("long.mp4");
    noProfile.Duration = 7'200'000'000;
    noProfile.EstimatedSize = QStringLiteral("---");
    JobNode* b = tree.appendJob(noProfile);
    // 3'725'999'999 - 1'000'000 is 3724.999999 s, which is 01:02:04 with the fraction cut;
    // rounding would show 01:02:05. Without a profile there are no bit rates, so the size keeps
    // its dashes.
    editing::applyClip(tree, b, 1'000'000, 3'725'999'999);
    EXPECT_EQ(b->rec.EstimatedSize, QStringLiteral("---"));
    EXPECT_EQ(tree.data(tree.indexOf(b, JobTree::DurationColumn), Qt::DisplayRole).toString(),
              QStringLiteral("01:02:04"));
}

// The column keeps its "0.00" pattern whatever the user's locale: no digit grouping, a decimal point.
TEST(JobRecords, EstimatedSizeIgnoresTheLocale) {
    const struct {
        const char* locale;
        bool comma;
    } locales[] = {{"C", false}, {"en_US", false}, {"de_DE", true}};
    const QLocale before;
    for (const auto& l : locales) {
        SCOPED_TRACE(l.locale);
        std::optional<fixtures::CommaLocale> system;
        if (l.comma) {
            system.emplace();
            // GTEST_SKIP leaves the whole test, so the German pass stands last. The default locale
            // is not changed yet in this pass and needs no restoring.
            if (!system->active())
                GTEST_SKIP() << "no comma-decimal locale: " << system->why();
        }
        QLocale::setDefault(QLocale(QLatin1String(l.locale)));
        // 600 s at 128 kbit/s of sound and 19408 kbit/s of picture.
        EXPECT_EQ(jobs::estimatedSizeText(600'000'000, 128000, 19'408'000).toStdString(), "1465.20 MB");
        EXPECT_EQ(jobs::estimatedSizeText(60'000'000, 128000, 1500000).toStdString(), "12.21 MB");
        // 7200 s at 8'192'000 bit/s is 7'372'800'000 bytes. German rules would write 7.372,80.
        EXPECT_EQ(jobs::estimatedSizeText(7'200'000'000, 192000, 8'000'000).toStdString(), "7372.80 MB");
        QLocale::setDefault(before);
    }
}

TEST(JobRecords, InformationTextFields) {
    const std::string info =
        "File Name: /v/a.avi\r\nFile Size: 3.50 MB\r\nDuration: 01:02:03.456\r\nBit Rate: 900 kb/s\r\n";
    // The second argument is how many characters to take at most: 8 stop before the fraction, 12
    // include it. A field also ends with its line, so N/A below comes back as three characters and
    // not with the start of the next line.
    EXPECT_EQ(jobs::durationTextFromInfo(info, 8), QStringLiteral("01:02:03"));
    EXPECT_EQ(jobs::durationTextFromInfo(info, 12), QStringLiteral("01:02:03.456"));
    EXPECT_EQ(jobs::sizeTextFromInfo(info), QStringLiteral("3.50 MB"));
    EXPECT_EQ(jobs::sizeTextFromInfo("File Size: 512 Byte\r\n"), QStringLiteral("512 BYTE"));
    EXPECT_EQ(jobs::durationTextFromInfo("Duration: N/A\r\nBit Rate: 9", 8), QStringLiteral("N/A"));
    EXPECT_EQ(jobs::durationTextFromInfo("nothing", 8), QString());
}

TEST(JobRecords, FolderMaskRule) {
    // Case is ignored in the extension, and x, which has none, does not qualify. webm is refused,
    // so being a video format is not enough.
    struct {
        const char* name;
        bool kept;
    } cases[] = {{"clip.AVI", true}, {"song.mp3", true}, {"x.m", true},     {"notes.txt", false},
                 {"x", false},       {"a.MKV", true},    {"b.webm", false}, {"c.ts", true}};
    for (const auto& c : cases)
        EXPECT_EQ(jobs::folderEntryQualifies(QLatin1String(c.name)), c.kept) << c.name;
}

// Tasks run side by side count by their length, each as far as it has come.
TEST(RunProgress, QueueCountsEveryRunningTaskByItsLength) {
    jobs::QueueProgress q;
    // Three files of 60 s, 20 s and an unknown length (counted as the mean, 40 s): 120 s in all.
    q.reset({60'000'000, 20'000'000, 0});
    EXPECT_EQ(q.percent(), 0);
    EXPECT_LT(q.remaining(10'000'000), 0) << "nothing done yet: not known";
    // The arguments are the task, how far it has come and its own total. Only their ratio counts:
    // 30 of 60 is half of the first file, 30 s, and 10 of 20 is half of the second, 10 s.
    q.update(0, 30, 60);
    q.update(1, 10, 20);
    EXPECT_EQ(q.running(), (std::vector<int>{0, 1}));
    EXPECT_EQ(q.percent(), 33) << "40 of 120 s";
    // 40 s of media in 20 s: the 80 s left take 40 s.
    EXPECT_EQ(q.remaining(20'000'000), 40'000'000);
    q.finish(1);
    // A late report from a task that has ended must not pull the progress back.
    q.update(1, 5, 20);
    EXPECT_EQ(q.taskPercent(1), 100) << "an ended task stays done";
    EXPECT_EQ(q.running(), (std::vector<int>{0}));
    // A task in passes counts them all in its total.
    q.update(2, 1, 4);
    EXPECT_EQ(q.percent(), 50) << "30 + 20 + 10 of 120 s";
    q.finish(0);
    q.finish(2);
    EXPECT_EQ(q.percent(), 100);
    EXPECT_EQ(q.remaining(1), 0);
    q.update(7, 1, 2);
    q.finish(-1);
    EXPECT_EQ(q.percent(), 100) << "unknown tasks are ignored";
    // A new queue forgets which tasks had ended, so the same numbers take reports again.
    q.reset({5, 5, 5});
    q.update(0, 99, 100);
    q.update(1, 99, 100);
    q.update(2, 99, 100);
    EXPECT_EQ(q.percent(), 99) << "100 only once every task has ended";
}

TEST(RunProgress, PercentagesTimesAndLabels) {
    EXPECT_EQ(jobs::taskPercent(1, 2), 50);
    // A total of 0 gives -1 for not known, where a division would have no answer.
    EXPECT_EQ(jobs::taskPercent(5, 0), -1);
    EXPECT_EQ(jobs::taskPercent(1, 8), 12) << "12.5 rounds to the even neighbour";
    EXPECT_EQ(jobs::clockText(180'000'000), QStringLiteral("00:03:00"));
    // 100LL makes the product 64 bits wide; 360'000'000'000 would overflow a 32-bit int. Hours
    // take a third digit when they need it.
    EXPECT_EQ(jobs::clockText(100LL * 3600 * 1'000'000 + 61'000'000), QStringLiteral("100:01:01"));

    const QString longLabel =
        QStringLiteral("Current Clip [1/1]: /Videos/Holiday/2009/Summer/Beach/Day one/clip_(new).mp4");
    // The 76 characters shrink to 58: folders in the middle give way to .. while the first folders
    // and the file name stay.
    EXPECT_EQ(jobs::shortenLabel(longLabel),
              QStringLiteral("Current Clip [1/1]: /Videos/Holiday/2009/../clip_(new).mp4"));
    const QString shortLabel = QStringLiteral("Current Clip [1/1]: /out/clip_(new).mp4");
    EXPECT_EQ(jobs::shortenLabel(shortLabel), shortLabel);
    const QString noDirs = QStringLiteral("Current Clip [1/1]: /") + QString(80, QLatin1Char('x'));
    EXPECT_EQ(jobs::shortenLabel(noDirs).size(), 65) << "cut to 63 characters and \"..\"";
}

} // namespace
