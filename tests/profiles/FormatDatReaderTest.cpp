/*
 * Checks the reader on text made by the fixture: first that a full block arrives field by field,
 * then that optional lines may vary, and last that bad input is refused with a line number. Most
 * inputs start from a default BlockSpec with one thing changed, so a failure points at that
 * change. Because the grammar goes by position, several tests prove that the reader consumed the
 * right number of lines by looking at what it read next.
 */
#include "profiles/FormatDatReader.h"
#include "FormatDatFixture.h"

#include <gtest/gtest.h>

using profiles::FormatDatError;
using profiles::readFormatDat;

namespace {

TEST(FormatDatReader, ReadsEveryFieldOfABlock) {
    BlockSpec b;
    // The trailing space is deliberate: the tag must come back untrimmed.
    b.tag = QStringLiteral("PS3 ");
    const auto r = readFormatDat(formatDat({b}));
    ASSERT_EQ(r.size(), 1u);
    const TFormat& f = r[0];
    EXPECT_EQ(f.ID, 1);
    EXPECT_EQ(f.Extension, QStringLiteral(".mp4"));
    EXPECT_EQ(f.FormatTag, QStringLiteral("PS3 "));
    EXPECT_EQ(f.IconName, QStringLiteral("ICONMP4"));
    EXPECT_EQ(f.categoryid, 1);
    EXPECT_EQ(f.Name, QStringLiteral("MP4 Video"));
    EXPECT_EQ(f.Description, QStringLiteral("Plays everywhere"));
    EXPECT_EQ(f.SizeList, QStringLiteral("320*240,640*480"));
    EXPECT_EQ(f.FrameRateList, QStringLiteral("25 fps,29.97 fps"));
    EXPECT_EQ(f.VideoBitrateList, QStringLiteral("768 kbps,1500 kbps"));
    EXPECT_EQ(f.AudioBitrateList, QStringLiteral("128 kbps"));
    EXPECT_EQ(f.SampleRateList, QStringLiteral("44100 Hz"));
    EXPECT_EQ(f.ChannelsList, QStringLiteral("2 Channels Stereo"));
    EXPECT_EQ(f.AudioEnclist, QStringLiteral("aac,mp3"));
    EXPECT_EQ(f.VideoEnclist, QStringLiteral("x264,mpeg4"));
    EXPECT_EQ(f.Width, 320);
    EXPECT_EQ(f.Height, 240);
    EXPECT_EQ(f.Video_Bitrate, 768000);
    // The block holds 29970, which the reader divides by 1000.
    EXPECT_DOUBLE_EQ(f.Frame_Rate, 29.97);
    EXPECT_EQ(f.Sample_Rate, 44100);
    EXPECT_EQ(f.Audio_Bitrate, 128000);
    EXPECT_EQ(f.Channels, 2);
    EXPECT_EQ(f.Interpolation, 1);
    EXPECT_EQ(f.ResizeStyle, 2);
    EXPECT_EQ(f.Zoom, 3);
    EXPECT_EQ(f.AudioEncoder, QStringLiteral("aac"));
    EXPECT_EQ(f.VideoEncoder, QStringLiteral("x264"));
    EXPECT_EQ(f.Norm, 1);
    EXPECT_EQ(f.Formate, 4);
}

TEST(FormatDatReader, OptionalLinesMayBeAbsentOrEmpty) {
    BlockSpec empty;
    empty.audioEnc = false;
    empty.audioEncEmpty = true;
    empty.videoEnc = false;
    empty.videoEncEmpty = true;
    empty.encoders = false;
    empty.norm = false;
    empty.formate = false;
    empty.frameRate = QStringLiteral("25000");
    BlockSpec second;
    // A second block with its own id shows that the first one, shortened by its optional lines,
    // was consumed exactly to its end.
    second.id = 2;
    const auto r = readFormatDat(formatDat({empty, second}));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].AudioEnclist.isEmpty());
    EXPECT_TRUE(r[0].VideoEnclist.isEmpty());
    EXPECT_TRUE(r[0].AudioEncoder.isEmpty());
    EXPECT_EQ(r[0].Norm, 0);
    EXPECT_EQ(r[0].Formate, 0);
    EXPECT_DOUBLE_EQ(r[0].Frame_Rate, 25.0);
    EXPECT_EQ(r[1].ID, 2) << "the next block starts right after the two closing lines";
}

