#include "cli/CliOptions.h"
#include "cli/CliJob.h"
#include "cli/ProgressReport.h"
#include "jobs/OptionsBuilder.h"
#include "profiles/Catalogue.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures for the texts compared below.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using cli::Command;
using cli::CommandLine;

TEST(ClipTime, ParsesTheClipTimeTextAndRefusesAnythingElse) {
    const struct {
        const char* text;
        int64_t us; // -1: refused
    } cases[] = {
        {"00:00:00", 0},
        {"00:00:00.000", 0},
        {"00:00:01.5", 1500000},
        {"00:00:01.25", 1250000},
        {"01:02:03.004", 3723004000},
        {"123:00:00.000", 123LL * 3600 * 1000000},
        {" 00:00:02.250 ", 2250000},
        {"", -1},
        {"00:01", -1},
        {"5", -1},
        {"00:60:00", -1},
        {"00:00:60.000", -1},
        {"00:00:01.2345", -1},
        {"00:00:01.", -1},
        {"00:00:01,5", -1},
        {"-1:00:00", -1},
        {"aa:bb:cc", -1},
        {"00:00:00:00", -1},
    };
    for (const auto& c : cases) {
        const auto t = cli::parseClipTime(QString::fromLatin1(c.text));
        if (c.us < 0)
            EXPECT_FALSE(t) << c.text;
        else
            EXPECT_EQ(t.value_or(-1), c.us) << c.text;
    }
}

struct ParseCase {
    QStringList args;
    const char* error; // part of the expected message; empty when the line is good
    std::function<void(const CommandLine&)> check;
};

