/*
 * Drives media::Converter from end to end on small generated clips and judges it from outside: by
 * ffprobe facts, counted frames, decoded pixels, sound levels, events and the names it reserves.
 * Tests of a single conversion go through convert(), while those about queues, joins, pausing and
 * reservations build their own Converter and Events. The order is AddTask, SetOutputFile,
 * StartTask and then waitEnd(), and results are read after that. Where timing matters, a frame
 * hook acts at a fixed frame, so the outcome does not hang on the machine's speed.
 */
#include "media/Converter.h"
#include "CommaLocale.h"
#include "ConvertRun.h"
#include "MediaFixtures.h"
#include "media/OutputFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using media::Converter;
using media::TInputOptions;
using media::TOutputOptions;
namespace fs = std::filesystem;

namespace {

// Times passed to the converter and reported by it are in microseconds.
constexpr std::int64_t kSecond = 1'000'000;

// Six seconds at 25 fps make 150 pictures, the number the pause, stop and name tests count on. A
// hook acting at frame 10 therefore still has nearly the whole clip ahead of it.
std::string longerClip() {
    return fixtures::make("long.mp4",
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                          "sine=frequency=500:sample_rate=44100:duration=6 -ac 2 -c:v libx264 -preset "
                          "ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest");
}

} // namespace

// One row of the settings table: options to change and the facts expected of the file. The set
// function receives default options, so a row names just what it alters. The tag and container
// have defaults and may be left off the end of a row. Of the text pointers, audioCodec is the one
// that may be null; the test reads the others without a check.
struct OutputCase {
    const char* name;
    const char* extension;
    std::function<void(TInputOptions&, TOutputOptions&)> set;
    // Expected facts; empty or negative means "not checked", except the codecs: empty means no such stream,
    // a null audio codec is not checked.
    const char* videoCodec;
    const char* audioCodec;
    int width, height;
    const char* frameRate;
    const char* aspect;
    int sampleRate, channels;
    double duration;
    const char* tag = "";
    const char* container = "";
};

// GoogleTest finds this overload through the argument's type and uses it to print the parameter.
// Without it a failure would show the struct as raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputSettings : public testing::TestWithParam<OutputCase> {};

// Converts the same two-second clip with each row's options and compares the file with the row.
// ffprobe's values are text, so expected numbers are turned into strings before comparing. The
// final decode catches a file whose headers are right but whose packets are broken.
TEST_P(OutputSettings, WrittenFileHasTheSettings) {
    const OutputCase& c = GetParam();
    TInputOptions in;
    TOutputOptions out;
    c.set(in, out);
    const std::string path = fixtures::scratchDir(std::string("settings-") + c.name) + "/out" + c.extension;
    Events events;
    const auto end = convert(fixtures::videoClip(), path, out, in, &events);
    ASSERT_TRUE(end.Finished) << end.ErrorMessage;
    EXPECT_FALSE(end.Exception);

    const auto facts = fixtures::ffprobe(path);
    ASSERT_TRUE(facts.ok);
    // Checked for every row, even those without a picture: they expect an empty codec name, which
    // is what the lookup gives when there is no such stream. A video stream that slipped into an
    // .mp3 would fail here.
    EXPECT_EQ(facts.stream("video", "codec_name"), c.videoCodec);
    if (c.audioCodec) {
        EXPECT_EQ(facts.stream("audio", "codec_name"), c.audioCodec);
    }
    if (c.width > 0) {
        EXPECT_EQ(facts.stream("video", "width"), std::to_string(c.width));
        EXPECT_EQ(facts.stream("video", "height"), std::to_string(c.height));
    }
    // Looking at the first character tells an empty text, meaning not checked, from a real
    // expectation.
    if (*c.frameRate) {
        EXPECT_EQ(facts.stream("video", "r_frame_rate"), c.frameRate);
    }
    if (*c.aspect) {
        EXPECT_EQ(facts.stream("video", "display_aspect_ratio"), c.aspect);
    }
    if (c.sampleRate > 0) {
        EXPECT_EQ(facts.stream("audio", "sample_rate"), std::to_string(c.sampleRate));
    }
    if (c.channels > 0) {
        EXPECT_EQ(facts.stream("audio", "channels"), std::to_string(c.channels));
    }
    // Zero leaves the length unchecked. The tolerance is needed because sound is cut into whole
    // packets: an AAC packet of 1024 samples at 44100 Hz lasts about 23 ms, so a file seldom ends
    // exactly on the round figure.
    if (c.duration > 0) {
        EXPECT_NEAR(facts.duration(), c.duration, 0.1);
    }
    if (*c.tag) {
        EXPECT_EQ(facts.stream("video", "codec_tag_string"), c.tag);
    }
    if (*c.container) {
        EXPECT_EQ(facts.get("format.format_name"), c.container);
    }
    EXPECT_TRUE(fixtures::decodesCleanly(path));
}

