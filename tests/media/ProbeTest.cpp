/*
 * Opens clips produced by the fixtures with media::Probe and compares what it reports with known
 * numbers, with ffprobe's facts and with reference pictures. A test asserts that Open worked, then
 * reads the stream facts, the information text or the decoded frames. Frames need an order of
 * calls: DecodeNextVideoFrame must succeed before CopyFrameRgb has a picture, and SeekToStart
 * makes the stream readable again after its end. The information text is checked down to its line
 * ends, because other code cuts fields out of it by position. The two formatting functions are
 * tested without opening a file.
 */
#include "media/Probe.h"
#include "CommaLocale.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using media::Probe;

namespace {

// The value after a label up to an end character, looking at no more than `range` characters from the
// label's start: the way the windows cut fields out of the information text.
std::string cut(const std::string& text, const std::string& label, char end, size_t range = 51) {
    // The range counts the label too: "Duration: " is 10 characters, so the default 51 leaves 41
    // for the value. The label must fit in the range and must not contain the end character, since
    // the search for it starts at the label's first character.
    const auto at = text.find(label);
    // A missing label and an empty value both come back as an empty string, so a caller cannot
    // tell them apart.
    if (at == std::string::npos)
        return {};
    const std::string window = text.substr(at, range);
    const auto stop = window.find(end);
    // Without an end character in the window the value is cut off at the window's edge.
    return window.substr(label.size(), (stop == std::string::npos ? window.size() : stop) - label.size());
}

// The frame reader's picture in the form the fixtures compare.
fixtures::Picture pictureOf(const media::RgbImage& image) {
    fixtures::Picture p{image.Width, image.Height, {}};
    // Rows are fetched one at a time through pixel(0, y), so the copy holds exactly three bytes a
    // pixel with nothing between rows: a width of 160 appends 480 bytes a row.
    for (int y = 0; y < image.Height; ++y)
        p.rgb.append(reinterpret_cast<const char*>(image.pixel(0, y)), image.Width * 3);
    return p;
}

} // namespace

// The unit changes only above a step, not on it: 1024 stays "1024 Byte" while 1025 / 1024 rounds
// to "1.00 KB", and 1048576 is still "1024.00 KB". Two decimals appear from KB upwards, as in 3584
// / 1024 = "3.50 KB".
TEST(FormatFileSize, FollowsTheUnitSteps) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},        {1000, "1000 Byte"},     {1024, "1024 Byte"},     {1025, "1.00 KB"},
        {2048, "2.00 KB"},    {3584, "3.50 KB"},       {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},
        {3670016, "3.50 MB"}, {1073741825, "1.00 GB"}, {5368709120, "5.00 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::FormatFileSize(c.bytes), c.text) << c.bytes;
}

