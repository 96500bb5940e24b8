/*
 * Plays short clips through media::Player and checks its two outputs: pictures handed to a sink
 * and events raised through callbacks. RecordingSink keeps the latest picture with counts of
 * deliveries and clears, and EventLog keeps events in arrival order; both lock a mutex and wake
 * waiting tests through a condition variable. A typical test opens a file, notes the log's size,
 * gives an order and waits for a matching event from that index on, so older events cannot satisfy
 * the wait. Colours stand for time: the colour clip shows R in its first second, G in the second
 * and N in the third.
 */
#include "media/Player.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using media::PlayState;

namespace {

// Generous: the machine may be busy; nothing here asserts speed.
constexpr auto kWait = std::chrono::seconds(15);
// Player times are in microseconds, so the 40000 below is one twenty-fifth of this.
constexpr std::int64_t kSecond = 1000000;
// One picture of the 25 fps fixtures.
constexpr std::int64_t kFrame = 40000;

// Rows are copied one at a time through pixel(0, y), three bytes a pixel, so the result is tightly
// packed even if the image pads its rows.
fixtures::Picture toPicture(const media::RgbImage& image) {
    fixtures::Picture p;
    p.width = image.Width;
    p.height = image.Height;
    for (int y = 0; y < image.Height; ++y)
        p.rgb.append(reinterpret_cast<const char*>(image.pixel(0, y)), std::size_t(image.Width) * 3);
    return p;
}

// Integer halves pick the pixel: a 279x209 picture is sampled at (139, 104).
char centreColour(const media::RgbImage& image) {
    return fixtures::colourAt(toPicture(image), image.Width / 2, image.Height / 2);
}

// All four corners come back as one string, so a turned or mirrored picture differs from the
// expected one in a single comparison.
std::string corners(const media::RgbImage& image) {
    return fixtures::cornerColours(toPicture(image), 0, 0, image.Width, image.Height);
}

// The pane: keeps what the player gives it.
class RecordingSink : public media::VideoSink {
public:
    // The size is fixed for the sink's life, which is why sinkWidth and sinkHeight read it without
    // the lock.
    RecordingSink(int width, int height) : width_(width), height_(height) {}
    int sinkWidth() const override { return width_; }
    int sinkHeight() const override { return height_; }
    // The sink takes a share of the picture instead of copying its pixels. Picture and count
    // change under one lock, so a waiter that sees the new count also sees the picture that raised
    // it.
    void present(std::shared_ptr<const media::RgbImage> picture) override {
        std::lock_guard lock(mutex_);
        last_ = std::move(picture);
        ++presented_;
        changed_.notify_all();
    }
    // presented_ is left alone, so a count taken before a clear still works as a threshold for
    // waitPresented. Nobody is woken, because no wait here looks for an empty sink.
    void clear() override {
        std::lock_guard lock(mutex_);
        last_.reset();
        ++cleared_;
    }
    int presented() const {
        std::lock_guard lock(mutex_);
        return presented_;
    }
    int cleared() const {
        std::lock_guard lock(mutex_);
        return cleared_;
    }
    // The caller gets its own share, so the picture stays valid after the player presents another
    // or clears the sink.
    std::shared_ptr<const media::RgbImage> last() const {
        std::lock_guard lock(mutex_);
        return last_;
    }
    // True once the picture shown has this colour in its centre.
    bool waitCentre(char colour) {
        // The predicate is checked before the first sleep, so a colour already on show returns at
        // once. It runs with the mutex held, and last_ is tested first because it is null before
        // the first picture and after a clear.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return last_ && centreColour(*last_) == colour; });
    }
    // True once more than `count` pictures have come.
    bool waitPresented(int count) {
        // Take `count` from presented() before giving the order; taken afterwards, it might
        // already include the picture being waited for. A count of 0 asks only that some picture
        // has come since the sink was made.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWait, [&] { return presented_ > count; });
    }

private:
    const int width_;
    const int height_;
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<const media::RgbImage> last_;
    int presented_ = 0;
    int cleared_ = 0;
};

// One record serves all three callbacks. Only the serial and the fields belonging to `kind` carry
// data; the rest hold fillers, so a Position event also has state psStop. Check `kind` before
// reading anything else.
struct Event {
    enum class Kind { FileOpen, Position, State } kind;
    std::uint64_t serial = 0;
    std::int64_t position = 0;
    PlayState state = PlayState::psStop;
    media::FileOpenInfo info;
};

class EventLog {
public:
    // The callbacks capture this log by pointer, so the log has to outlive the player. Attach
    // before Open, or the FileOpen event is lost.
    void attach(media::Player& player) {
        player.OnFileOpen = [this](std::uint64_t serial, const media::FileOpenInfo& info) {
            add({Event::Kind::FileOpen, serial, 0, PlayState::psStop, info});
        };
        player.OnPosition = [this](std::uint64_t serial, std::int64_t pts) {
            add({Event::Kind::Position, serial, pts, PlayState::psStop, {}});
        };
        player.OnState = [this](std::uint64_t serial, PlayState state) {
            add({Event::Kind::State, serial, 0, state, {}});
        };
    }
    // Returns a copy, so a test can walk the list while the player goes on adding to the log.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Serves as a bookmark: taken just before an order, it is the index the next event will get.
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    // Index of the first event from `from` on that matches, waiting for it; -1 when none comes.
    int waitFor(const std::function<bool(const Event&)>& match, std::size_t from = 0) {
        // Each wake-up scans again from `from`, and on a timeout `found` keeps its -1. `match`
        // runs with the mutex held, so it must not call this log's own methods: std::mutex cannot
        // be locked twice by one thread.
        std::unique_lock lock(mutex_);
        int found = -1;
        changed_.wait_for(lock, kWait, [&] {
            for (std::size_t i = from; i < events_.size(); ++i)
                if (match(events_[i])) {
                    found = int(i);
                    return true;
                }
            return false;
        });
        return found;
    }
    int waitState(PlayState state, std::size_t from = 0) {
        return waitFor([state](const Event& e) { return e.kind == Event::Kind::State && e.state == state; },
                       from);
    }
    // Asks for a least position, not an exact one, because playback reports in steps and may pass
    // over a given value.
    int waitPosition(std::int64_t atLeast, std::size_t from = 0) {
        return waitFor(
            [atLeast](const Event& e) { return e.kind == Event::Kind::Position && e.position >= atLeast; },
            from);
    }
    std::vector<std::int64_t> positions(std::size_t from = 0) const {
        std::vector<std::int64_t> out;
        const std::vector<Event> all = events();
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i].kind == Event::Kind::Position)
                out.push_back(all[i].position);
        return out;
    }

