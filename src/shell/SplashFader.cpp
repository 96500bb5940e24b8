/*
 * Computes the splash's opacity one step at a time without owning a timer: its two flags tell the
 * caller which timer should run, and ticks or presses switch them.
 */
#include "shell/SplashFader.h"

namespace shell {

void SplashFader::start() {
    fadeRunning_ = true;
    holdRunning_ = false;
    level_ = 0;
    fadingOut_ = false;
}

SplashFader::Step SplashFader::fadeTick() {
    Step step;
    // After 255 the level reaches 270; this tick clamps it, so fading out starts from 255.
    if (level_ > 255) {
        level_ = 255;
        fadeRunning_ = false;
        holdRunning_ = true;
        return step;
    }
    step.opacity = level_ & 0xff;
    level_ += fadingOut_ ? -10 : 15;
    // Fading out, the level goes from 5 to -5, so one step carries both the last opacity and the
    // close.
    if (level_ < 0) {
        fadeRunning_ = false;
        step.close = true;
    }
    return step;
}

SplashFader::Step SplashFader::holdTick() {
    fadingOut_ = true;
    holdRunning_ = false;
    fadeRunning_ = true;
    return {};
}

SplashFader::Step SplashFader::press() {
    Step step;
    if (fadeRunning_ && !fadingOut_) {
        level_ = 255;
        fadeRunning_ = false;
        holdRunning_ = true;
        step.opacity = 255;
    } else if (holdRunning_) {
        fadingOut_ = true;
        holdRunning_ = false;
        fadeRunning_ = true;
    }
    return step;
}

} // namespace shell