TEST(FormatTimeText, HoursAreNotWrapped) {
    EXPECT_EQ(media::FormatTimeText(0), "00:00:00.000");
    // The argument is in microseconds: 2,040,000 of them are 2.040 seconds.
    EXPECT_EQ(media::FormatTimeText(2'040'000), "00:00:02.040");
    // 3723.456 seconds split into 3600 for the hour, 120 for two minutes and 3.456 left over.
    EXPECT_EQ(media::FormatTimeText(3'723'456'000), "01:02:03.456");
    // The LL makes the whole product 64 bits wide; 360,000 seconds times 1,000,000 would overflow
    // a 32-bit int. The hours field grows to three digits instead of starting over.
    EXPECT_EQ(media::FormatTimeText(100LL * 3600 * 1'000'000), "100:00:00.000");
    // A negative time means unknown, while zero above is a real time and prints as zeros.
    EXPECT_EQ(media::FormatTimeText(-1), "N/A");
}

TEST(Probe, DescribesAVideoFile) {
    const std::string path = fixtures::videoClip();
    Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    EXPECT_EQ(probe.VideoStreamCount(), 1);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    EXPECT_EQ(probe.VideoWidth(), 320);
    EXPECT_EQ(probe.VideoHeight(), 240);
    // The quotient is compared, so a rate held as 50/2 passes as well as 25/1.
    EXPECT_EQ(double(probe.VideoFrameRateNum()) / probe.VideoFrameRateDen(), 25.0);
    EXPECT_EQ(probe.AudioSampleRate(), 44100);
    EXPECT_EQ(probe.AudioChannels(), 2);
    // An encoder only comes near the bit rate it was asked for, so 108000 to 148000 is accepted.
    EXPECT_NEAR(double(probe.AudioBitRate()), 128000.0, 20000.0);

    const auto facts = fixtures::ffprobe(path);
    // Duration is in microseconds and ffprobe's in seconds; they may differ by a millisecond.
    EXPECT_NEAR(probe.Duration() / 1e6, facts.duration(), 0.001);

    const std::string& info = probe.InfoText();
    // A path can easily outgrow the default range, which leaves only 40 characters after the 11 of
    // this label.
    EXPECT_EQ(cut(info, "File Name: ", '\r', 256), path);
    EXPECT_EQ(cut(info, "File Size: ", '\r'), media::FormatFileSize(std::filesystem::file_size(path)));
    EXPECT_EQ(cut(info, "Duration: ", '\r'), media::FormatTimeText(probe.Duration()));
    // The integer division drops the remainder, so the text is expected to round down: 199999 bits
    // a second would read "199 kb/s".
    EXPECT_EQ(cut(info, "Bit Rate: ", '\r'),
              std::to_string(std::stoll(facts.get("format.bit_rate")) / 1000) + " kb/s");
    EXPECT_EQ(cut(info, "Video: ", ','), "h264");
    EXPECT_EQ(cut(info, "Audio: ", ','), "aac");
    // The job list takes HH:MM:SS as the 8 characters 10 after "Duration:".
    EXPECT_EQ(info.substr(info.find("Duration:") + 10, 8), "00:00:02");
    // Every line ends in CR LF.
    for (size_t at = info.find('\n'); at != std::string::npos; at = info.find('\n', at + 1))
        EXPECT_EQ(info[at - 1], '\r');
    // The loop looks only at line feeds that exist, so a last line without its ending would slip
    // through it.
    EXPECT_EQ(info.substr(info.size() - 2), "\r\n");
}

// The windows cut the information text apart by fixed rules, so its numbers never take the locale's
// decimal comma.
TEST(Probe, InformationTextKeepsItsDecimalPointUnderACommaLocale) {
    // 30000/1001 is 29.97 frames a second, a rate that cannot be written without a decimal
    // separator; a rate of 25 might hide the locale's effect.
    const std::string path = fixtures::make(
        "ntsc.mp4", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001:duration=1 -c:v libx264 -preset "
                    "ultrafast -pix_fmt yuv420p");
    // Set before the probe opens the file and alive until the test ends, so the information text
    // is produced and read under this locale.
    fixtures::CommaLocale locale;
    // On a machine without such a locale the checks would pass without proving anything, so the
    // test is reported as skipped.
    if (!locale.active())
        GTEST_SKIP() << "no comma-decimal locale: " << locale.why();
    Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    const std::string& info = probe.InfoText();
    // The separator is part of the searched text, so "29,97 fps" would not match.
    EXPECT_NE(info.find(" 160x120, 29.97 fps"), std::string::npos) << info;
    EXPECT_EQ(media::FormatFileSize(3584), "3.50 KB");
    EXPECT_EQ(media::FormatTimeText(3'723'456'000), "01:02:03.456");
}

TEST(Probe, AudioOnlyFileHasNoVideoFacts) {
    Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::audioOnly())) << probe.LastErrorMessage();
    EXPECT_EQ(probe.VideoStreamCount(), 0);
    EXPECT_EQ(probe.AudioStreamCount(), 1);
    // Facts of a stream kind the file lacks read -1, which no real size, rate or channel count can
    // be.
    EXPECT_EQ(probe.VideoWidth(), -1);
    EXPECT_EQ(probe.VideoHeight(), -1);
    EXPECT_EQ(probe.VideoFrameRateNum(), -1);
    EXPECT_EQ(probe.VideoFrameRateDen(), -1);
    EXPECT_EQ(probe.AudioSampleRate(), 44100);
    EXPECT_EQ(cut(probe.InfoText(), "Video: ", ','), "");
    EXPECT_EQ(cut(probe.InfoText(), "Audio: ", ','), "mp3");
    // Having no video to decode is a failure, not the end of the stream. A loop that stops on
    // false has to ask EndOfStream to know which of the two it met.
    EXPECT_FALSE(probe.DecodeNextVideoFrame());
    EXPECT_FALSE(probe.EndOfStream());
}

TEST(Probe, VideoWithoutSoundHasNoAudioFacts) {
    Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::redVideo())) << probe.LastErrorMessage();
    EXPECT_EQ(probe.AudioStreamCount(), 0);
    // The same -1 as for missing video, here for the sound.
    EXPECT_EQ(probe.AudioBitRate(), -1);
    EXPECT_EQ(probe.AudioSampleRate(), -1);
    EXPECT_EQ(probe.AudioChannels(), -1);
}

