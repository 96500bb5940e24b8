/*
 * Runs whole conversions under a byte limit or with loudness levelling and judges the file on
 * disk, along with the log lines and progress reports gathered by Events. One test needs no
 * encoder: it feeds the budget calculation directly and checks its sums. The others pass a
 * generated clip and TOutputOptions to a converter, then look at size, duration, streams or
 * measured loudness. Tests about pass files call passFolder before converting, because it
 * redirects TMPDIR for the whole process, and afterwards expect that folder to be empty.
 */
#include "ConvertRun.h"
#include "MediaFixtures.h"

#include "media/SizeFit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// 6 s of a noisy picture (hard to compress) with pink noise at about -35 LUFS.
std::string noisyClip() {
    return fixtures::make("noisy-6s.mkv", "-f lavfi -i testsrc2=s=320x240:r=25:d=6,noise=alls=25:allf=t "
                                          "-f lavfi -i anoisesrc=d=6:c=pink:a=0.02 -c:v libx264 -preset "
                                          "ultrafast -crf 18 -c:a flac -shortest");
}

// A loud one for the loudness: pink noise at about -8 LUFS.
std::string loudClip() {
    return fixtures::make("loud-4s.mkv",
                          "-f lavfi -i color=c=gray:s=160x120:r=25:d=4 -f lavfi -i "
                          "anoisesrc=d=4:c=pink:a=0.9 -c:v libx264 -preset ultrafast -c:a flac "
                          "-shortest");
}

// Integrated loudness and true peak as FFmpeg's ebur128 filter measures them.
struct Loudness {
    double integrated = 0;
    double peak = 0;
};
// The number after `label` (and any spaces) in `text`, when there is one.
std::optional<double> numberAfter(const std::string& text, const std::string& label) {
    // Takes the first match only and is case-sensitive, so the caller has to cut the text down to
    // the part it means. strtod skips the blanks after the label itself: "I:   -16.1 LUFS" gives
    // -16.1.
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // strtod leaves `end` at `start` when it read no number, which tells a missing value from a
    // real 0.
    if (end == start)
        return std::nullopt;
    return value;
}

Loudness measure(const std::string& path) {
    std::string out;
    fixtures::run(std::string(FFMPEG_CLI) + " -nostdin -nostats -i " + fixtures::quote(path) +
                      " -map 0:a -af ebur128=peak=true -f null - 2>&1",
                  &out);
    // ebur128 also logs running values with the same labels, so only the text from the last
    // "Summary:" on counts. If that word is missing, rfind gives npos, the minimum turns it into
    // the text's length, and substr returns an empty string instead of throwing.
    const std::string summary = out.substr(std::min(out.size(), out.rfind("Summary:")));
    Loudness l;
    // A value that isn't found stays 0. That fails the loudness test rather than passing it, as 0
    // is neither near -16 nor at most -1.
    if (const std::optional<double> i = numberAfter(summary, "I:"))
        l.integrated = *i;
    // The summary's heading "True peak:" has a small p, so the match is the value line below it.
    if (const std::optional<double> peak = numberAfter(summary, "Peak:"))
        l.peak = *peak;
    return l;
}

// The pass files go to a temporary folder of the test's own, so that what is left there shows.
std::string passFolder(const std::string& name) {
    const std::string dir = fixtures::scratchDir(name + "-tmp");
    // The final 1 overwrites an earlier value. The setting outlives the test that made it, until
    // the next call here.
    setenv("TMPDIR", dir.c_str(), 1);
    return dir;
}

} // namespace