TEST(CommandLineParser, TableOfGoodAndBadLines) {
    const ParseCase cases[] = {
        {{"--help"}, "", [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Help); }},
        {{"convert", "-p", "1", "--help"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Help); }},
        {{"profiles"}, "", [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Profiles); }},
        {{"info", "a.mp4", "b.mkv"},
         "",
         [](const CommandLine& l) {
             EXPECT_EQ(l.command, Command::Info);
             EXPECT_EQ(l.infoFiles, QStringList({"a.mp4", "b.mkv"}));
         }},
        {{"convert", "-p", "MP4 H.264 Video", "a.mp4"},
         "",
         [](const CommandLine& l) {
             EXPECT_EQ(l.command, Command::Convert);
             const cli::ConvertRequest& r = l.convert;
             EXPECT_EQ(r.profile, "MP4 H.264 Video");
             EXPECT_EQ(r.files, QStringList({"a.mp4"}));
             EXPECT_TRUE(r.outputDir.isEmpty());
             EXPECT_EQ(r.width, 0);
             EXPECT_EQ(r.volume, -1);
             EXPECT_FALSE(r.clip);
             EXPECT_FALSE(r.crop);
         }},
        {{"convert",     "a.mp4",
          "--profile=7", "-o",
          "out dir",     "--size",
          "640x360",     "--vbitrate",
          "800",         "--abitrate=96",
          "--fps",       "29.97",
          "--aspect",    "16:9",
          "--channels",  "1",
          "--rate",      "22050",
          "--volume",    "128",
          "--clip",      "00:00:01.000-00:00:02.5",
          "--crop",      "0,10,4,12",
          "b.mp4"},
         "",
         [](const CommandLine& l) {
             const cli::ConvertRequest& r = l.convert;
             EXPECT_EQ(r.profile, "7");
             EXPECT_EQ(r.outputDir, "out dir");
             EXPECT_EQ(r.width, 640);
             EXPECT_EQ(r.height, 360);
             EXPECT_EQ(r.videoBitrate, 800000);
             EXPECT_EQ(r.audioBitrate, 96000);
             EXPECT_DOUBLE_EQ(r.frameRate, 29.97);
             EXPECT_EQ(r.aspect, "16:9");
             EXPECT_EQ(r.channels, 1);
             EXPECT_EQ(r.sampleRate, 22050);
             EXPECT_EQ(r.volume, 128);
             ASSERT_TRUE(r.clip);
             EXPECT_EQ(r.clip->start, 1000000);
             EXPECT_EQ(r.clip->end, 2500000);
             ASSERT_TRUE(r.crop);
             EXPECT_EQ(r.crop->left, 0);
             EXPECT_EQ(r.crop->top, 10);
             EXPECT_EQ(r.crop->right, 4);
             EXPECT_EQ(r.crop->bottom, 12);
             EXPECT_EQ(r.files, QStringList({"a.mp4", "b.mp4"}));
         }},
        {{"convert", "-p", "1", "--aspect", "AUTO", "--volume", "0", "--", "-odd.mp4"},
         "",
         [](const CommandLine& l) {
             EXPECT_EQ(l.convert.aspect, "Auto");
             EXPECT_EQ(l.convert.volume, 0);
             EXPECT_EQ(l.convert.files, QStringList({"-odd.mp4"}));
         }},
        {{"merge", "-p", "1", "--name", "Holiday", "--size", "320x240", "a.mp4", "b.mkv"},
         "",
         [](const CommandLine& l) {
             EXPECT_EQ(l.command, Command::Merge);
             EXPECT_EQ(l.convert.mergeName, "Holiday");
             EXPECT_EQ(l.convert.width, 320);
             EXPECT_EQ(l.convert.files, QStringList({"a.mp4", "b.mkv"}));
         }},
        {{"merge", "-p", "1", "a.mp4"}, "merge needs at least two input files", {}},
        {{"merge", "a.mp4", "b.mp4"}, "merge needs a profile", {}},
        {{"merge", "-p", "1", "--clip", "00:00:01-00:00:02", "a", "b"}, "merge takes no --clip", {}},
        {{"merge", "-p", "1", "--crop", "1,2,3,4", "a", "b"}, "merge takes no --crop", {}},
        {{"merge", "-p", "1", "--name", "x/y", "a", "b"}, "without a folder", {}},
        {{"convert", "-p", "1", "--name", "x", "a"}, "unknown option '--name' for convert", {}},
        {{}, "no command", {}},
        {{"transcode"}, "unknown command 'transcode'", {}},
        {{"profiles", "x"}, "no arguments", {}},
        {{"info"}, "needs a file", {}},
        {{"convert", "a.mp4"}, "needs a profile", {}},
        {{"convert", "-p", "1"}, "at least one input file", {}},
        {{"convert", "a.mp4", "-p"}, "-p needs a value", {}},
        {{"convert", "-p", "1", "--bogus", "a"}, "unknown option '--bogus'", {}},
        {{"convert", "-p", "1", "--size", "641x480", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--size", "0x0", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--size", "640*480", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--vbitrate", "fast", "a"}, "--vbitrate wants", {}},
        {{"convert", "-p", "1", "--abitrate", "-5", "a"}, "--abitrate wants", {}},
        {{"convert", "-p", "1", "--fps", "0", "a"}, "--fps wants", {}},
        {{"convert", "-p", "1", "--aspect", "4:0", "a"}, "--aspect wants", {}},
        {{"convert", "-p", "1", "--channels", "0", "a"}, "--channels wants", {}},
        {{"convert", "-p", "1", "--rate", "44.1", "a"}, "--rate wants", {}},
        {{"convert", "-p", "1", "--volume", "256", "a"}, "--volume wants", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01", "a"}, "--clip wants START-END", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01-00:61:00", "a"}, "'00:61:00' is no clip time", {}},
        {{"convert", "-p", "1", "--clip", "00:00:02.000-00:00:01.000", "a"}, "must end after it starts", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01-00:00:01", "a"}, "must end after it starts", {}},
        {{"convert", "-p", "1", "--crop", "1,2,3", "a"}, "--crop wants", {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const cli::ParseOutcome o = cli::parseCommandLine(c.args);
        if (*c.error) {
            EXPECT_FALSE(o.ok());
            EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.error))) << o.error.toStdString();
        } else {
            ASSERT_TRUE(o.ok()) << o.error.toStdString();
            c.check(o.line);
        }
    }
}

