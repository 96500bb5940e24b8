/*
 * Checks a generated clip with a DVD picture subtitle from three sides. ffprobe must report the
 * expected streams and length, frames with the subtitle laid over them must turn bright in the
 * block just while it is shown, and media::Probe must list the same track as a subtitle that is
 * not text.
 */
#include "BitmapSubtitleFixture.h"
#include "media/Probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

// The brightest channel of a pixel.
int brightness(const fixtures::Picture& picture, int x, int y) {
    // Taking the maximum makes the dark checks strict: a pixel passes as dark when all three
    // channels are low, so a saturated colour would fail them too.
    const unsigned char* c = picture.at(x, y);
    return std::max({c[0], c[1], c[2]});
}

} // namespace

TEST(DvdSubtitleSource, ShowsAWhiteBlockFromOneToTwoSeconds) {
    const std::string path = fixtures::dvdSubtitleSource();
    EXPECT_LT(std::filesystem::file_size(path), 200u * 1024);
    const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.get("streams.stream.0.codec_name"), "mpeg2video");
    EXPECT_EQ(facts.get("streams.stream.1.codec_name"), "mp2");
    EXPECT_EQ(facts.get("streams.stream.2.codec_type"), "subtitle");
    EXPECT_EQ(facts.get("streams.stream.2.codec_name"), "dvd_subtitle");
    EXPECT_EQ(facts.get("streams.stream.2.tags.language"), "eng");
    EXPECT_NEAR(facts.duration(), 3.0, 0.2);

    using Block = fixtures::SubtitleBlock;
    const int centreX = Block::Left + Block::Width / 2, centreY = Block::Top + Block::Height / 2;
    // The sample times lie half a second away from the block's edges at 1 s and 2 s, so a subtitle
    // shifted by a frame or two still gives the same answers.
    for (const auto& [ms, shown] : {std::pair{500, false}, std::pair{1500, true}, std::pair{2500, false}}) {
        SCOPED_TRACE(std::to_string(ms) + " ms");
        const fixtures::Picture picture = fixtures::overlaidFrame(path, ms);
        ASSERT_EQ(picture.width, 352);
        ASSERT_EQ(picture.height, 288);
        if (shown) {
            EXPECT_GT(brightness(picture, centreX, centreY), 200);
            EXPECT_GT(brightness(picture, Block::Left + 4, Block::Top + 4), 200);
        } else {
            EXPECT_LT(brightness(picture, centreX, centreY), 60);
        }
        // Above the block the picture stays dark.
        EXPECT_LT(brightness(picture, centreX, Block::Top - 40), 60);
    }

    // The probe tells the picture subtitle from a text one.
    media::Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    ASSERT_EQ(probe.Tracks().size(), 3u);
    // The size check above must stop the test first, since index 2 is read without a further
    // bounds check.
    const media::TrackInfo& subtitle = probe.Tracks()[2];
    EXPECT_EQ(subtitle.Kind, media::TrackKind::Subtitle);
    EXPECT_EQ(subtitle.Codec, "dvd_subtitle");
    EXPECT_FALSE(subtitle.TextSubtitle);
    EXPECT_EQ(subtitle.Language, "eng");
}