TEST(Probe, StreamWithoutLengthSaysNotAvailable) {
    // A bare H.264 stream has no container around it to record a length or a total bit rate.
    const std::string raw = fixtures::make(
        "raw.h264",
        "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -preset ultrafast -f h264");
    Probe probe;
    ASSERT_TRUE(probe.Open(raw)) << probe.LastErrorMessage();
    // An unknown length is 0 here but "N/A" in the text. FormatTimeText(0) gives "00:00:00.000",
    // so the text cannot come from simply passing this value on.
    EXPECT_EQ(probe.Duration(), 0);
    EXPECT_EQ(cut(probe.InfoText(), "Duration: ", '\r'), "N/A");
    EXPECT_EQ(cut(probe.InfoText(), "Bit Rate: ", '\r'), "N/A");
    EXPECT_EQ(cut(probe.InfoText(), "Video: ", ','), "h264");
}

TEST(Probe, RefusesWhatIsNotMedia) {
    const std::string folder = fixtures::scratchDir("probe-refuse");
    const std::string empty = folder + "/empty.mp4";
    const std::string text = folder + "/notes.avi";
    // Opening and closing the stream at once leaves a file of zero bytes.
    std::ofstream(empty).close();
    // The unnamed stream is destroyed at the end of this statement, so the words are on disk
    // before the probe looks at them.
    std::ofstream(text) << "These are notes, not a film.\n";
    // Four ways to fail: a file with no bytes, text under a video's extension, a path that does
    // not exist and an empty path.
    for (const std::string& path : {empty, text, folder + "/missing.mp4", std::string()}) {
        // A new probe for each path, so an error message left by the one before cannot satisfy the
        // check.
        Probe probe;
        EXPECT_FALSE(probe.Open(path)) << path;
        EXPECT_FALSE(probe.LastErrorMessage().empty()) << path;
        EXPECT_FALSE(probe.IsOpen());
        EXPECT_TRUE(probe.InfoText().empty());
    }
}