TEST(SizeFit, BudgetLeavesThePictureWhatTheRestDoesNotTake) {
    struct Case {
        const char* container;
        // Bytes, microseconds and bits per second. For the first case the sound takes 128000 * 10
        // / 8 = 160000 of 2000000 bytes, so the picture has plenty left. In the fourth it takes
        // 960000 of 1000000 bytes over 60 s, which leaves the picture only some 5 kbit/s, too
        // little to count as fitting.
        std::int64_t limit, duration, audio;
        bool video;
        bool fits;
    };
    const Case cases[] = {
        {"mp4", 2000000, 10000000, 128000, true, true},
        {"matroska", 5000000, 60000000, 256000, true, true},
        {"mpegts", 3000000, 30000000, 128000, true, true},
        {"mp4", 1000000, 60000000, 128000, true, false},
        {"ipod", 1000000, 30000000, 192000, false, true},
        {"ipod", 500000, 30000000, 192000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " " + std::to_string(c.limit));
        media::SizeBudgetInput in;
        in.container = c.container;
        in.limit = c.limit;
        in.duration = c.duration;
        in.audioBitRate = c.audio;
        in.audioPackets = 43;
        in.video = c.video;
        const media::SizeBudget b = sizeBudget(in);
        // `smallest` is compared with the limit in both directions: a limit that fits must not be
        // refused, and one that doesn't must be.
        EXPECT_EQ(b.smallest <= c.limit, c.fits);
        EXPECT_GT(b.smallest, b.fixedBytes);
        if (c.video && c.fits) {
            // What the picture is given and what the rest takes stay under the limit.
            const double planned = double(b.videoBitRate) * double(c.duration) / 8e6 + double(b.fixedBytes);
            EXPECT_LE(planned, double(c.limit));
            // The lower bound catches a budget that wastes room: for the first case the plan has
            // to lie between 1800000 and 2000000 bytes.
            EXPECT_GE(planned, 0.9 * double(c.limit));
        }
        // The smallest size given is one that works.
        in.limit = b.smallest;
        // Feeds the answer back in as the limit. Without a picture there is no video rate to look
        // at, so those cases pass here.
        EXPECT_TRUE(!c.video || sizeBudget(in).videoBitRate > 0);
    }
    // Megabytes are decimal, 1000000 bytes each. A pass number above the planned count is labelled
    // as a smaller retry instead of "of 2".
    EXPECT_EQ(media::megabytesText(25000000), "25.00 MB");
    EXPECT_EQ(media::passName(1, 2), "Pass 1 of 2");
    EXPECT_EQ(media::passName(3, 2), "Pass 3 (smaller)");
}

struct FitCase {
    // Becomes part of the test's name and of its folder names, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    const char* ext;
    const char* video;
    const char* audio;
    std::int64_t limit;
};

// The parametrised tests are registered as Encoders/FitToSize, which keeps them apart from the
// plain FitToSize tests further down.
class FitToSize : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitToSize, OutputStaysUnderTheLimitInTwoPasses) {
    const FitCase& c = GetParam();
    // Has to come before the conversion, so that TMPDIR already points at the folder checked at
    // the end.
    const std::string tmp = passFolder(c.name);
    const std::string out = fixtures::scratchDir(std::string("fit-") + c.name) + "/out" + c.ext;
    TOutputOptions o;
    o.VideoEncoderName = c.video;
    o.AudioEncoderName = c.audio;
    o.AudioBitRate = 64000;
    o.SizeLimit = c.limit;
    Events e;
    const media::TerminateInfo t = convert(noisyClip(), out, o, {}, &e);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const auto size = std::int64_t(fs::file_size(out));
    EXPECT_LE(size, c.limit);
    // An output far below the limit would be wasted quality: with 700000 the file must have at
    // least 560000 bytes. The noisy source makes sure there is enough detail to spend them on.
    EXPECT_GE(size, c.limit * 8 / 10);
    const fixtures::ProbeFacts facts = fixtures::ffprobe(out);
    EXPECT_NEAR(facts.duration(), 6.0, 0.3);
    EXPECT_FALSE(facts.stream("audio", "codec_name").empty());
    EXPECT_TRUE(e.logged("Pass 1 of 2"));
    EXPECT_TRUE(e.logged("Pass 2 of 2"));
    // The bar counts both passes: the second starts where the first ended.
    bool secondPassHalfway = false;
    for (const media::ProgressInfo& p : e.progress)
        if (p.Pass == 2 && p.TotalDuration > 0)
            secondPassHalfway = secondPassHalfway || p.CurrentDuration >= p.TotalDuration / 2;
    EXPECT_TRUE(secondPassHalfway);
    EXPECT_TRUE(fs::is_empty(tmp)) << "pass files left in " << tmp;
}

