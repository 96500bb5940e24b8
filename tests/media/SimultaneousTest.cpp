// Tasks run side by side: names, events, failures, pause and stop, the frame hook, and the planner's rules.
#include "ConvertRun.h"
#include "MediaFixtures.h"
#include "media/Converter.h"
#include "media/OutputFiles.h"
#include "media/TaskPlanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

using media::Converter;
using media::TaskKind;
using media::TOutputOptions;
namespace fs = std::filesystem;

namespace {

// Six seconds at 25 frames a second make the 150 frames that later tests count on. With a key
// frame at least every 25 frames, the clip is also long enough to be paused and stopped midway.
std::string longerClip() {
    return fixtures::make("long.mp4",
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                          "sine=frequency=500:sample_rate=44100:duration=6 -ac 2 -c:v libx264 -preset "
                          "ultrafast -pix_fmt yuv420p -g 25 -c:a aac -shortest");
}

// The most tasks that had reported progress and not yet ended at one moment, from the events in order.
int mostAtOnce(const std::vector<std::string>& order) {
    // Holds task numbers, so repeated progress from one task counts once. For example, progress
    // from 0 and 1, the end of 0, then progress from 2 gives a most of 2.
    std::set<int> running;
    std::size_t most = 0;
    for (const std::string& ev : order) {
        // The number follows "progress " at position 9; any other event is taken as an end with
        // its number at position 10. Erasing a number that is not in the set, such as the queue's
        // -1, does nothing.
        if (ev.rfind("progress ", 0) == 0)
            running.insert(std::stoi(ev.substr(9)));
        else
            running.erase(std::stoi(ev.substr(10)));
        most = std::max(most, running.size());
    }
    return int(most);
}

} // namespace

TEST(Simultaneous, TasksRunSideBySideInQueueOrderUnderTheirOwnNames) {
    for (int atOnce : {1, 2, 3}) {
        const std::string folder = fixtures::scratchDir("side-by-side-" + std::to_string(atOnce));
        Converter c;
        Events e;
        e.attach(c);
        // mostAtOnce sees a task only through its progress events, so they should not be thinned
        // out.
        c.SetProgressInterval(0);
        c.SetSimultaneousTasks(atOnce);
        TOutputOptions good, bad, audio;
        // The failing task sits second, with others both beside it and after it.
        bad.VideoEncoderName = "nosuchencoder";
        audio.NoVideo = true;
        const std::vector<std::pair<std::string, TOutputOptions>> outputs{
            {"a.mp4", good}, {"b.mp4", bad}, {"c.mp4", good}, {"d.mp3", audio}, {"e.mp4", good}};
        for (const auto& [name, options] : outputs) {
            const int task = c.AddTask(name == "d.mp3" ? fixtures::audioOnly() : longerClip(), {});
            ASSERT_GE(task, 0);
            ASSERT_TRUE(c.SetOutputFile(task, folder + "/" + name, options));
        }
        ASSERT_TRUE(c.StartTask());
        ASSERT_TRUE(e.waitEnd(240));
        SCOPED_TRACE(atOnce);

        // Every task ends once, the failed one beside the others without stopping them, and the queue's end
        // comes last.
        ASSERT_EQ(e.terminates.size(), outputs.size() + 1);
        EXPECT_EQ(e.terminates.back().TaskIndex, -1);
        std::set<int> ended;
        // Stops before the last event. Five events with five different numbers leave no room for a
        // task that ended twice or not at all.
        for (std::size_t i = 0; i + 1 < e.terminates.size(); ++i)
            ended.insert(e.terminates[i].TaskIndex);
        EXPECT_EQ(ended.size(), outputs.size());
        for (int task = 0; task < int(outputs.size()); ++task) {
            const std::string path = folder + "/" + outputs[std::size_t(task)].first;
            const media::TerminateInfo* t = e.terminateOf(task);
            ASSERT_NE(t, nullptr);
            // The unknown encoder must end its task with an exception and leave no file under the
            // output name.
            if (task == 1) {
                EXPECT_TRUE(t->Exception);
                EXPECT_FALSE(fs::exists(path));
                continue;
            }
            EXPECT_TRUE(t->Finished) << t->ErrorMessage;
            // Tasks writing into one folder at the same time must each keep the name they were
            // given.
            EXPECT_EQ(c.WrittenOutputFile(task), path);
            EXPECT_TRUE(fixtures::decodesCleanly(path)) << path;
        }
        // The last task in the queue, started after the failure, still has all 150 frames.
        EXPECT_EQ(fixtures::countVideoFrames(folder + "/e.mp4"), 150);
        // Equality checks both sides: a larger number would break the limit, a smaller one would
        // mean that tasks waited without need.
        EXPECT_EQ(mostAtOnce(e.order), atOnce == 1 ? 1 : atOnce) << "never more than asked, and as many";
        EXPECT_FALSE(c.Working());
        // Nothing hidden is left beside the outputs.
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
}

TEST(Simultaneous, PauseHoldsAndStopEndsEveryRunningTask) {
    const std::string folder = fixtures::scratchDir("side-by-side-stop");
    Converter c;
    Events e;
    e.attach(c);
    c.SetProgressInterval(0);
    c.SetSimultaneousTasks(2);
    for (const char* name : {"first.mp4", "second.mp4", "third.mp4"}) {
        const int task = c.AddTask(longerClip(), {});
        ASSERT_GE(task, 0);
        ASSERT_TRUE(c.SetOutputFile(task, folder + "/" + name, {}));
    }
    // Paused from the handler once both running tasks have written a second of output.
    std::mutex m;
    std::condition_variable paused;
    std::set<int> along;
    bool held = false;
    // This handler also fills e.progress, so the test can read that list under its own mutex.
    c.SetOnProgress([&](const media::ProgressInfo& p) {
        // Two tasks run at once and may report from different threads, and the test's thread reads
        // the same data.
        std::lock_guard lock(m);
        if (p.CurrentDuration >= 1'000'000)
            along.insert(p.TaskIndex);
        // The held flag makes the pause happen once, although more reports may arrive after it.
        if (along.size() == 2 && !held) {
            held = true;
            // Called with the mutex held, so PauseConversion must not wait for another task's
            // progress handler, which could itself be waiting for this mutex.
            c.PauseConversion();
            paused.notify_all();
        }
        e.progress.push_back(p);
    });
    ASSERT_TRUE(c.StartTask());
    {
        std::unique_lock lock(m);
        // The condition is tested before waiting, so a pause that came earlier than this line is
        // not missed.
        ASSERT_TRUE(paused.wait_for(lock, std::chrono::seconds(120), [&] { return held; }));
        // Only the first two tasks have got along; the third has to wait for a free place.
        EXPECT_EQ(along, (std::set<int>{0, 1}));
    }
    // Gives steps already under way when the pause was asked for time to finish and report.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::size_t events = 0;
    {
        std::lock_guard lock(m);
        events = e.progress.size();
    }
    // From here the count must stand still. With the interval at 0, a task that went on working
    // would show up within half a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        std::lock_guard lock(m);
        EXPECT_EQ(e.progress.size(), events) << "both tasks are held";
    }
    // Working is asked right after this call, so with true it must not return before the running
    // tasks have ended.
    c.StopConversion(true);
    EXPECT_FALSE(c.Working());
    ASSERT_TRUE(e.waitEnd());
    for (int task : {0, 1}) {
        EXPECT_TRUE(c.TaskStopped(task)) << task;
        // A stopped task keeps what it has written: a file that decodes, with some of the 150
        // frames but not all.
        const std::string written = c.WrittenOutputFile(task);
        ASSERT_FALSE(written.empty()) << task;
        EXPECT_TRUE(fixtures::decodesCleanly(written));
        const int frames = fixtures::countVideoFrames(written);
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 150);
    }
    EXPECT_FALSE(fs::exists(folder + "/third.mp4")) << "the task never started wrote nothing";
    // The name of the task that never started must be free again, not merely without a file.
    EXPECT_FALSE(media::outputNameTaken(folder + "/third.mp4"));
}

