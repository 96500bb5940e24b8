/*
 * Checks which streams of a source end up in the output. defaultTracks() picks them from the
 * source and the container, effectiveTracks() puts the job's own choice in their place when
 * TracksOn is set and filters it, and BuildOutputOptions passes the result on. The size estimate
 * then counts the audio tracks kept. Sources are records written by hand, joined by withProfile()
 * to a small output profile, so no media file is read. Tracks are named by their stream index, not
 * by their place among tracks of the same kind.
 */
#include "jobs/TrackRules.h"

#include "editing/EditRows.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OptionsBuilder.h"
#include "profiles/Catalogue.h"
#include "profiles/PanelValues.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using media::TrackInfo;
using media::TrackKind;

TrackInfo track(int index, TrackKind kind, const char* codec, const char* language = "",
                bool isDefault = false) {
    TrackInfo t;
    t.Index = index;
    t.Kind = kind;
    t.Codec = codec;
    t.Language = language;
    t.Default = isDefault;
    // Text subtitles can be converted to another text format, pictures such as dvd_subtitle
    // cannot. A track of another kind is never marked as text.
    t.TextSubtitle = kind == TrackKind::Subtitle && std::string(codec) != "dvd_subtitle";
    return t;
}

// The streams of the fixture multiTrackMkv(): H.264, an English and a German AAC track (the English one
// default), English SRT subtitles; chapters and a title.
TTree multiTrackSource() {
    TTree j;
    j.FileName = QStringLiteral("/videos/multi.mkv");
    j.OutputBaseName = j.FileName;
    j.HasVideo = j.HasAudio = true;
    j.SourceWidth = 320;
    j.SourceHeight = 240;
    // Far longer than the chapters below, which end at 3,000,000. The size estimates at the end of
    // the tests count on this length.
    j.Duration = 60'000'000;
    j.SourceTracks = {track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac", "eng", true),
                      track(2, TrackKind::Audio, "aac", "ger"),
                      track(3, TrackKind::Subtitle, "subrip", "eng")};
    j.SourceChapters = {{0, 1'500'000, "Opening"}, {1'500'000, 3'000'000, "Ending"}};
    j.SourceHasTags = true;
    return j;
}

// The fixture coverMp3(): MP3 with a PNG cover and tags.
TTree coverSource() {
    TTree j;
    j.FileName = QStringLiteral("/music/cover.mp3");
    j.OutputBaseName = j.FileName;
    // HasVideo is set although the one picture is a cover. The rules have to go by the kind of the
    // track, not by this flag.
    j.HasAudio = j.HasVideo = true;
    j.Duration = 60'000'000;
    j.SourceTracks = {track(0, TrackKind::Audio, "mp3"), track(1, TrackKind::CoverArt, "png")};
    j.SourceHasTags = true;
    return j;
}

// One picture, one sound, nothing else: what every source was before tracks could be chosen.
TTree plainSource() {
    TTree j = multiTrackSource();
    j.FileName = j.OutputBaseName = QStringLiteral("/videos/plain.mp4");
    j.SourceTracks = {track(0, TrackKind::Video, "h264"), track(1, TrackKind::Audio, "aac")};
    j.SourceChapters.clear();
    j.SourceHasTags = false;
    return j;
}

// A width of 0 means a sound-only output, and the video encoder is then ignored. The defaults let
// a plain video profile be written as just a name and an extension.
struct Profile {
    const char* name;
    const char* ext;
    int width = 640;
    int height = 480;
    const char* tag = "";
    const char* video = "x264";
};

// Takes the source by value, so the same source can be joined to several profiles. Without a width
// the video encoder is empty and the video bit rate 0. A real profile name and the state "Ready"
// are needed, or BuildOutputOptions would return nothing.
TTree withProfile(TTree j, const Profile& p) {
    j.ProfileName = QString::fromLatin1(p.name);
    j.Extension = QString::fromLatin1(p.ext);
    j.FormatTag = QString::fromLatin1(p.tag);
    j.Width = p.width;
    j.Height = p.height;
    j.VideoEncoder = p.width ? QString::fromLatin1(p.video) : QString();
    j.AudioEncoder = QStringLiteral("Default");
    j.Audio_Bitrate = 128000;
    j.Video_Bitrate = j.Width ? 1'000'000 : 0;
    j.Volume = -1;
    j.State = QStringLiteral("Ready");
    return j;
}