// The row's name becomes both the test's name and part of its scratch folder, so it must be unique
// and made of letters, digits and underscores. Sizes, rates and lengths follow from the source,
// which is 320x240 at 25 fps with 44100 Hz stereo sound and lasts 2 s, unless the row changes
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputSettings,
    testing::Values(OutputCase{"letterboxed_h264_aac", ".mp4",
                               [](TInputOptions&, TOutputOptions& o) {
                                   o.VideoEncoderName = "libx264";
                                   o.VideoPresetName = "libx264-default";
                                   o.AudioEncoderName = "libfaac";
                                   o.FrameSizeText = "320x180";
                                   // Pads are added to the frame size, not taken out of it: 180 +
                                   // 30 + 30 gives the 240 lines expected below.
                                   o.PadTop = o.PadBottom = 30;
                                   o.AspectText = "1.33333333333333";
                                   o.FrameRateText = "15";
                                   o.VideoBitRate = 300000;
                                   o.AudioSampleRate = 22050;
                                   o.AudioChannelCount = 1;
                                   o.AudioBitRate = 64000;
                               },
                               "h264", "aac", 320, 240, "15/1", "4:3", 22050, 1, 2.0},
                    OutputCase{"divx_mp3_pal", ".avi",
                               [](TInputOptions&, TOutputOptions& o) {
                                   o.VideoEncoderName = "mpeg4";
                                   o.VideoFourCC = "DIVX";
                                   o.AudioEncoderName = "libmp3lame";
                                   o.FrameSizeText = "352x288";
                                   o.AspectText = "16:9";
                                   // Value 1 goes with 25/1 here and value 2 with 30000/1001 in
                                   // the next row. The source already runs at 25 fps, so it is the
                                   // next row that shows the rate being changed.
                                   o.TvNorm = 1;
                               },
                               "mpeg4", "mp3", 352, 288, "25/1", "16:9", 44100, 2, 2.0, "DIVX"},
                    OutputCase{"ntsc_rate", ".mp4", [](TInputOptions&, TOutputOptions& o) { o.TvNorm = 2; },
                               "h264", "aac", 320, 240, "30000/1001", "", 44100, 2, 2.0},
                    OutputCase{"flash_defaults", ".flv",
                               [](TInputOptions&, TOutputOptions& o) { o.AudioSampleRate = 22050; }, "flv1",
                               "mp3", 320, 240, "25/1", "", 22050, 2, 2.0},
                    OutputCase{"windows_media", ".wmv",
                               [](TInputOptions&, TOutputOptions& o) {
                                   o.VideoEncoderName = "wmv2";
                                   o.AudioEncoderName = "wmav2";
                               },
                               "wmv2", "wmav2", 320, 240, "", "", 44100, 2, 2.0},
                    OutputCase{"real_media", "_rv10.rm",
                               [](TInputOptions&, TOutputOptions& o) { o.VideoEncoderName = "rv10"; }, "rv10",
                               "ac3", 320, 240, "", "", 44100, 2, 0},
                    // 3GP's own AMR sound has no encoder in most builds; another codec the container takes stands in.
        OutputCase{"h263_3gp", ".3gp",
                   [](TInputOptions&, TOutputOptions& o) {
                       // The picture size is set along with the encoder because H.263 allows just
                       // a few fixed sizes. 176x144 is one of them and the source's 320x240 is
                       // not.
                       o.VideoEncoderName = "h263";
                       o.FrameSizeText = "176x144";
                       o.AudioChannelCount = 1;
                       o.AudioSampleRate = 8000;
                       o.AudioBitRate = 12200;
                   },
                   "h263", nullptr, 176, 144, "25/1", "", 8000, 1, 2.0},
        OutputCase{"mpeg1_program_stream", ".mpg", [](TInputOptions&, TOutputOptions& o) { o.VideoEncoderName = "mpeg1video"; },
                   "mpeg1video", "mp2", 320, 240, "25/1", "", 44100, 2, 0},
        OutputCase{"forced_container", ".bin",
                               [](TInputOptions&, TOutputOptions& o) {
                                   // The extension .bin says nothing about a container, so the
                                   // format name has to decide. The last column checks that it
                                   // did.
                                   o.ContainerFormat = "matroska";
                                   o.VideoEncoderName = "libx264";
                                   o.AudioEncoderName = "libfaac";
                               },
                               "h264", "aac", 320, 240, "25/1", "", 44100, 2, 2.0, "", "matroska,webm"},
                    OutputCase{"no_video", ".mp3",
                               [](TInputOptions&, TOutputOptions& o) { o.NoVideo = true; }, "", "mp3", 0, 0,
                               "", "", 44100, 2, 2.0},
                    OutputCase{"input_without_video", ".mp3",
                               [](TInputOptions& i, TOutputOptions&) { i.ExtraOptionsText = "vn=1"; }, "",
                               "mp3", 0, 0, "", "", 44100, 2, 2.0},
                    OutputCase{"crop_margins", ".mp4",
                               [](TInputOptions&, TOutputOptions& o) {
                                   // Extra options are key=value lines parted by CR LF. The
                                   // margins come off the source picture: 320 - 40 - 0 = 280 wide
                                   // and 240 - 20 - 20 = 200 high.
                                   o.ExtraOptionsText =
                                       "croptop=20\r\ncropbottom=20\r\ncropleft=40\r\ncropright=0\r\n";
                               },
                               "h264", "aac", 280, 200, "25/1", "", 44100, 2, 2.0},
                    OutputCase{"crop_then_scale_and_pad", ".mp4",
                               [](TInputOptions&, TOutputOptions& o) {
                                   // Three steps in a fixed order: cropping leaves 320x160,
                                   // scaling turns that into 240x100, and the pads bring it to 240
                                   // + 80 = 320 by 100 + 20 = 120. Padding before scaling would
                                   // give another size.
                                   o.ExtraOptionsText =
                                       "croptop=40\r\ncropbottom=40\r\ncropleft=0\r\ncropright=0\r\n";
                                   o.FrameSizeText = "240x100";
                                   o.PadLeft = o.PadRight = 40;
                                   o.PadTop = o.PadBottom = 10;
                                   o.AspectText = "4:3";
                               },
                               "h264", "aac", 320, 120, "25/1", "4:3", 44100, 2, 2.0},
                    OutputCase{"exact_clip", ".mp4",
                               [](TInputOptions&, TOutputOptions& o) {
                                   // A start set on the output side: from 0.5 s, one second of the
                                   // two-second source is kept.
                                   o.SeekStart = kSecond / 2;
                                   o.MaxDuration = kSecond;
                               },
                               "h264", "aac", 320, 240, "25/1", "", 44100, 2, 1.0},
                    OutputCase{"fast_clip", ".mp4",
                               [](TInputOptions& i, TOutputOptions& o) {
                                   // The start is set on the input here, while the length limit
                                   // stays on the output. From 1 s on, half a second is taken,
                                   // which must come out as 0.5 s and not be counted from the
                                   // start of the source.
                                   i.SeekStart = kSecond;
                                   o.MaxDuration = kSecond / 2;
                               },
                               "h264", "aac", 320, 240, "25/1", "", 44100, 2, 0.5}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A program that follows the user's locale (as a Qt application does) still gets its own decimal
// texts read as written: 29.97 fps and a decimal aspect, not a failure or a square picture.
TEST(Converter, DecimalTextsReadTheSameUnderACommaLocale) {
    // A parser that follows the locale would stop at the point and read 29 for the rate and 1 for
    // the aspect. The correct readings are 30000/1001 and 4:3, and the pads again make 180 lines
    // into 240.
    const std::string path = fixtures::scratchDir("comma-locale") + "/out.mp4";
    TOutputOptions o;
    o.FrameRateText = "29.97";
    o.FrameSizeText = "320x180";
    o.PadTop = o.PadBottom = 30;
    o.AspectText = "1.33333333333333";
    media::TerminateInfo end;
    {
        // The inner scope limits the comma locale to the conversion. The result is declared
        // outside it, so probing and comparing happen after the old locale is back.
        fixtures::CommaLocale locale;
        if (!locale.active())
            GTEST_SKIP() << "no comma-decimal locale: " << locale.why();
        end = convert(fixtures::videoClip(), path, o);
    }
    ASSERT_TRUE(end.Finished) << end.ErrorMessage;
    const auto facts = fixtures::ffprobe(path);
    EXPECT_EQ(facts.stream("video", "r_frame_rate"), "30000/1001");
    EXPECT_EQ(facts.stream("video", "display_aspect_ratio"), "4:3");
    EXPECT_EQ(facts.stream("video", "height"), "240");
}

TEST(Converter, ExactClipKeepsExactlyTheFramesInside) {
    const std::string path = fixtures::scratchDir("exact-clip-frames") + "/clip.avi";
    TOutputOptions o;
    o.VideoEncoderName = "mpeg4";
    o.NoVideo = false;
    // Pictures are 40 ms apart, and 300 ms falls between two of them. The first one inside is
    // number 8 at 320 ms and the last one before 1300 ms is number 32 at 1280 ms, so 32 - 8 + 1 =
    // 25 remain. A start rounded to a key frame would give another count.
    o.SeekStart = 300'000;
    o.MaxDuration = 1'000'000;
    ASSERT_TRUE(convert(fixtures::videoClip(), path, o).Finished);
    EXPECT_EQ(fixtures::countVideoFrames(path), 25);
}

TEST(Converter, VolumeScaleOf256LeavesTheLevel) {
    const std::string folder = fixtures::scratchDir("volume");
    double level[3];
    // The first run, with -1, supplies the reference level for the other two. FLAC is lossless, so
    // a difference between the files comes from the volume setting and not from the encoder.
    const int volumes[3] = {-1, 256, 64};
    for (int i = 0; i < 3; ++i) {
        TOutputOptions o;
        o.NoVideo = true;
        o.AudioEncoderName = "flac";
        o.AudioVolume = volumes[i];
        const std::string path = folder + "/v" + std::to_string(i) + ".flac";
        ASSERT_TRUE(convert(fixtures::audioOnly(), path, o).Finished);
        level[i] = fixtures::meanVolume(path);
    }
    EXPECT_NEAR(level[1], level[0], 0.2);
    // A quarter of the amplitude is 12 dB less.
    EXPECT_NEAR(level[2], level[0] - 12.04, 0.5);
}

TEST(Converter, SubtitlesAreCopiedUnlessRefused) {
    const std::string folder = fixtures::scratchDir("subtitles");
    std::ofstream(folder + "/s.srt") << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
    const std::string source = folder + "/with-subs.mkv";
    // Builds a Matroska source with the clip's streams and the text subtitle, all copied. The two
    // -map options are needed because ffmpeg would otherwise choose streams by its own rules.
    ASSERT_EQ(fixtures::run(std::string(FFMPEG_CLI) + " -nostdin -v error -y -i " +
                            fixtures::quote(fixtures::videoClip()) + " -i " +
                            fixtures::quote(folder + "/s.srt") + " -map 0 -map 1 -c copy " +
                            fixtures::quote(source)),
              0);
    for (bool refuse : {false, true}) {
        TOutputOptions o;
        o.NoSubtitles = refuse;
        const std::string path = folder + (refuse ? "/without.mkv" : "/with.mkv");
        ASSERT_TRUE(convert(source, path, o).Finished);
        // With NoSubtitles set there must be no subtitle stream, which the lookup reports as an
        // empty codec name.
        EXPECT_EQ(fixtures::ffprobe(path).stream("subtitle", "codec_name"), refuse ? "" : "subrip");
    }
}

TEST(Converter, JoinsThreePiecesByCopy) {
    const std::string folder = fixtures::scratchDir("join");
    // Three one-second pieces with equal formats, told apart by tones of 300, 500 and 700 Hz. At
    // 25 fps they hold 25 pictures each, so a complete join has 75 pictures and lasts 3 s.
    std::vector<std::string> pieces;
    for (int i = 0; i < 3; ++i)
        pieces.push_back(fixtures::make(
            "piece" + std::to_string(i) + ".mp4",
            "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=frequency=" +
                std::to_string(300 + 200 * i) +
                ":sample_rate=44100:duration=1 -ac 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a "
                "aac"));
    // The same pieces are joined twice, once by copying packets and once by encoding anew into
    // another container. Both ways must keep every picture.
    struct Join {
        const char* video;
        const char* audio;
        const char* file;
        const char* expectVideo;
    } joins[] = {{"copy", "copy", "/joined.mp4", "h264"}, {"mpeg4", "libmp3lame", "/joined.avi", "mpeg4"}};
    for (const auto& j : joins) {
        Converter c;
        Events e;
        e.attach(c);
        // The first piece comes in with the task itself, and AddInputFile appends the others to
        // that same task. JoinInputs is what makes them follow one another in the output.
        const int task = c.AddTask(pieces[0], {});
        ASSERT_GE(task, 0);
        ASSERT_TRUE(c.AddInputFile(task, pieces[1], {}));
        ASSERT_TRUE(c.AddInputFile(task, pieces[2], {}));
        TOutputOptions o;
        o.JoinInputs = true;
        o.VideoEncoderName = j.video;
        o.AudioEncoderName = j.audio;
        const std::string path = folder + j.file;
        ASSERT_TRUE(c.SetOutputFile(task, path, o));
        ASSERT_TRUE(c.StartTask());
        ASSERT_TRUE(e.waitEnd());
        ASSERT_TRUE(e.terminateOf(task)->Finished) << e.terminateOf(task)->ErrorMessage;
        const auto facts = fixtures::ffprobe(path);
        EXPECT_EQ(facts.stream("video", "codec_name"), j.expectVideo);
        EXPECT_NEAR(facts.duration(), 3.0, 0.1) << j.file;
        EXPECT_EQ(fixtures::countVideoFrames(path), 75) << j.file;
        EXPECT_TRUE(fixtures::decodesCleanly(path)) << j.file;
    }
}

TEST(Converter, PiecesItWroteJoinByCopyIntoOneFile) {
    // The merge flow: each source becomes a piece with the same settings, then the pieces are joined.
    const std::string folder = fixtures::scratchDir("merge");
    // The lengths are 2, 6 and 2 s, so the merged file must last 10 s and hold 50 + 150 + 50 = 250
    // pictures.
    const std::vector<std::string> sources = {fixtures::videoClip(), longerClip(), fixtures::videoClip()};
    Converter c;
    Events e;
    e.attach(c);
    // One set of options serves all three pieces. Equal codec, picture size and sound format are
    // what allow the later join by copy.
    TOutputOptions piece;
    piece.VideoEncoderName = "libx264";
    piece.VideoPresetName = "libx264-default";
    piece.AudioEncoderName = "libfaac";
    piece.FrameSizeText = "320x180";
    piece.PadTop = piece.PadBottom = 30;
    piece.AudioSampleRate = 48000;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const int task = c.AddTask(sources[i], {});
        // Task numbers must match the positions in sources, because the results are looked up by
        // that position below.
        ASSERT_EQ(task, int(i));
        ASSERT_TRUE(c.SetOutputFile(task, folder + "/Merge_Temp_(new_" + std::to_string(i) + ").mp4", piece));
    }
    ASSERT_TRUE(c.StartTask());
    ASSERT_TRUE(e.waitEnd());
    for (std::size_t i = 0; i < sources.size(); ++i)
        ASSERT_TRUE(e.terminateOf(int(i))->Finished);

    // Emptying the queue makes the join task number 0 again. The pieces stay on disk, since
    // clearing does not delete finished outputs.
    ASSERT_TRUE(c.ClearTasks());
    // A fresh Events is needed: the first one has already seen the end of a queue, so its
    // waitEnd() would return at once, before the join had run.
    Events joinEvents;
    joinEvents.attach(c);
    const int task = c.AddTask(folder + "/Merge_Temp_(new_0).mp4", {});
    ASSERT_EQ(task, 0);
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(c.AddInputFile(task, folder + "/Merge_Temp_(new_" + std::to_string(i) + ").mp4", {}));
    TOutputOptions join;
    join.JoinInputs = true;
    join.VideoEncoderName = join.AudioEncoderName = "copy";
    const std::string path = folder + "/merged_(new).mp4";
    ASSERT_TRUE(c.SetOutputFile(task, path, join));
    ASSERT_TRUE(c.StartTask());
    ASSERT_TRUE(joinEvents.waitEnd());
    ASSERT_TRUE(joinEvents.terminateOf(task)->Finished) << joinEvents.terminateOf(task)->ErrorMessage;

    const auto facts = fixtures::ffprobe(path);
    EXPECT_EQ(facts.stream("video", "height"), "240");
    EXPECT_EQ(facts.stream("audio", "sample_rate"), "48000");
    EXPECT_NEAR(facts.duration(), 10.0, 0.1);
    EXPECT_EQ(fixtures::countVideoFrames(path), 250);
    EXPECT_TRUE(fixtures::decodesCleanly(path));
}