TEST(Simultaneous, TasksWithTheFrameHookTakeTurns) {
    const std::string folder = fixtures::scratchDir("side-by-side-hook");
    Converter c;
    Events e;
    e.attach(c);
    // Two places are allowed, so only the frame hook can be what keeps these tasks apart.
    c.SetSimultaneousTasks(2);
    std::mutex m;
    std::vector<int> hooked;
    c.SetOnCustomHook([&](media::CustomHookInfo& info) {
        std::lock_guard lock(m);
        // Notes a task number only when it changes: frames from 0, 0, 1, 1 leave {0, 1}, while 0,
        // 1, 0 would leave three entries and fail.
        if (hooked.empty() || hooked.back() != info.TaskIndex)
            hooked.push_back(info.TaskIndex);
    });
    TOutputOptions o;
    o.FrameHookOn = true;
    for (const char* name : {"a.mp4", "b.mp4"}) {
        const int task = c.AddTask(fixtures::videoClip(), {});
        ASSERT_GE(task, 0);
        ASSERT_TRUE(c.SetOutputFile(task, folder + "/" + name, o));
    }
    ASSERT_TRUE(c.StartTask());
    ASSERT_TRUE(e.waitEnd());
    EXPECT_EQ(hooked, (std::vector<int>{0, 1})) << "one task's frames, then the other's";
    EXPECT_TRUE(e.terminateOf(0)->Finished);
    EXPECT_TRUE(e.terminateOf(1)->Finished);
}