const Profile mkv{"MKV Video", ".mkv"};
const Profile mp4{"MP4 H.264 Video", ".mp4"};
const Profile webm{"WebM VP9 Video", ".webm", 640, 480, "", "libvpx-vp9"};
const Profile avi{"AVI Xvid Video", ".avi", 640, 480, "", "xvid"};
// Same extension as the MP4 profile above and the same sizes and encoder: the limit to one audio
// track for iPod and PSP can come only from the profile name.
const Profile ipod{"iPod Video", ".mp4"};
const Profile psp{"PSP H.264 Video", ".mp4"};
const Profile mp3{"MP3 Audio", ".mp3", 0, 0};
const Profile m4a{"M4A Audio", ".m4a", 0, 0};
const Profile flac{"FLAC Audio", ".flac", 0, 0};
const Profile wav{"WAV Audio", ".wav", 0, 0};

TEST(TrackRules, DefaultsKeepWhatTheContainerHolds) {
    // Moves the default flag from the English track, stream 1, to the German one, stream 2. Where
    // several tracks fit, the flag changes their order; where one fits, it decides which.
    TTree germanFirst = multiTrackSource();
    germanFirst.SourceTracks[1].Default = false;
    germanFirst.SourceTracks[2].Default = true;
    TTree noneFlagged = multiTrackSource();
    noneFlagged.SourceTracks[1].Default = false;

    const struct Case {
        const char* what;
        TTree source;
        Profile profile;
        // Order matters here: with the flag on stream 2, {2, 1} puts it first and keeps the other.
        // An output for one track takes the flagged one, or the first when no flag is set, as the
        // AVI rows show.
        std::vector<int> audio;
        std::vector<int> subtitles;
        // The last value says what the output can hold, not what the source offers: the plain
        // source has one audio track and still expects true for MKV. Chapters, tags and cover need
        // both a source that has them and an output that takes them.
        bool chapters, tags, cover, several;
    } cases[] = {
        {"MKV", multiTrackSource(), mkv, {1, 2}, {3}, true, true, false, true},
        {"MP4 (SRT becomes mov_text)", multiTrackSource(), mp4, {1, 2}, {3}, true, true, false, true},
        {"WebM (SRT becomes WebVTT)", multiTrackSource(), webm, {1, 2}, {3}, true, true, false, true},
        {"the default-flagged track leads", germanFirst, mkv, {2, 1}, {3}, true, true, false, true},
        {"AVI holds one track and no SRT", multiTrackSource(), avi, {1}, {}, true, true, false, false},
        {"AVI takes the default-flagged track", germanFirst, avi, {2}, {}, true, true, false, false},
        {"AVI takes the first without a flag", noneFlagged, avi, {1}, {}, true, true, false, false},
        {"iPod", multiTrackSource(), ipod, {1}, {3}, true, true, false, false},
        {"PSP", germanFirst, psp, {2}, {3}, true, true, false, false},
        {"sound only: no subtitles", multiTrackSource(), mp3, {1}, {}, true, true, false, false},
        {"MP3 keeps the cover", coverSource(), mp3, {0}, {}, false, true, true, false},
        {"M4A keeps the cover", coverSource(), m4a, {0}, {}, false, true, true, false},
        {"FLAC keeps the cover", coverSource(), flac, {0}, {}, false, true, true, false},
        {"WAV stores no cover", coverSource(), wav, {0}, {}, false, true, false, false},
        {"plain source", plainSource(), mkv, {1}, {}, false, false, false, true},
    };
    for (const Case& c : cases) {
        const TTree job = withProfile(c.source, c.profile);
        const jobs::TrackChoice got = jobs::defaultTracks(job);
        EXPECT_EQ(got.audio, c.audio) << c.what;
        EXPECT_EQ(got.subtitles, c.subtitles) << c.what;
        EXPECT_EQ(got.burn, -1) << c.what;
        EXPECT_EQ(got.chapters, c.chapters) << c.what;
        EXPECT_EQ(got.tags, c.tags) << c.what;
        EXPECT_EQ(got.coverArt, c.cover) << c.what;
        EXPECT_EQ(jobs::holdsSeveralAudioTracks(job), c.several) << c.what;
        // TracksOn is not set in these jobs, so the effective choice must equal the defaults in
        // full.
        EXPECT_EQ(jobs::effectiveTracks(job), got) << c.what << ": without a choice of its own";
    }
}

