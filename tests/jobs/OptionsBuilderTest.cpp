/*
 * Checks how a job record turns into the options handed to the converter: the fit of the picture,
 * encoder names, output paths, cropping and clipping. The tests take a job that is ready to
 * convert, change the fields in question, and read what BuildOutputOptions or BuildInputOptions
 * returns. Nothing is encoded and the source paths need not exist. The disk matters for the output
 * folder, where names already taken are skipped, so the fixture points its settings at a temporary
 * folder.
 */
#include "jobs/OptionsBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using jobs::BuildInputOptions;
using jobs::BuildOutputOptions;
using jobs::BuildSettings;

namespace {

// The first pair is the size of the source picture, the second the frame of the output, where 0 by
// 0 gives a sound-only job. The profile name and the state must stay usable: with "---" or "Done"
// the builder returns nothing and a test would have no options to read.
TTree videoJob(int sw, int sh, int w, int h) {
    TTree j;
    j.FileName = QStringLiteral("/videos/movie.avi");
    j.OutputBaseName = j.FileName;
    j.ProfileName = QStringLiteral("MP4 Video");
    j.State = QStringLiteral("Ready");
    j.Extension = QStringLiteral(".mp4");
    j.SourceWidth = sw;
    j.SourceHeight = sh;
    j.Width = w;
    j.Height = h;
    j.Volume = -1;
    j.VideoEncoder = QStringLiteral("x264");
    j.AudioEncoder = QStringLiteral("aac");
    return j;
}

// GoogleTest builds a new fixture object for each test, so the folder is empty at the start and is
// removed with its contents at the end. The expected output names depend on that: a leftover
// movie_(new).mp4 would turn the next name into movie_(new_1).mp4.
class Builder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    BuildSettings settings() const {
        BuildSettings s;
        s.outputFolder = dir.path();
        s.exeDir = dir.path() + QStringLiteral("/");
        return s;
    }
};

// The picture is scaled into the frame with its shape kept, and the space left over is split
// between two opposite sides. For 1280x720 in 320x240 the height is 320 * 720 / 1280 = 180, which
// leaves 60 rows, 30 above and 30 below. For 720x576 in 480x272 the height is the limit: 272 * 720
// / 576 = 340 columns, which leaves 140, 70 on either side.
TEST_F(Builder, LetterboxAndPillarbox) {
    struct Case {
        int sw, sh, w, h;
        // The scaled picture without its pads. Picture and pads together must fill the frame, as
        // in 340 + 70 + 70 = 480 or 302 + 2 + 2 = 306.
        const char* size;
        int top, bottom, left, right;
        // The shape of the whole frame, pads included, with up to 15 significant digits: 480 / 272
        // gives 1.76470588235294 although the picture inside is 340x272.
        const char* aspect;
    } cases[] = {
        {640, 480, 320, 240, "320x240", 0, 0, 0, 0, "1.33333333333333"},
        {1280, 720, 320, 240, "320x180", 30, 30, 0, 0, "1.33333333333333"},
        {720, 576, 480, 272, "340x272", 0, 0, 70, 70, "1.76470588235294"},
        {480, 640, 240, 400, "240x320", 40, 40, 0, 0, "0.6"},
        // A difference of 6 rows gives pads of 2: the picture is 2 rows taller than the exact fit.
        {400, 300, 400, 306, "400x302", 2, 2, 0, 0, "1.30718954248366"},
        // A difference of 3 gives no padding at all.
        {400, 300, 400, 303, "400x303", 0, 0, 0, 0, "1.32013201320132"},
    };
    for (const Case& c : cases) {
        TTree j = videoJob(c.sw, c.sh, c.w, c.h);
        const auto o = BuildOutputOptions(j, settings());
        // An empty result has no options to read, so the test must stop here instead of going on
        // to the checks below.
        ASSERT_TRUE(o);
        EXPECT_EQ(o->options.FrameSizeText, c.size) << c.sw << "x" << c.sh;
        EXPECT_EQ(o->options.PadTop, c.top) << c.sw << "x" << c.sh;
        EXPECT_EQ(o->options.PadBottom, c.bottom);
        EXPECT_EQ(o->options.PadLeft, c.left) << c.sw << "x" << c.sh;
        EXPECT_EQ(o->options.PadRight, c.right);
        EXPECT_EQ(o->options.AspectText, c.aspect);
        EXPECT_EQ(o->options.PadColour, 0u);
    }

    // A chosen aspect scales to the frame without padding.
    TTree j = videoJob(1280, 720, 320, 240);
    // With an aspect of its own the job skips the fit, and 1280x720 fills the whole 320x240. The
    // pad is then -1, for no padding asked for, which is not the same as the 0 of a fit that
    // leaves nothing over.
    j.AspectRatio = QStringLiteral("16:9");
    const auto o = BuildOutputOptions(j, settings());
    EXPECT_EQ(o->options.FrameSizeText, "320x240");
    EXPECT_EQ(o->options.PadTop, -1);
    EXPECT_EQ(o->options.AspectText, "16:9");
}