// A picture file opens as a one-frame video; it is told apart from moving pictures and sound with a cover.
TEST(Probe, TellsStillPicturesFromVideos) {
    const struct {
        std::string path;
        bool still;
    } cases[] = {
        {fixtures::make("still.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"), true},
        {fixtures::make("still.jpg", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"), true},
        {fixtures::make("moving.gif", "-f lavfi -i testsrc2=size=64x48:rate=10:duration=1"), false},
        {fixtures::videoClip(), false},
        {fixtures::coverMp3(), false},
    };
    // One frame alone does not decide it for the sound file, whose cover is a picture too; the GIF
    // has 10 frames, one second at 10 a second.
    for (const auto& c : cases) {
        Probe probe;
        ASSERT_TRUE(probe.Open(c.path)) << c.path << ": " << probe.LastErrorMessage();
        EXPECT_EQ(probe.IsStillPicture(), c.still) << c.path;
    }
}

TEST(Probe, ReadsEveryFrameThenRewinds) {
    Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::redVideo()));
    media::RgbImage image;
    // No frame has been decoded yet, so there is nothing to copy.
    EXPECT_FALSE(probe.CopyFrameRgb(image));
    int frames = 0;
    while (probe.DecodeNextVideoFrame())
        ++frames;
    EXPECT_TRUE(probe.EndOfStream());
    // Decoders may hold back the last frames until they are drained; leaving those out would make
    // this count too small.
    EXPECT_EQ(frames, fixtures::countVideoFrames(fixtures::redVideo()));

    // The last decoded frame stays available for copying after the end of the stream has been
    // reached.
    ASSERT_TRUE(probe.CopyFrameRgb(image));
    EXPECT_EQ(image.Width, 160);
    EXPECT_EQ(image.Height, 120);
    const auto* centre = image.pixel(80, 60);
    // Video stored as YUV with lossy compression does not return pure 255, 0, 0, so the red only
    // has to be strong and the other two weak.
    EXPECT_GT(centre[0], 230);
    EXPECT_LT(centre[1], 25);
    EXPECT_LT(centre[2], 25);

    // Rewinding has to clear the end mark as well as move the position, or the second pass would
    // stop at once.
    ASSERT_TRUE(probe.SeekToStart());
    EXPECT_FALSE(probe.EndOfStream());
    int again = 0;
    while (probe.DecodeNextVideoFrame())
        ++again;
    // An equal count means that the second pass neither loses frames at the start nor keeps any
    // from the first.
    EXPECT_EQ(again, frames);
}

TEST(Probe, DamagedFileStillYieldsFrames) {
    // Overwrite part of the middle of an MPEG-TS copy with garbage: reading must go on past it.
    const std::string ts =
        fixtures::make("clip.ts", "-i " + fixtures::quote(fixtures::videoClip()) + " -c copy");
    const std::string damaged = fixtures::scratchDir("probe-damaged") + "/damaged.ts";
    // The damage goes into a copy, so the fixture's own clip stays whole. By default copy_file
    // refuses to replace an existing file.
    std::filesystem::copy_file(ts, damaged);
    {
        // Opening for both reading and writing keeps the contents; writing alone would cut the
        // file to nothing. The inner block closes the stream, and so flushes the bytes, before the
        // probe opens the file.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::filesystem::file_size(damaged) / 2);
        // 4000 bytes spoil a little over 21 of the 188-byte packets a transport stream is made of.
        for (int i = 0; i < 4000; ++i)
            f.put(char(i * 37));
    }
    Probe probe;
    ASSERT_TRUE(probe.Open(damaged)) << probe.LastErrorMessage();
    int frames = 0;
    while (probe.DecodeNextVideoFrame())
        ++frames;
    EXPECT_TRUE(probe.EndOfStream());
    // The clip lasts about two seconds at 25 frames a second, so around 50 frames. More than 25
    // shows that reading got past the middle, where the damage begins.
    EXPECT_GT(frames, 25);
}

