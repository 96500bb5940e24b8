/*
 * Checks the arithmetic the preview pane rests on: microseconds to time text, slider value to play
 * bar width, and media position to slider value and back. The expected numbers pin how each rule
 * rounds and what it gives at its edges.
 */
#include "preview/PaneRules.h"

#include <gtest/gtest.h>

namespace {

TEST(PaneRules, TimeTextCutsToMillisecondsAndNeverWrapsHours) {
    const struct {
        std::int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00.000"},
        {3723456000, "01:02:03.456"},
        {3723456999, "01:02:03.456"}, // cut, not rounded up
        {999, "00:00:00.000"},
        {59999999, "00:00:59.999"},
        {360000000000, "100:00:00.000"},
        {-5, "00:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview::timeText(c.us).toStdString(), c.text) << c.us;
}

TEST(PaneRules, PlayBarAndSliderArithmetic) {
    EXPECT_EQ(preview::playBarWidth(0), 0);
    // The widths fit 0.89 times the slider value: 270 gives 240.3 and so 240, 100 gives 89.
    EXPECT_EQ(preview::playBarWidth(270), 240);
    EXPECT_EQ(preview::playBarWidth(50), 44);   // 44.5 rounds to even
    EXPECT_EQ(preview::playBarWidth(150), 134); // 133.5 rounds to even
    EXPECT_EQ(preview::playBarWidth(100), 89);

    EXPECT_EQ(preview::sliderValueAt(0, 10000000, 270), 0);
    EXPECT_EQ(preview::sliderValueAt(5000000, 10000000, 270), 135);
    EXPECT_EQ(preview::sliderValueAt(10000000, 10000000, 270), 270);
    EXPECT_EQ(preview::sliderValueAt(12000000, 10000000, 270), 270); // past the end: stays at the end
    EXPECT_EQ(preview::sliderValueAt(5, 0, 270), 0);                 // no duration known

    EXPECT_EQ(preview::positionAt(135, 10000000, 270), 5000000);
    EXPECT_EQ(preview::positionAt(270, 7200000000000, 270), 7200000000000); // long files do not overflow
    // 1000 / 270 is 3.7, and the result is cut to 3.
    EXPECT_EQ(preview::positionAt(1, 1000, 270), 3);
}

} // namespace