private:
    // Called from inside the player's callbacks, whichever thread raises them; the lock makes the
    // order of the list the order of arrival.
    void add(Event e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Gives the states alone, so that a test can compare their whole sequence and notice an extra or
// repeated one, however many positions lie between.
std::vector<PlayState> statesOf(const std::vector<Event>& events, std::size_t from = 0) {
    std::vector<PlayState> out;
    for (std::size_t i = from; i < events.size(); ++i)
        if (events[i].kind == Event::Kind::State)
            out.push_back(events[i].state);
    return out;
}

// `to` is exclusive and cut to the list's length, so the default SIZE_MAX means up to the end.
// Tests pass the index of psEnd to leave out whatever was reported after it.
std::vector<std::int64_t> positionsOf(const std::vector<Event>& events, std::size_t from = 0,
                                      std::size_t to = SIZE_MAX) {
    std::vector<std::int64_t> out;
    for (std::size_t i = from; i < std::min(to, events.size()); ++i)
        if (events[i].kind == Event::Kind::Position)
            out.push_back(events[i].position);
    return out;
}

// The colour fixture in Matroska, which still plays when cut short.
std::string colourSecondsMkv() {
    return fixtures::make("colour-seconds.mkv",
                          "-i " + fixtures::quote(fixtures::colourSeconds()) + " -c copy");
}

// The colour fixture with its times moved to start at ten seconds, in Matroska, whose header does not say
// where the times start.
std::string colourSecondsFromTen() {
    return fixtures::make("colour-seconds-from-10.mkv", "-i " + fixtures::quote(fixtures::colourSeconds()) +
                                                            " -c copy -output_ts_offset 10");
}

// One second of a 440 Hz tone in 5.1.
std::string surroundTone() {
    return fixtures::make("tone-5.1.m4a",
                          "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 6 -c:a aac");
}

// The stream is a temporary that is destroyed at the end of its statement, so the bytes are
// flushed and the file closed before the path is returned.
std::string writeFile(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Largest sample of signed 16-bit sound.
int peakOf(const std::string& bytes) {
    int peak = 0;
    // The bound i + 1 drops an odd byte at the end. memcpy avoids a misaligned read, and widening
    // to int before abs lets -32768 become 32768, which 16 bits could not hold.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, bytes.data() + i, 2);
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

// Expects bare samples without a header, since each pair of bytes is taken as one sample.
int peakOfFile(const std::string& rawPath) {
    std::ifstream in(rawPath, std::ios::binary);
    return peakOf(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// The sound's peak as the ffmpeg command line decodes it.
int decodedPeak(const std::string& path) {
    std::string out;
    // With -f s16le and the output `-`, ffmpeg writes headerless 16-bit samples to standard
    // output, the layout peakOf reads. -nostdin keeps it from reading the test's input.
    fixtures::run(std::string(FFMPEG_CLI) + " -nostdin -v error -i " + fixtures::quote(path) + " -f s16le -",
                  &out);
    return peakOf(out);
}

// GoogleTest builds a new fixture object for each test, so volume, chosen track, serial and log do
// not carry over from one test to the next.
class PlayerTest : public ::testing::Test {
protected:
    // The environment belongs to the whole process and some tests below choose another driver, so
    // it is set again before each test.
    void SetUp() override {
        // A sound device that plays at the real pace but needs no sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        log.attach(player);
    }

    RecordingSink sink{280, 209};
    EventLog log;
    // Last, so it stops before the sink and the log go.
    media::Player player;
};

TEST_F(PlayerTest, OpenedPausedShowsTheFirstPictureWithoutAStateEvent) {
    // The serial goes up by one with each Open, which lets a receiver tell one file's events from
    // the next one's.
    const std::uint64_t before = player.Serial();
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, true)) << player.LastErrorMessage();
    EXPECT_EQ(player.Serial(), before + 1);
    EXPECT_EQ(player.FileName(), fixtures::colourSeconds());
    ASSERT_TRUE(sink.waitPresented(0));

    // Opening paused logs FileOpen alone. The first picture is delivered without a position or
    // state event.
    const std::vector<Event> events = log.events();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].kind, Event::Kind::FileOpen);
    EXPECT_EQ(events[0].serial, player.Serial());
    const media::FileOpenInfo& info = events[0].info;
    EXPECT_NEAR(double(info.duration), 3.0 * kSecond, 0.1 * kSecond);
    EXPECT_EQ(info.frameWidth, 160);
    EXPECT_EQ(info.frameHeight, 120);
    // 160x120 in a 280x209 pane: the height decides.
    EXPECT_EQ(info.screenWidth, 279);
    // Filling the width of 280 would take 280 * 120 / 160 = 210 rows, one more than the pane has.
    // With 209 rows the width is 209 * 160 / 120 = 278.7, rounded to 279.
    EXPECT_EQ(info.screenHeight, 209);

    const auto picture = sink.last();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width, 279);
    EXPECT_EQ(picture->Height, 209);
    EXPECT_EQ(centreColour(*picture), 'R');
    // CurrentFrame gives the picture at the file's own size, not scaled to the pane as in the
    // sink.
    media::RgbImage frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    EXPECT_EQ(frame.Width, 160);
    EXPECT_EQ(frame.Height, 120);
    EXPECT_EQ(centreColour(frame), 'R');
    EXPECT_TRUE(player.IsOpen());
    EXPECT_TRUE(player.IsPaused());
    EXPECT_EQ(player.CurrentVideoStream(), 0);
    EXPECT_EQ(player.CurrentAudioStream(), 1);

    player.Resume();
    EXPECT_FALSE(player.IsPaused());
    const int advanced = log.waitPosition(300000);
    ASSERT_GE(advanced, 0);
    const std::vector<std::int64_t> played = log.positions();
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));

    player.Pause();
    EXPECT_TRUE(player.IsPaused());
    // The extra parentheses keep the macro from taking the comma inside the braces as the start of
    // another argument.
    EXPECT_EQ(statesOf(log.events()), (std::vector{PlayState::psResume, PlayState::psPause}));
    // After the pause only the seek reports a position.
    const std::size_t paused = log.size();
    player.Seek(2500000);
    const int sought = log.waitFor([](const Event& e) { return e.kind == Event::Kind::Position; }, paused);
    ASSERT_GE(sought, 0);
    // Equality means the seek's report is the very next event, with no late position from before
    // the pause in between.
    EXPECT_EQ(std::size_t(sought), paused);
    // The target need not coincide with a picture's time, so one picture's length of difference is
    // allowed.
    EXPECT_NEAR(double(log.events()[std::size_t(sought)].position), 2500000.0, double(kFrame));
}