// A portrait clip carrying a turn is described and read as the ffmpeg command line shows it.
TEST(Probe, RotatedSourcesAreDescribedAndReadUpright) {
    const struct {
        int rotate;
        int width, height;
    } cases[] = {{0, 96, 160}, {90, 160, 96}, {180, 96, 160}, {270, 160, 96}};
    // The untouched clip is 96x160; a quarter turn either way swaps the sides, and a half turn
    // keeps them.
    for (const auto& c : cases) {
        SCOPED_TRACE("rotate=" + std::to_string(c.rotate));
        const std::string path = fixtures::rotatedClip(c.rotate);
        // The fixture's own view of the clip is the reference, and it is checked first so that a
        // badly made clip is not blamed on the probe.
        const fixtures::Picture shown = fixtures::shownFrame(path);
        ASSERT_FALSE(shown.empty());
        ASSERT_EQ(shown.width, c.width) << "the fixture is not turned as expected";
        const std::string corners = fixtures::cornerColours(shown, 0, 0, shown.width, shown.height);
        // Two corners without a marker leave two with one, which is enough to tell all four turns
        // apart; the size alone could not separate 90 from 270.
        ASSERT_EQ(std::count(corners.begin(), corners.end(), 'N'), 2) << corners;

        Probe probe;
        ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
        EXPECT_EQ(probe.VideoWidth(), c.width);
        EXPECT_EQ(probe.VideoHeight(), c.height);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        // The text must carry the turned size, the same one that VideoWidth and VideoHeight give.
        EXPECT_NE(probe.InfoText().find("Video: h264, yuv420p, " + size), std::string::npos)
            << probe.InfoText();
        EXPECT_EQ(cut(probe.InfoText(), "Video: ", ','), "h264");

        ASSERT_TRUE(probe.DecodeNextVideoFrame()) << probe.LastErrorMessage();
        media::RgbImage image;
        ASSERT_TRUE(probe.CopyFrameRgb(image));
        ASSERT_EQ(image.Width, c.width);
        ASSERT_EQ(image.Height, c.height);
        const fixtures::Picture read = pictureOf(image);
        // Equal sizes would still allow a turn in the wrong direction; the corners rule that out.
        EXPECT_EQ(fixtures::cornerColours(read, 0, 0, read.width, read.height), corners);
    }
}

// Without a display matrix, a "rotate" tag says how many degrees clockwise the picture is turned.
TEST(Probe, RotateTagWithoutMatrixTurnsClockwise) {
    const std::string path = fixtures::rotateTaggedClip();
    const auto facts = fixtures::ffprobe(path);
    // These two checks make sure that the clip has the tag and no side data, so the turn below can
    // come only from the tag.
    ASSERT_EQ(facts.get("streams.stream.0.tags.ROTATE"), "90");
    ASSERT_EQ(facts.get("streams.stream.0.side_data_list.side_data.0.side_data_type"), "");
    Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    EXPECT_EQ(probe.VideoWidth(), 160);
    EXPECT_EQ(probe.VideoHeight(), 96);
    ASSERT_TRUE(probe.DecodeNextVideoFrame());
    media::RgbImage image;
    ASSERT_TRUE(probe.CopyFrameRgb(image));
    const fixtures::Picture read = pictureOf(image);
    // Red was top left and green top right; a quarter turn clockwise puts them top right and bottom right.
    EXPECT_EQ(fixtures::cornerColours(read, 0, 0, read.width, read.height), "NRNG");
}