TEST(TrackRules, GeneralProfilesOfTheCatalogueHoldSeveralAudioTracks) {
    profiles::Catalogue catalogue;
    // The macro must expand to a string literal, as it is joined to the path at compile time.
    catalogue.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
    // Compared as a whole, so the test fails in both directions: when a listed profile loses the
    // ability and when a profile not listed here gains it.
    const std::set<QString> several = {
        "MP4 H.264 Video", "MP4 MPEG-4 Video", "M4V Video",      "MKV Video",      "MOV QuickTime Video",
        "TS Video",        "H.265 MP4 Video",  "WebM VP9 Video", "WebM VP8 Video", "AV1 WebM Video",
        "AV1 MP4 Video",   "HD MP4 720p",      "HD MP4 1080p",   "HD MOV 720p",    "HD MOV 1080p",
        "HD TS 720p",      "HD TS 1080p",      "HD MKV 720p",    "HD MKV 1080p",   "HD H.265 MP4 1080p"};
    std::set<QString> got;
    for (const TFormat& p : catalogue.records()) {
        // One audio track is enough, because the answer depends on the profile applied and not on
        // the number of tracks in the source.
        TTree job = plainSource();
        ASSERT_TRUE(jobs::applyProfileToJob(job, p, 0));
        if (jobs::holdsSeveralAudioTracks(job))
            got.insert(p.Name);
    }
    EXPECT_EQ(got, several);
}

// A choice can outlive the output it was made for, so it is filtered each time. In the first row
// {2, 1, 2, 7, 3} becomes {2, 1}: the second 2 is a repeat, 7 does not exist and 3 is a subtitle.
// The chosen order stays, even though stream 1 has the default flag.
TEST(TrackRules, OwnChoiceIsFilteredToWhatTheOutputHolds) {
    const struct Case {
        const char* what;
        TTree source;
        Profile profile;
        QList<int32_t> audio, subtitles;
        // Burning is separate from keeping a subtitle track. AVI drops stream 3 as a track but can
        // still have it drawn into the picture, while MP3 has no picture and gets -1.
        int32_t burn;
        bool noChapters, noTags;
        // The braces fill audio, subtitles, burn, chapters, tags and coverArt in that order. In
        // the cover row chapters are false because the source has none, not because they were
        // refused.
        jobs::TrackChoice expected;
    } cases[] = {
        {"unknown streams, repeats and other kinds are left out",
         multiTrackSource(),
         mkv,
         {2, 1, 2, 7, 3},
         {3, 1},
         3,
         false,
         false,
         {{2, 1}, {3}, 3, true, true, false}},
        {"AVI keeps the first chosen audio track",
         multiTrackSource(),
         avi,
         {2, 1},
         {3},
         3,
         true,
         false,
         {{2}, {}, 3, false, true, false}},
        {"no audio and no tags",
         multiTrackSource(),
         mp4,
         {},
         {},
         -1,
         true,
         true,
         {{}, {}, -1, false, false, false}},
        {"a sound-only output burns nothing",
         multiTrackSource(),
         mp3,
         {2},
         {3},
         3,
         false,
         false,
         {{2}, {}, -1, true, true, false}},
        {"the cover follows the container",
         coverSource(),
         m4a,
         {0},
         {},
         -1,
         false,
         true,
         {{0}, {}, -1, false, false, true}},
    };
    for (const Case& c : cases) {
        TTree job = withProfile(c.source, c.profile);
        // From here on empty lists mean no tracks at all and no longer fall back to the defaults,
        // as the row without audio shows.
        job.TracksOn = true;
        job.AudioTracks = c.audio;
        job.SubtitleTracks = c.subtitles;
        job.BurnSubtitle = c.burn;
        job.NoChapters = c.noChapters;
        job.NoTags = c.noTags;
        const jobs::TrackChoice got = jobs::effectiveTracks(job);
        EXPECT_EQ(got.audio, c.expected.audio) << c.what;
        EXPECT_EQ(got.subtitles, c.expected.subtitles) << c.what;
        EXPECT_EQ(got.burn, c.expected.burn) << c.what;
        EXPECT_EQ(got.chapters, c.expected.chapters) << c.what;
        EXPECT_EQ(got.tags, c.expected.tags) << c.what;
        EXPECT_EQ(got.coverArt, c.expected.coverArt) << c.what;
    }
}