TEST(Converter, RefusesToJoinByCopyWhatCannotFollowOneAnother) {
    const std::string folder = fixtures::scratchDir("join-misfit");
    // Same codecs, another picture size; then another sound format.
    const std::string small = fixtures::make(
        "small.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v libx264 -preset ultrafast "
                     "-pix_fmt yuv420p -c:a aac");
    const std::string mono = fixtures::make(
        "mono.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                    "sine=frequency=440:sample_rate=22050:duration=1 -ac 1 -c:v libx264 -preset ultrafast "
                    "-pix_fmt yuv420p -c:a aac");
    // The small clip differs in picture size and the mono clip in sample rate and channel count,
    // so neither can be appended by copy. The third case takes the small clip again but encodes
    // both streams, which removes the obstacle.
    struct Case {
        std::string second;
        const char* video;
        bool refused;
    } cases[] = {{small, "copy", true}, {mono, "copy", true}, {small, "libx264", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.second + " " + k.video);
        Converter c;
        const int task = c.AddTask(fixtures::videoClip(), {});
        ASSERT_GE(task, 0);
        ASSERT_TRUE(c.AddInputFile(task, k.second, {}));
        TOutputOptions o;
        o.JoinInputs = true;
        o.VideoEncoderName = k.video;
        o.AudioEncoderName = k.refused ? "copy" : "aac";
        const std::string path = folder + "/joined.mp4";
        // The misfit is found when the output is named, before anything starts. A refused call
        // must leave no reservation behind either, or the name would stay blocked for the next
        // case, which uses the same path.
        EXPECT_EQ(c.SetOutputFile(task, path, o), !k.refused);
        EXPECT_EQ(media::outputNameTaken(path), !k.refused)
            << "no name kept for a join that cannot be written";
        if (k.refused) {
            EXPECT_NE(c.LastErrorMessage().find("Cannot join by copy"), std::string::npos)
                << c.LastErrorMessage();
        }
        c.ClearTasks();
    }
}