TEST(Probe, ListsEveryTrackOfAMatroskaFile) {
    const std::string path = fixtures::multiTrackMkv();
    Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    using media::TrackKind;
    const struct {
        TrackKind kind;
        const char *codec, *language, *title;
        bool isDefault;
    } expected[] = {
        {TrackKind::Video, "h264", "", "", false},
        {TrackKind::Audio, "aac", "eng", "English", true},
        {TrackKind::Audio, "aac", "ger", "Deutsch", false},
        {TrackKind::Subtitle, "subrip", "eng", "", false},
    };
    const auto& tracks = probe.Tracks();
    // Asserted before the loop, because the table is indexed by track number.
    ASSERT_EQ(tracks.size(), std::size(expected));
    const auto facts = fixtures::ffprobe(path);
    for (size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const media::TrackInfo& t = tracks[i];
        // Builds keys such as "streams.stream.1.codec_name".
        const std::string key = "streams.stream." + std::to_string(i) + ".";
        EXPECT_EQ(t.Index, int(i));
        EXPECT_EQ(t.Kind, expected[i].kind);
        EXPECT_EQ(t.Codec, expected[i].codec);
        // Checked against ffprobe as well as the table, so a fixture that changed is noticed along
        // with a wrong reading.
        EXPECT_EQ(t.Codec, facts.get(key + "codec_name"));
        EXPECT_EQ(t.Language, expected[i].language);
        EXPECT_EQ(t.Title, expected[i].title);
        EXPECT_EQ(t.Default, expected[i].isDefault);
        EXPECT_EQ(t.Default, facts.get(key + "disposition.default") == "1");
        EXPECT_FALSE(t.Forced);
    }
    EXPECT_EQ(tracks[0].Width, 320);
    EXPECT_EQ(tracks[0].Height, 240);
    for (int i : {1, 2}) {
        EXPECT_EQ(tracks[i].Channels, 2);
        EXPECT_EQ(tracks[i].SampleRate, 48000);
        // Fields that do not apply to a track stay 0, unlike the -1 of the probe's own getters.
        EXPECT_EQ(tracks[i].Width, 0);
    }
    EXPECT_TRUE(tracks[3].TextSubtitle);
    EXPECT_EQ(tracks[3].Channels, 0);

    // Chapter times are in microseconds: the first ends at 1.5 seconds, exactly where the second
    // begins.
    const std::vector<media::ChapterInfo> chapters{{0, 1'500'000, "Opening"},
                                                   {1'500'000, 3'000'000, "Ending"}};
    EXPECT_EQ(probe.Chapters(), chapters);
    // Searched for instead of comparing the whole list, as the file may carry further tags.
    const auto title = std::find(probe.Tags().begin(), probe.Tags().end(),
                                 std::pair<std::string, std::string>("title", "Tracks Test"));
    EXPECT_NE(title, probe.Tags().end());
    // The streams' own tags (language, title) are not the file's.
    for (const auto& [name, value] : probe.Tags())
        EXPECT_NE(name, "language") << value;

    // Opening another file leaves nothing of this one behind.
    ASSERT_TRUE(probe.Open(fixtures::audioOnly()));
    // The second Open came without a Close, so Open itself has to drop the four old tracks.
    ASSERT_EQ(probe.Tracks().size(), 1u);
    EXPECT_EQ(probe.Tracks()[0].Kind, TrackKind::Audio);
    EXPECT_TRUE(probe.Chapters().empty());
    probe.Close();
    EXPECT_TRUE(probe.Tracks().empty());
    EXPECT_TRUE(probe.Tags().empty());
}

TEST(Probe, TellsCoverArtFromVideoAndReadsTheTags) {
    Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::coverMp3())) << probe.LastErrorMessage();
    // The cover is listed as a track below but does not count as a video stream.
    EXPECT_EQ(probe.VideoStreamCount(), 0);
    ASSERT_EQ(probe.Tracks().size(), 2u);
    const media::TrackInfo& sound = probe.Tracks()[0];
    EXPECT_EQ(sound.Kind, media::TrackKind::Audio);
    EXPECT_EQ(sound.Codec, "mp3");
    EXPECT_EQ(sound.Channels, 2);
    EXPECT_EQ(sound.SampleRate, 44100);
    const media::TrackInfo& cover = probe.Tracks()[1];
    EXPECT_EQ(cover.Index, 1);
    EXPECT_EQ(cover.Kind, media::TrackKind::CoverArt);
    EXPECT_EQ(cover.Codec, "png");
    EXPECT_EQ(cover.Width, 64);
    EXPECT_EQ(cover.Height, 64);
    EXPECT_TRUE(probe.Chapters().empty());
    // The encoder tag names the software that wrote the file and varies with it, so it is left
    // out; the others must match in order.
    media::TagList tags;
    for (const auto& tag : probe.Tags())
        if (tag.first != "encoder")
            tags.push_back(tag);
    const media::TagList expected{
        {"title", "Cover Song"}, {"artist", "Quorvel Band"}, {"album", "Test Album"}};
    EXPECT_EQ(tags, expected);
}