TEST(FormatDatReader, BlockWithoutEncoderListLinesTakesTheNextLineAsTheSkippedOne) {
    // With neither "<AudioEnclist>" nor "<AudioEnclist/>", the line at that place is the first skipped
    // line and the line after it is Width.
    BlockSpec b;
    b.audioEnc = false;
    b.videoEnc = false;
    auto r = readFormatDat(formatDat({b}));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].AudioEnclist.isEmpty());
    EXPECT_EQ(r[0].Width, 320);
    EXPECT_EQ(r[0].Height, 240);

    // One list line too many shifts Width onto a line that is no number, which is reported.
    QByteArray extra = formatDat({BlockSpec{}});
    // The pattern contains CRLF because formatDat ends its lines that way; with a bare newline
    // nothing would be replaced and nothing thrown.
    extra.replace("    <Picture>\r\n", "    <Picture>\r\n    <Picture>\r\n");
    EXPECT_THROW(readFormatDat(extra), FormatDatError);
}

TEST(FormatDatReader, EmptyCatalogueAndTrailingLinesIgnored) {
    // Bare LF is accepted here and CRLF in the next check, and in both cases reading stops at the
    // closing Product line.
    EXPECT_TRUE(readFormatDat("<Product>\n</Product>\n").empty());
    EXPECT_TRUE(readFormatDat("<Product>\r\n</Product>\r\ngarbage after the end\r\n").empty());
}

// The content runs from the first closing bracket to the next opening one. Nested markup therefore
// ends it, and the last check gives x rather than x with the inner element.
TEST(FormatDatReader, ElementContent) {
    EXPECT_EQ(profiles::elementContent(QStringLiteral("  <Name>iPod Video</Name>")),
              QStringLiteral("iPod Video"));
    // QString equality treats a null and an empty string as equal, so these two checks accept
    // either.
    EXPECT_EQ(profiles::elementContent(QStringLiteral("<Name>no closing")), QString());
    EXPECT_EQ(profiles::elementContent(QStringLiteral("no markup at all")), QString());
    EXPECT_EQ(profiles::elementContent(QStringLiteral("<A>x<B>y</B></A>")), QStringLiteral("x"));
}

TEST(FormatDatReader, MalformedFilesAreRejectedWithTheLine) {
    struct Case {
        const char* what;
        QByteArray data;
        // 0 means that the line number is not compared; the exception and its reason still are.
        int line;
    };
    BlockSpec fourQuotes;
    // An empty category makes the Profile line contain exactly the text removed below, which
    // leaves four quoted values: id, ext, tag and icon.
    fourQuotes.category = QString();
    QByteArray fewQuotes = formatDat({fourQuotes});
    fewQuotes.replace(" category=\"\"", "");
    BlockSpec badNumber;
    badNumber.width = QStringLiteral("wide");
    BlockSpec tooBig;
    // Above 4294967295, so it does not fit 32 bits even unsigned.
    tooBig.videoBitrate = QStringLiteral("5000000000");
    BlockSpec badId;
    badId.category = QStringLiteral("one");
    const QByteArray whole = formatDat({BlockSpec{}});
    // Cuts in the middle of a line, after the indentation and before the Channels element.
    const QByteArray cut = whole.left(whole.indexOf("<Channels>"));

    const Case cases[] = {
        {"no terminating line", formatDat({BlockSpec{}}, false), 32},
        {"empty file", QByteArray(), 2},
        {"fewer than five quoted values", fewQuotes, 2},
        {"a non-number where a number is needed", formatDat({badNumber}), 15},
        {"a bit rate beyond 32 bits", formatDat({tooBig}), 18},
        {"a non-number category", formatDat({badId}), 2},
        {"the file ends inside a block", cut, 0},
    };
    for (const Case& c : cases) {
        try {
            readFormatDat(c.data);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const FormatDatError& e) {
            if (c.line > 0) {
                EXPECT_EQ(e.line(), c.line) << c.what;
            }
            EXPECT_FALSE(e.reason().isEmpty()) << c.what;
        }
    }
}

} // namespace