class TrackOptions : public ::testing::Test {
protected:
    QTemporaryDir dir;
    jobs::BuildSettings settings(bool clipAccuracy = true) const {
        jobs::BuildSettings s;
        s.outputFolder = dir.path();
        s.exeDir = dir.path() + QStringLiteral("/");
        s.clipAccuracy = clipAccuracy;
        return s;
    }
    // Falls back to empty options when there is no record, so the checks of the caller fail one by
    // one instead of reading through an empty result.
    media::TOutputOptions build(const TTree& job, const jobs::BuildSettings& s) const {
        const auto record = jobs::BuildOutputOptions(job, s);
        EXPECT_TRUE(record);
        return record ? record->options : media::TOutputOptions{};
    }
};

TEST_F(TrackOptions, PlainSourceGivesTheOptionsOfOld) {
    for (const Profile& p : {mkv, mp4, avi, mp3}) {
        const TTree job = withProfile(plainSource(), p);
        TTree unknown = job;
        // No track list stands for a source whose streams are not known. It must give the very
        // same options as a source with one picture and one sound.
        unknown.SourceTracks.clear();
        const media::TOutputOptions out = build(job, settings());
        EXPECT_TRUE(out == build(unknown, settings())) << p.name;
        // Unset means that no choice is passed on, which is not the same as an empty list.
        EXPECT_FALSE(out.AudioStreams) << p.name;
        EXPECT_FALSE(out.SubtitleStreams) << p.name;
        EXPECT_TRUE(out.NoSubtitles) << p.name;
        EXPECT_FALSE(out.AllTracks || out.KeepChapters || out.KeepTags || out.KeepCoverArt) << p.name;
        EXPECT_EQ(out.BurnSubtitleStream, -1) << p.name;
    }
    // Leaving the one track out is said as such.
    TTree silent = withProfile(plainSource(), mkv);
    silent.TracksOn = true;
    // An unset optional does not equal an empty vector, so this tells "keep no audio" apart from
    // "nothing was chosen". AudioTracks is still empty in this job, and TracksOn turns that into a
    // choice.
    EXPECT_EQ(build(silent, settings()).AudioStreams, std::vector<int>{});
}

TEST_F(TrackOptions, ChoiceReachesTheOutputOptions) {
    const struct Case {
        const char* what;
        TTree source;
        Profile profile;
        // Unset where there is nothing to say. AVI names {1} because one of two tracks has to be
        // picked, while the MP3 source has a single sound and needs no list.
        std::optional<std::vector<int>> audio, subtitles;
        bool noSubtitles, chapters, tags, cover;
    } cases[] = {
        {"MKV", multiTrackSource(), mkv, std::vector<int>{1, 2}, std::vector<int>{3}, false, true, true,
         false},
        {"AVI", multiTrackSource(), avi, std::vector<int>{1}, std::nullopt, true, true, true, false},
        {"MP3 with a cover", coverSource(), mp3, std::nullopt, std::nullopt, true, false, true, true},
    };
    for (const Case& c : cases) {
        const media::TOutputOptions out = build(withProfile(c.source, c.profile), settings());
        EXPECT_EQ(out.AudioStreams, c.audio) << c.what;
        EXPECT_EQ(out.SubtitleStreams, c.subtitles) << c.what;
        EXPECT_EQ(out.NoSubtitles, c.noSubtitles) << c.what;
        EXPECT_EQ(out.KeepChapters, c.chapters) << c.what;
        EXPECT_EQ(out.KeepTags, c.tags) << c.what;
        EXPECT_EQ(out.KeepCoverArt, c.cover) << c.what;
        EXPECT_FALSE(out.AllTracks) << c.what;
    }

    // Joining: the pieces carry the choice; every track of each is joined.
    jobs::BuildSettings joining = settings();
    // The tracks were already chosen when the pieces were made, and their stream numbers no longer
    // match those of the source. Naming {1, 2} and {3} again could miss, so AllTracks takes the
    // place of the lists and subtitles must not be refused.
    joining.joinInputs = joining.mergeStage = true;
    const media::TOutputOptions joined = build(withProfile(multiTrackSource(), mkv), joining);
    EXPECT_TRUE(joined.AllTracks);
    EXPECT_FALSE(joined.AudioStreams);
    EXPECT_FALSE(joined.SubtitleStreams);
    EXPECT_FALSE(joined.NoSubtitles);
    EXPECT_TRUE(joined.KeepChapters && joined.KeepTags);
}