// Queues a good task, one with an unknown encoder and a sound-only one, then checks the stream of
// events as well as the outcome. The failure in the middle must be reported for its own task and
// must not keep the third from running.
TEST(Converter, EventsComeInTaskOrderAndAFailedTaskDoesNotStopTheQueue) {
    const std::string folder = fixtures::scratchDir("events");
    Converter c;
    Events e;
    e.attach(c);
    c.SetProgressInterval(0);
    TOutputOptions good, bad;
    bad.VideoEncoderName = "nosuchencoder";
    ASSERT_EQ(c.AddTask(fixtures::videoClip(), {}), 0);
    ASSERT_TRUE(c.SetOutputFile(0, folder + "/a.mp4", good));
    ASSERT_EQ(c.AddTask(fixtures::videoClip(), {}), 1);
    // Naming the output succeeds even with an unknown encoder. The error appears when the task
    // runs, which is what puts a failure into the middle of the queue.
    ASSERT_TRUE(c.SetOutputFile(1, folder + "/b.mp4", bad));
    ASSERT_EQ(c.AddTask(fixtures::audioOnly(), {}), 2);
    TOutputOptions audio;
    audio.NoVideo = true;
    ASSERT_TRUE(c.SetOutputFile(2, folder + "/c.mp3", audio));
    EXPECT_EQ(c.QueuedTaskCount(), 3);
    ASSERT_TRUE(c.StartTask());
    ASSERT_TRUE(e.waitEnd());

    // One event for each of the three tasks, then the closing one with index -1.
    ASSERT_EQ(e.terminates.size(), 4u);
    EXPECT_EQ(e.terminates[0].TaskIndex, 0);
    EXPECT_TRUE(e.terminates[0].Finished);
    EXPECT_EQ(e.terminates[1].TaskIndex, 1);
    EXPECT_TRUE(e.terminates[1].Exception);
    EXPECT_FALSE(e.terminates[1].Finished);
    EXPECT_NE(e.terminates[1].ErrorMessage.find("nosuchencoder"), std::string::npos);
    EXPECT_EQ(e.terminates[2].TaskIndex, 2);
    EXPECT_TRUE(e.terminates[2].Finished);
    EXPECT_EQ(e.terminates[3].TaskIndex, -1);
    // The error of task 1 can still be read after task 2 has succeeded.
    EXPECT_NE(c.LastErrorMessage().find("nosuchencoder"), std::string::npos);
    EXPECT_FALSE(c.Working());

    // Progress of a task comes before its end, and reaches the task's length.
    int task = 0;
    // Walks through the recorded order with task as the lowest number still allowed to report
    // progress. After "terminate 0" it becomes 1, so a late "progress 0" would fail. The offsets
    // 10 and 9 are the lengths of "terminate " and "progress ". The closing event sets it back to
    // 0, which has no effect because nothing follows.
    for (const auto& ev : e.order) {
        if (ev.rfind("terminate ", 0) == 0)
            task = std::stoi(ev.substr(10)) + 1;
        else
            EXPECT_GE(std::stoi(ev.substr(9)), task) << ev;
    }
    std::int64_t last0 = 0;
    for (const auto& p : e.progress) {
        // The failed task must not report progress at all, since its encoder never opened.
        EXPECT_NE(p.TaskIndex, 1);
        EXPECT_NEAR(double(p.TotalDuration), 2.0 * kSecond, 0.05 * kSecond);
        // A tenth of a second is allowed past the end, as the last packet may reach beyond the
        // nominal length.
        EXPECT_LE(p.CurrentDuration, p.TotalDuration + kSecond / 10);
        if (p.TaskIndex == 0) {
            EXPECT_GE(p.CurrentDuration, last0);
            last0 = p.CurrentDuration;
        }
    }
    // For the two-second clip this asks that the last report reached at least 1.9 s, so progress
    // does not stop far short of the end.
    EXPECT_GE(last0, 19 * kSecond / 10);
    // Tasks that have run still count as queued until ClearTasks() removes them.
    EXPECT_EQ(c.QueuedTaskCount(), 3);
    EXPECT_TRUE(c.ClearTasks());
    EXPECT_EQ(c.QueuedTaskCount(), 0);
}

TEST(Converter, QueueOperations) {
    const std::string folder = fixtures::scratchDir("queue");
    Converter c;
    // Asking for a task that does not exist returns options with an empty path instead of failing.
    EXPECT_EQ(c.ReadOutputOptions(0).OutputPath, "");
    const int task = c.AddTask(fixtures::videoClip(), {});
    ASSERT_EQ(task, 0);
    // The loop starts at 1 because AddTask() already supplied the first input. After it the task
    // holds MaxInputs files, and the next one is refused with a message that names the limit, 20.
    for (int i = 1; i < Converter::MaxInputs; ++i)
        ASSERT_TRUE(c.AddInputFile(task, fixtures::videoClip(), {})) << i;
    EXPECT_FALSE(c.AddInputFile(task, fixtures::videoClip(), {}));
    EXPECT_NE(c.LastErrorMessage().find("20"), std::string::npos);

    TOutputOptions o;
    o.JobTag = 42;
    o.OutputExtension = ".mp4";
    const std::string path = folder + "/named_(new).mp4";
    ASSERT_TRUE(c.SetOutputFile(task, path, o));
    // The name is taken at once, though nothing is written yet.
    EXPECT_TRUE(media::outputNameTaken(path));
    EXPECT_FALSE(fs::exists(path));
    // The options come back as they were set, with OutputPath filled in from the path given to
    // SetOutputFile().
    EXPECT_EQ(c.ReadOutputOptions(task).JobTag, 42);
    EXPECT_EQ(c.ReadOutputOptions(task).OutputPath, path);

    // The folder is checked when the name is set, so a wrong path shows up before the queue
    // starts. The message carries the system's own text for the error.
    EXPECT_FALSE(c.SetOutputFile(task, folder + "/missing-folder/out.mp4", o));
    EXPECT_NE(c.LastErrorMessage().find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(c.AddInputFile(7, fixtures::videoClip(), {}));
    EXPECT_TRUE(c.RemoveTask(task));
    EXPECT_EQ(c.QueuedTaskCount(), 0);
}

// Pauses, stops or otherwise acts from the frame hook at a chosen frame, so the test does not depend on
// speed.
struct HookAction {
    Converter* c = nullptr;
    int atFrame = 10;
    std::function<void()> act;
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    bool acted = false;

    void attach(Converter& conv) {
        c = &conv;
        conv.SetOnCustomHook([this](media::CustomHookInfo& info) {
            std::lock_guard lock(m);
            ++frames;
            // The acted flag limits the action to one time, even if a later task in the queue
            // reaches the same frame number.
            if (info.FrameNumber == atFrame && !acted) {
                acted = true;
                // The action runs with m held, on the thread that delivers the frame. It must
                // therefore not call waitActed() or frameCount(), which lock the same mutex. It
                // must not wait for the conversion to end either, as the conversion is waiting for
                // the hook to return.
                act();
                cv.notify_all();
            }
        });
    }
    // Returns after act() has finished, not merely begun, because the hook keeps the mutex until
    // then.
    void waitActed() {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [this] { return acted; }));
    }
    int frameCount() {
        std::lock_guard lock(m);
        return frames;
    }
};

TEST(Converter, PauseHoldsTheWorkerAndResumeFinishes) {
    const std::string path = fixtures::scratchDir("pause") + "/out.mp4";
    Converter c;
    Events e;
    e.attach(c);
    HookAction hook;
    hook.act = [&] { c.PauseConversion(); };
    hook.attach(c);
    TOutputOptions o;
    o.FrameHookOn = true;
    ASSERT_GE(c.AddTask(longerClip(), {}), 0);
    ASSERT_TRUE(c.SetOutputFile(0, path, o));
    ASSERT_TRUE(c.StartTask());
    hook.waitActed();
    // The first sleep lets a frame already on its way pass through. The count taken after it must
    // then stay the same for 400 ms, many times what a frame of this size needs.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int held = hook.frameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(hook.frameCount(), held);
    EXPECT_TRUE(c.Paused());
    // A paused converter still counts as working, which is why clearing the queue and starting it
    // again are both refused until it has been resumed and has ended.
    EXPECT_TRUE(c.Working());
    EXPECT_FALSE(c.ClearTasks());
    EXPECT_FALSE(c.StartTask());
    c.ResumeConversion();
    ASSERT_TRUE(e.waitEnd());
    EXPECT_TRUE(e.terminateOf(0)->Finished);
    // All 150 pictures are there, so the pause neither dropped nor repeated one.
    EXPECT_EQ(fixtures::countVideoFrames(path), 150);
}