TEST_F(PlayerTest, ResumingContinuesWhereThePauseStopped) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    ASSERT_GE(log.waitPosition(400000), 0);
    player.Pause();
    // Read after Pause has returned, so it is the last position reported before the wait. The list
    // cannot be empty, because waitPosition has just found an entry.
    const std::int64_t pausedAt = log.positions().back();
    media::RgbImage held;
    ASSERT_TRUE(player.CurrentFrame(held));
    // Time passes while paused; a clock that ran on would be well past the paused position.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    media::RgbImage still;
    ASSERT_TRUE(player.CurrentFrame(still));
    // The whole pixel data is compared, so even a move to the next picture of the same colour
    // could show up.
    EXPECT_EQ(still.Pixels, held.Pixels);

    const std::size_t from = log.size();
    player.Resume();
    ASSERT_GE(log.waitFor([](const Event& e) { return e.kind == Event::Kind::Position; }, from), 0);
    const std::int64_t resumedAt = log.positions(from).front();
    EXPECT_GE(resumedAt, pausedAt);
    // A clock that ran through the 1.5 second sleep would report about pausedAt + 1500000. The
    // limit of 700000 lies well below that and still leaves room for a late first report.
    EXPECT_LT(resumedAt, pausedAt + 700000);
    // And it runs on from there.
    EXPECT_GE(log.waitPosition(pausedAt + 300000, from), 0);
}