INSTANTIATE_TEST_SUITE_P(Encoders, FitToSize,
                         ::testing::Values(FitCase{"x264", ".mp4", "libx264", "aac", 700000},
                                           FitCase{"mpeg4", ".avi", "mpeg4", "libmp3lame", 700000},
                                           FitCase{"vp8", ".webm", "libvpx", "libvorbis", 700000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both converters run in one process and share one TMPDIR, so pass files with equal names would
// overwrite each other or be deleted by the wrong run.
TEST(FitToSize, TwoRunsAtOnceKeepTheirOwnPassFiles) {
    const std::string tmp = passFolder("fit-twice");
    const std::string dir = fixtures::scratchDir("fit-twice");
    TOutputOptions o;
    o.VideoEncoderName = "libx264";
    o.AudioBitRate = 64000;
    o.SizeLimit = 600000;
    Converter a, b;
    Events ea, eb;
    ea.attach(a);
    eb.attach(b);
    for (auto [c, name] : {std::pair{&a, "/a.mp4"}, std::pair{&b, "/b.mp4"}}) {
        const int task = c->AddTask(noisyClip(), {});
        ASSERT_TRUE(c->SetOutputFile(task, dir + name, o));
    }
    // Both are started before either is waited for; waiting in between would run them one after
    // the other and prove nothing about sharing.
    ASSERT_TRUE(a.StartTask());
    ASSERT_TRUE(b.StartTask());
    ASSERT_TRUE(ea.waitEnd() && eb.waitEnd());
    for (const char* name : {"/a.mp4", "/b.mp4"}) {
        ASSERT_TRUE(fs::exists(dir + name)) << name;
        EXPECT_LE(std::int64_t(fs::file_size(dir + name)), o.SizeLimit);
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

TEST(FitToSize, LimitTooSmallForTheSoundIsRefusedWithTheSmallestThatWorks) {
    const std::string out = fixtures::scratchDir("fit-small") + "/out.mp4";
    TOutputOptions o;
    o.VideoEncoderName = "libx264";
    o.AudioBitRate = 128000;
    // The sound alone needs 128000 * 6 / 8 = 96000 bytes, almost twice this limit, so no video
    // rate could make it fit.
    o.SizeLimit = 50000;
    Events e;
    const media::TerminateInfo t = convert(noisyClip(), out, o, {}, &e);
    EXPECT_TRUE(t.Exception);
    EXPECT_NE(t.ErrorMessage.find("The size limit of 0.05 MB is too small"), std::string::npos)
        << t.ErrorMessage;
    const std::optional<double> smallest = numberAfter(t.ErrorMessage, "can work is ");
    ASSERT_TRUE(smallest) << t.ErrorMessage;
    EXPECT_FALSE(fs::exists(out));
    // The refusal has to come before the second pass, not after a full encode that turned out too
    // large.
    EXPECT_FALSE(e.logged("Pass 2 of 2"));
    // The size it names is one that works.
    o.SizeLimit = std::int64_t(*smallest * 1e6);
    const std::string again = fixtures::scratchDir("fit-small-again") + "/out.mp4";
    const media::TerminateInfo ok = convert(noisyClip(), again, o);
    ASSERT_TRUE(ok.Finished) << ok.ErrorMessage;
    EXPECT_LE(std::int64_t(fs::file_size(again)), o.SizeLimit);
}

TEST(FitToSize, AnOutputThatCannotBeMadeSmallEnoughIsNotKept) {
    // DV has one fixed bit rate: every encode misses the limit.
    const std::string out = fixtures::scratchDir("fit-dv") + "/out.avi";
    TOutputOptions o;
    o.VideoEncoderName = "dvvideo";
    // DV accepts only a few fixed formats, so picture size, frame rate and sample rate are set to
    // one it takes. A frame of this kind has 144000 bytes, and 150 frames make about 21.6 MB
    // against a limit of 3 MB.
    o.FrameSizeText = "720x576";
    o.FrameRateText = "25";
    o.AudioEncoderName = "pcm_s16le";
    o.AudioSampleRate = 48000;
    o.SizeLimit = 3000000;
    Events e;
    const media::TerminateInfo t = convert(noisyClip(), out, o, {}, &e);
    EXPECT_TRUE(t.Exception);
    EXPECT_NE(t.ErrorMessage.find("above the size limit of 3.00 MB"), std::string::npos) << t.ErrorMessage;
    // The label shows that a retry followed a single planned pass, since a second pass that was
    // planned would read "Pass 2 of 2".
    EXPECT_TRUE(e.logged("Pass 2 (smaller)"));
    EXPECT_FALSE(fs::exists(out));
    // An empty folder also rules out a partial output under another name.
    EXPECT_TRUE(fs::is_empty(fs::path(out).parent_path()));
}

TEST(FitToSize, StopInTheFirstPassLeavesNothing) {
    const std::string out = fixtures::scratchDir("fit-stop") + "/out.mp4";
    TOutputOptions o;
    o.VideoEncoderName = "libx264";
    o.SizeLimit = 700000;
    Converter c;
    Events e;
    e.attach(c);
    c.SetOnProgress([&](const media::ProgressInfo& p) {
        // Waits for a position above 0, so the stop arrives while the first pass is at work and
        // not before it begins. Later reports may repeat the call.
        if (p.Pass == 1 && p.CurrentDuration > 0)
            c.StopConversion(false);
    });
    // No pause between reports, so that this short clip doesn't get through its first pass before
    // one arrives.
    c.SetProgressInterval(0);
    const int task = c.AddTask(noisyClip(), {});
    ASSERT_TRUE(c.SetOutputFile(task, out, o));
    ASSERT_TRUE(c.StartTask());
    ASSERT_TRUE(e.waitEnd());
    EXPECT_TRUE(c.TaskStopped(task));
    EXPECT_TRUE(fs::is_empty(fs::path(out).parent_path()));
}

struct LoudCase {
    const char* name;
    // A function instead of a path: the clip is made when the test runs, not while the test list
    // is being built.
    std::string (*source)();
};

class Normalize : public ::testing::TestWithParam<LoudCase> {};

TEST_P(Normalize, SoundComesOutAtMinus16Lufs) {
    const std::string source = GetParam().source();
    const std::string out = fixtures::scratchDir(std::string("loud-") + GetParam().name) + "/out.mp4";
    TOutputOptions o;
    o.VideoEncoderName = "libx264";
    o.AudioEncoderName = "aac";
    o.AudioBitRate = 128000;
    // The two sources lie on either side of the target: the quiet one has to rise by about 19 LU
    // and the loud one to fall by about 8.
    o.NormalizeLoudness = true;
    Events e;
    const media::TerminateInfo t = convert(source, out, o, {}, &e);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    EXPECT_TRUE(e.logged("LUFS"));
    const Loudness l = measure(out);
    EXPECT_NEAR(l.integrated, -16.0, 1.0);
    // The encoder's own rounding may add a little to the peak loudnorm kept.
    EXPECT_LE(l.peak, -1.0);
    // Levelling must not cut or lengthen the sound, so the duration is compared with the source's
    // own, about 6 s or 4 s.
    EXPECT_NEAR(fixtures::ffprobe(out).duration(), fixtures::ffprobe(source).duration(), 0.2);
}

INSTANTIATE_TEST_SUITE_P(Sources, Normalize,
                         ::testing::Values(LoudCase{"quiet", noisyClip}, LoudCase{"loud", loudClip}),
                         [](const auto& info) { return std::string(info.param.name); });