// Stops a queue of two tasks during the first, once from inside the hook and once from the test's
// thread. Both ways must close the first file properly and leave the second task untouched.
TEST(Converter, StopEndsTheQueueAndLeavesAPlayableFile) {
    for (bool fromHook : {true, false}) {
        const std::string folder = fixtures::scratchDir(fromHook ? "stop-hook" : "stop-wait");
        Converter c;
        Events e;
        e.attach(c);
        HookAction hook;
        // From the hook the stop is asked for without waiting, since a wait there would be for the
        // very thread that runs the hook. In the other case the hook pauses, so the task is
        // certainly unfinished when the test's thread stops it. That also shows that a stop gets
        // through to a paused conversion.
        hook.act = [&] {
            if (fromHook)
                c.StopConversion(false);
            else
                c.PauseConversion();
        };
        hook.attach(c);
        TOutputOptions o;
        o.FrameHookOn = true;
        ASSERT_GE(c.AddTask(longerClip(), {}), 0);
        ASSERT_TRUE(c.SetOutputFile(0, folder + "/first.mp4", o));
        ASSERT_GE(c.AddTask(longerClip(), {}), 0);
        ASSERT_TRUE(c.SetOutputFile(1, folder + "/second.mp4", o));
        ASSERT_TRUE(c.StartTask());
        hook.waitActed();
        if (!fromHook) {
            c.StopConversion(true);
            EXPECT_FALSE(c.Working());
        }
        ASSERT_TRUE(e.waitEnd());
        // The task that never ran sends no event: there is one for the stopped task and one for
        // the end of the queue.
        ASSERT_EQ(e.terminates.size(), 2u);
        EXPECT_EQ(e.terminates[0].TaskIndex, 0);
        // A stopped task is a third outcome: neither finished nor failed. TaskStopped() is what
        // tells it from the others, and it stays false for the task that never began.
        EXPECT_FALSE(e.terminates[0].Finished);
        EXPECT_FALSE(e.terminates[0].Exception);
        EXPECT_EQ(e.terminates[1].TaskIndex, -1);
        EXPECT_TRUE(c.TaskStopped(0));
        EXPECT_FALSE(c.TaskStopped(1));
        EXPECT_EQ(c.WrittenOutputFile(0), folder + "/first.mp4");
        EXPECT_EQ(c.WrittenOutputFile(1), "");
        // More than none and fewer than 150 shows that the file was cut short and still kept.
        const int frames = fixtures::countVideoFrames(folder + "/first.mp4");
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 150);
        EXPECT_TRUE(fixtures::decodesCleanly(folder + "/first.mp4"));
        EXPECT_FALSE(fs::exists(folder + "/second.mp4")) << "the task never run wrote nothing";
        EXPECT_FALSE(media::outputNameTaken(folder + "/second.mp4")) << "and its name is free again";
    }
}

// Reserved names leave no file however the queue ends; what the converter wrote for the user stays under its
// name; a failed task's part is deleted; nothing hidden is left; a file it did not write is never touched.
TEST(Converter, ReservedNamesLeaveNoFilesAndOthersAreNeverTouched) {
    const std::string folder = fixtures::scratchDir("reserved");
    // Lists the folder afresh at each call. Directory order is unspecified, so the names are
    // sorted before they are compared. Hidden files are listed too, which is how a forgotten part
    // would be noticed.
    auto names = [&folder] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> userOnly = {"mine.mp4"};
    std::ofstream(folder + "/mine.mp4") << "the user's own file";
    TOutputOptions o;

    // An existing file is refused, not overwritten; a name another task holds is refused too.
    {
        Converter c;
        // The second converter shows that reservations are shared between converters in the
        // process, not kept by each one for itself.
        Converter other;
        ASSERT_EQ(c.AddTask(fixtures::videoClip(), {}), 0);
        ASSERT_EQ(other.AddTask(fixtures::videoClip(), {}), 0);
        EXPECT_FALSE(c.SetOutputFile(0, folder + "/mine.mp4", o));
        EXPECT_NE(c.LastErrorMessage().find("already exists"), std::string::npos) << c.LastErrorMessage();
        // Setting the same name twice keeps the one reservation.
        ASSERT_TRUE(c.SetOutputFile(0, folder + "/a.mp4", o));
        ASSERT_TRUE(c.SetOutputFile(0, folder + "/a.mp4", o));
        EXPECT_FALSE(other.SetOutputFile(0, folder + "/a.mp4", o));
        EXPECT_NE(other.LastErrorMessage().find("is the output of another task"), std::string::npos)
            << other.LastErrorMessage();
        // A second name for the task frees the first.
        ASSERT_TRUE(c.SetOutputFile(0, folder + "/b.mp4", o));
        EXPECT_TRUE(other.SetOutputFile(0, folder + "/a.mp4", o));
        EXPECT_EQ(names(), userOnly) << "nothing is made before a task runs";
    }
    // Neither converter was started, so leaving the scope has to give up both names.
    EXPECT_FALSE(media::outputNameTaken(folder + "/a.mp4")) << "destroyed before it ran";
    EXPECT_FALSE(media::outputNameTaken(folder + "/b.mp4"));

    // Removing, clearing and releasing free the names of unstarted tasks.
    {
        Converter c;
        for (const char* name : {"r0.mp4", "r1.mp4", "r2.mp4"}) {
            const int task = c.AddTask(fixtures::videoClip(), {});
            ASSERT_GE(task, 0);
            ASSERT_TRUE(c.SetOutputFile(task, folder + "/" + name, o));
        }
        // Removing task 0 moves the others up: the task for r1.mp4 is now number 0, and
        // terminateOf(0) below refers to it.
        EXPECT_TRUE(c.RemoveTask(0));
        EXPECT_FALSE(media::outputNameTaken(folder + "/r0.mp4"));
        // Gives back the names but keeps the tasks with their output paths. That is why they can
        // still be started afterwards and write to r1.mp4 and r2.mp4.
        EXPECT_TRUE(c.ReleaseOutputFiles());
        EXPECT_EQ(c.QueuedTaskCount(), 2) << "the tasks stay";
        EXPECT_FALSE(media::outputNameTaken(folder + "/r1.mp4"));
        // Started later, a released task writes its output under its name.
        Events e;
        e.attach(c);
        ASSERT_TRUE(c.StartTask());
        ASSERT_TRUE(e.waitEnd());
        EXPECT_TRUE(e.terminateOf(0)->Finished);
        EXPECT_EQ(fixtures::countVideoFrames(folder + "/r1.mp4"), 50);
        EXPECT_TRUE(c.ClearTasks());
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"mine.mp4", "r1.mp4", "r2.mp4"}))
        << "finished outputs stay after clearing and destruction, with no part left";
    // Deleted so that the next listing shows just what the last part of the test leaves behind.
    for (const char* name : {"r1.mp4", "r2.mp4"})
        fs::remove(folder + "/" + name);

    // A failed task's part is deleted; the queue goes on.
    {
        Converter c;
        Events e;
        e.attach(c);
        TOutputOptions bad;
        bad.VideoEncoderName = "nosuchencoder";
        ASSERT_EQ(c.AddTask(fixtures::videoClip(), {}), 0);
        ASSERT_TRUE(c.SetOutputFile(0, folder + "/failed.mp4", bad));
        ASSERT_EQ(c.AddTask(fixtures::videoClip(), {}), 1);
        ASSERT_TRUE(c.SetOutputFile(1, folder + "/good.mp4", o));
        ASSERT_TRUE(c.StartTask());
        ASSERT_TRUE(e.waitEnd());
        EXPECT_TRUE(e.terminateOf(0)->Exception);
        EXPECT_TRUE(e.terminateOf(1)->Finished);
        // A failed task has no written file to report, so the path is empty.
        EXPECT_EQ(c.WrittenOutputFile(0), "");
        EXPECT_TRUE(e.logged("its unfinished output " + folder + "/failed.mp4 was deleted"));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"good.mp4", "mine.mp4"}));
    std::string text;
    std::getline(std::ifstream(folder + "/mine.mp4"), text);
    EXPECT_EQ(text, "the user's own file");
}

