#include "profiles/ListRule.h"
#include "profiles/PanelValues.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(ListRule, SplitsLikeTheParameterBoxesExpect) {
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(profiles::splitList(QLatin1String(c.text)), c.items) << c.text;
    EXPECT_EQ(profiles::findItem({"320*240", "XVID"}, QStringLiteral("xvid")), 1);
    EXPECT_EQ(profiles::findItem({"320*240"}, QStringLiteral("1*1")), -1);
}

TEST(ListRule, ItemTextsOfJobValues) {
    EXPECT_EQ(profiles::sizeItem(640, 480), QStringLiteral("640*480"));
    EXPECT_EQ(profiles::videoBitrateItem(1500000), QStringLiteral("1500 kbps"));
    EXPECT_EQ(profiles::frameRateItem(29.97), QStringLiteral("29.97 fps"));
    EXPECT_EQ(profiles::frameRateItem(25), QStringLiteral("25 fps"));
    EXPECT_EQ(profiles::audioBitrateItem(96500), QStringLiteral("96.5 kbps"));
    EXPECT_EQ(profiles::audioBitrateItem(128000), QStringLiteral("128 kbps"));
    EXPECT_EQ(profiles::sampleRateItem(44100), QStringLiteral("44100 Hz"));
    EXPECT_EQ(profiles::channelsItem(1), QStringLiteral("1 Channel Mono"));
    EXPECT_EQ(profiles::channelsItem(6), QStringLiteral("6 Channels"));
    EXPECT_EQ(profiles::channelsItem(4), QStringLiteral("4"));
}

TEST(PanelValues, ChangedBoxesWriteTheJob) {
    QLocale::setDefault(QLocale::c());
    TTree base;
    base.SourceWidth = 720;
    base.SourceHeight = 576;
    base.Width = 320;
    base.Height = 240;
    base.Video_Bitrate = 768000;
    base.Audio_Bitrate = 128000;
    base.Frame_Rate = 25;
    base.Sample_Rate = 44100;
    base.Channels = 2;
    base.Norm = 0;
    base.Duration = 60'000'000;
    base.State = QStringLiteral("Done");

    profiles::PanelTexts t;
    t.size = QStringLiteral("640*480");
    t.frameRate = QStringLiteral("29.97 fps");
    t.videoBitrate = QStringLiteral("1500 kbps");
    t.audioBitrate = QStringLiteral("96.5 kbps");
    t.sampleRate = QStringLiteral("48000 Hz");
    t.channels = QStringLiteral("1 Channel Mono");
    t.volume = QStringLiteral("Keep original volume");
    t.aspect = QStringLiteral("16:9");
    t.videoEncoder = QStringLiteral("x264");
    t.audioEncoder = QStringLiteral("aac");

    struct Case {
        const char* sender;
        int width, height;
        qint64 video, audio;
    } cases[] = {
        {"Video_size", 640, 480, 768000, 128000},
        {"video_quality", 320, 240, 1500000, 128000},
        {"audio_quality", 320, 240, 768000, 96500},
        {"AspectRatio", 320, 240, 768000, 128000},
    };
    for (const Case& c : cases) {
        TTree j = base;
        profiles::applyPanelTexts(j, QLatin1String(c.sender), t);
        EXPECT_EQ(j.Width, c.width) << c.sender;
        EXPECT_EQ(j.Height, c.height) << c.sender;
        EXPECT_EQ(j.Video_Bitrate, c.video) << c.sender;
        EXPECT_EQ(j.Audio_Bitrate, c.audio) << c.sender;
        // Whatever the sender, the other boxes are copied.
        EXPECT_DOUBLE_EQ(j.Frame_Rate, 29.97);
        EXPECT_EQ(j.Sample_Rate, 48000);
        EXPECT_EQ(j.Channels, 1);
        EXPECT_EQ(j.Volume, -1);
        EXPECT_EQ(j.AspectRatio, QStringLiteral("16:9"));
        EXPECT_EQ(j.State, QStringLiteral("Ready")) << "a change makes a done job convertible again";
    }

    // Keep Original, bad numbers and the volume.
    TTree j = base;
    t.size = QStringLiteral("Keep Original");
    t.frameRate.clear();
    t.sampleRate = QStringLiteral("n/a");
    t.channels = QStringLiteral("Stereo");
    t.volume = QStringLiteral("255");
    t.norm = QStringLiteral("x");
    profiles::applyPanelTexts(j, QStringLiteral("Video_size"), t);
    EXPECT_EQ(j.Width, 720);
    EXPECT_EQ(j.Height, 576);
    EXPECT_DOUBLE_EQ(j.Frame_Rate, 25) << "an empty frame rate keeps the old rate";
    EXPECT_EQ(j.Sample_Rate, 44100);
    EXPECT_EQ(j.Channels, 2);
    EXPECT_EQ(j.Volume, 255);
    EXPECT_EQ(j.Norm, 0);

    t.size = QStringLiteral("abc*240");
    j = base;
    profiles::applyPanelTexts(j, QStringLiteral("Video_size"), t);
    EXPECT_EQ(j.Width, 320) << "a width that is no number keeps the old one";
    EXPECT_EQ(j.Height, 240);

    t.videoBitrate = QStringLiteral("lots kbps");
    j = base;
    profiles::applyPanelTexts(j, QStringLiteral("video_quality"), t);
    EXPECT_EQ(j.Video_Bitrate, 768000);
    EXPECT_EQ(j.EstimatedSize, QStringLiteral("6.72 MB"));
}

} // namespace