TEST_F(PlayerTest, SampleAspectIsHonoured) {
    // Stored 160x120 with pixels twice as wide as high: shown 320x120.
    const std::string path =
        fixtures::make("wide-pixels.mp4", "-f lavfi -i color=c=red:size=160x120:rate=25:duration=1,setsar=2 "
                                          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
    // Checks the clip itself first, so that a clip made without the aspect flag is not mistaken
    // for a player error.
    ASSERT_EQ(facts.stream("video", "sample_aspect_ratio"), "2:1");
    ASSERT_TRUE(player.Open(path, &sink, true)) << player.LastErrorMessage();
    ASSERT_TRUE(sink.waitPresented(0));
    const media::FileOpenInfo info = log.events().front().info;
    EXPECT_EQ(info.frameWidth, 320);
    EXPECT_EQ(info.frameHeight, 120);
    // 320x120 in the 280x209 pane: the width decides.
    EXPECT_EQ(info.screenWidth, 280);
    // 280 * 120 / 320 = 105 rows. Filling the height of 209 would need a width of 557, far beyond
    // the pane.
    EXPECT_EQ(info.screenHeight, 105);
    EXPECT_EQ(sink.last()->Width, 280);
    EXPECT_EQ(sink.last()->Height, 105);
    media::RgbImage frame;
    ASSERT_TRUE(player.CurrentFrame(frame));
    EXPECT_EQ(frame.Width, 320);
    EXPECT_EQ(frame.Height, 120);
    EXPECT_EQ(centreColour(frame), 'R');
}

TEST_F(PlayerTest, SeekingWhilePausedShowsThePictureAtTheTarget) {
    // The second file's times start at ten seconds, and its container does not say so up front.
    for (const std::string& path : {fixtures::colourSeconds(), colourSecondsFromTen()}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(player.Open(path, &sink, true)) << player.LastErrorMessage();
        ASSERT_TRUE(sink.waitPresented(0));
        const std::int64_t duration = player.Duration();
        // Positions count from the file's start, which may lie before the first picture.
        const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
        // ffprobe gives both times in seconds as text. If the video starts at 0.02 and the file at
        // 0, lead is 20000 and the first green picture is due at 1020000. In the shifted file the
        // ten seconds are in both times and cancel out.
        const std::int64_t lead = std::llround(
            (std::stod(facts.stream("video", "start_time")) - std::stod(facts.get("format.start_time"))) *
            kSecond);
        // Times of the pictures; the ones past the ends are clamped.
        const struct {
            // 960000 and 1000000 are neighbouring pictures, 24 * 40000 and 25 * 40000, so a seek
            // that lands one picture off shows the wrong colour.
            std::int64_t target;
            // The position the player should report: the target itself inside the file, 0 for
            // -700000 and the duration for sixty seconds.
            std::int64_t reached;
            char colour;
        } cases[] = {
            {1500000 + lead, 1500000 + lead, 'G'},
            {500000 + lead, 500000 + lead, 'R'},
            {2500000 + lead, 2500000 + lead, 'N'},
            {960000 + lead, 960000 + lead, 'R'},
            {1000000 + lead, 1000000 + lead, 'G'},
            {1990000 + lead, 1990000 + lead, 'G'},
            {lead, lead, 'R'},
            {-700000, 0, 'R'},
            {60 * kSecond, duration, 'N'},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            const std::size_t from = log.size();
            player.Seek(c.target);
            const int at = log.waitFor([](const Event& e) { return e.kind == Event::Kind::Position; }, from);
            ASSERT_GE(at, 0);
            EXPECT_NEAR(double(log.events()[std::size_t(at)].position), double(c.reached), double(kFrame));
            // Read with no further wait, so the player has to present the picture before it
            // reports the position.
            const auto picture = sink.last();
            ASSERT_TRUE(picture);
            EXPECT_EQ(centreColour(*picture), c.colour);
            media::RgbImage frame;
            ASSERT_TRUE(player.CurrentFrame(frame));
            EXPECT_EQ(centreColour(frame), c.colour);
            EXPECT_TRUE(player.IsPaused());
        }
    }
    // Covers both files: neither a paused open nor a seek may raise a state event.
    EXPECT_TRUE(statesOf(log.events()).empty());
}

TEST_F(PlayerTest, StepShowsTheNextPictureOnlyWhilePaused) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, true)) << player.LastErrorMessage();
    ASSERT_TRUE(sink.waitPresented(0));
    // Stops on the last red picture, so that a single step has to turn the centre green.
    player.Seek(960000);
    ASSERT_GE(log.waitPosition(0), 0);
    ASSERT_EQ(centreColour(*sink.last()), 'R');

    // Counted before the step, so the wait below needs a picture that the step itself brought.
    const int shown = sink.presented();
    player.Step();
    // Read without waiting: Step has to log psStep before it returns.
    EXPECT_EQ(statesOf(log.events()), std::vector{PlayState::psStep});
    ASSERT_TRUE(sink.waitPresented(shown));
    EXPECT_EQ(centreColour(*sink.last()), 'G');
    EXPECT_TRUE(player.IsPaused());

    // Once playing, Step is ignored: the list below ends with psResume and has no second psStep.
    player.Resume();
    player.Step();
    EXPECT_EQ(statesOf(log.events()), (std::vector{PlayState::psStep, PlayState::psResume}));
}

