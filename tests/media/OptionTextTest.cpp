/*
 * Checks how option text, picture settings and display matrices become the names, fractions and
 * filter strings given to FFmpeg. Most tests walk a table of cases, and the text streamed after an
 * expectation tells which row failed. The orientation tests form a chain: one goes from matrix to
 * Orientation to filter text, the next runs such filter text through the ffmpeg command line and
 * compares the pixels with those of turnUpright. That last one needs a working ffmpeg and a
 * scratch folder.
 */
#include "CommaLocale.h"
#include "MediaFixtures.h"
#include "media/CodecNames.h"
#include "media/FilterChains.h"
#include "media/MediaError.h"
#include "media/Orientation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

extern "C" {
#include <libavutil/display.h>
}

TEST(CodecNames, OldNamesAreTranslatedAndOthersKept) {
    const struct {
        bool preset;
        const char* given;
        const char* used;
    } cases[] = {
        {false, "libfaac", "aac"},
        {false, "libx264", "libx264"},
        {false, "libmp3lame", "libmp3lame"},
        {false, "copy", "copy"},
        {false, "", ""},
        {true, "libx264-default", "medium"},
        {true, "veryfast", "veryfast"},
    };
    // The preset flag picks the translator. Names without an older meaning, the empty one
    // included, must come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(c.preset ? media::translatePresetName(c.given) : media::translateEncoderName(c.given),
                  c.used)
            << c.given;
}

namespace {

// Holds the checks apart from the test so that they can run once under each locale.
void checkRatesAndAspects() {
    const struct {
        const char* text;
        int num, den;
    } rates[] = {
        {"25", 25, 1}, {"29.97", 30000, 1001}, {"23,976", 24000, 1001}, {"12.5", 25, 2}, {"15", 15, 1}};
    for (const auto& r : rates) {
        const AVRational q = media::parseFrameRate(r.text);
        // Cross-multiplying compares values, so an unreduced 50/2 would pass for 25. It is still
        // exact: 2997/100 for "29.97" fails, as 2997 * 1001 is 2999997 and not 3000000.
        EXPECT_EQ(q.num * r.den, r.num * q.den) << r.text;
    }
    const struct {
        const char* text;
        int num, den;
    } aspects[] = {
        {"4:3", 4, 3},     {"16:9", 16, 9}, {"1.33333333333333", 4, 3}, {"1.77777777777778", 16, 9},
        {"37:20", 37, 20}, {"2.35", 47, 20}};
    // Rounded decimals must land on the simple ratio they stand for, 1.33333333333333 on exactly
    // 4:3, while 2.35 is 47/20 as written.
    for (const auto& a : aspects) {
        const AVRational q = media::parseAspect(a.text);
        EXPECT_EQ(q.num * a.den, a.num * q.den) << a.text;
    }
    // Zero, negative and non-numeric texts must throw in both parsers instead of yielding a
    // fraction that later divides by zero.
    for (const char* bad : {"", "fast", "0", "-5", "4:0"}) {
        EXPECT_THROW(media::parseAspect(bad), media::MediaError) << bad;
        EXPECT_THROW(media::parseFrameRate(bad), media::MediaError) << bad;
    }
}

} // namespace

// The texts are the program's own, written with a decimal point: they read the same under a locale that
// writes numbers with a comma.
TEST(OptionText, RatesAndAspectsAreReadAsTheCallerWritesThem) {
    for (const bool comma : {false, true}) {
        // The optional delays the locale to the second pass and ends its life with that pass; the
        // first pass runs without it.
        std::optional<fixtures::CommaLocale> locale;
        if (comma) {
            locale.emplace();
            // GTEST_SKIP leaves the test here, but the checks without the comma locale have
            // already run.
            if (!locale->active())
                GTEST_SKIP() << "no comma-decimal locale: " << locale->why();
        }
        SCOPED_TRACE(comma ? "under de_DE.UTF-8" : "under C");
        checkRatesAndAspects();
    }
}

