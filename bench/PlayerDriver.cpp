// Plays a file with the media component's player into a pane-sized sink, for the preview benchmark.
// Usage: quorvel-play play FILE SECONDS   plays for SECONDS and prints the process's CPU use over wall time
//        quorvel-play first FILE RUNS     opens paused RUNS times and prints the time to the first picture

#include "media/Player.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The main window's pane.
constexpr int kPaneWidth = 280;
constexpr int kPaneHeight = 209;

// Keeps the last picture, as the pane does, and notes when pictures arrive.
class PaneSink : public media::VideoSink {
public:
    int sinkWidth() const override { return kPaneWidth; }
    int sinkHeight() const override { return kPaneHeight; }
    void present(std::shared_ptr<const media::RgbImage> picture) override {
        // A picture may arrive while another thread waits in waitFirst or reads the count, so the
        // fields below are touched only under this mutex.
        std::lock_guard lock(mutex_);
        // Only the step from 0 to 1 stamps the time; later pictures leave first_ alone.
        if (pictures_++ == 0)
            first_ = Clock::now();
        last_ = std::move(picture);
        arrived_.notify_all();
    }
    // Drops the picture but keeps the count, so play can still print it after Stop.
    void clear() override {
        std::lock_guard lock(mutex_);
        last_.reset();
    }
    // Zeroing the count is enough to make the next picture a first one. The old first_ stays until
    // then, which is why waitFirst goes by the count and not by the time.
    void reset() {
        std::lock_guard lock(mutex_);
        pictures_ = 0;
    }
    // The moment of the first picture since reset(), or nothing within the timeout.
    bool waitFirst(Clock::time_point& at) {
        std::unique_lock lock(mutex_);
        // Returns at once if the picture is already there; on a timeout the caller's at is left
        // unchanged.
        if (!arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return pictures_ > 0; }))
            return false;
        at = first_;
        return true;
    }
    int pictures() const {
        std::lock_guard lock(mutex_);
        return pictures_;
    }

private:
    // Mutable so that the const pictures() can lock it.
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::shared_ptr<const media::RgbImage> last_;
    int pictures_ = 0;
    Clock::time_point first_;
};

// Takes user and system time of all threads in the process, so the cores figure in play can exceed
// 1: 3 s of processor time in 2 s prints 1.500.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int play(const std::string& path, double seconds) {
    media::Player player;
    PaneSink sink;
    std::mutex mutex;
    std::condition_variable ended;
    bool atEnd = false;
    // Set before Open, so that the end of a very short file is not missed.
    player.OnState = [&](std::uint64_t, media::PlayState state) {
        if (state != media::PlayState::psEnd)
            return;
        std::lock_guard lock(mutex);
        atEnd = true;
        ended.notify_all();
    };
    const double cpuBefore = cpuSeconds();
    const auto start = Clock::now();
    if (!player.Open(path, &sink, false)) {
        std::fprintf(stderr, "%s\n", player.LastErrorMessage().c_str());
        return 1;
    }
    {
        std::unique_lock lock(mutex);
        // Ends at the end of the file or after the given seconds, whichever comes first; the wall
        // time is therefore measured, not taken from the argument.
        ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return atEnd; });
    }
    // Both clocks are read before Stop, which keeps the shutting down out of the figures.
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = millisecondsBetween(start, Clock::now()) / 1000;
    const bool sound = player.HasAudioOutput();
    player.Stop();
    std::printf("played %.2f s into %dx%d: cpu %.2f s, %d pictures, sound %s\n", wall, kPaneWidth,
                kPaneHeight, cpu, sink.pictures(), sound ? "on a device" : "silent");
    std::printf("cores %.3f\n", cpu / wall);
    return 0;
}

// One player and one sink serve all runs. Needs runs to be at least 1, since the median reads an
// element of times; main sees to that.
int first(const std::string& path, int runs) {
    media::Player player;
    PaneSink sink;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // Must come before Open, as a picture may arrive before Open returns and would otherwise
        // be wiped from the count.
        sink.reset();
        const auto start = Clock::now();
        if (!player.Open(path, &sink, true)) {
            std::fprintf(stderr, "%s\n", player.LastErrorMessage().c_str());
            return 1;
        }
        // Taken apart from the picture's time, because either of the two can come first.
        const auto opened = Clock::now();
        Clock::time_point shown;
        if (!sink.waitFirst(shown)) {
            std::fprintf(stderr, "no picture within 5 s\n");
            return 1;
        }
        times.push_back(millisecondsBetween(start, shown));
        std::printf("run %d: open returned after %.1f ms, first picture after %.1f ms\n", i + 1,
                    millisecondsBetween(start, opened), times.back());
        player.Stop();
    }
    std::sort(times.begin(), times.end());
    // With an even number of runs this is the upper of the two middle values: for 4 runs index 2,
    // for 5 runs also index 2.
    std::printf("first picture median %.1f ms\n", times[times.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "play")
        return play(argv[2], std::atof(argv[3]));
    // A count that is zero, negative or not a number becomes one run.
    if (argc == 4 && mode == "first")
        return first(argv[2], std::max(1, std::atoi(argv[3])));
    std::fprintf(stderr, "usage: %s play FILE SECONDS | first FILE RUNS\n", argv[0]);
    return 2;
}