TEST_F(PlayerTest, PlaysToTheEndThenSeekToStartAndPauseShowsTheFirstPicture) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    {
        // Both events have to be in the log by the time Open returns, FileOpen ahead of psPlay.
        const std::vector<Event> opened = log.events();
        ASSERT_EQ(opened.size(), 2u);
        EXPECT_EQ(opened[0].kind, Event::Kind::FileOpen);
        EXPECT_EQ(opened[1].kind, Event::Kind::State);
        EXPECT_EQ(opened[1].state, PlayState::psPlay);
        EXPECT_FALSE(player.IsPaused());
    }
    const int end = log.waitState(PlayState::psEnd);
    ASSERT_GE(end, 0);
    // Cut at psEnd, so the order and range checks see only what was reported during play.
    const std::vector<std::int64_t> played = positionsOf(log.events(), 0, std::size_t(end));
    ASSERT_GE(played.size(), 10u);
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));
    EXPECT_GE(played.back(), 2800000);
    EXPECT_LE(played.back(), player.Duration());
    EXPECT_EQ(centreColour(*sink.last()), 'N');

    // What the window does at the end.
    const std::size_t from = log.size();
    player.Seek(0);
    player.Pause();
    // The pause and the position are both looked for from the same index, so the test does not
    // depend on which of them is logged first.
    ASSERT_GE(log.waitState(PlayState::psPause, from), 0);
    const int back = log.waitFor([](const Event& e) { return e.kind == Event::Kind::Position; }, from);
    ASSERT_GE(back, 0);
    EXPECT_EQ(log.events()[std::size_t(back)].position, 0);
    EXPECT_EQ(centreColour(*sink.last()), 'R');
    EXPECT_TRUE(player.IsPaused());

    // And it plays again from there.
    const std::size_t resumed = log.size();
    player.Resume();
    ASSERT_GE(log.waitPosition(200000, resumed), 0);
    const std::vector<std::int64_t> again = log.positions(resumed);
    // The first report has to lie in the clip's first half; a player that resumed from the old end
    // would report close to three seconds.
    EXPECT_LT(again.front(), 1500000);
}

TEST_F(PlayerTest, StopClearsTheSinkAndReportsOnce) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    ASSERT_TRUE(sink.waitPresented(0));
    player.Stop();
    // Nothing waits here, so Stop has to log psStop before it returns.
    EXPECT_EQ(statesOf(log.events()), (std::vector{PlayState::psPlay, PlayState::psStop}));
    EXPECT_EQ(log.events().back().serial, player.Serial());
    EXPECT_EQ(sink.cleared(), 1);
    EXPECT_FALSE(sink.last());
    EXPECT_FALSE(player.IsOpen());
    // With nothing open the player counts as paused, the stream numbers are -1 and the duration is
    // 0.
    EXPECT_TRUE(player.IsPaused());
    EXPECT_EQ(player.CurrentVideoStream(), -1);
    EXPECT_EQ(player.CurrentAudioStream(), -1);
    EXPECT_EQ(player.Duration(), 0);
    EXPECT_TRUE(player.FileName().empty());
    media::RgbImage frame;
    EXPECT_FALSE(player.CurrentFrame(frame));

    // With no file open these three do nothing: no second psStop, no pause or resume event and no
    // second clear.
    player.Stop();
    player.Pause();
    player.Resume();
    EXPECT_EQ(statesOf(log.events()), (std::vector{PlayState::psPlay, PlayState::psStop}));
    EXPECT_EQ(sink.cleared(), 1);
}

