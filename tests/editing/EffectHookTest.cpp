/*
 * Sends small generated clips through a real conversion with the effect hook installed, then
 * measures the colour of the first frame written. convertThrough starts the run and blocks until
 * it reports its end, while the converter hands each picture to a lambda that passes it on to the
 * hook with a job tree, a film clip and an effect state. The job tag in the output options selects
 * the job in that tree, and a run tag of 0 leaves the picture alone. The last test reads the film
 * clip directly, without a converter.
 */
#include "editing/EffectHook.h"
#include "MediaFixtures.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "media/Probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

std::string greyVideo() {
    return fixtures::make("grey.mp4",
                          "-f lavfi -i color=c=0x808080:size=160x120:rate=25:duration=1 -c:v libx264 "
                          "-preset ultrafast -pix_fmt yuv420p");
}

// Five frames, each a grey of its own: luma 20, 70, 120, 170, 220.
std::string steppedClip() {
    return fixtures::make("stepped.avi",
                          "-f lavfi -i color=c=black:size=32x32:rate=5:duration=1,"
                          "geq=lum='20+50*N':cb=128:cr=128 -c:v mpeg4 -q:v 1 -pix_fmt yuv420p");
}

// Converts the source through the hook to an MPEG-4 AVI and returns the output path, or "" on failure.
std::string convertThrough(const std::string& source, const std::string& name, int jobTag,
                           const std::function<void(media::CustomHookInfo&, const media::Converter&)>& hook) {
    const std::string path = fixtures::scratchDir(name) + "/out.avi";
    media::Converter c;
    // Guards the two flags below, which the terminate callback sets while this function waits for
    // them.
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, finished = false;
    c.SetOnTerminate([&](const media::TerminateInfo& t) {
        // The callback reports two things: a task index of 0 or more tells how that task went, a
        // negative one that the whole run is over. The wait is for the second, so the file is
        // complete when it is read.
        std::lock_guard lock(m);
        if (t.TaskIndex >= 0)
            finished = t.Finished;
        else
            ended = true;
        cv.notify_all();
    });
    // The converter is passed along because the effect hook asks for it besides the picture.
    c.SetOnCustomHook([&](media::CustomHookInfo& info) { hook(info, c); });
    const int task = c.AddTask(source, {});
    if (task < 0)
        return {};
    media::TOutputOptions o;
    o.FrameHookOn = true;
    o.VideoEncoderName = "mpeg4";
    o.VideoBitRate = 4'000'000;
    // The key by which the hook finds the job in the tree; it is compared with JobID.
    o.JobTag = jobTag;
    if (!c.SetOutputFile(task, path, o) || !c.StartTask())
        return {};
    std::unique_lock lock(m);
    // The predicate is tested before sleeping too, so a run that ended before this line is not
    // missed. A timeout and a task that did not finish both give the empty path.
    if (!cv.wait_for(lock, std::chrono::seconds(120), [&] { return ended; }) || !finished)
        return {};
    return path;
}

double meanOf(const std::string& rgb, int width, int x0, int x1, int y0, int y1, int channel) {
    double sum = 0;
    // The ranges exclude x1 and y1 and must not be empty, since the sum is divided by their area.
    // The cast matters where char is signed: a level of 178 would otherwise count as -78.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += static_cast<unsigned char>(rgb[(std::size_t(y) * width + x) * 3 + channel]);
    return sum / ((x1 - x0) * (y1 - y0));
}

TTree job(int id) {
    TTree r;
    r.JobID = id;
    r.HasVideo = true;
    return r;
}