TEST(ProfileLookup, NumberOrWholeNameInAnyCase) {
    profiles::Catalogue catalogue;
    std::vector<TFormat> records(5);
    const char* names[] = {"MP4 H.264 Video", "MP3 Audio", "Twin", "twin", "MP4 MPEG-4 Video"};
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Name = QString::fromLatin1(names[i]);
    catalogue.setBuiltIn(records);

    const struct {
        const char* text;
        int index;
        const char* error;
    } cases[] = {
        {"1", 1, ""},
        {"4", 4, ""},
        {"mp3 audio", 1, ""},
        {"  MP4 H.264 VIDEO ", 0, ""},
        {"5", -1, "no profile number 5; the profiles are numbered 0 to 4"},
        {"Twin", -1, "ambiguous: profiles 2, 3 carry it"},
        {"MP4", -1,
         "unknown profile 'MP4'; names containing it: 'MP4 H.264 Video' (0), 'MP4 MPEG-4 Video' (4)"},
        {"Opus", -1, "unknown profile 'Opus'; 'quorvel-cli profiles' lists them all"},
    };
    for (const auto& c : cases) {
        const cli::ProfileMatch m = cli::findProfile(catalogue, QString::fromLatin1(c.text));
        EXPECT_EQ(m.index, c.index) << c.text;
        EXPECT_TRUE(m.error.contains(QString::fromLatin1(c.error)))
            << c.text << ": " << m.error.toStdString();
        EXPECT_EQ(m.error.isEmpty(), c.index >= 0) << c.text;
    }
}

TTree videoJob() {
    TTree job;
    job.FileName = QStringLiteral("/media/in/holiday.mp4");
    job.OutputBaseName = job.FileName;
    job.HasVideo = job.HasAudio = true;
    job.SourceWidth = 320;
    job.SourceHeight = 240;
    job.Duration = 2000000;
    job.Volume = -1;
    job.ProfileName = QStringLiteral("MP4 H.264 Video");
    job.Extension = QStringLiteral(".mp4");
    job.Width = 640;
    job.Height = 480;
    job.Video_Bitrate = 1500000;
    job.Audio_Bitrate = 128000;
    job.Sample_Rate = 44100;
    job.Channels = 2;
    job.Frame_Rate = 29.97;
    return job;
}

TEST(RequestOnJob, CropMarginsBecomeTheKeptRectangleTheBuilderTurnsBackIntoMargins) {
    cli::ConvertRequest request;
    request.crop = cli::CropMargins{10, 20, 30, 40};
    TTree job = videoJob();
    QString error;
    ASSERT_TRUE(cli::applyRequest(job, request, &error)) << error.toStdString();
    EXPECT_TRUE(job.CropOn);
    EXPECT_EQ(job.CropLeft, 10);
    EXPECT_EQ(job.CropTop, 20);
    EXPECT_EQ(job.CropRight, 290);
    EXPECT_EQ(job.CropBottom, 200);

    jobs::BuildSettings settings;
    settings.outputFolder = QStringLiteral("/nonexistent-out");
    const auto out = jobs::BuildOutputOptions(job, settings);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->options.ExtraOptionsText,
              "croptop=20\r\ncropbottom=40\r\ncropleft=10\r\ncropright=30\r\n");
    EXPECT_EQ(out->options.OutputPath, "/nonexistent-out/holiday_(new).mp4");
}

TEST(RequestOnJob, ValuesReplaceTheProfileOnlyWhereGiven) {
    TTree untouched = videoJob();
    QString error;
    ASSERT_TRUE(cli::applyRequest(untouched, cli::ConvertRequest{}, &error));
    EXPECT_EQ(untouched.Width, 640);
    EXPECT_EQ(untouched.Video_Bitrate, 1500000);
    EXPECT_DOUBLE_EQ(untouched.Frame_Rate, 29.97);
    EXPECT_EQ(untouched.Volume, -1);
    EXPECT_FALSE(untouched.ClipOn);
    EXPECT_FALSE(untouched.CropOn);
    EXPECT_TRUE(untouched.AspectRatio.isEmpty());

    const cli::ParseOutcome parsed = cli::parseCommandLine(
        {"convert",    "-p",     "1",     "--size",   "320x180",  "--vbitrate", "600",
         "--abitrate", "64",     "--fps", "25",       "--aspect", "16:9",       "--channels",
         "1",          "--rate", "22050", "--volume", "200",      "--clip",     "00:00:00.500-00:00:01.250",
         "a.mp4"});
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    TTree job = videoJob();
    ASSERT_TRUE(cli::applyRequest(job, parsed.line.convert, &error)) << error.toStdString();
    EXPECT_EQ(job.Width, 320);
    EXPECT_EQ(job.Height, 180);
    EXPECT_EQ(job.Video_Bitrate, 600000);
    EXPECT_EQ(job.Audio_Bitrate, 64000);
    EXPECT_DOUBLE_EQ(job.Frame_Rate, 25);
    EXPECT_EQ(job.AspectRatio, "16:9");
    EXPECT_EQ(job.Channels, 1);
    EXPECT_EQ(job.Sample_Rate, 22050);
    EXPECT_EQ(job.Volume, 200);
    EXPECT_TRUE(job.ClipOn);
    EXPECT_EQ(job.ClipStart, 500000);
    EXPECT_EQ(job.ClipEnd, 1250000);
}

