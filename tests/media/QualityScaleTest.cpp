/*
 * Checks that one shared quality number is translated to each listed encoder's own scale and
 * really changes the output. The table first compares the setting text for quality 23, then every
 * encoder converts the same short clip at 18 and 30 and the file sizes are compared. At the end an
 * encoder without such a mode must refuse, both when asked directly and when a conversion is run.
 */
#include "media/QualityScale.h"
#include "media/TaskRunner.h"
#include "ConvertRun.h"
#include "MediaFixtures.h"

#include <filesystem>

// A constant quality reaches every encoder that has such a mode on its own scale; the better entry makes the
// bigger file; an encoder without it refuses with the reason.
TEST(QualityScale, EachEncoderTakesTheSharedScale) {
    const struct {
        const char* encoder;
        const char* extension;
        const char* setting23;
    } cases[] = {
        {"libx264", ".mp4", "crf 23"},   {"libx265", ".mp4", "crf 28"},    {"libvpx-vp9", ".webm", "crf 32"},
        {"libsvtav1", ".mkv", "crf 35"}, {"libaom-av1", ".mkv", "crf 32"}, {"mpeg4", ".avi", "qscale 4"},
        {"libxvid", ".avi", "qscale 4"},
    };
    // One source for all encoders, so the only difference between the two files of a pair is the
    // quality.
    const std::string source = fixtures::make(
        "quality-source.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -preset "
                              "ultrafast -pix_fmt yuv420p");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoder);
        EXPECT_EQ(media::qualitySetting(c.encoder, 23), c.setting23);
        double bytes[2] = {};
        int k = 0;
        // A lower number means better quality, so 18 fills bytes[0] with the larger size and 30
        // fills bytes[1].
        for (const int quality : {18, 30}) {
            const std::string path = fixtures::scratchDir(std::string("quality-") + c.encoder) + "/q" +
                                     std::to_string(quality) + c.extension;
            // A file left by an earlier run must not be measured in place of this one.
            std::filesystem::remove(path);
            media::TOutputOptions o;
            o.VideoEncoderName = c.encoder;
            o.VideoQuality = quality;
            o.AudioStreams = std::vector<int>{};
            const media::TerminateInfo end = convert(source, path, o);
            ASSERT_TRUE(end.Finished) << end.ErrorMessage;
            const fixtures::ProbeFacts f = fixtures::ffprobe(path);
            ASSERT_TRUE(f.ok);
            bytes[k++] = std::stod(f.get("format.size"));
        }
        // The better file must be over 30 percent larger: against 100,000 bytes at quality 30 it
        // needs more than 130,000. A setting that was ignored would give about equal sizes.
        EXPECT_GT(bytes[0], bytes[1] * 1.3) << "quality 18 against 30";
    }

    EXPECT_FALSE(media::hasQualityScale("wmv2"));
    media::TOutputOptions o;
    o.VideoEncoderName = "wmv2";
    o.VideoQuality = 23;
    EXPECT_EQ(media::qualityModeText(o),
              "The video encoder wmv2 has no constant quality mode; choose a bit rate");
    // The refusal has to reach the caller through the conversion's end report, not only through
    // qualityModeText.
    const media::TerminateInfo end = convert(source, fixtures::scratchDir("quality-wmv2") + "/out.wmv", o);
    EXPECT_FALSE(end.Finished);
    EXPECT_NE(end.ErrorMessage.find("no constant quality mode"), std::string::npos) << end.ErrorMessage;
}