TEST(Simultaneous, KindOfTaskFollowsItsLargestPicture) {
    media::TaskInput small, hd, full, sound;
    small.HasVideo = hd.HasVideo = full.HasVideo = true;
    small.VideoShape = {0, 640, 360};
    hd.VideoShape = {0, 1280, 720};
    full.VideoShape = {0, 1920, 1080};
    sound.HasAudio = true;
    TOutputOptions plain, upscaled, copied, noVideo;
    for (TOutputOptions* o : {&plain, &upscaled, &copied, &noVideo})
        o->OutputPath = "out.mp4";
    // The output's size counts too: a 640x360 input scaled up to 1920x1080 is a large task.
    upscaled.FrameSizeText = "1920x1080";
    // Copied or dropped video needs no encoding, so even a 1920x1080 input makes a light task.
    copied.VideoEncoderName = "copy";
    noVideo.NoVideo = true;
    using Load = TaskKind::Load;
    EXPECT_EQ(media::taskKindOf({small}, plain).load, Load::Small);
    EXPECT_EQ(media::taskKindOf({hd}, plain).load, Load::Medium);
    EXPECT_EQ(media::taskKindOf({full}, plain).load, Load::Large);
    EXPECT_EQ(media::taskKindOf({small}, upscaled).load, Load::Large);
    EXPECT_EQ(media::taskKindOf({small, full}, plain).load, Load::Large) << "a join counts its largest piece";
    EXPECT_EQ(media::taskKindOf({full}, copied).load, Load::Light);
    EXPECT_EQ(media::taskKindOf({full}, noVideo).load, Load::Light);
    EXPECT_EQ(media::taskKindOf({sound}, plain).load, Load::Light);
    media::TaskInput pictureIgnored = full;
    // The input can switch its video off through its own options text; the picture's size must
    // then no longer count.
    pictureIgnored.Options.ExtraOptionsText = "vn=1";
    EXPECT_EQ(media::taskKindOf({pictureIgnored}, plain).load, Load::Light);
    TOutputOptions hook = plain;
    // The hook is a mark of its own beside the load.
    hook.FrameHookOn = true;
    EXPECT_TRUE(media::taskKindOf({small}, hook).hooked);
}

TEST(Simultaneous, AutomaticStartsAnotherOnlyWhileCoresAreIdle) {
    using Load = TaskKind::Load;
    const TaskKind light{Load::Light}, small{Load::Small}, medium{Load::Medium}, large{Load::Large};
    // Fixed numbers: as many as asked, whatever the kind; the hook one at a time.
    {
        media::TaskPlanner p(false, 2, 2);
        // The second argument is the time in seconds. The planner learns of tasks only through
        // started and ended, so mayStart alone takes no place.
        EXPECT_TRUE(p.mayStart(large, 0));
        p.started(0, large, 0);
        EXPECT_TRUE(p.mayStart(large, 0));
        p.started(1, large, 0);
        // Both places are taken, so even a light task is refused.
        EXPECT_FALSE(p.mayStart(light, 0));
        p.ended(0, 1);
        const TaskKind hooked{Load::Small, true};
        EXPECT_TRUE(p.mayStart(hooked, 1));
        p.started(2, hooked, 1);
        // Leaves only the hooked task running. One place is free, so the refusal that follows
        // comes from the hook and not from the number, as the small task shows.
        p.ended(1, 2);
        EXPECT_FALSE(p.mayStart(hooked, 2)) << "the hook is the program's one";
        EXPECT_TRUE(p.mayStart(small, 2));
    }
    // Light and small tasks share the cores at once, never more than there are.
    {
        // Automatic, with two cores; the 8 does not raise the limit above them.
        media::TaskPlanner p(true, 8, 2);
        p.started(0, light, 0);
        EXPECT_TRUE(p.mayStart(small, 0));
        p.started(1, small, 0);
        EXPECT_FALSE(p.mayStart(light, 0)) << "two cores, two tasks";
        p.ended(0, 1);
        // One place is free here, so it is the small task still running that holds the large one
        // back.
        EXPECT_FALSE(p.mayStart(large, 1)) << "a large task waits to run alone";
        p.ended(1, 2);
        EXPECT_TRUE(p.mayStart(large, 2));
        p.started(2, large, 2);
        EXPECT_FALSE(p.mayStart(light, 2)) << "nothing beside a large task";
    }
    // A medium task joins another by the load measured over a second in which nothing started or ended.
    for (const auto& [busy, expected] : std::vector<std::pair<double, bool>>{{1.9, false}, {1.6, true}}) {
        media::TaskPlanner p(true, 4, 2);
        // A sample pairs a time with the core-seconds used up to then, so the load is the
        // difference between two samples divided by the time between them.
        p.sample(0, 0);
        p.started(0, medium, 0);
        p.sample(0.5, 0.5 * busy);
        // Only half a second has passed since the first task started, less than the second a
        // measurement needs.
        EXPECT_FALSE(p.mayStart(medium, 0.5)) << "not measured long enough";
        p.sample(1.0, 1.0 * busy);
        p.sample(1.25, 1.25 * busy);
        // 1.25 seconds of steady load have been seen. At 1.9 of two cores only 0.1 is idle and the
        // second task waits; at 1.6 there is 0.4 idle and it may start.
        EXPECT_EQ(p.mayStart(medium, 1.25), expected) << busy;
        if (!expected)
            continue;
        p.started(1, medium, 1.25);
        // The load counted both; one ends, and the next takes its place at once.
        p.ended(0, 3);
        // No sample was taken since the second task started. The place was shown to exist before,
        // so a replacement does not wait for a new measurement.
        EXPECT_TRUE(p.mayStart(medium, 3));
    }
}