TEST_F(PlayerTest, FilesThatCannotBePlayedAreRefusedWithAMessage) {
    const std::string dir = fixtures::scratchDir("player-refused");
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise)
        c = char(random());
    const std::string paths[] = {
        dir + "/missing.mp4",
        writeFile(dir, "noise.mp4", noise),
        writeFile(dir, "empty.avi", ""),
        writeFile(dir, "note.txt", "not a film\n"),
    };
    // A film is playing when the first bad file is opened, so a refusal also has to take down what
    // was there before.
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    ASSERT_TRUE(sink.waitPresented(0));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::uint64_t serial = player.Serial();
        const std::size_t from = log.size();
        EXPECT_FALSE(player.Open(path, &sink, false));
        EXPECT_NE(player.LastErrorMessage().find(fs::path(path).filename().string()), std::string::npos)
            << player.LastErrorMessage();
        // A refused file uses up a serial as well, so the number counts attempts to open, not
        // successes.
        EXPECT_EQ(player.Serial(), serial + 1);
        EXPECT_FALSE(player.IsOpen());
        EXPECT_TRUE(player.FileName().empty());
        // A refusal is reported by the return value and the message only; the log gets no event,
        // not even psStop for the film it replaced.
        EXPECT_EQ(log.size(), from);
        // What was shown before is gone.
        EXPECT_FALSE(sink.last());
    }
    EXPECT_TRUE(player.Open(fixtures::colourSeconds(), &sink, true)) << player.LastErrorMessage();
    // A successful Open wipes the message left by the refusals.
    EXPECT_TRUE(player.LastErrorMessage().empty());
}

TEST_F(PlayerTest, SoundOnlyFilePlaysByTheSoundClock) {
    ASSERT_TRUE(player.Open(fixtures::audioOnly(), &sink, false)) << player.LastErrorMessage();
    const std::vector<Event> opened = log.events();
    ASSERT_FALSE(opened.empty());
    ASSERT_EQ(opened[0].kind, Event::Kind::FileOpen);
    EXPECT_NEAR(double(opened[0].info.duration), 2.0 * kSecond, 0.1 * kSecond);
    // Without a video stream all four sizes are 0, so a receiver must not divide by them.
    EXPECT_EQ(opened[0].info.frameWidth, 0);
    EXPECT_EQ(opened[0].info.frameHeight, 0);
    EXPECT_EQ(opened[0].info.screenWidth, 0);
    EXPECT_EQ(opened[0].info.screenHeight, 0);
    EXPECT_EQ(player.CurrentVideoStream(), -1);
    EXPECT_EQ(player.CurrentAudioStream(), 0);

    ASSERT_GE(log.waitPosition(300000), 0);
    EXPECT_TRUE(player.HasAudioOutput());
    const int end = log.waitState(PlayState::psEnd);
    ASSERT_GE(end, 0);
    const std::vector<std::int64_t> played = positionsOf(log.events(), 0, std::size_t(end));
    EXPECT_TRUE(std::is_sorted(played.begin(), played.end()));
    EXPECT_GE(played.back(), 1800000);
    EXPECT_EQ(sink.presented(), 0);
    media::RgbImage frame;
    EXPECT_FALSE(player.CurrentFrame(frame));

    // Seeking reports the target, paused as well.
    player.Pause();
    const std::size_t from = log.size();
    player.Seek(1200000);
    const int sought = log.waitFor([](const Event& e) { return e.kind == Event::Kind::Position; }, from);
    ASSERT_GE(sought, 0);
    // Compared exactly, unlike seeks in a film: there is no picture whose time could replace the
    // target.
    EXPECT_EQ(log.events()[std::size_t(sought)].position, 1200000);
}

TEST_F(PlayerTest, WithoutASoundDeviceFilesPlaySilently) {
    // SDL cannot start a driver of this name, so no device opens. It has to be set before Open.
    setenv("SDL_AUDIODRIVER", "quorvel-no-such-driver", 1);
    // One file has pictures and the other only sound, so time has to move on without a device in
    // both cases.
    for (const std::string& path : {fixtures::colourSeconds(), fixtures::audioOnly()}) {
        SCOPED_TRACE(path);
        const std::size_t from = log.size();
        ASSERT_TRUE(player.Open(path, &sink, false)) << player.LastErrorMessage();
        ASSERT_GE(log.waitPosition(500000, from), 0);
        EXPECT_FALSE(player.HasAudioOutput());
        const int end = log.waitState(PlayState::psEnd, from);
        ASSERT_GE(end, 0);
        // 1800000 suits both lengths, the colour clip's three seconds and the sound file's two.
        EXPECT_GE(positionsOf(log.events(), from, std::size_t(end)).back(), 1800000);
    }
    // The sound file came last and brings no picture, so the colour clip's final picture is still
    // in the sink: opening another file does not clear it.
    EXPECT_EQ(centreColour(*sink.last()), 'N');
}