// Extension, profile name, format tag and the wanted encoders decide the result together, so a row
// sets all of them. Extension and tag are matched without regard to case, as .RM20 and mpg2 show.
// Some wishes are overruled: mpeg4 in .mkv becomes libx264, and h263 at 320x240 becomes mpeg4
// while at 176x144 it stays.
TEST_F(Builder, EncoderMappingAndContainerRules) {
    struct Case {
        const char* ext;
        const char* profile;
        const char* tag;
        const char* venc;
        const char* aenc;
        // The rate the job asks for; outRate is the one written. In the Flash rows 48000 and -1
        // become 22050 while 44100 is kept. The h263 row goes from 44100 down to 8000, and the
        // .3g2 row from 22050 up to 44100.
        int sampleRate;
        int w, h;
        // Empty where no container is forced. An .mp4 becomes psp through the tag "PS3 " or
        // through PSP in the profile name; the same word in the FLV and Ogg rows changes nothing.
        const char* container;
        const char* video;
        const char* preset;
        const char* fourcc;
        const char* audio;
        int outRate;
        // A suffix rather than a plain extension: .rm10 and .RM20 pick the encoder, and the file
        // name then ends in _rv10.rm or _rv20.rm.
        const char* outExt;
    } cases[] = {
        {".avi", "AVI", "", "divx", "mp3", 44100, 320, 240, "", "mpeg4", "", "DIVX", "libmp3lame", 44100,
         ".avi"},
        {".avi", "AVI", "", "Xvid", "mp2a", 44100, 320, 240, "", "libxvid", "", "", "mp2", 44100, ".avi"},
        {".mp4", "MP4", "", "h264", "", 44100, 320, 240, "", "libx264", "libx264-default", "", "libfaac",
         44100, ".mp4"},
        {".mp4", "MP4", "PS3 ", "", "aac", 48000, 320, 240, "psp", "", "", "", "libfaac", 48000, ".mp4"},
        {".mp4", "PSP Video", "", "mpeg4", "aac", 48000, 320, 240, "psp", "mpeg4", "", "", "libfaac", 48000,
         ".mp4"},
        {".flv", "FLV PSP", "", "flv", "mp3", 48000, 320, 240, "", "flv", "", "", "libmp3lame", 22050,
         ".flv"},
        {".flv", "FLV", "", "flv", "mp3", 44100, 320, 240, "", "flv", "", "", "libmp3lame", 44100, ".flv"},
        {".swf", "SWF", "", "flv", "mp3", -1, 320, 240, "", "flv", "", "", "libmp3lame", 22050, ".swf"},
        {".rm10", "RM", "", "", "ac3", 44100, 320, 240, "", "rv10", "", "", "ac3", 44100, "_rv10.rm"},
        {".RM20", "RM", "", "", "ac3", 44100, 320, 240, "", "rv20", "", "", "ac3", 44100, "_rv20.rm"},
        {".wmv", "WMV", "", "", "", 44100, 320, 240, "", "wmv2", "", "", "wmav2", 44100, ".wmv"},
        {".wmv", "WMV", "", "wmv3", "wma7", 44100, 320, 240, "", "wmv3", "", "", "wma7", 44100, ".wmv"},
        {".mkv", "MKV", "", "mpeg4", "mp3", 44100, 320, 240, "", "libx264", "libx264-default", "",
         "libmp3lame", 44100, ".mkv"},
        {".mpg", "MPEG", "MPG1", "", "mp2a", 44100, 320, 240, "", "mpeg1video", "", "", "mp2", 44100, ".mpg"},
        {".mpg", "MPEG", "mpg2", "", "mp2a", 48000, 720, 576, "", "mpeg2video", "", "", "mp2", 48000, ".mpg"},
        {".3gp", "3GP", "", "h263", "aac", 44100, 176, 144, "", "h263", "", "", "libfaac", 8000, ".3gp"},
        {".3g2", "3G2", "", "h263", "aac", 22050, 320, 240, "", "mpeg4", "", "", "libfaac", 44100, ".3g2"},
        {".ogg", "PSP Ogg", "", "libtheora", "libvorbis", 44100, 320, 240, "", "libtheora", "", "",
         "libvorbis", 44100, ".ogg"},
        {".webm", "WebM", "", "Default", "Default", 48000, 320, 240, "", "", "", "", "", 48000, ".webm"},
    };
    for (const Case& c : cases) {
        TTree j = videoJob(320, 240, c.w, c.h);
        j.Extension = QLatin1String(c.ext);
        j.ProfileName = QLatin1String(c.profile);
        j.FormatTag = QLatin1String(c.tag);
        j.VideoEncoder = QLatin1String(c.venc);
        j.AudioEncoder = QLatin1String(c.aenc);
        j.Sample_Rate = c.sampleRate;
        const auto o = BuildOutputOptions(j, settings());
        ASSERT_TRUE(o) << c.ext;
        const std::string at = std::string(c.ext) + " " + c.profile;
        EXPECT_EQ(o->options.ContainerFormat, c.container) << at;
        EXPECT_EQ(o->options.VideoEncoderName, c.video) << at;
        EXPECT_EQ(o->options.VideoPresetName, c.preset) << at;
        EXPECT_EQ(o->options.VideoFourCC, c.fourcc) << at;
        EXPECT_EQ(o->options.AudioEncoderName, c.audio) << at;
        EXPECT_EQ(o->options.AudioSampleRate, c.outRate) << at;
        EXPECT_EQ(o->options.OutputExtension, c.outExt) << at;
        // The plain _(new) holds for every row because building options creates no file. If it
        // did, the second .avi row would already get _(new_1).
        EXPECT_TRUE(QString::fromStdString(o->options.OutputPath)
                        .endsWith(QStringLiteral("movie_(new)") + QLatin1String(c.outExt)))
            << o->options.OutputPath;
    }
}

