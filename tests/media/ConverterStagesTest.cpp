// What the converter's threads could break: the output must not depend on how the stages are paced, and
// pause, stop and failures must reach every stage.
#include "MediaFixtures.h"
#include "media/Converter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sys/resource.h>
#include <thread>

using media::Converter;
using media::TOutputOptions;
namespace fs = std::filesystem;

namespace {

// 4 s, 320x240 at 25 fps H.264 with stereo AAC: 100 pictures.
std::string stagesClip() {
    return fixtures::make("stages.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                                        "sine=frequency=700:sample_rate=44100:duration=4 -ac 2 -c:v libx264 "
                                        "-preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest");
}

TOutputOptions smallMp4() {
    TOutputOptions o;
    o.FrameSizeText = "160x120";
    return o;
}

// Every packet of the file as ffprobe reads it: stream, times and duration. Sizes are the encoder's matter;
// the stages decide which frames go out at which times.
std::string packetList(const std::string& path) {
    std::string out;
    fixtures::run(std::string(FFPROBE_CLI) +
                      " -v error -show_entries packet=stream_index,pts,dts,duration -of csv=p=0 " +
                      fixtures::quote(path),
                  &out);
    return out;
}

// The presentation times of the decoded pictures.
std::string pictureTimes(const std::string& path) {
    std::string out;
    fixtures::run(std::string(FFPROBE_CLI) +
                      " -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " +
                      fixtures::quote(path),
                  &out);
    return out;
}

// A converter with one task, and what its events said.
struct OneTask {
    Converter c;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
    media::TerminateInfo result;

    explicit OneTask(const std::string& output, const TOutputOptions& options = smallMp4()) {
        c.SetOnTerminate([this](const media::TerminateInfo& t) {
            std::lock_guard lock(m);
            if (t.TaskIndex == 0)
                result = t;
            if (t.TaskIndex == -1) {
                ended = true;
                cv.notify_all();
            }
        });
        EXPECT_EQ(c.AddTask(stagesClip(), {}), 0) << c.LastErrorMessage();
        EXPECT_TRUE(c.SetOutputFile(0, output, options)) << c.LastErrorMessage();
    }
    bool waitEnd() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(120), [this] { return ended; });
    }
    bool start() { return c.StartTask(); }
};

// Signals once a handler has reached a frame.
struct Reached {
    std::mutex m;
    std::condition_variable cv;
    bool yes = false;
    void signal() {
        std::lock_guard lock(m);
        yes = true;
        cv.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(60), [this] { return yes; });
    }
};

} // namespace

// A slow frame hook holds up filtering, a slow preview holds up encoding; neither may change what is written.
TEST(ConverterStages, OutputIsTheSameHoweverTheStagesArePaced) {
    const std::string folder = fixtures::scratchDir("stages-paced");
    const struct {
        const char* name;
        bool hook;
        bool preview;
        int delayMs;
    } cases[] = {{"plain", false, false, 0},
                 {"slow_preview", false, true, 5},
                 {"hook", true, false, 0},
                 {"slow_hook", true, false, 5}};
    std::map<bool, std::string> reference;
    for (const auto& pc : cases) {
        const std::string path = folder + "/" + pc.name + ".mp4";
        TOutputOptions o = smallMp4();
        o.FrameHookOn = pc.hook;
        OneTask run(path, o);
        const auto pause = std::chrono::milliseconds(pc.delayMs);
        if (pc.hook)
            run.c.SetOnCustomHook([pause](media::CustomHookInfo&) { std::this_thread::sleep_for(pause); });
        if (pc.preview) {
            run.c.SetPreviewBitmap(true);
            run.c.SetOnPreviewBitmap(
                [pause](const media::PreviewInfo&) { std::this_thread::sleep_for(pause); });
        }
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitEnd());
        ASSERT_TRUE(run.result.Finished) << pc.name << ": " << run.result.ErrorMessage;
        const std::string packets = packetList(path);
        ASSERT_FALSE(packets.empty()) << pc.name;
        // The hook's trip through RGB changes the pictures, so hooked runs are compared among themselves.
        if (!reference.count(pc.hook))
            reference[pc.hook] = packets;
        else
            EXPECT_EQ(packets, reference[pc.hook]) << pc.name;
        EXPECT_EQ(pictureTimes(path), pictureTimes(stagesClip())) << pc.name;
    }
}