TEST_F(PlayerTest, RotatedSourcesAreShownUpright) {
    // In a square pane the longer side is 200 whichever way the picture is turned, which the check
    // on the larger dimension relies on.
    RecordingSink square(200, 200);
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const std::string path = fixtures::rotatedClip(degrees);
        const fixtures::Picture expected = fixtures::shownFrame(path);
        ASSERT_FALSE(expected.empty());
        const std::string expectedCorners =
            fixtures::cornerColours(expected, 0, 0, expected.width, expected.height);
        // The pane is reused for all three angles, so the wait has to ask for more pictures than
        // it already holds.
        const int shown = square.presented();
        const std::size_t from = log.size();
        ASSERT_TRUE(player.Open(path, &square, true)) << player.LastErrorMessage();
        ASSERT_TRUE(square.waitPresented(shown));

        const media::FileOpenInfo info = log.events()[from].info;
        EXPECT_EQ(info.frameWidth, expected.width);
        EXPECT_EQ(info.frameHeight, expected.height);
        const auto picture = square.last();
        EXPECT_EQ(picture->Width, info.screenWidth);
        EXPECT_EQ(picture->Height, info.screenHeight);
        // Compares the orientation apart from the sizes: a quarter turn has to swap which side is
        // longer.
        EXPECT_EQ(picture->Width > picture->Height, expected.width > expected.height);
        EXPECT_EQ(std::max(picture->Width, picture->Height), 200);
        EXPECT_EQ(corners(*picture), expectedCorners);

        media::RgbImage frame;
        ASSERT_TRUE(player.CurrentFrame(frame));
        EXPECT_EQ(frame.Width, expected.width);
        EXPECT_EQ(frame.Height, expected.height);
        EXPECT_EQ(corners(frame), expectedCorners);
    }
}

TEST_F(PlayerTest, VolumeAndMuteAreKeptAcrossFilesAndScaleTheSound) {
    // Volume runs from 0 to 128, and values outside are pulled to the nearer end: 200 becomes 128
    // and -5 becomes 0.
    player.SetAudioVolume(200);
    EXPECT_EQ(player.AudioVolume(), 128);
    player.SetAudioVolume(-5);
    EXPECT_EQ(player.AudioVolume(), 0);

    // SDL's disk driver writes what reaches the device to a file.
    const std::string dir = fixtures::scratchDir("player-sound");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    // The order matters: the checks after the loop use the index of a case here as its index in
    // `peaks`.
    const struct {
        std::string path;
        int volume;
        bool mute;
    } cases[] = {
        {fixtures::audioOnly(), 128, false},
        {fixtures::audioOnly(), 32, false},
        {fixtures::audioOnly(), 128, true},
        {surroundTone(), 128, false},
    };
    std::vector<int> peaks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " volume " + std::to_string(c.volume) + (c.mute ? " muted" : ""));
        const std::string raw = dir + "/sound-" + std::to_string(peaks.size()) + ".raw";
        // SDL's disk driver takes its file name from this variable when the device is opened, so
        // it is set before Open, with a new name for each case.
        setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
        player.SetAudioVolume(c.volume);
        player.SetMute(c.mute);
        const std::size_t from = log.size();
        ASSERT_TRUE(player.Open(c.path, &sink, false)) << player.LastErrorMessage();
        // Both settings were made before Open and must survive it. Muting leaves the volume
        // reading at 128.
        EXPECT_EQ(player.AudioVolume(), c.volume);
        EXPECT_EQ(player.Mute(), c.mute);
        ASSERT_GE(log.waitState(PlayState::psEnd, from), 0);
        EXPECT_TRUE(player.HasAudioOutput());
        // Stop comes before the file is read, so that the recording is no longer being written to.
        player.Stop();
        peaks.push_back(peakOfFile(raw));
    }
    const int source = decodedPeak(fixtures::audioOnly());
    // Makes sure the source is loud enough for the relative tolerances below to mean something.
    ASSERT_GT(source, 1000);
    EXPECT_NEAR(peaks[0], source, source / 50);
    // Volume 32 is a quarter of 128. With a full peak of 8000 this expects 2000, give or take 400.
    EXPECT_NEAR(peaks[1], peaks[0] / 4, peaks[0] / 20);
    EXPECT_EQ(peaks[2], 0);
    // Six channels mixed down to what the device takes still sound.
    EXPECT_GT(peaks[3], 1000);
}

TEST_F(PlayerTest, DamagedFilesPlayToTheEnd) {
    const std::string dir = fixtures::scratchDir("player-damaged");
    const std::string whole = colourSecondsMkv();
    const auto size = fs::file_size(whole);
    const std::string cut = dir + "/cut.mkv";
    fs::copy_file(whole, cut);
    // Keeps the first 60 percent, so the header at the front survives and the data ends abruptly.
    fs::resize_file(cut, size * 6 / 10);
    const std::string scrambled = dir + "/scrambled.mkv";
    fs::copy_file(whole, scrambled);
    {
        // Opening for both reading and writing keeps the contents; writing alone would empty the
        // file first.
        std::fstream f(scrambled, std::ios::in | std::ios::out | std::ios::binary);
        // A third of the way in lies past the header, so the file still opens. The 4096 random
        // bytes replace data in place, and the length does not change.
        f.seekp(std::streamoff(size / 3));
        std::mt19937 random(11);
        for (int i = 0; i < 4096; ++i)
            f.put(char(random()));
    }
    for (const std::string& path : {cut, scrambled}) {
        SCOPED_TRACE(path);
        const std::size_t from = log.size();
        ASSERT_TRUE(player.Open(path, &sink, false)) << player.LastErrorMessage();
        ASSERT_GE(log.waitState(PlayState::psEnd, from), 0);
        EXPECT_FALSE(positionsOf(log.events(), from).empty());
    }
}