// Next to the options the builder hands back the job's own encoder names in lower case. The two
// must not be mixed up: X264 comes back as x264 in encoders.video, while the options carry
// libx264.
TEST_F(Builder, EncoderNamesComeBackNormalised) {
    const struct {
        const char *video, *audio, *normalVideo, *normalAudio, *encoderName;
    } cases[] = {
        {"Default", "Default", "", "", ""},
        {"X264", "AAC", "x264", "aac", "libx264"},
        // Only the exact "Default" is cleared; "default" stays in the job and still maps to no encoder.
        {"default", "MP3", "default", "mp3", ""},
        {"Xvid", "mp2a", "xvid", "mp2a", "libxvid"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        TTree j = videoJob(640, 480, 320, 240);
        j.Extension = QStringLiteral(".avi");
        j.VideoEncoder = QLatin1String(c.video);
        j.AudioEncoder = QLatin1String(c.audio);
        const auto o = BuildOutputOptions(j, settings());
        ASSERT_TRUE(o) << c.video;
        EXPECT_EQ(o->encoders.video, QLatin1String(c.normalVideo)) << c.video;
        EXPECT_EQ(o->encoders.audio, QLatin1String(c.normalAudio)) << c.audio;
        EXPECT_EQ(o->options.VideoEncoderName, c.encoderName) << c.video;
    }
}

// Joining copies the streams, so the encoder a container would otherwise pick must not win. The
// mapping table above gives libx264 for .mkv and rv10 for .rm10; here both must stay "copy", and
// no x264 preset may be added.
TEST_F(Builder, JoinedPiecesAreCopiedWhateverTheContainerNames) {
    BuildSettings join = settings();
    join.mergeStage = join.joinInputs = true;
    for (const char* ext : {".mkv", ".wma", ".3gp", ".rm10", ".mp4"}) {
        TTree j = videoJob(640, 480, 320, 240);
        j.Extension = QLatin1String(ext);
        j.VideoEncoder = j.AudioEncoder = QStringLiteral("copy");
        const auto o = BuildOutputOptions(j, join);
        ASSERT_TRUE(o) << ext;
        EXPECT_EQ(o->options.VideoEncoderName, "copy") << ext;
        EXPECT_EQ(o->options.AudioEncoderName, "copy") << ext;
        EXPECT_EQ(o->options.VideoPresetName, "") << ext;
        EXPECT_TRUE(o->options.JoinInputs) << ext;
    }
}

// At 176x144 h263 is kept and forces mono, 8000 Hz and 12200 bit/s over the two channels and 64000
// the job asks for. At 320x240 the encoder switches to mpeg4, and the sound follows: 44100 Hz,
// with 64000 raised to 128000.
TEST_F(Builder, H263KeepsMonoNarrowbandAudio) {
    TTree j = videoJob(320, 240, 176, 144);
    j.Extension = QStringLiteral(".3gp");
    j.VideoEncoder = QStringLiteral("h263");
    j.Audio_Bitrate = 64000;
    j.Channels = 2;
    auto o = BuildOutputOptions(j, settings());
    EXPECT_EQ(o->options.AudioChannelCount, 1);
    EXPECT_EQ(o->options.AudioSampleRate, 8000);
    EXPECT_EQ(o->options.AudioBitRate, 12200);

    j = videoJob(320, 240, 320, 240);
    j.Extension = QStringLiteral(".3gp");
    j.VideoEncoder = QStringLiteral("h263");
    j.Audio_Bitrate = 64000;
    o = BuildOutputOptions(j, settings());
    EXPECT_EQ(o->options.VideoEncoderName, "mpeg4");
    EXPECT_EQ(o->options.AudioEncoderName, "libfaac");
    EXPECT_EQ(o->options.AudioBitRate, 128000);
    EXPECT_EQ(o->options.AudioSampleRate, 44100);
}

// Names are tried in the order _(new), _(new_1), _(new_2), and the first free one is taken. With
// the first two present the result is _(new_2).
TEST_F(Builder, OutputNamesSkipExistingFiles) {
    // The files stay empty, since it is their existence that counts.
    for (const char* name : {"movie_(new).mp4", "movie_(new_1).mp4"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TTree j = videoJob(640, 480, 320, 240);
    EXPECT_EQ(BuildOutputOptions(j, settings())->options.OutputPath,
              dir.filePath(QStringLiteral("movie_(new_2).mp4")).toStdString());

    // A folder given with its trailing slash is not doubled.
    BuildSettings st = settings();
    st.outputFolder += QLatin1Char('/');
    // Still _(new_2), because the call before worked out a name without reserving it.
    EXPECT_EQ(BuildOutputOptions(j, st)->options.OutputPath,
              dir.filePath(QStringLiteral("movie_(new_2).mp4")).toStdString());

    // Merged jobs write their pieces into the temporary merge folder.
    j.Merged = true;
    // The piece is not named after the source, and it starts at _(new) again because the files
    // made above lie in another folder.
    EXPECT_EQ(BuildOutputOptions(j, settings())->options.OutputPath,
              (dir.path() + QStringLiteral("/Merge/Merge_Temp_(new).mp4")).toStdString());
}

// An empty result means there is nothing to convert. The job is built anew for the second check,
// so that the state alone is the reason and not the "---" set before.
TEST_F(Builder, NoProfileOrDoneGivesNothing) {
    TTree j = videoJob(640, 480, 320, 240);
    j.ProfileName = QStringLiteral("---");
    EXPECT_FALSE(BuildOutputOptions(j, settings()));
    j = videoJob(640, 480, 320, 240);
    j.State = QStringLiteral("Done");
    EXPECT_FALSE(BuildOutputOptions(j, settings()));
}

TEST_F(Builder, CropClipVolumeAndFlags) {
    TTree j = videoJob(640, 480, 620, 440);
    j.CropOn = true;
    // The crop fields are edge positions in the source, whereas the options want the amount cut
    // from a side: 640 - 630 = 10 on the right and 480 - 460 = 20 at the bottom. That leaves
    // 620x440, the size of the frame, so no pads are needed.
    j.CropLeft = 10;
    j.CropRight = 630;
    j.CropTop = 20;
    j.CropBottom = 460;
    j.ClipOn = true;
    j.ClipStart = 2'000'000;
    j.ClipEnd = 5'500'000;
    j.Volume = 255;
    j.EffectOn = true;
    j.JobID = 17;
    j.Frame_Rate = 29.97;
    j.Norm = 2;
    auto o = BuildOutputOptions(j, settings());
    EXPECT_EQ(o->options.ExtraOptionsText, "croptop=20\r\ncropbottom=20\r\ncropleft=10\r\ncropright=10\r\n");
    EXPECT_EQ(o->options.FrameSizeText, "620x440") << "the fit sees the cropped 620x440 picture";
    EXPECT_EQ(o->options.PadTop, 0);
    EXPECT_EQ(o->options.SeekStart, 2'000'000);
    // The clip is passed on as a length, end minus start: 5,500,000 - 2,000,000. The length stays
    // on the output in speed mode as well; it is the seek that moves.
    EXPECT_EQ(o->options.MaxDuration, 3'500'000);
    EXPECT_EQ(o->options.AudioVolume, 255);
    EXPECT_EQ(o->options.FrameRateText, "29.97");
    EXPECT_EQ(o->options.TvNorm, 2);
    EXPECT_TRUE(o->options.FrameHookOn);
    EXPECT_TRUE(o->options.NoSubtitles);
    EXPECT_EQ(o->options.JobTag, 17);

    // Speed mode seeks on the input instead.
    BuildSettings speed = settings();
    speed.clipAccuracy = false;
    o = BuildOutputOptions(j, speed);
    EXPECT_EQ(o->options.SeekStart, -1);
    EXPECT_EQ(o->options.MaxDuration, 3'500'000);
    // The flag is the same clip accuracy the output settings hold, and both calls must get the
    // same value. Exactly one side then seeks; with a seek on both, the start of the clip would be
    // skipped twice.
    EXPECT_EQ(BuildInputOptions(j, false).SeekStart, 2'000'000);
    EXPECT_EQ(BuildInputOptions(j, true).SeekStart, -1);

    // The merge stage hooks no effects and states the frame's aspect.
    BuildSettings merge = settings();
    merge.mergeStage = true;
    // Without the crop, 640x480 no longer has the shape of the 620x440 frame. The aspect expected
    // below is the frame's: 620 / 440 = 1.40909090909091.
    j.CropOn = false;
    o = BuildOutputOptions(j, merge);
    EXPECT_FALSE(o->options.FrameHookOn);
    EXPECT_EQ(o->options.AspectText, "1.40909090909091");

    // An audio-only profile writes no video.
    TTree a = videoJob(640, 480, 0, 0);
    EXPECT_TRUE(BuildOutputOptions(a, settings())->options.NoVideo);
}

// The extension alone decides, without regard to case, as none of these files is created. A sound
// file can carry a cover picture that would be read as a video stream, and vn=1 leaves it out. A
// name without an extension gets no such option.
TEST(InputOptions, AudioSourcesIgnoreTheirVideo) {
    TTree j;
    for (const char* name : {"song.mp3", "a.FLAC", "x.wav", "clip.mka"}) {
        j.FileName = QStringLiteral("/m/") + QLatin1String(name);
        EXPECT_EQ(BuildInputOptions(j, true).ExtraOptionsText, "vn=1") << name;
    }
    for (const char* name : {"film.mp4", "noext", "movie.avi"}) {
        j.FileName = QStringLiteral("/m/") + QLatin1String(name);
        EXPECT_EQ(BuildInputOptions(j, true).ExtraOptionsText, "") << name;
        EXPECT_EQ(BuildInputOptions(j, true).InputPath, j.FileName.toStdString());
    }
}

} // namespace