// While a task writes, its output's name holds nothing a player could open: the work goes into a hidden part.
// When someone takes the name meanwhile, the finished output takes the next free one and their file stays.
TEST(Converter, FinishedOutputNeverReplacesAFileThatTookItsName) {
    const std::string folder = fixtures::scratchDir("taken");
    const std::string name = folder + "/clip_(new).mp4";
    // With the first numbered name occupied as well, the next free one is clip_(new_2).mp4. A
    // search that stopped at the first candidate would run into this file.
    std::ofstream(folder + "/clip_(new_1).mp4") << "older";
    Converter c;
    Events e;
    e.attach(c);
    HookAction hook;
    bool partOnly = false;
    // Runs in the middle of the conversion. It first records that the work sits in the hidden part
    // and that the final name is still absent, then creates a file under that name. The order
    // matters, since the check would fail once the file is there.
    hook.act = [&] {
        partOnly = !fs::exists(name) && fs::exists(media::partPath(name));
        std::ofstream(name) << "someone's";
    };
    hook.attach(c);
    TOutputOptions o;
    o.FrameHookOn = true;
    ASSERT_GE(c.AddTask(longerClip(), {}), 0);
    ASSERT_TRUE(c.SetOutputFile(0, name, o));
    ASSERT_TRUE(c.StartTask());
    hook.waitActed();
    ASSERT_TRUE(e.waitEnd());
    EXPECT_TRUE(partOnly);
    EXPECT_TRUE(e.terminateOf(0)->Finished);
    const std::string next = folder + "/clip_(new_2).mp4";
    // The name really used is reported in both places, so a caller that reads the options
    // afterwards finds the file and not the planned path.
    EXPECT_EQ(c.WrittenOutputFile(0), next);
    EXPECT_EQ(c.ReadOutputOptions(0).OutputPath, next);
    EXPECT_TRUE(e.logged("was taken meanwhile"));
    EXPECT_EQ(fixtures::countVideoFrames(next), 150);
    for (const auto& [file, text] :
         {std::pair{name, "someone's"}, std::pair{folder + "/clip_(new_1).mp4", "older"}}) {
        std::string kept;
        std::getline(std::ifstream(file), kept);
        EXPECT_EQ(kept, text) << file;
    }
    EXPECT_FALSE(fs::exists(media::partPath(name)));
    // The file is removed before the check, so that a name still taken could be due to nothing but
    // a leftover reservation.
    fs::remove(name);
    EXPECT_FALSE(media::outputNameTaken(name)) << "the planned name is given back";
}

// A source that lacks what the output needs is refused in words that say what is missing, both before
// the run (CheckOutput) and by the task itself.
TEST(Converter, SaysWhatTheSourceLacks) {
    const std::string folder = fixtures::scratchDir("lacks");
    TOutputOptions soundOnly;
    soundOnly.NoVideo = true;
    TInputOptions noSound;
    // Leaves the sound out on the input side, which for the converter is the same as a source
    // without any.
    noSound.ExtraOptionsText = "an=1";
    // The first three rows each lack something in a different way: sound, picture, or both through
    // the options. The last two, with an empty message, show that the same sources convert when
    // asked for what they do have.
    const struct {
        std::string source;
        TInputOptions in;
        TOutputOptions out;
        std::string message;
    } cases[] = {
        {fixtures::redVideo(), {}, soundOnly, "\"red.mp4\" has no sound to convert with an audio profile"},
        {fixtures::audioOnly(),
         noSound,
         {},
         "\"tone.mp3\" has no picture to convert, and its sound is left out"},
        {fixtures::videoClip(), noSound, soundOnly,
         "\"clip.mp4\": both its picture and its sound are left out"},
        {fixtures::redVideo(), {}, {}, ""},
        {fixtures::audioOnly(), {}, soundOnly, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.empty() ? c.source : c.message);
        Converter conv;
        Events e;
        e.attach(conv);
        const int task = conv.AddTask(c.source, c.in);
        ASSERT_EQ(task, 0) << conv.LastErrorMessage();
        // An empty text means that nothing stands in the way. The same text must come back as the
        // task's error further down, so a user reads one wording before and after the run.
        EXPECT_EQ(conv.CheckOutput(task, c.out), c.message);
        const std::string path = folder + "/out" + std::to_string(n++) + (c.out.NoVideo ? ".mp3" : ".mkv");
        // Naming the output succeeds even for a source that cannot serve it. The refusal comes
        // from CheckOutput() beforehand or from the running task.
        ASSERT_TRUE(conv.SetOutputFile(task, path, c.out));
        ASSERT_TRUE(conv.StartTask());
        ASSERT_TRUE(e.waitEnd());
        if (c.message.empty()) {
            EXPECT_TRUE(e.terminateOf(task)->Finished) << e.terminateOf(task)->ErrorMessage;
        } else {
            EXPECT_TRUE(e.terminateOf(task)->Exception);
            EXPECT_EQ(e.terminateOf(task)->ErrorMessage, c.message);
            EXPECT_TRUE(e.logged("Task 0 failed: " + c.message));
            EXPECT_FALSE(fs::exists(path));
        }
    }
    EXPECT_EQ(Converter().CheckOutput(0, soundOnly), "There is no task 0");
}

TEST(Converter, FrameHookChangesTheEncodedPicture) {
    // Four ways for a hook to end. Update leaves the painted picture in force, while KeepDecoded
    // and Throw both discard it. StopHooking keeps the picture it was called with and ends the
    // calls, hence one call instead of 50.
    enum class Ending { Update, KeepDecoded, Throw, StopHooking };
    const struct {
        Ending ending;
        bool blue;
        int calls;
    } cases[] = {{Ending::Update, true, 50},
                 {Ending::KeepDecoded, false, 50},
                 {Ending::Throw, false, 50},
                 {Ending::StopHooking, true, 1}};
    for (const auto& hc : cases) {
        const std::string path = fixtures::scratchDir("hook-" + std::to_string(int(hc.ending))) + "/out.avi";
        Converter c;
        int frames = 0, width = 0, height = 0;
        c.SetOnCustomHook([&](media::CustomHookInfo& info) {
            ++frames;
            width = info.Width;
            height = info.Height;
            // Paints the left half blue. Rows start Stride bytes apart, which may be more than
            // Width * 3, and each pixel is three bytes in the order red, green, blue.
            for (int y = 0; y < info.Height; ++y)
                for (int x = 0; x < info.Width / 2; ++x) {
                    std::uint8_t* p = info.Pixels + y * info.Stride + x * 3;
                    p[0] = 0;
                    p[1] = 0;
                    p[2] = 255;
                }
            if (hc.ending == Ending::KeepDecoded)
                info.Update = false;
            if (hc.ending == Ending::Throw)
                throw std::runtime_error("boom");
            if (hc.ending == Ending::StopHooking)
                info.StopHooking = true;
        });
        TOutputOptions o;
        o.FrameHookOn = true;
        o.VideoEncoderName = "mpeg4";
        o.VideoBitRate = 2'000'000;
        o.FrameSizeText = "320x240";
        Events e;
        // The conversion must finish in all four cases: an exception from the hook is logged and
        // costs that picture its changes, not the task.
        ASSERT_TRUE(convert(fixtures::redVideo(), path, o, {}, &e, &c).Finished);
        EXPECT_EQ(frames, hc.calls);
        // The hook sees the decoded size, not the output size.
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 120);
        EXPECT_EQ(e.logged("Error occurs OnCustomHook: boom"), hc.ending == Ending::Throw);
        // The first picture is enough, and for StopHooking it is the one that was painted, as the
        // hook is not called again.
        const std::string rgb = fixtures::firstFrameRgb(path);
        ASSERT_EQ(rgb.size(), 320u * 240 * 3);
        // Finds a pixel in tightly packed RGB: at(40, 120) starts at byte (120 * 320 + 40) * 3 =
        // 115320. The output is twice as wide as the picture the hook saw, so x = 40 lies in the
        // painted half and x = 280 in the half left red.
        const auto at = [&](int x, int y) {
            return reinterpret_cast<const std::uint8_t*>(rgb.data()) + (y * 320 + x) * 3;
        };
        if (hc.blue) {
            EXPECT_GT(at(40, 120)[2], 200);
            EXPECT_LT(at(40, 120)[0], 60);
        } else {
            EXPECT_GT(at(40, 120)[0], 200);
            EXPECT_LT(at(40, 120)[2], 60);
        }
        EXPECT_GT(at(280, 120)[0], 200);
    }
}