TEST_F(PlayerTest, ManySeeksInARowEndAtTheLastOne) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    ASSERT_TRUE(sink.waitPresented(0));
    // A slider drag: earlier targets all lie before two seconds, the last one after.
    for (int i = 0; i < 200; ++i)
        player.Seek((i * 37 % 20) * 100000);
    // In the loop above, i * 37 % 20 jumps about, 0, 17, 14, 11 and so on, and peaks at 19, so
    // those targets end at 1900000.
    std::size_t from = log.size();
    player.Seek(2500000);
    ASSERT_GE(log.waitPosition(2500000, from), 0);
    EXPECT_EQ(centreColour(*sink.last()), 'N');
    ASSERT_GE(log.waitState(PlayState::psEnd, from), 0);

    player.Pause();
    for (int i = 0; i < 200; ++i)
        player.Seek((i * 37 % 30) * 100000);
    // This time i * 37 % 30 reaches 29, so the paused targets go up to 2900000 and lie on both
    // sides of the final one.
    from = log.size();
    player.Seek(1500000);
    // The position is matched exactly, so late reports of other targets are passed over. The
    // colour is then read at once, and green shows that the last target won.
    const int last = log.waitFor(
        [](const Event& e) { return e.kind == Event::Kind::Position && e.position == 1500000; }, from);
    ASSERT_GE(last, 0);
    EXPECT_EQ(centreColour(*sink.last()), 'G');
}

TEST_F(PlayerTest, OpeningAnotherFileReplacesTheFirstWithoutStopEvent) {
    ASSERT_TRUE(player.Open(fixtures::colourSeconds(), &sink, false)) << player.LastErrorMessage();
    // Waiting for green makes sure the first file is really playing, more than a second in, when
    // the second one replaces it.
    ASSERT_TRUE(sink.waitCentre('G'));
    const std::uint64_t first = player.Serial();
    ASSERT_TRUE(player.Open(fixtures::redVideo(), &sink, true)) << player.LastErrorMessage();
    EXPECT_EQ(player.Serial(), first + 1);
    EXPECT_EQ(player.CurrentAudioStream(), -1);
    // psPlay belongs to the first file. Replacing it adds no psStop, and the paused open of the
    // second adds nothing.
    EXPECT_EQ(statesOf(log.events()), std::vector{PlayState::psPlay});
    EXPECT_EQ(sink.cleared(), 0);
    EXPECT_TRUE(sink.waitCentre('R'));
    // Nothing of the first file arrives after the second one opened.
    const std::vector<Event> events = log.events();
    // Event 0 is the first file's own FileOpen, so the search starts after it and finds the second
    // one.
    const auto opened = std::find_if(events.begin() + 1, events.end(),
                                     [](const Event& e) { return e.kind == Event::Kind::FileOpen; });
    ASSERT_NE(opened, events.end());
    EXPECT_TRUE(std::all_of(opened, events.end(), [&](const Event& e) { return e.serial == first + 1; }));
}

TEST_F(PlayerTest, DestroyingWhilePlayingLeavesTheSinkAlone) {
    RecordingSink pane(160, 120);
    EventLog events;
    // Held by pointer so that the player can be destroyed in mid-play while the pane and the log
    // live on to be examined.
    auto playing = std::make_unique<media::Player>();
    events.attach(*playing);
    ASSERT_TRUE(playing->Open(fixtures::videoClip(), &pane, false)) << playing->LastErrorMessage();
    ASSERT_GE(events.waitPosition(200000), 0);
    playing.reset();
    // Unlike Stop, destruction neither clears the sink nor raises psStop.
    EXPECT_EQ(pane.cleared(), 0);
    EXPECT_EQ(statesOf(events.events()), std::vector{PlayState::psPlay});
}

} // namespace

TEST_F(PlayerTest, PlaysTheChosenSoundTrackAndFallsBackToTheBestOne) {
    // Stream 2 is the second (German) track; stream 3 is subtitles, no sound, so FFmpeg's best is taken.
    const struct { int chosen, played; } cases[] = {{2, 2}, {-1, 1}, {3, 1}, {99, 1}};
    // -1 names no track and 99 is no stream of the file; both end at stream 1, as the subtitle
    // stream does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Chosen before Open, which is where the player settles the track that CurrentAudioStream
        // then reports.
        player.SetAudioStream(c.chosen);
        ASSERT_TRUE(player.Open(fixtures::multiTrackMkv(), &sink, true)) << player.LastErrorMessage();
        EXPECT_EQ(player.CurrentAudioStream(), c.played);
    }
    player.SetAudioStream(-1);
}
