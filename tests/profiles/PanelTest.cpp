/*
 * Follows values between a job, its profile and the texts of the panel's boxes, in both
 * directions. List splitting and item texts come first, since a job value is shown by finding its
 * text among the profile's items. panelForJob then goes from job to boxes, while applyPanelTexts
 * and applyBoxToJob go back: the first writes one job from the whole panel, the second writes one
 * box to a job if its profile allows it. The sample functions give each test a fresh job, profile
 * or set of texts to alter.
 */
#include "jobs/JobRecords.h"
#include "profiles/ListRule.h"
#include "profiles/PanelValues.h"

#include <QLocale>

#include <optional>

#include <gtest/gtest.h>

namespace {

TEST(ListRule, SplitsLikeTheParameterBoxesExpect) {
    // Whitespace before an item is dropped, but whitespace before a comma stays unless the item
    // was quoted, as the Mono and the quoted x, y rows show. A doubled quote inside quotes stands
    // for one quote. Each comma separates two items, even empty ones, so a lone comma gives two,
    // while empty text gives none.
    struct Case {
        const char* text;
        QStringList items;
    } cases[] = {
        {"320*240,640*480", {"320*240", "640*480"}},
        {"  25 fps, 29.97 fps", {"25 fps", "29.97 fps"}},
        {"\"Keep Original\",\"a \"\"quoted\"\" item\"", {"Keep Original", "a \"quoted\" item"}},
        {"x264,", {"x264", ""}},
        {"1 Channel Mono , 2 Channels Stereo", {"1 Channel Mono ", "2 Channels Stereo"}},
        {"", {}},
        {"single", {"single"}},
        {"\t\r\n a,\n\tb", {"a", "b"}},
        {"\"x, y\" , z", {"x, y", "z"}},
        {",", {"", ""}},
        {"a,,b", {"a", "", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profiles::splitList(QLatin1String(c.text)), c.items) << c.text;
    // The search ignores case and returns the index of the item, or -1 when there is none.
    EXPECT_EQ(profiles::findItem({"320*240", "XVID"}, QStringLiteral("xvid")), 1);
    EXPECT_EQ(profiles::findItem({"320*240"}, QStringLiteral("1*1")), -1);
}

// These texts must be spelled exactly like the items in the profile lists apart from case, or a
// job's value would not be found there.
TEST(ListRule, ItemTextsOfJobValues) {
    EXPECT_EQ(profiles::sizeItem(640, 480), QStringLiteral("640*480"));
    EXPECT_EQ(profiles::videoBitrateItem(1500000), QStringLiteral("1500 kbps"));
    EXPECT_EQ(profiles::frameRateItem(29.97), QStringLiteral("29.97 fps"));
    // A whole rate is written without decimals, to match items such as 25 fps.
    EXPECT_EQ(profiles::frameRateItem(25), QStringLiteral("25 fps"));
    // 96500 / 1000 gives 96.5, so the fraction must be kept; 128000 gives plain 128.
    EXPECT_EQ(profiles::audioBitrateItem(96500), QStringLiteral("96.5 kbps"));
    EXPECT_EQ(profiles::audioBitrateItem(128000), QStringLiteral("128 kbps"));
    EXPECT_EQ(profiles::sampleRateItem(44100), QStringLiteral("44100 Hz"));
    EXPECT_EQ(profiles::channelsItem(1), QStringLiteral("1 Channel Mono"));
    EXPECT_EQ(profiles::channelsItem(6), QStringLiteral("6 Channels"));
    // A channel count without a wording of its own becomes the bare number.
    EXPECT_EQ(profiles::channelsItem(4), QStringLiteral("4"));
}

using profiles::PanelBox;

// A finished job that fits videoProfile: its size, rates and channels are each among that
// profile's items.
TTree sampleJob() {
    TTree j;
    j.ProfileIndex = 0;
    j.SourceWidth = 720;
    j.SourceHeight = 576;
    j.Width = 320;
    j.Height = 240;
    j.Video_Bitrate = 768000;
    j.Audio_Bitrate = 128000;
    j.Frame_Rate = 25;
    j.Sample_Rate = 44100;
    j.Channels = 2;
    j.Norm = 0;
    // -1 means that the source volume is kept; the volume box then shows Keep original volume.
    j.Volume = -1;
    j.VideoEncoder = QStringLiteral("Default");
    j.AudioEncoder = QStringLiteral("Default");
    // In microseconds, so 60 seconds; the size estimates depend on it.
    j.Duration = 60'000'000;
    // Starting from Done makes the switch to Ready visible when a change is taken.
    j.State = QStringLiteral("Done");
    return j;
}

// AudioEnclist stays empty on purpose: one test relies on panelForJob filling it with Default. The
// spaces after the commas are dropped when the lists are split.
TFormat videoProfile() {
    TFormat p;
    p.Width = 320;
    p.Height = 240;
    p.SizeList = QStringLiteral("Keep Original, 320*240, 640*480");
    p.FrameRateList = QStringLiteral("15 fps, 25 fps, 29.97 fps");
    p.VideoBitrateList = QStringLiteral("768 kbps, 1500 kbps, 2000 kbps");
    p.AudioBitrateList = QStringLiteral("96.5 kbps, 128 kbps");
    p.SampleRateList = QStringLiteral("44100 Hz, 48000 Hz");
    p.ChannelsList = QStringLiteral("1 Channel Mono, 2 Channels Stereo");
    p.VideoEnclist = QStringLiteral("Default, libx264");
    return p;
}

// Gives the text of the selected item, or an empty string when the index is negative. The box must
// have content, because the optional is dereferenced unchecked; for this job the Norm box has
// none.
QString shown(const profiles::PanelContent& c, PanelBox b) {
    const profiles::BoxContent& box = *c[b];
    return box.current < 0 ? QString() : box.items.at(box.current);
}

TEST(PanelValues, ShowsTheJobsOwnValuesAmongItsProfilesChoices) {
    TFormat profile = videoProfile();
    TTree job = sampleJob();
    job.Frame_Rate = 29.97;
    job.Audio_Bitrate = 96500;
    job.AspectRatio = QStringLiteral("16:9");
    job.Volume = 200;
    job.VideoEncoder.clear();
    // Neither argument is just read: the call puts Default into the job's empty video encoder and
    // into the profile's empty audio encoder list, as the checks below show. Callers must pass
    // objects they are willing to have changed.
    profiles::PanelContent c = profiles::panelForJob(profile, job);
    EXPECT_EQ(shown(c, PanelBox::Video_size), QStringLiteral("320*240"));
    EXPECT_EQ(shown(c, PanelBox::video_quality), QStringLiteral("768 kbps"));
    EXPECT_EQ(shown(c, PanelBox::Video_FrameRate), QStringLiteral("29.97 fps"));
    EXPECT_EQ(shown(c, PanelBox::audio_quality), QStringLiteral("96.5 kbps"));
    EXPECT_EQ(shown(c, PanelBox::Audio_SampleRate), QStringLiteral("44100 Hz"));
    EXPECT_EQ(shown(c, PanelBox::Channels), QStringLiteral("2 Channels Stereo"));
    EXPECT_EQ(shown(c, PanelBox::AspectRatio), QStringLiteral("16:9"));
    EXPECT_EQ(shown(c, PanelBox::Audio_Volume), QStringLiteral("200"));
    EXPECT_EQ(shown(c, PanelBox::Video_Encoder), QStringLiteral("Default"));
    EXPECT_EQ(job.VideoEncoder, QStringLiteral("Default")) << "a job without an encoder gets the default";
    EXPECT_FALSE(c[PanelBox::Norm].has_value()) << "the hidden norm box keeps what it has";
    // The profile offers no audio encoders: "Default" alone, kept in the profile from then on.
    EXPECT_EQ(c[PanelBox::Audio_Encoder]->items, QStringList{QStringLiteral("Default")});
    EXPECT_EQ(profile.AudioEnclist, QStringLiteral("Default"));

    // A size the profile does not offer shows its last one, and the job keeps its own.
    job.Width = 100;
    job.AspectRatio.clear();
    job.Volume = -1;
    // 12 fps is not among 15, 25 and 29.97. Unlike the size box, which falls back to its last
    // item, this one then has index -1.
    job.Frame_Rate = 12;
    c = profiles::panelForJob(profile, job);
    EXPECT_EQ(shown(c, PanelBox::Video_size), QStringLiteral("640*480"));
    EXPECT_EQ(job.Width, 100);
    EXPECT_EQ(shown(c, PanelBox::Video_FrameRate), QString()) << "no match shows no selection";
    EXPECT_EQ(shown(c, PanelBox::AspectRatio), QStringLiteral("Auto")) << "an empty aspect counts as Auto";
    EXPECT_EQ(shown(c, PanelBox::Audio_Volume), QStringLiteral("Keep original volume"));

    // An audio-only profile empties the four video boxes; the job keeps its video fields.
    profile.Width = 0;
    c = profiles::panelForJob(profile, job);
    for (PanelBox b : {PanelBox::Video_size, PanelBox::video_quality, PanelBox::Video_FrameRate,
                       PanelBox::Video_Encoder}) {
        EXPECT_TRUE(c[b]->items.isEmpty()) << profiles::panelBoxName(b).toStdString();
        EXPECT_EQ(c[b]->current, -1);
    }
    EXPECT_EQ(job.Width, 100);
}

// Apart from the volume, these texts differ from what sampleJob holds, so a field that was written
// can be told from one that was left alone. Norm gets no text here.
profiles::PanelTexts sampleTexts() {
    profiles::PanelTexts t;
    t[PanelBox::Video_size] = QStringLiteral("640*480");
    t[PanelBox::Video_FrameRate] = QStringLiteral("29.97 fps");
    t[PanelBox::video_quality] = QStringLiteral("1500 kbps");
    t[PanelBox::audio_quality] = QStringLiteral("96.5 kbps");
    t[PanelBox::Audio_SampleRate] = QStringLiteral("48000 Hz");
    t[PanelBox::Channels] = QStringLiteral("1 Channel Mono");
    t[PanelBox::Audio_Volume] = QStringLiteral("Keep original volume");
    t[PanelBox::AspectRatio] = QStringLiteral("16:9");
    t[PanelBox::Video_Encoder] = QStringLiteral("x264");
    t[PanelBox::Audio_Encoder] = QStringLiteral("aac");
    return t;
}

// Size, video bitrate and audio bitrate are written only when their own box is the sender; the
// other fields are copied from the panel whichever box changed. With video_quality as sender, for
// example, the job takes 1500000 but stays at 320*240, although the size box says 640*480.
TEST(PanelValues, OneJobTakesTheChangedBoxAndEveryOtherBox) {
    // Fixes the default locale, so that a machine with a decimal comma cannot change the outcome.
    // The setting holds for the whole process and is not restored afterwards.
    QLocale::setDefault(QLocale::c());
    const TTree base = sampleJob();
    profiles::PanelTexts t = sampleTexts();
    struct Case {
        // Empty stands for a change that names no box; the three sender-bound values then stay as
        // they were.
        std::optional<PanelBox> sender;
        int width, height;
        qint64 video, audio;
    } cases[] = {
        {PanelBox::Video_size, 640, 480, 768000, 128000},
        {PanelBox::video_quality, 320, 240, 1500000, 128000},
        {PanelBox::audio_quality, 320, 240, 768000, 96500},
        {PanelBox::AspectRatio, 320, 240, 768000, 128000},
        {std::nullopt, 320, 240, 768000, 128000},
    };
    for (const Case& c : cases) {
        const std::string name = c.sender ? profiles::panelBoxName(*c.sender).toStdString() : "other";
        // Each case starts from an untouched copy, so nothing carries over from the previous
        // sender.
        TTree j = base;
        profiles::applyPanelTexts(j, c.sender, t);
        EXPECT_EQ(j.Width, c.width) << name;
        EXPECT_EQ(j.Height, c.height) << name;
        EXPECT_EQ(j.Video_Bitrate, c.video) << name;
        EXPECT_EQ(j.Audio_Bitrate, c.audio) << name;
        // Whatever the sender, the other boxes are copied.
        EXPECT_DOUBLE_EQ(j.Frame_Rate, 29.97);
        EXPECT_EQ(j.Sample_Rate, 48000);
        EXPECT_EQ(j.Channels, 1);
        EXPECT_EQ(j.Volume, -1);
        EXPECT_EQ(j.AspectRatio, QStringLiteral("16:9"));
        EXPECT_EQ(j.VideoEncoder, QStringLiteral("x264"));
        EXPECT_EQ(j.AudioEncoder, QStringLiteral("aac"));
        EXPECT_EQ(j.State, QStringLiteral("Ready")) << "a change makes a done job convertible again";
        // The expected text is computed from the job after the change, so the estimate must have
        // been refreshed with the new bitrates and not the old ones.
        EXPECT_EQ(j.EstimatedSize, jobs::estimatedSizeText(j.Duration, j.Audio_Bitrate, j.Video_Bitrate));
    }

    // Keep Original, texts that are no numbers, and the volume.
    TTree j = base;
    t[PanelBox::Video_size] = QStringLiteral("Keep Original");
    t[PanelBox::Video_FrameRate].clear();
    t[PanelBox::Audio_SampleRate] = QStringLiteral("n/a");
    // The channel count is the number at the start of the text, as in 1 Channel Mono; without one
    // the job keeps its 2 channels.
    t[PanelBox::Channels] = QStringLiteral("Stereo");
    t[PanelBox::Audio_Volume] = QStringLiteral("255");
    t[PanelBox::Norm] = QStringLiteral("x");
    profiles::applyPanelTexts(j, PanelBox::Video_size, t);
    EXPECT_EQ(j.Width, KeepOriginalSize) << "the size the conversion finds, after crop and turn";
    EXPECT_EQ(j.Height, KeepOriginalSize);
    EXPECT_DOUBLE_EQ(j.Frame_Rate, 25) << "an empty frame rate keeps the old rate";
    EXPECT_EQ(j.Sample_Rate, 44100);
    EXPECT_EQ(j.Channels, 2);
    EXPECT_EQ(j.Volume, 255);
    EXPECT_EQ(j.Norm, 0);
    t[PanelBox::Norm] = QStringLiteral("2");
    t[PanelBox::Audio_SampleRate] = QStringLiteral("44.1 kHz");
    // The job is reset but the texts are not: Keep Original is still in the size box and has no
    // effect, because no sender is given.
    j = base;
    profiles::applyPanelTexts(j, std::nullopt, t);
    EXPECT_EQ(j.Norm, 2);
    EXPECT_EQ(j.Sample_Rate, 44100) << "a sample rate that is no integer keeps the old one";

    // Width and height are parsed separately: in abc*240 the width keeps its 320, and 800* sets
    // the width while the height stays at 240. Bitrates are multiplied by 1000 and rounded with
    // ties to even: 0.0005 kbps is 0.5 and becomes 0, 2.5 becomes 2 and 3.5 becomes 4.
    struct Fallback {
        PanelBox sender;
        const char* text;
        int width;
        qint64 video, audio;
    } fallbacks[] = {
        {PanelBox::Video_size, "abc*240", 320, 768000, 128000},
        {PanelBox::Video_size, "800*", 800, 768000, 128000},
        {PanelBox::video_quality, "lots kbps", 320, 768000, 128000},
        {PanelBox::video_quality, "", 320, 768000, 128000},
        {PanelBox::audio_quality, "x kbps", 320, 768000, 128000},
        {PanelBox::audio_quality, "0.0005 kbps", 320, 768000, 0},
        {PanelBox::audio_quality, "0.0025 kbps", 320, 768000, 2},
        {PanelBox::audio_quality, "0.0035 kbps", 320, 768000, 4},
    };
    for (const Fallback& f : fallbacks) {
        j = base;
        // Texts from earlier rows stay in the other boxes, which does no harm: size and bitrates
        // are read only for their own sender.
        t[f.sender] = QLatin1String(f.text);
        profiles::applyPanelTexts(j, f.sender, t);
        EXPECT_EQ(j.Width, f.width) << f.text;
        EXPECT_EQ(j.Height, 240) << f.text;
        EXPECT_EQ(j.Video_Bitrate, f.video) << f.text;
        EXPECT_EQ(j.Audio_Bitrate, f.audio) << f.text << " (halves go to the even neighbour)";
    }
}

// For boxes backed by a profile list, the text must be one of the items, compared without case.
// Aspect and volume have no such list: the aspect is refused for an audio-only profile, the volume
// only when its text is empty. Without a profile the bitrate is refused as well.
TEST(PanelValues, SeveralJobsTakeOnlyTheChangedBoxWhenTheirProfileOffersIt) {
    const TFormat video = videoProfile();
    TFormat audioOnly = videoProfile();
    audioOnly.Width = 0;
    // The audio encoder list is empty too, and yet the row with Default is taken: an empty list
    // counts as offering Default.
    audioOnly.VideoEnclist.clear();
    struct Case {
        PanelBox box;
        const char* text;
        const TFormat* profile;
        bool takes;
    } cases[] = {
        {PanelBox::video_quality, "2000 kbps", &video, true},
        {PanelBox::video_quality, "2000 kbps", &audioOnly, false},
        {PanelBox::video_quality, "4000 kbps", &video, false},
        {PanelBox::video_quality, "2000 kbps", nullptr, false},
        {PanelBox::Video_Encoder, "LIBX264", &video, true},
        {PanelBox::Video_Encoder, "libxvid", &video, false},
        {PanelBox::Audio_Encoder, "Default", &audioOnly, true},
        {PanelBox::audio_quality, "96.5 kbps", &audioOnly, true},
        {PanelBox::AspectRatio, "4:3", &video, true},
        {PanelBox::AspectRatio, "4:3", &audioOnly, false},
        {PanelBox::Audio_Volume, "200", &audioOnly, true},
        {PanelBox::Audio_Volume, "", &video, false},
        {PanelBox::Video_size, "Keep Original", &video, true},
        {PanelBox::Channels, "6 Channels", &video, false},
    };
    for (const Case& c : cases) {
        TTree j = sampleJob();
        // No row changes the frame rate box, so 15 must survive each call; it differs from the
        // sample job's 25.
        j.Frame_Rate = 15;
        const TTree before = j;
        EXPECT_EQ(profiles::applyBoxToJob(j, c.profile, c.box, QLatin1String(c.text)), c.takes) << c.text;
        EXPECT_DOUBLE_EQ(j.Frame_Rate, 15) << "only the changed box is written: " << c.text;
        EXPECT_EQ(j.Channels, before.Channels) << c.text;
        // A refused change must leave a finished job as Done, or it would be queued again without
        // any difference.
        EXPECT_EQ(j.State, c.takes ? QStringLiteral("Ready") : before.State) << c.text;
    }

    // From here one job takes several changes in a row, so each check also depends on the calls
    // before it.
    TTree j = sampleJob();
    ASSERT_TRUE(profiles::applyBoxToJob(j, &video, PanelBox::video_quality, QStringLiteral("1500 kbps")));
    EXPECT_EQ(j.Video_Bitrate, 1500000);
    EXPECT_EQ(j.EstimatedSize, QStringLiteral("12.21 MB")) << "60 s of 1500 and 128 kbps";
    EXPECT_EQ(j.Volume, -1);
    ASSERT_TRUE(
        profiles::applyBoxToJob(j, &video, PanelBox::Audio_Volume, QStringLiteral("Keep original volume")));
    EXPECT_EQ(j.Volume, -1);
    ASSERT_TRUE(profiles::applyBoxToJob(j, &video, PanelBox::Video_size, QStringLiteral("Keep Original")));
    EXPECT_EQ(j.Width, KeepOriginalSize);
    EXPECT_EQ(j.Height, KeepOriginalSize);
    ASSERT_TRUE(profiles::applyBoxToJob(j, &video, PanelBox::Audio_Volume, QStringLiteral("255")));
    EXPECT_EQ(j.Volume, 255);
    // Normalizing sets the level itself; a number after it ends it.
    ASSERT_TRUE(
        profiles::applyBoxToJob(j, &video, PanelBox::Audio_Volume, QStringLiteral("Normalize loudness")));
    EXPECT_TRUE(j.NormalizeLoudness);
    EXPECT_EQ(j.Volume, -1);
    // panelForJob takes a profile it can write to, and video is const, so it gets a copy. Index 1
    // is the Normalize loudness item, right after Keep original volume.
    TFormat shown = video;
    EXPECT_EQ(profiles::panelForJob(shown, j)[PanelBox::Audio_Volume]->current, 1);
    ASSERT_TRUE(profiles::applyBoxToJob(j, &video, PanelBox::Audio_Volume, QStringLiteral("200")));
    EXPECT_FALSE(j.NormalizeLoudness);
    EXPECT_EQ(j.Volume, 200);

    // An item the profile offers but that is no number keeps the old value.
    TFormat odd = videoProfile();
    odd.VideoBitrateList = QStringLiteral("best kbps");
    j = sampleJob();
    // The return value tells that the item was offered, not that a number was found in it, so it
    // is true here although the bitrate stays as it was.
    ASSERT_TRUE(profiles::applyBoxToJob(j, &odd, PanelBox::video_quality, QStringLiteral("best kbps")));
    EXPECT_EQ(j.Video_Bitrate, 768000);
}

// Applies an item and then asks the panel what the job shows, which must be the same text again.
// Keep Original is stored as a special size or rate. A quality item sets Quality and leaves the
// bitrate alone, while a kbps item sets the bitrate and returns Quality to 0.
TEST(PanelValues, KeepOriginalAndQualityItemsRoundTrip) {
    TFormat profile = videoProfile();
    profile.FrameRateList = QStringLiteral("Keep Original, 25 fps");
    profile.VideoBitrateList = QStringLiteral(
        "1500 kbps, Quality 18 (near lossless), Quality 20, Quality 23 (balanced), Quality 26, "
        "Quality 30 (small)");
    struct Case {
        PanelBox box;
        // The words in brackets belong to the item but not to the value: Quality 18 (near
        // lossless) stores 18, and the box must find the full text again from that number.
        const char* text;
        int width;
        double fps;
        int quality;
        qint64 video;
    } cases[] = {
        {PanelBox::Video_size, "Keep Original", KeepOriginalSize, 25, 0, 768000},
        {PanelBox::Video_FrameRate, "Keep Original", 320, KeepOriginalRate, 0, 768000},
        {PanelBox::video_quality, "Quality 18 (near lossless)", 320, 25, 18, 768000},
        {PanelBox::video_quality, "Quality 20", 320, 25, 20, 768000},
        {PanelBox::video_quality, "Quality 30 (small)", 320, 25, 30, 768000},
        {PanelBox::video_quality, "1500 kbps", 320, 25, 0, 1500000},
    };
    for (const Case& c : cases) {
        TTree j = sampleJob();
        j.Frame_Rate = 25;
        // Starting from a quality that no row picks shows whether the box wrote it. The size and
        // frame rate rows keep 23, so their estimates carry the mark too; only the 1500 kbps row
        // ends at 0 and loses it.
        j.Quality = 23;
        ASSERT_TRUE(profiles::applyBoxToJob(j, &profile, c.box, QLatin1String(c.text))) << c.text;
        EXPECT_EQ(j.Width, c.width) << c.text;
        EXPECT_DOUBLE_EQ(j.Frame_Rate, c.fps) << c.text;
        EXPECT_EQ(j.Quality, c.box == PanelBox::video_quality ? c.quality : 23) << c.text;
        EXPECT_EQ(j.Video_Bitrate, c.video) << c.text;
        // The job shows the item it took.
        EXPECT_EQ(shown(profiles::panelForJob(profile, j), c.box), QLatin1String(c.text));
        // A size known only from sample encodes is marked until they are in.
        EXPECT_EQ(j.EstimatedSize.startsWith(QLatin1Char('~')), j.Quality > 0) << c.text;
    }
}

// The size is the duration in seconds times the sum of both bitrates, divided by 8, in units of
// 1,000,000 bytes. 60 s * (128000 + 1500000) / 8 gives 12,210,000 bytes, shown as 12.21 MB; 1.5 s
// at 8000 gives 1500 bytes, which two decimals show as 0.00.
TEST(PanelValues, EstimatedSizeText) {
    EXPECT_EQ(jobs::estimatedSizeText(60'000'000, 128000, 1500000), QStringLiteral("12.21 MB"));
    EXPECT_EQ(jobs::estimatedSizeText(0, 128000, 1500000), QStringLiteral("0.00 MB"));
    EXPECT_EQ(jobs::estimatedSizeText(1'500'000, 0, 8000), QStringLiteral("0.00 MB"));
    EXPECT_EQ(jobs::estimatedSizeText(3'600'000'000LL, 320000, 4000000), QStringLiteral("1944.00 MB"));
}

TEST(PanelValues, BoxNames) {
    // Runs over the enum values by number, so they must be contiguous from 0 up to PanelBoxCount.
    for (int i = 0; i < profiles::PanelBoxCount; ++i) {
        const auto b = static_cast<PanelBox>(i);
        EXPECT_EQ(profiles::panelBoxNamed(profiles::panelBoxName(b)), b);
    }
    // The whole name must match; a known name with something appended finds no box.
    EXPECT_FALSE(profiles::panelBoxNamed(QStringLiteral("Video_size1")).has_value());
}

} // namespace
