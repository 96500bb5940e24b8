#include "CommaLocale.h"
#include "media/CodecNames.h"
#include "media/FilterChains.h"
#include "media/MediaError.h"

#include <gtest/gtest.h>

#include <optional>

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
    for (const auto& c : cases)
        EXPECT_EQ(c.preset ? media::translatePresetName(c.given) : media::translateEncoderName(c.given),
                  c.used)
            << c.given;
}

namespace {

void checkRatesAndAspects() {
    const struct {
        const char* text;
        int num, den;
    } rates[] = {
        {"25", 25, 1}, {"29.97", 30000, 1001}, {"23,976", 24000, 1001}, {"12.5", 25, 2}, {"15", 15, 1}};
    for (const auto& r : rates) {
        const AVRational q = media::parseFrameRate(r.text);
        EXPECT_EQ(q.num * r.den, r.num * q.den) << r.text;
    }
    const struct {
        const char* text;
        int num, den;
    } aspects[] = {
        {"4:3", 4, 3},     {"16:9", 16, 9}, {"1.33333333333333", 4, 3}, {"1.77777777777778", 16, 9},
        {"37:20", 37, 20}, {"2.35", 47, 20}};
    for (const auto& a : aspects) {
        const AVRational q = media::parseAspect(a.text);
        EXPECT_EQ(q.num * a.den, a.num * q.den) << a.text;
    }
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
        std::optional<fixtures::CommaLocale> locale;
        if (comma) {
            locale.emplace();
            if (!locale->active())
                GTEST_SKIP() << "no comma-decimal locale: " << locale->why();
        }
        SCOPED_TRACE(comma ? "under de_DE.UTF-8" : "under C");
        checkRatesAndAspects();
    }
}

TEST(OptionText, OptionLinesAcceptEitherLineEnd) {
    const auto options = media::parseOptionLines("croptop=4\r\ncropBottom = 6\ncropleft=2\r\n\r\nnoise");
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options.at("croptop"), "4");
    EXPECT_EQ(options.at("cropbottom"), "6");
    EXPECT_EQ(options.at("cropleft"), "2");
    int w = 0, h = 0;
    EXPECT_TRUE(media::parseFrameSize("320x240", w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    for (const char* bad : {"320", "x240", "320x", "0x240", "320x-2", "wide"})
        EXPECT_FALSE(media::parseFrameSize(bad, w, h)) << bad;
}