TEST(RequestOnJob, RefusesWhatDoesNotFitTheSource) {
    const struct {
        std::function<void(cli::ConvertRequest&, TTree&)> setUp;
        const char* error;
    } cases[] = {
        {[](cli::ConvertRequest& r, TTree&) {
             r.crop = cli::CropMargins{160, 0, 160, 0};
         },
         "the crop 160,0,160,0 leaves nothing of the 320x240 picture"},
        {[](cli::ConvertRequest& r, TTree&) {
             r.crop = cli::CropMargins{0, 120, 0, 119};
         },
         "leaves nothing"},
        {[](cli::ConvertRequest& r, TTree& j) {
             r.crop = cli::CropMargins{1, 1, 1, 1};
             j.SourceWidth = j.SourceHeight = 0;
         },
         "no picture"},
        {[](cli::ConvertRequest& r, TTree&) {
             r.clip = cli::ClipRange{2000000, 3000000};
         },
         "the clip starts at 00:00:02.000, after the end of the file (00:00:02.000)"},
    };
    for (const auto& c : cases) {
        cli::ConvertRequest request;
        TTree job = videoJob();
        c.setUp(request, job);
        QString error;
        EXPECT_FALSE(cli::applyRequest(job, request, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        EXPECT_FALSE(job.CropOn);
        EXPECT_FALSE(job.ClipOn);
    }
}

TEST(RequestOnJob, PictureOptionsDoNotGoWithSoundOnlyProfiles) {
    TFormat audio;
    audio.Name = QStringLiteral("MP3 Audio");
    TFormat video = audio;
    video.Name = QStringLiteral("MP4 H.264 Video");
    video.Width = 640;
    video.Height = 480;

    cli::ConvertRequest sound;
    sound.channels = 1;
    sound.volume = 100;
    EXPECT_TRUE(cli::checkRequestAgainstProfile(sound, audio).isEmpty());

    cli::ConvertRequest picture = sound;
    picture.width = 320;
    picture.height = 240;
    picture.crop = cli::CropMargins{};
    EXPECT_EQ(cli::checkRequestAgainstProfile(picture, audio),
              "--size, --crop cannot apply: the profile 'MP3 Audio' writes sound only");
    EXPECT_TRUE(cli::checkRequestAgainstProfile(picture, video).isEmpty());
}

TEST(Progress, LineWithAndWithoutBar) {
    EXPECT_EQ(cli::barText(0, 4), "----");
    EXPECT_EQ(cli::barText(50, 4), "##--");
    EXPECT_EQ(cli::barText(100, 4), "####");
    EXPECT_EQ(cli::barText(140, 4), "####");
    EXPECT_EQ(cli::progressText(0, 2, "clip.mp4", 45, 12000000, 10),
              "[1/2] clip.mp4  [####------]  45%  00:00:12 left");
    EXPECT_EQ(cli::progressText(1, 2, "clip.mp4", 100, 0, 0), "[2/2] clip.mp4  100%  00:00:00 left");
    EXPECT_EQ(cli::progressText(0, 1, "a-very-long-file-name-of-a-holiday-film.mp4", -1, -1, 0),
              "[1/1] ...ame-of-a-holiday-film.mp4    ?%  --:--:-- left");
}

} // namespace
