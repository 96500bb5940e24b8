#pragma once

#include <optional>

namespace shell {

// The splash window's fade: in by 15 every 30 ms tick, a 2 s hold, out by 10 per tick, then close.
// Kept apart from the window so the sequence can be checked step by step.
class SplashFader {
public:
    struct Step {
        std::optional<int> opacity; // new window opacity, 0..255
        bool close = false;
    };

    void start();
    Step fadeTick();
    Step holdTick();
    Step press();

    bool fadeTimerRunning() const { return fadeRunning_; }
    bool holdTimerRunning() const { return holdRunning_; }
    bool fadingOut() const { return fadingOut_; }
    int level() const { return level_; }

    static constexpr int FadeIntervalMs = 30;
    static constexpr int HoldIntervalMs = 2000;

private:
    int level_ = 0;
    bool fadingOut_ = false;
    bool fadeRunning_ = false;
    bool holdRunning_ = false;
};

} // namespace shell
