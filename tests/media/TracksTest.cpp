/*
 * Converts small fixture files and probes the results to see which tracks, tags, chapters and
 * pictures survive. The usual path is to fill the output options, convert into a scratch folder,
 * assert that the task finished, and then read the output through ffprobe facts, decoded frames or
 * measured tones. Two parameterised suites repeat one test per output format, while the join test
 * drives a converter itself because it needs more than one input. Tracks are chosen by their
 * number in the source, but looked up in the output by kind and position.
 */
#include "BitmapSubtitleFixture.h"
#include "ConvertRun.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Times in the options are in microseconds, so half of this is 500000, or 0.5 s.
constexpr std::int64_t kSecond = 1'000'000;

// Picks both sound tracks and the subtitle of the multi-track source; callers then change single
// fields. The numbers count through the whole file and not within a kind, which is why sound
// starts at 1 and the subtitle is 3.
TOutputOptions everyTrack(const std::string& output) {
    TOutputOptions o;
    o.OutputPath = output;
    o.AudioStreams = std::vector<int>{1, 2};
    o.SubtitleStreams = std::vector<int>{3};
    o.KeepChapters = true;
    o.KeepTags = true;
    return o;
}

// Looks at stream numbers 0 to 15 only. A number the file does not have gives no matching type and
// adds nothing.
int streamsOfType(const fixtures::ProbeFacts& f, const std::string& type) {
    int n = 0;
    for (int i = 0; i < 16; ++i)
        n += f.get("streams.stream." + std::to_string(i) + ".codec_type") == type;
    return n;
}

// The key of the nth stream of a kind, e.g. nthStream(f, "audio", 1) + ".codec_name".
std::string nthStream(const fixtures::ProbeFacts& f, const std::string& type, int n) {
    // The count goes down only on a stream of the right kind, since && stops before n-- otherwise.
    // With video, audio, audio and n = 1, stream 1 lowers n to 0 and stream 2 is returned.
    for (int i = 0; i < 16; ++i)
        if (f.get("streams.stream." + std::to_string(i) + ".codec_type") == type && n-- == 0)
            return "streams.stream." + std::to_string(i);
    // This leads to keys that do not exist, so for a missing stream a comparison with a real value
    // fails.
    return "none";
}

} // namespace

// The two encoders are asked for in the options, while the subtitle codec is only expected: it is
// what the output must turn out to hold.
struct ContainerCase {
    const char* name;
    const char* extension;
    const char* videoEncoder;
    const char* audioEncoder;
    const char* subtitleCodec;
};

class EveryTrackTest : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(EveryTrackTest, KeepsBothSoundTracksTheSubtitlesAndTheirLanguages) {
    const ContainerCase& c = GetParam();
    // The case name gives each container a scratch folder of its own.
    const std::string out = fixtures::scratchDir(std::string("tracks-") + c.name) + "/out" + c.extension;
    TOutputOptions o = everyTrack(out);
    o.VideoEncoderName = c.videoEncoder;
    o.AudioEncoderName = c.audioEncoder;
    Events events;
    const auto t = convert(fixtures::multiTrackMkv(), out, o, {}, &events);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;

    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(streamsOfType(f, "audio"), 2);
    EXPECT_EQ(f.get(nthStream(f, "audio", 0) + ".tags.language"), "eng");
    EXPECT_EQ(f.get(nthStream(f, "audio", 1) + ".tags.language"), "ger");
    EXPECT_EQ(f.get(nthStream(f, "audio", 0) + ".disposition.default"), "1");
    EXPECT_EQ(f.get(nthStream(f, "audio", 1) + ".disposition.default"), "0");
    EXPECT_EQ(f.get(nthStream(f, "subtitle", 0) + ".codec_name"), c.subtitleCodec);
    EXPECT_EQ(f.get(nthStream(f, "subtitle", 0) + ".tags.language"), "eng");
    // The tracks keep their sounds: the English one is the lower tone.
    EXPECT_NEAR(fixtures::toneFrequency(out, 0), 440, 20);
    // The tones lie 440 Hz apart and the tolerance is 20, so swapped tracks cannot pass.
    EXPECT_NEAR(fixtures::toneFrequency(out, 1), 880, 20);
    EXPECT_TRUE(fixtures::decodesCleanly(out));
}