TEST(Converter, PreviewShowsTheOutputPictureOnlyWhenAsked) {
    for (bool on : {true, false}) {
        const std::string path = fixtures::scratchDir(on ? "preview-on" : "preview-off") + "/out.mp4";
        Converter c;
        c.SetPreviewBitmap(on);
        int pictures = 0;
        media::RgbImage last;
        c.SetOnPreviewBitmap([&](const media::PreviewInfo& p) {
            ++pictures;
            last = p.Picture;
        });
        TOutputOptions o;
        o.FrameSizeText = "200x100";
        o.PadTop = o.PadBottom = 10;
        ASSERT_TRUE(convert(fixtures::redVideo(), path, o, {}, nullptr, &c).Finished);
        // The handler is set in both runs, so this shows that the switch alone keeps previews from
        // being made.
        if (!on) {
            EXPECT_EQ(pictures, 0);
            continue;
        }
        EXPECT_EQ(pictures, 50);
        // The preview has the finished picture's size with the pads included: 100 + 10 + 10 = 120
        // lines. Row 2 is thus in the upper pad and row 60 in the middle of the source picture.
        EXPECT_EQ(last.Width, 200);
        EXPECT_EQ(last.Height, 120);
        EXPECT_LT(last.pixel(100, 2)[0], 30);   // black pad
        EXPECT_GT(last.pixel(100, 60)[0], 200); // red picture
    }
}

TEST(Converter, PadsTakeThePadColour) {
    const std::string path = fixtures::scratchDir("pad-colour") + "/out.avi";
    TOutputOptions o;
    o.VideoEncoderName = "mpeg4";
    o.VideoBitRate = 2'000'000;
    o.FrameSizeText = "160x120";
    o.PadLeft = o.PadRight = 40;
    o.PadColour = 0x0000FF00; // green, as 0x00BBGGRR
    ASSERT_TRUE(convert(fixtures::redVideo(), path, o).Finished);
    const std::string rgb = fixtures::firstFrameRgb(path);
    ASSERT_EQ(rgb.size(), 240u * 120 * 3);
    const auto at = [&](int x, int y) {
        return reinterpret_cast<const std::uint8_t*>(rgb.data()) + (y * 240 + x) * 3;
    };
    // The picture is 40 + 160 + 40 = 240 wide. Column 10 lies in the left pad (0 to 39) and column
    // 230 in the right one (200 to 239), while column 120 below is in the middle of the red
    // source.
    for (int x : {10, 230}) {
        EXPECT_LT(at(x, 60)[0], 40) << x;
        EXPECT_GT(at(x, 60)[1], 200) << x;
    }
    EXPECT_GT(at(120, 60)[0], 200);
    EXPECT_LT(at(120, 60)[1], 40);
}

TEST(Converter, ThreadPrioritySetsTheWorkersScheduling) {
    // Steps from the test's own nice value, which `nice ctest` raises.
    const int base = getpriority(PRIO_PROCESS, 0);
    const struct {
        media::ThreadPriority priority;
        int policy;
        int step;
    } cases[] = {{media::ThreadPriority::Idle, SCHED_IDLE, 0},
                 {media::ThreadPriority::Lowest, SCHED_OTHER, 10},
                 {media::ThreadPriority::Lower, SCHED_OTHER, 5},
                 {media::ThreadPriority::Normal, SCHED_OTHER, 0}};
    for (const auto& pc : cases) {
        Converter c;
        c.SetThreadPriority(pc.priority);
        // Starting values that no thread can have: nice values run from -20 to 19, and no policy
        // is negative. A hook that was never called would therefore fail the comparison.
        int policy = -1, nice = -100;
        c.SetOnCustomHook([&](media::CustomHookInfo& info) {
            // The values are read inside the hook because they belong to a thread: 0 means the
            // calling thread for sched_getscheduler(), and Linux keeps a nice value for each
            // thread, found by its gettid().
            if (info.FrameNumber == 0) {
                policy = sched_getscheduler(0);
                nice = getpriority(PRIO_PROCESS, id_t(gettid()));
            }
        });
        TOutputOptions o;
        o.FrameHookOn = true;
        const std::string path =
            fixtures::scratchDir("priority-" + std::to_string(int(pc.priority))) + "/o.mp4";
        ASSERT_TRUE(convert(fixtures::redVideo(), path, o, {}, nullptr, &c).Finished);
        EXPECT_EQ(policy, pc.policy) << int(pc.priority);
        // Nice values end at 19. If the test itself runs at 12, the step of 10 gives 19 and not
        // 22.
        EXPECT_EQ(nice, std::min(19, base + pc.step)) << int(pc.priority);
    }
}

TEST(Converter, DamagedAndTruncatedInputsStillConvert) {
    const std::string folder = fixtures::scratchDir("damaged");
    // A transport stream is used because it consists of small packets with their own sync bytes,
    // so a reader can find its place again after damage and needs no index at the end of the file.
    const std::string ts =
        fixtures::make("clip.ts", "-i " + fixtures::quote(fixtures::videoClip()) + " -c copy");
    const auto size = fs::file_size(ts);
    const std::string damaged = folder + "/damaged.ts", truncated = folder + "/truncated.ts";
    fs::copy_file(ts, damaged);
    {
        // Opening for both reading and writing keeps the content; writing alone would empty the
        // file. The 4000 bytes replace about 21 packets of 188 bytes in the middle and leave the
        // size unchanged.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(size / 2);
        for (int i = 0; i < 4000; ++i)
            f.put(char(i * 37));
    }
    fs::copy_file(ts, truncated);
    fs::resize_file(truncated, size * 6 / 10);

    for (const std::string& input : {damaged, truncated}) {
        const std::string out = input + ".mp4";
        const auto end = convert(input, out, {});
        EXPECT_TRUE(end.Finished) << input << ": " << end.ErrorMessage;
        const int frames = fixtures::countVideoFrames(out);
        // The source has 50 pictures. Cutting at 60 % leaves roughly 30, so the limits of 20 and
        // 45 show that the usable part was converted and the missing part not made up. The damaged
        // file may lose some but must not gain any, hence below 51.
        EXPECT_GT(frames, 20) << input;
        EXPECT_LT(frames, input == truncated ? 45 : 51) << input;
        EXPECT_TRUE(fixtures::decodesCleanly(out)) << input;
    }
}

TEST(Converter, UnreadableInputsAreRefusedWithAReason) {
    const std::string folder = fixtures::scratchDir("unreadable");
    // Opening and closing the stream at once leaves a file of zero bytes.
    std::ofstream(folder + "/empty.mp4").close();
    std::ofstream(folder + "/letter.avi") << "Dear reader, this is not a video.\n";
    for (const std::string& path : {folder + "/empty.mp4", folder + "/letter.avi", folder + "/absent.mp4"}) {
        Converter c;
        // All three are turned away when added: the result is -1, the message names the path, and
        // no task is left in the queue.
        EXPECT_EQ(c.AddTask(path, {}), -1) << path;
        EXPECT_NE(c.LastErrorMessage().find(path), std::string::npos) << c.LastErrorMessage();
        EXPECT_EQ(c.QueuedTaskCount(), 0);
    }
}

