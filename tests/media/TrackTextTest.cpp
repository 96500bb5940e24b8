/*
 * Checks how free text and track facts become strings for people to read. The first test runs a
 * table of values through two text forms, one left bare where it can be and one in quotes. The
 * second builds tracks, some by copying and changing an earlier one, and compares their kind,
 * details and flags.
 */
#include "media/TrackText.h"

#include <gtest/gtest.h>

using media::TrackInfo;
using media::TrackKind;

TEST(TrackText, EscapesWhatCouldBreakOrDisguiseALine) {
    // A plain value gets quotes once it holds a control or invisible character, broken UTF-8, an
    // outer space or a leading quote. Quotes further in change nothing, so say "hi" stays bare.
    const struct {
        const char *value, *plain, *quoted;
    } cases[] = {
        {"English", "English", "\"English\""},
        {"", "", "\"\""},
        {"Über 日本", "Über 日本", "\"Über 日本\""},
        {"say \"hi\" \\o/", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
        {"two\nlines", "\"two\\nlines\"", "\"two\\nlines\""},
        {"a\r\tb\x1b[2J", "\"a\\r\\tb\\x1B[2J\"", "\"a\\r\\tb\\x1B[2J\""},
        // Next line (C1), right-to-left override, line separator.
        {"x\xC2\x85y\xE2\x80\xAEz\xE2\x80\xA8", "\"x\\u0085y\\u202Ez\\u2028\"",
         "\"x\\u0085y\\u202Ez\\u2028\""},
        // Broken UTF-8: a stray byte, an overlong slash, a cut-off character.
        {"\xFF/\xC0\xAF/\xE2\x80", "\"\\xFF/\\xC0\\xAF/\\xE2\\x80\"", "\"\\xFF/\\xC0\\xAF/\\xE2\\x80\""},
        {" padded ", "\" padded \"", "\" padded \""},
        {"\"quoted\"", "\"\\\"quoted\\\"\"", "\"\\\"quoted\\\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::PlainText(c.value), c.plain) << c.value;
        EXPECT_EQ(media::QuotedText(c.value), c.quoted) << c.value;
    }
}

TEST(TrackText, DetailsFollowTheKind) {
    TrackInfo mono;
    mono.Kind = TrackKind::Audio;
    mono.Channels = 1;
    mono.SampleRate = 22050;
    TrackInfo surround = mono;
    surround.Channels = 6;
    surround.BitRate = 448000;
    TrackInfo cover;
    cover.Kind = TrackKind::CoverArt;
    cover.Width = 600;
    cover.Height = 600;
    TrackInfo dvd;
    dvd.Kind = TrackKind::Subtitle;
    TrackInfo srt = dvd;
    srt.TextSubtitle = true;
    srt.Default = srt.Forced = true;
    TrackInfo data;
    // The rows refer to the tracks above without copying them. Bit rates are shown in thousands,
    // so 448000 becomes 448 kb/s, and a value that was not set, such as the bit rate of mono, is
    // left out.
    const struct {
        const TrackInfo& track;
        const char *kind, *details, *flags;
    } cases[] = {
        {mono, "audio", "1 channel, 22050 Hz", ""},
        {surround, "audio", "6 channels, 22050 Hz, 448 kb/s", ""},
        {cover, "cover art", "600x600", ""},
        {dvd, "subtitle", "bitmap", ""},
        {srt, "subtitle", "text", "default, forced"},
        {data, "other", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::TrackKindName(c.track.Kind), std::string(c.kind));
        EXPECT_EQ(media::TrackDetails(c.track), c.details);
        EXPECT_EQ(media::TrackFlags(c.track), c.flags);
    }
}
