#include "shell/SplashFader.h"

#include <gtest/gtest.h>

#include <vector>

using shell::SplashFader;

namespace {

// Runs fade ticks until the fade timer stops; returns the opacities set.
std::vector<int> runFade(SplashFader& f, bool* closed) {
    std::vector<int> seen;
    *closed = false;
    while (f.fadeTimerRunning()) {
        const SplashFader::Step s = f.fadeTick();
        if (s.opacity)
            seen.push_back(*s.opacity);
        if (s.close)
            *closed = true;
    }
    return seen;
}

TEST(SplashFader, FullSequenceWithoutClicks) {
    SplashFader f;
    f.start();
    bool closed = false;
    std::vector<int> in = runFade(f, &closed);
    ASSERT_EQ(in.size(), 18u);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(in[i], static_cast<int>(i) * 15);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(f.holdTimerRunning());

    f.holdTick();
    EXPECT_TRUE(f.fadingOut());
    std::vector<int> out = runFade(f, &closed);
    ASSERT_EQ(out.size(), 26u);
    EXPECT_EQ(out.front(), 255);
    EXPECT_EQ(out.back(), 5);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(f.holdTimerRunning());
}

TEST(SplashFader, ClicksShortenTheSplash) {
    // A click (press and release) while fading in goes straight to fading out.
    SplashFader f;
    f.start();
    f.fadeTick();
    f.fadeTick();
    SplashFader::Step s = f.press();
    ASSERT_TRUE(s.opacity.has_value());
    EXPECT_EQ(*s.opacity, 255);
    EXPECT_TRUE(f.holdTimerRunning());
    f.press();
    EXPECT_TRUE(f.fadingOut());
    EXPECT_TRUE(f.fadeTimerRunning());

    // Presses while fading out change nothing; the fade still runs its course.
    const int level = f.level();
    f.press();
    EXPECT_EQ(f.level(), level);
    bool closed = false;
    const std::vector<int> out = runFade(f, &closed);
    EXPECT_EQ(out.size(), 26u);
    EXPECT_TRUE(closed);
}

} // namespace