// A grey source (128) with Brightness 100 on the left half: 128 becomes 178 there, the right half stays.
TEST(EffectHook, AppliesTheJobOfTheTaskWhileARunIsActive) {
    const struct {
        const char* name;
        int tag;
        int jobTag;
        bool effectOn;
        bool wholeFrame;
        bool leftBright, rightBright;
    } cases[] = {{"region", 1, 7, true, false, true, false},
                 {"whole frame", 1, 7, true, true, true, true},
                 {"no run", 0, 7, true, false, false, false},
                 {"effects off", 1, 7, false, false, false, false},
                 {"no such job", 1, 8, true, false, false, false}};
    for (const auto& c : cases) {
        JobTree tree;
        // A decoy ahead of the real job: its effects are on but it has no brightness. If the hook
        // took the first job instead of the one with the matching id, the left half would stay at
        // 128.
        tree.appendJob(job(3))->rec.EffectOn = true;
        JobNode* node = tree.appendJob(job(7));
        TTree& rec = node->rec;
        rec.EffectOn = c.effectOn;
        rec.EffectWholeFrame = c.wholeFrame;
        rec.Brightness = 100;
        // The whole-frame case leaves the rectangle unset. The hook has to fill it in from the
        // picture, which the last checks of the loop read back from the record.
        if (!c.wholeFrame) {
            rec.EffectRight = 80;
            rec.EffectBottom = 120;
        }
        // Never opened, which is enough as long as Old Film is 0.
        media::Probe noClip;
        editing::EffectState state(1);
        const std::string out =
            convertThrough(greyVideo(), std::string("hook-") + c.name, c.jobTag,
                           [&](media::CustomHookInfo& info, const media::Converter& converter) {
                               editing::FFVCLCustomHook(info, c.tag, tree, converter, noClip, state);
                           });
        ASSERT_FALSE(out.empty()) << c.name;
        const std::string rgb = fixtures::firstFrameRgb(out);
        ASSERT_EQ(rgb.size(), 160u * 120 * 3) << c.name;
        for (int ch = 0; ch < 3; ++ch) {
            // The measured areas stay 8 pixels clear of the region's edge at x 80, where
            // compression mixes the two sides.
            EXPECT_NEAR(meanOf(rgb, 160, 4, 72, 4, 116, ch), c.leftBright ? 178 : 128, 6) << c.name;
            EXPECT_NEAR(meanOf(rgb, 160, 88, 156, 4, 116, ch), c.rightBright ? 178 : 128, 6) << c.name;
        }
        if (c.wholeFrame) {
            EXPECT_EQ(rec.EffectLeft, 0);
            EXPECT_EQ(rec.EffectTop, 0);
            EXPECT_EQ(rec.EffectRight, 160);
            EXPECT_EQ(rec.EffectBottom, 120);
        }
    }
}

// Old Film in a conversion, with the program's clip open in a probe read on the converter's thread: the red
// source comes out faded to nearly grey, and darker with the texture than without it.
TEST(EffectHook, OldFilmReadsTheClipDuringTheConversion) {
    // Indexed by withClip: 0 holds the green level without the texture, 1 the level with it.
    double green[2] = {};
    for (bool withClip : {true, false}) {
        media::Probe clip;
        if (withClip) {
            ASSERT_TRUE(clip.Open(QUORVEL_RUNTIME_DIR "/data/oldfilm.dat")) << clip.LastErrorMessage();
        }
        JobTree tree;
        TTree& rec = tree.appendJob(job(4))->rec;
        rec.EffectOn = true;
        rec.EffectWholeFrame = true;
        rec.OldFilm = 30;
        editing::EffectState state(2);
        int frames = 0;
        const std::string out =
            convertThrough(fixtures::redVideo(), withClip ? "hook-film" : "hook-no-film", 4,
                           [&](media::CustomHookInfo& info, const media::Converter& converter) {
                               ++frames;
                               editing::FFVCLCustomHook(info, 1, tree, converter, clip, state);
                           });
        ASSERT_FALSE(out.empty());
        // One call for each picture of the source. Reading the counter here is in order because
        // convertThrough has already waited for the run's end.
        EXPECT_EQ(frames, 50);
        const std::string rgb = fixtures::firstFrameRgb(out);
        ASSERT_EQ(rgb.size(), 160u * 120 * 3);
        const double r = meanOf(rgb, 160, 0, 160, 0, 120, 0), g = meanOf(rgb, 160, 0, 160, 0, 120, 1);
        EXPECT_LT(r - g, 20) << "faded";
        green[withClip] = g;
    }
    // Pure red fades to (92, 84, 84) alone.
    EXPECT_NEAR(green[false], 84, 6);
    // The texture has to darken the picture by more than the tolerance of the check above, yet not
    // black it out.
    EXPECT_LT(green[true], green[false] - 6);
    EXPECT_GT(green[true], 20);
}

// Each picture moves the clip on by two frames; its end leads back to the start.
TEST(ProbeFilmClip, TwoFramesPerPictureAndRoundAgain) {
    media::Probe probe;
    ASSERT_TRUE(probe.Open(steppedClip())) << probe.LastErrorMessage();
    // Works on the caller's probe and does not take it over, which is why closing the probe below
    // also ends the clip.
    editing::ProbeFilmClip clip(probe);
    // Frames 1, 3, then 4 is skipped and the end rewinds to 0; then 2, 4; then the end again, 0.
    const int frames[] = {1, 3, 0, 2, 4, 0};
    for (int f : frames) {
        media::RgbImage p;
        ASSERT_TRUE(clip.NextPicture(p));
        ASSERT_FALSE(p.empty());
        // Video luma runs from 16 to 235 and is stretched to 0 ... 255. Frame 1 has luma 70 and
        // shows as 54 * 255 / 219, about 63. Neighbouring frames are 58 levels apart, so a
        // tolerance of 8 cannot take one for another.
        const double shown = (20 + 50 * f - 16) * 255.0 / 219.0;
        EXPECT_NEAR(p.pixel(16, 16)[1], shown, 8) << "frame " << f;
    }
    probe.Close();
    media::RgbImage p;
    EXPECT_FALSE(clip.NextPicture(p)) << "a closed clip gives nothing, at once";
}

} // namespace