// In speed mode the seek normally sits on the input. Burning moves it to the output, while the
// length stays 2,500,000 - 1,000,000 = 1,500,000 in both cases.
TEST_F(TrackOptions, BurnedSubtitlesCutTheClipOnTheOutput) {
    for (const bool burn : {false, true}) {
        TTree job = withProfile(multiTrackSource(), mkv);
        job.ClipOn = true;
        job.ClipStart = 1'000'000;
        job.ClipEnd = 2'500'000;
        job.TracksOn = true;
        job.AudioTracks = {1};
        job.BurnSubtitle = burn ? 3 : -1;
        const media::TInputOptions in = jobs::BuildInputOptions(job, false);
        // The accuracy given here must match the one given to BuildInputOptions above, or both
        // sides or neither would seek.
        const media::TOutputOptions out = build(job, settings(false));
        EXPECT_EQ(in.SeekStart, burn ? -1 : 1'000'000) << burn;
        EXPECT_EQ(out.SeekStart, burn ? 1'000'000 : -1) << burn;
        EXPECT_EQ(out.MaxDuration, 1'500'000) << burn;
        EXPECT_EQ(out.BurnSubtitleStream, burn ? 3 : -1);
    }
}

// With a second track the total rises from 1,128,000 to 1,256,000 bits per second over the same
// length. The three places that work out the size, taking a profile, the parameter panel and
// clipping, must agree on this.
TEST(TrackEstimate, EveryKeptAudioTrackCounts) {
    const QString once = jobs::estimatedSizeText(60'000'000, 128000, 1'000'000);
    const QString twice = jobs::estimatedSizeText(60'000'000, 2 * 128000, 1'000'000);

    // Taking a profile.
    profiles::Catalogue catalogue;
    catalogue.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
    TFormat profile;
    for (const TFormat& p : catalogue.records())
        if (p.Name == QLatin1String("MKV Video"))
            profile = p;
    // A copy of the catalogue's record with known bit rates, so that the results can be compared
    // with the two texts above.
    profile.Video_Bitrate = 1'000'000;
    profile.Audio_Bitrate = 128000;
    TTree job = multiTrackSource();
    ASSERT_TRUE(jobs::applyProfileToJob(job, profile, 17));
    EXPECT_EQ(job.EstimatedSize, twice);
    TTree plain = plainSource();
    ASSERT_TRUE(jobs::applyProfileToJob(plain, profile, 17));
    EXPECT_EQ(plain.EstimatedSize, once);
    TTree unknown = plainSource();
    unknown.SourceTracks.clear();
    ASSERT_TRUE(jobs::applyProfileToJob(unknown, profile, 17));
    EXPECT_EQ(unknown.EstimatedSize, once) << "tracks unknown: one, as before";

    // The parameter panel, after the choice dropped a track.
    job.TracksOn = true;
    job.AudioTracks = {2};
    // The rate is the same 128000 as before, so the drop from two tracks to one is the only reason
    // for the smaller size.
    ASSERT_TRUE(profiles::applyBoxToJob(job, &profile, profiles::PanelBox::audio_quality,
                                        QStringLiteral("128 kbps")));
    EXPECT_EQ(job.EstimatedSize, once);

    // A clip counts over its own length.
    job.AudioTracks = {1, 2};
    JobTree tree;
    JobNode* node = tree.appendJob(job);
    // The clip spans the full length, so the size for two tracks is expected unchanged. The job
    // came in with the size for one track, so the larger figure shows that clipping works it out
    // anew. The result is read from the node, as the clip is applied there.
    editing::applyClip(tree, node, 0, 60'000'000);
    EXPECT_EQ(node->rec.EstimatedSize, twice);
}

} // namespace