TEST(Converter, ImpossibleSettingsFailTheTaskWithAClearError) {
    // Each row spoils one setting. The less obvious ones are H.263, which has no 320x240 picture
    // size, and the crop, where 200 + 200 = 400 columns are to come off a picture 320 wide. The
    // message column holds a word that the error must contain, so that it points to the setting at
    // fault.
    const struct {
        const char* name;
        std::function<void(TOutputOptions&)> set;
        const char* message;
    } cases[] = {
        {"size", [](TOutputOptions& o) { o.FrameSizeText = "wide"; }, "picture size"},
        {"rate", [](TOutputOptions& o) { o.FrameRateText = "fast"; }, "frame rate"},
        {"h263", [](TOutputOptions& o) { o.VideoEncoderName = "h263"; }, "h263"},
        {"crop", [](TOutputOptions& o) { o.ExtraOptionsText = "cropleft=200\r\ncropright=200"; }, "crop"},
        {"audio_in_video", [](TOutputOptions& o) { o.VideoEncoderName = "libmp3lame"; },
         "not a video encoder"},
        {"container", [](TOutputOptions& o) { o.ContainerFormat = "nosuchmuxer"; }, "nosuchmuxer"},
    };
    for (const auto& ic : cases) {
        TOutputOptions o;
        ic.set(o);
        const std::string path = fixtures::scratchDir(std::string("impossible-") + ic.name) + "/out.avi";
        // The task is accepted and started with these options. They fail when it runs, so the
        // error arrives in the terminate event.
        const auto end = convert(fixtures::videoClip(), path, o);
        EXPECT_TRUE(end.Exception) << ic.name;
        EXPECT_FALSE(end.Finished) << ic.name;
        EXPECT_NE(end.ErrorMessage.find(ic.message), std::string::npos)
            << ic.name << ": " << end.ErrorMessage;
    }
}

namespace {

// Keys of a stream's facts that would turn the picture once more when played.
std::vector<std::string> turnFacts(const fixtures::ProbeFacts& facts) {
    // rfind() with position 0 tests for a prefix and so keeps to the first stream. The values are
    // stored along with the keys, so comparing two lists compares the angles as well. An empty
    // list means that a player shows the pixels as they are stored.
    std::vector<std::string> found;
    for (const auto& [key, value] : facts.values)
        if (key.rfind("streams.stream.0.", 0) == 0 &&
            (key.find("displaymatrix") != std::string::npos || key.find("rotation") != std::string::npos ||
             key.find("tags.rotate") != std::string::npos))
            found.push_back(key + "=" + value);
    return found;
}

// 2 s, 320x240 MPEG-4 in AVI, interlaced top field first: the container says nothing of the fields, the
// decoder marks every picture.
std::string interlacedAvi() {
    // Starts with 100 pictures at 50 fps. tinterlace weaves each pair into the two fields of one
    // picture, which leaves 50 at 25 fps whose lines come from different moments.
    return fixtures::make("interlaced.avi", "-f lavfi -i testsrc2=size=320x240:rate=50:duration=2 -vf "
                                            "tinterlace=mode=interleave_top,fieldorder=tff -c:v mpeg4 -flags "
                                            "+ildct+ilme -q:v 3");
}

} // namespace

TEST(Converter, CopiedRotatedVideoKeepsItsTurn) {
    const std::string source = fixtures::rotatedClip(90);
    const std::string path = fixtures::scratchDir("rotated-copy") + "/copy.mp4";
    TOutputOptions o;
    o.VideoEncoderName = "copy";
    ASSERT_TRUE(convert(source, path, o).Finished);
    const auto facts = fixtures::ffprobe(path);
    // A copy cannot turn pixels, so the stored picture stays 96 wide. The turn noted in the file
    // makes it 160 by 96 when shown, which is what the frames below are compared at.
    EXPECT_EQ(facts.stream("video", "width"), "96");
    EXPECT_EQ(turnFacts(facts), turnFacts(fixtures::ffprobe(source)));
    const fixtures::Picture shown = fixtures::shownFrame(path), original = fixtures::shownFrame(source);
    ASSERT_EQ(shown.width, 160);
    EXPECT_EQ(fixtures::cornerColours(shown, 0, 0, 160, 96),
              fixtures::cornerColours(original, 0, 0, 160, 96));
}

// The hook paints the picture as it is shown, and what it paints stays where it painted it.
TEST(Converter, FrameHookSeesARotatedSourceUpright) {
    const std::string source = fixtures::rotatedClip(90);
    const std::string path = fixtures::scratchDir("rotated-hook") + "/out.avi";
    Converter c;
    int width = 0, height = 0, frames = 0;
    c.SetOnCustomHook([&](media::CustomHookInfo& info) {
        ++frames;
        width = info.Width;
        height = info.Height;
        // Paints a blue stripe 16 columns wide down the left edge of the picture. Had the hook
        // been given the sideways picture, the stripe would end up along another edge.
        for (int y = 0; y < info.Height; ++y)
            for (int x = 0; x < 16; ++x) {
                std::uint8_t* p = info.Pixels + y * info.Stride + x * 3;
                p[0] = p[1] = 0;
                p[2] = 255;
            }
    });
    TOutputOptions o;
    o.FrameHookOn = true;
    o.VideoEncoderName = "mpeg4";
    o.VideoBitRate = 2'000'000;
    ASSERT_TRUE(convert(source, path, o, {}, nullptr, &c).Finished);
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(width, 160);
    EXPECT_EQ(height, 96);
    // The pixels were turned before encoding, so a turn noted in the output as well would make
    // players rotate the picture a second time.
    EXPECT_TRUE(turnFacts(fixtures::ffprobe(path)).empty());
    const fixtures::Picture out = fixtures::shownFrame(path);
    ASSERT_EQ(out.width, 160);
    ASSERT_EQ(out.height, 96);
    // This point is half way down and well inside the 16 painted columns, away from the stripe's
    // edge, where compression blurs the colours.
    const unsigned char* painted = out.at(6, 48);
    EXPECT_GT(painted[2], 200);
    EXPECT_LT(painted[0], 60);
    // The right half is the source as shown.
    const std::string corners = fixtures::cornerColours(fixtures::shownFrame(source), 0, 0, 160, 96);
    const std::string converted = fixtures::cornerColours(out, 0, 0, 160, 96);
    // Characters 1 and 3 belong to the right-hand corners. The left-hand ones are covered by the
    // blue stripe and cannot match the source.
    EXPECT_EQ(converted.substr(1, 1), corners.substr(1, 1));
    EXPECT_EQ(converted.substr(3, 1), corners.substr(3, 1));
}

// Fields that only the decoder reports are found on the first picture, with or without the frame hook.
TEST(Converter, PicturesMarkedInterlacedAreDeinterlaced) {
    const std::string source = interlacedAvi();
    const auto before = fixtures::detectInterlacing(source);
    // Checks the source before the converter: if it showed no combing, the comparison at the end
    // would pass without anything having been deinterlaced.
    ASSERT_EQ(before.total, 50);
    ASSERT_LT(before.progressive, 5) << "the fixture shows no combing";
    for (bool hook : {false, true}) {
        SCOPED_TRACE(hook ? "with the frame hook" : "without the frame hook");
        const std::string path =
            fixtures::scratchDir(hook ? "interlaced-hook" : "interlaced-plain") + "/out.avi";
        Converter c;
        int hooked = 0;
        // The handler is set in both runs, but without FrameHookOn it must not be called, which
        // the count of 0 below confirms.
        c.SetOnCustomHook([&](media::CustomHookInfo&) { ++hooked; });
        TOutputOptions o;
        o.FrameHookOn = hook;
        o.VideoEncoderName = "mpeg4";
        o.VideoBitRate = 3'000'000;
        Events e;
        ASSERT_TRUE(convert(source, path, o, {}, &e, &c).Finished);
        EXPECT_TRUE(e.logged("interlaced (top field first): deinterlaced"));
        // One picture comes out for each that goes in. Deinterlacing that made a picture from each
        // field would give 100.
        EXPECT_EQ(fixtures::countVideoFrames(path), 50);
        EXPECT_EQ(hooked, hook ? 50 : 0);
        const auto after = fixtures::detectInterlacing(path);
        EXPECT_EQ(after.total, 50);
        // Integer form of "at least nine tenths": with 50 pictures, 45 or more must be seen as
        // progressive. The margin is there because the detection judges by content and may misread
        // a few.
        EXPECT_GE(after.progressive * 10, after.total * 9) << after.progressive << " of " << after.total;
    }
}