TEST(OptionText, OptionLinesAcceptEitherLineEnd) {
    // One text mixes both line ends, a key with capitals, blanks around the equals sign, an empty
    // line and a line without one. Keys come out in lower case and trimmed, and the last two lines
    // are dropped, which leaves three entries.
    const auto options = media::parseOptionLines("croptop=4\r\ncropBottom = 6\ncropleft=2\r\n\r\nnoise");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options.at("croptop"), "4");
    EXPECT_EQ(options.at("cropbottom"), "6");
    EXPECT_EQ(options.at("cropleft"), "2");
    int w = 0, h = 0;
    EXPECT_TRUE(media::parseFrameSize("320x240", w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // Both sides must be present and above zero; a missing, zero or negative one is refused.
    for (const char* bad : {"320", "x240", "320x", "0x240", "320x-2", "wide"})
        EXPECT_FALSE(media::parseFrameSize(bad, w, h)) << bad;
}

TEST(VideoChain, DeinterlacingAndTheTurnComeFirstAndOnlyWhenNeeded) {
    media::Orientation clockwise;
    // Swapping rows and columns and then mirroring left to right is a quarter turn clockwise.
    clockwise.transpose = clockwise.hflip = true;
    // The whole chain is compared as text, so the order counts. Deinterlacing has to precede the
    // turn, because fields are alternate rows and a quarter turn would make columns of them.
    const struct {
        const char* name;
        media::FieldOrder fields;
        media::Orientation orientation;
        int cropLeft;
        const char* chain;
    } cases[] = {
        {"plain", media::FieldOrder::Progressive, {}, 0, "fps=fps=25/1,format=pix_fmts=yuv420p"},
        {"interlaced",
         media::FieldOrder::BottomFirst,
         {},
         0,
         "bwdif=mode=send_frame:parity=bff:deint=all,fps=fps=25/1,format=pix_fmts=yuv420p"},
        // The crop is of the upright 160x96 picture, not of the stored 96x160 one.
        {"turned_and_cropped", media::FieldOrder::Progressive, clockwise, 10,
         "transpose=dir=clock,crop=w=150:h=96:x=10:y=0:exact=1,fps=fps=25/1,format=pix_fmts=yuv420p"},
        {"both", media::FieldOrder::TopFirst, clockwise, 0,
         "bwdif=mode=send_frame:parity=tff:deint=all,transpose=dir=clock,fps=fps=25/"
         "1,format=pix_fmts=yuv420p"},
    };
    for (const auto& c : cases) {
        // Fresh settings for each case keep one row from affecting the next. No frame rate is set,
        // so the 25/1 in the expected chains is the default.
        media::VideoChainSettings s;
        s.sourceWidth = 96;
        s.sourceHeight = 160;
        s.fields = c.fields;
        s.orientation = c.orientation;
        s.cropLeft = c.cropLeft;
        s.pixelFormat = "yuv420p";
        EXPECT_EQ(media::videoFilterChain(s), c.chain) << c.name;
    }
    // A crop that fits the stored picture but not the upright one is refused.
    media::VideoChainSettings s;
    s.sourceWidth = 96;
    s.sourceHeight = 160;
    s.orientation = clockwise;
    // Together 100 rows go, which the stored height of 160 could give but the upright height of 96
    // cannot.
    s.cropTop = 50;
    s.cropBottom = 50;
    EXPECT_THROW(media::videoFilterChain(s), media::MediaError);
}

TEST(Orientation, DisplayMatricesTurnAsTheCommandLineTurnsThem) {
    const struct {
        double angle;
        bool hflip, vflip;
        const char* filters;
        bool swaps;
    } cases[] = {
        {0, false, false, "", false},
        // What a copy with a rotate=90 tag writes in FFmpeg 5.1: shown a quarter turn anticlockwise.
        {-90, false, false, "transpose=dir=cclock", true},
        {90, false, false, "transpose=dir=clock", true},
        {180, false, false, "hflip,vflip", false},
        {0, true, false, "hflip", false},
        {0, false, true, "vflip", false},
        {90, true, false, "transpose=dir=cclock_flip", true},
        {-90, true, false, "transpose=dir=clock_flip", true},
        // Not a quarter turn: shown as stored.
        {30, false, false, "", false},
    };
    for (const auto& c : cases) {
        std::int32_t matrix[9];
        // This call fills the whole matrix, so the flip has to come after it or would be
        // overwritten.
        av_display_rotation_set(matrix, c.angle);
        av_display_matrix_flip(matrix, c.hflip, c.vflip);
        const media::Orientation o = media::orientationFromMatrix(matrix);
        EXPECT_EQ(media::orientationFilters(o), c.filters) << c.angle << " " << c.hflip << c.vflip;
        // Only a quarter turn exchanges width and height, mirrored or not; half turns and plain
        // flips keep them.
        EXPECT_EQ(o.swapsSides(), c.swaps) << c.angle;
    }
    // A matrix of zeros has no scale from which an angle could be worked out, and must count as no
    // turn.
    const std::int32_t empty[9] = {};
    EXPECT_TRUE(media::orientationFromMatrix(empty).upright());
}

// The frame reader turns pictures itself; each of the eight turns must match the converter's filters, as
// the ffmpeg command line applies them.
TEST(Orientation, TurnedPicturesMatchTheFilters) {
    // The sides differ, so a turn that forgets to swap them shows. A row of 5 pixels takes 15
    // bytes and the stride is 16, so code that takes the width for the stride shows as well.
    media::RgbImage stored;
    stored.Width = 5;
    stored.Height = 3;
    stored.Stride = 16;
    stored.Pixels.assign(std::size_t(stored.Stride) * stored.Height, 0);
    // Every pixel byte gets its own value, so any misplaced pixel or swapped channel is seen. The
    // largest is 10 * 14 + 2 = 142, which fits a byte.
    for (int y = 0; y < stored.Height; ++y)
        for (int x = 0; x < stored.Width; ++x)
            for (int k = 0; k < 3; ++k)
                stored.Pixels[std::size_t(y) * stored.Stride + x * 3 + k] =
                    std::uint8_t(10 * (y * 5 + x) + k);
    const std::string raw = fixtures::scratchDir("turns") + "/stored.rgb";
    {
        // The block closes the file before ffmpeg reads it. Rows are written without their padding
        // byte, 45 bytes in all, because the rawvideo input expects packed rows.
        std::ofstream f(raw, std::ios::binary);
        for (int y = 0; y < stored.Height; ++y)
            f.write(reinterpret_cast<const char*>(stored.pixel(0, y)), stored.Width * 3);
    }
    // The three bits are the three flags, so 1 to 7 covers each combination but the upright one,
    // which has no filter to pass to -vf. Bits 3, for example, is transpose with hflip, the
    // clockwise turn.
    for (int bits = 1; bits < 8; ++bits) {
        media::Orientation o;
        o.transpose = bits & 1;
        o.hflip = bits & 2;
        o.vflip = bits & 4;
        const std::string filters = media::orientationFilters(o);
        std::string expected;
        ASSERT_EQ(fixtures::run(std::string(FFMPEG_CLI) +
                                    " -nostdin -v error -f rawvideo -pix_fmt rgb24 -video_size 5x3 -i " +
                                    fixtures::quote(raw) + " -vf " + filters +
                                    " -f rawvideo -pix_fmt rgb24 -",
                                &expected),
                  0)
            << filters;
        const media::RgbImage shown = media::turnUpright(stored, o);
        // The sizes are asserted before rows are read, since a wrong one would make the loop below
        // read the wrong bytes.
        ASSERT_EQ(shown.Width, o.transpose ? 3 : 5) << filters;
        ASSERT_EQ(shown.Height, o.transpose ? 5 : 3) << filters;
        std::string got;
        // Rows are gathered by width, leaving out any padding, to match ffmpeg's packed output.
        for (int y = 0; y < shown.Height; ++y)
            got.append(reinterpret_cast<const char*>(shown.pixel(0, y)), shown.Width * 3);
        EXPECT_EQ(got, expected) << filters;
    }
}