// Paused from the encoding end, nothing moves in any stage until resumed, and the file comes out whole.
TEST(ConverterStages, PauseHoldsEveryStageAndResumeChangesNothing) {
    const std::string folder = fixtures::scratchDir("stages-pause");
    OneTask reference(folder + "/reference.mp4");
    ASSERT_TRUE(reference.start());
    ASSERT_TRUE(reference.waitEnd());
    ASSERT_TRUE(reference.result.Finished);

    const std::string path = folder + "/paused.mp4";
    OneTask run(path);
    std::mutex m;
    int previews = 0;
    Reached paused;
    run.c.SetPreviewBitmap(true);
    run.c.SetOnPreviewBitmap([&](const media::PreviewInfo&) {
        std::lock_guard lock(m);
        if (++previews == 20) {
            run.c.PauseConversion();
            paused.signal();
        }
    });
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(paused.wait());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int held = 0;
    {
        std::lock_guard lock(m);
        held = previews;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(previews, held);
    }
    EXPECT_TRUE(run.c.Working());
    run.c.ResumeConversion();
    ASSERT_TRUE(run.waitEnd());
    EXPECT_TRUE(run.result.Finished);
    EXPECT_EQ(previews, 100);
    EXPECT_EQ(packetList(path), packetList(folder + "/reference.mp4"));
}

// The stage after a slow handler fills its queue; a stop then, from the handler (where asking to wait must
// not wait, or the task would wait for itself) or waited for from outside, ends the task with a finished
// file.
TEST(ConverterStages, StopWhileAQueueIsFullLeavesAPlayableFile) {
    for (const bool hook : {true, false}) {
        for (const bool wait : {false, true}) {
            const std::string name =
                std::string(hook ? "filter" : "encode") + (wait ? "-waited" : "-from-handler");
            const std::string path = fixtures::scratchDir("stages-stop-" + name) + "/out.mp4";
            TOutputOptions o = smallMp4();
            o.FrameHookOn = hook;
            OneTask run(path, o);
            Reached reached;
            int frames = 0;
            auto stall = [&] {
                if (++frames != 10)
                    return;
                reached.signal();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (!wait)
                    run.c.StopConversion(true);
            };
            if (hook) {
                run.c.SetOnCustomHook([&](media::CustomHookInfo&) { stall(); });
            } else {
                run.c.SetPreviewBitmap(true);
                run.c.SetOnPreviewBitmap([&](const media::PreviewInfo&) { stall(); });
            }
            ASSERT_TRUE(run.start()) << name;
            ASSERT_TRUE(reached.wait()) << name;
            if (wait) {
                run.c.StopConversion(true);
                EXPECT_FALSE(run.c.Working()) << name;
            }
            ASSERT_TRUE(run.waitEnd()) << name;
            EXPECT_FALSE(run.result.Finished) << name;
            EXPECT_FALSE(run.result.Exception) << name << ": " << run.result.ErrorMessage;
            const int written = fixtures::countVideoFrames(path);
            EXPECT_GT(written, 0) << name;
            EXPECT_LT(written, 100) << name;
            EXPECT_TRUE(fixtures::decodesCleanly(path)) << name;
        }
    }
}

// A write that fails in the encoding stage (the disk is full) ends the task with that error, for encoded
// and for copied streams, and the broken file goes.
TEST(ConverterStages, AWriteFailureEndsTheTaskWithItsError) {
    const std::string source = stagesClip();
    for (const bool copy : {false, true}) {
        const std::string path = fixtures::scratchDir(copy ? "stages-full-copy" : "stages-full") + "/out.mp4";
        TOutputOptions o;
        o.VideoBitRate = 2'000'000;
        if (copy)
            o.VideoEncoderName = "copy";
        OneTask run(path, o);
        // A size limit on files stands in for a full disk: writes past it fail with EFBIG.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool started = run.start();
        const bool ended = started && run.waitEnd();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        ASSERT_TRUE(ended) << copy;
        EXPECT_TRUE(run.result.Exception) << copy;
        EXPECT_FALSE(run.result.Finished) << copy;
        EXPECT_NE(run.result.ErrorMessage.find("Could not write"), std::string::npos)
            << copy << ": " << run.result.ErrorMessage;
        EXPECT_FALSE(fs::exists(path)) << copy;
    }
}