// The same text subtitle must end up in the form each container takes. WebM also needs other
// encoders, as it does not hold H.264 or AAC.
INSTANTIATE_TEST_SUITE_P(Containers, EveryTrackTest,
                         ::testing::Values(ContainerCase{"mkv", ".mkv", "libx264", "aac", "subrip"},
                                           ContainerCase{"mp4", ".mp4", "libx264", "aac", "mov_text"},
                                           ContainerCase{"webm", ".webm", "libvpx", "libopus", "webvtt"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TracksTest, MatroskaKeepsChaptersTitleAndTrackTitles) {
    const std::string out = fixtures::scratchDir("tracks-tags") + "/out.mkv";
    const auto t = convert(fixtures::multiTrackMkv(), out, everyTrack(out));
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    EXPECT_EQ(f.get("format.tags.title"), "Tracks Test");
    EXPECT_EQ(f.get(nthStream(f, "audio", 0) + ".tags.title"), "English");
    EXPECT_EQ(f.get(nthStream(f, "audio", 1) + ".tags.title"), "Deutsch");
    EXPECT_EQ(f.get("chapters.chapter.0.tags.title"), "Opening");
    EXPECT_EQ(f.get("chapters.chapter.1.tags.title"), "Ending");
    EXPECT_NEAR(std::stod(f.get("chapters.chapter.1.start_time")), 1.5, 0.01);
}

// An empty list means no track of that kind. The sound list names only track 2, so the 880 Hz
// track becomes the first one of the output. Tags and chapters are not asked for and must be
// absent.
TEST(TracksTest, OrderAndChoiceOfTracksAreTheCallersAndTagsCanBeLeft) {
    const std::string out = fixtures::scratchDir("tracks-order") + "/out.mkv";
    TOutputOptions o;
    o.OutputPath = out;
    o.AudioStreams = std::vector<int>{2};
    o.SubtitleStreams = std::vector<int>{};
    const auto t = convert(fixtures::multiTrackMkv(), out, o);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    EXPECT_EQ(streamsOfType(f, "audio"), 1);
    EXPECT_EQ(streamsOfType(f, "subtitle"), 0);
    EXPECT_NEAR(fixtures::toneFrequency(out, 0), 880, 20);
    EXPECT_EQ(f.get("format.tags.title"), "");
    EXPECT_EQ(f.get("chapters.chapter.0.tags.title"), "");
}

TEST(TracksTest, AClipMovesChaptersOntoItsTimeLine) {
    const std::string out = fixtures::scratchDir("tracks-clip") + "/out.mkv";
    TOutputOptions o = everyTrack(out);
    // Output time is source time less 1 s, kept within the 1 s clip. Ending runs to 3 s in the
    // source, which would be 2 s here and is cut to 1 s.
    o.SeekStart = 1 * kSecond;
    o.MaxDuration = kSecond;
    const auto t = convert(fixtures::multiTrackMkv(), out, o);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    // Opening (0 – 1.5 s) becomes 0 – 0.5 s, Ending (1.5 – 3 s) 0.5 – 1 s.
    EXPECT_EQ(f.get("chapters.chapter.0.tags.title"), "Opening");
    EXPECT_NEAR(std::stod(f.get("chapters.chapter.0.end_time")), 0.5, 0.01);
    EXPECT_NEAR(std::stod(f.get("chapters.chapter.1.start_time")), 0.5, 0.01);
    EXPECT_NEAR(std::stod(f.get("chapters.chapter.1.end_time")), 1.0, 0.01);
    // The subtitle (1 – 2 s) starts with the clip.
    EXPECT_EQ(streamsOfType(f, "subtitle"), 1);
}

TEST(TracksTest, BurnedSubtitlesShowInThePictureAtTheirTimeOnly) {
    const std::string out = fixtures::scratchDir("tracks-burn") + "/out.mp4";
    TOutputOptions o = everyTrack(out);
    o.SubtitleStreams = std::vector<int>{};
    o.BurnSubtitleStream = 3;
    // From 0.5 s of the source: the line (1 – 2 s) shows at 1.0 s of the output and not at 2.0 s.
    o.SeekStart = kSecond / 2;
    // The subtitles filter opens the source by name: one that a filter graph would read as its own syntax.
    const std::string source = fixtures::scratchDir("tracks-burn-source") + "/it's [a]; b,c:\\d=e\n.mkv";
    // copy_file throws if the target exists, so this needs a scratch folder without an older copy.
    std::filesystem::copy_file(fixtures::multiTrackMkv(), source);
    Events events;
    const auto t = convert(source, out, o, {}, &events);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    EXPECT_EQ(streamsOfType(f, "subtitle"), 0);
    // 1.0 s here is 1.5 s in the source, while the line shows; 2.2 s is 2.7 s there, after it has
    // ended.
    const fixtures::Picture shown = fixtures::frameAt(out, 1.0);
    const fixtures::Picture gone = fixtures::frameAt(out, 2.2);
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(gone.empty());
    // Counted from the middle row down, where the line is drawn.
    EXPECT_GT(fixtures::brightPixels(shown, shown.height / 2), 50);
    EXPECT_EQ(fixtures::brightPixels(gone, gone.height / 2), 0);
    EXPECT_TRUE(events.logged("subtitles drawn into the picture"));
}

TEST(TracksTest, ASubtitleTrackTheContainerCannotHoldIsLeftOutWithANote) {
    const std::string out = fixtures::scratchDir("tracks-avi") + "/out.avi";
    TOutputOptions o = everyTrack(out);
    // Not chosen, since the job's rules already know it cannot go in: the log still says so.
    o.SubtitleStreams = std::vector<int>{};
    Events events;
    const auto t = convert(fixtures::multiTrackMkv(), out, o, {}, &events);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    EXPECT_EQ(streamsOfType(fixtures::ffprobe(out), "subtitle"), 0);
    // The note names the track by its number in the source and by its codec.
    EXPECT_TRUE(events.logged("subtitle track 3 (subrip) left out"));
}

TEST(TracksTest, ATrackTheSourceDoesNotHaveFailsTheTaskWithItsNumber) {
    const std::string out = fixtures::scratchDir("tracks-missing") + "/out.mkv";
    TOutputOptions o;
    o.OutputPath = out;
    o.AudioStreams = std::vector<int>{7};
    const auto t = convert(fixtures::multiTrackMkv(), out, o);
    EXPECT_FALSE(t.Finished);
    // Only a part of the message is compared, so the words before it are free to change.
    EXPECT_NE(t.ErrorMessage.find("has no audio track 7"), std::string::npos) << t.ErrorMessage;
}

struct CoverCase {
    const char* name;
    const char* extension;
};

class CoverArtTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverArtTest, KeepsThePictureAndTheTags) {
    const std::string out =
        fixtures::scratchDir(std::string("cover-") + GetParam().name) + "/out" + GetParam().extension;
    TOutputOptions o;
    o.OutputPath = out;
    o.KeepTags = true;
    o.KeepCoverArt = true;
    TInputOptions in;
    // Turns video off on the input side, as ffmpeg's vn option does; the cover must come through
    // all the same.
    in.ExtraOptionsText = "vn=1";
    const auto t = convert(fixtures::coverMp3(), out, o, in);
    ASSERT_TRUE(t.Finished) << t.ErrorMessage;
    const fixtures::ProbeFacts f = fixtures::ffprobe(out);
    // This flag tells a cover from an ordinary video stream.
    EXPECT_EQ(f.get(nthStream(f, "video", 0) + ".disposition.attached_pic"), "1");
    EXPECT_EQ(f.get("format.tags.title"), "Cover Song");
    EXPECT_EQ(f.get("format.tags.artist"), "Quorvel Band");
    EXPECT_EQ(f.get("format.tags.album"), "Test Album");
    EXPECT_TRUE(fixtures::decodesCleanly(out));
}

INSTANTIATE_TEST_SUITE_P(Outputs, CoverArtTest,
                         ::testing::Values(CoverCase{"mp3", ".mp3"}, CoverCase{"m4a", ".m4a"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TracksTest, JoinedPiecesKeepEveryTrackOnlyWhenTheyAgree) {
    const std::string dir = fixtures::scratchDir("tracks-join");
    const std::string two = dir + "/two.mkv", one = dir + "/one.mkv";
    TOutputOptions piece = everyTrack(two);
    ASSERT_TRUE(convert(fixtures::multiTrackMkv(), two, piece).Finished);
    piece.OutputPath = one;
    // The other options are used again as they were, so the two pieces differ only in their sound
    // tracks.
    piece.AudioStreams = std::vector<int>{2};
    ASSERT_TRUE(convert(fixtures::multiTrackMkv(), one, piece).Finished);

    // Makes one task from all the inputs and returns whether it finished. The first input creates
    // the task and the others are added to it before the output is set and the run starts. The
    // events are attached before anything else so that none is missed, and waiting for the end
    // keeps the converter alive until the result is there.
    auto join = [&](const std::vector<std::string>& inputs, const std::string& out, Events& events) {
        Converter c;
        events.attach(c);
        const int task = c.AddTask(inputs[0], {});
        for (std::size_t i = 1; i < inputs.size(); ++i)
            EXPECT_TRUE(c.AddInputFile(task, inputs[i], {}));
        TOutputOptions o;
        o.OutputPath = out;
        o.JoinInputs = true;
        o.AllTracks = true;
        o.KeepChapters = true;
        // Both kinds are copied, so the pieces' encoded data goes into the output without being
        // encoded again.
        o.VideoEncoderName = o.AudioEncoderName = "copy";
        EXPECT_TRUE(c.SetOutputFile(task, out, o)) << c.LastErrorMessage();
        EXPECT_TRUE(c.StartTask());
        EXPECT_TRUE(events.waitEnd());
        const auto* t = events.terminateOf(task);
        return t && t->Finished;
    };
    Events agree, differ;
    ASSERT_TRUE(join({two, two}, dir + "/agree.mkv", agree));
    const fixtures::ProbeFacts both = fixtures::ffprobe(dir + "/agree.mkv");
    EXPECT_EQ(streamsOfType(both, "audio"), 2);
    EXPECT_EQ(streamsOfType(both, "subtitle"), 1);
    // Two pieces of 3 s each.
    EXPECT_NEAR(both.duration(), 6.0, 0.3);
    // The second piece's chapters follow the first's.
    EXPECT_EQ(both.get("chapters.chapter.2.tags.title"), "Opening");
    // The second Opening starts at 0 s in its own piece and moves on by the 3 s of the first.
    EXPECT_NEAR(std::stod(both.get("chapters.chapter.2.start_time")), 3.0, 0.1);
    EXPECT_EQ(both.get("chapters.chapter.3.tags.title"), "Ending");

    // The second piece has one sound track against two in the first, so the output falls back to
    // one.
    ASSERT_TRUE(join({two, one}, dir + "/differ.mkv", differ));
    EXPECT_EQ(streamsOfType(fixtures::ffprobe(dir + "/differ.mkv"), "audio"), 1);
    EXPECT_TRUE(differ.logged("only the first audio track is joined"));
    EXPECT_TRUE(fixtures::decodesCleanly(dir + "/differ.mkv"));
}

TEST(TracksTest, PictureSubtitlesGoToMatroskaAsTheyAreAndAreDrawnIntoOtherPictures) {
    const std::string dir = fixtures::scratchDir("tracks-dvd");
    TOutputOptions keep;
    keep.OutputPath = dir + "/kept.mkv";
    keep.SubtitleStreams = std::vector<int>{2};
    ASSERT_TRUE(convert(fixtures::dvdSubtitleSource(), keep.OutputPath, keep).Finished);
    EXPECT_EQ(fixtures::ffprobe(keep.OutputPath)
                  .get(nthStream(fixtures::ffprobe(keep.OutputPath), "subtitle", 0) + ".codec_name"),
              "dvd_subtitle");

    // Cropped at the bottom and scaled down: the block still shows whole, inside the picture.
    TOutputOptions burn;
    burn.OutputPath = dir + "/burned.mp4";
    burn.SubtitleStreams = std::vector<int>{};
    burn.BurnSubtitleStream = 2;
    // With 48 rows cut off, 352x240 is left, and 176x120 is half of that each way.
    burn.FrameSizeText = "176x120";
    burn.ExtraOptionsText = "cropbottom=48\r\n";
    ASSERT_TRUE(convert(fixtures::dvdSubtitleSource(), burn.OutputPath, burn).Finished);
    const fixtures::ProbeFacts f = fixtures::ffprobe(burn.OutputPath);
    EXPECT_EQ(streamsOfType(f, "subtitle"), 0);
    const fixtures::Picture shown = fixtures::frameAt(burn.OutputPath, 1.5);
    // The subtitle has not begun at 0.5 s, so this frame must not have a single bright pixel.
    const fixtures::Picture before = fixtures::frameAt(burn.OutputPath, 0.5);
    ASSERT_FALSE(shown.empty());
    ASSERT_FALSE(before.empty());
    // The block is 160x48 of 352x240 shown: scaled by half, about 80x24 of bright pixels.
    EXPECT_GT(fixtures::brightPixels(shown, 0), 80 * 24 / 2);
    EXPECT_EQ(fixtures::brightPixels(before, 0), 0);
    // Moved up into the cropped picture: its last rows are bright near the bottom edge.
    EXPECT_GT(fixtures::brightPixels(shown, shown.height - 4), 0);
}
