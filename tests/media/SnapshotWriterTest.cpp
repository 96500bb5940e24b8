/*
 * Writes one synthetic picture through media::SnapshotWriter in each format and compares what
 * comes back with the original. Decoding goes through the fixtures: ffprobe names the codec and
 * size, and firstFrameRgb returns tight RGB rows that are matched with packed(). Settings that
 * decoding can't reveal, such as TIFF compression or PNG row filters, are read from the file's own
 * bytes. The failure tests expect an error message and an untouched folder.
 */
#include "media/SnapshotWriter.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using media::SnapshotFormat;
namespace fs = std::filesystem;

namespace {

// The sizes are tied to the pattern. W divides into four bars of 16 columns, and the gradient
// peaks at 63 * 4 = 252 and 23 * 10 = 230, so a larger picture would wrap its 8-bit channels.
constexpr int W = 64, H = 48;
// Top half: red, green, blue and white bars; bottom half: a gradient of far more than 256 colours.
const unsigned char Bars[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

media::RgbImage testPicture() {
    media::RgbImage img;
    img.Width = W;
    img.Height = H;
    // Padded rows, as the frame reader hands them out.
    img.Stride = W * 3 + 13;
    // A row takes 192 bytes of pixels and 13 of padding, 205 in all. The filler value makes a
    // writer that ignores the stride show up as shifted, wrong pixels.
    img.Pixels.assign(std::size_t(img.Stride) * H, 0xAB);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t* p = img.Pixels.data() + y * img.Stride + x * 3;
            if (y < H / 2) {
                // Integer division picks the bar: columns 0 to 15 give red, column 17 gives 17 /
                // 16 = 1, green.
                const unsigned char* c = Bars[x / (W / 4)];
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            } else {
                // Red depends on the column and green on the row, so all 64 * 24 = 1536 pixels
                // differ in colour and a 256-colour palette can't hold them.
                p[0] = std::uint8_t(x * 4);
                p[1] = std::uint8_t((y - H / 2) * 10);
                p[2] = std::uint8_t(255 - x * 2);
            }
        }
    return img;
}

std::string packed(const media::RgbImage& img) {
    std::string out;
    // Copies row by row to drop the padding, which leaves 64 * 48 * 3 = 9216 bytes in the layout
    // of a decoded frame.
    for (int y = 0; y < img.Height; ++y)
        out.append(reinterpret_cast<const char*>(img.pixel(0, y)), std::size_t(img.Width) * 3);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that can't be opened gives an empty string, which the callers' own checks then
    // reject.
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Largest difference of one channel at the centres of the four bars.
int barError(const std::string& decoded) {
    int worst = 0;
    for (int bar = 0; bar < 4; ++bar) {
        // Row 12, in the middle of the bars, and 8 columns into each one: the green bar is read at
        // (12 * 64 + 24) * 3 = 2376. Staying off the edges keeps colour bleeding between bars out
        // of the result. `decoded` must hold a full picture.
        const std::size_t at = (std::size_t(H / 4) * W + bar * (W / 4) + W / 8) * 3;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(std::uint8_t(decoded[at + c])) - int(Bars[bar][c])));
    }
    return worst;
}

// Mean difference per channel over the gradient.
double gradientError(const std::string& decoded, const std::string& source) {
    double sum = 0;
    // The gradient starts at row 24, byte 4608, so the mean is taken over the remaining 4608
    // channel values. `decoded` must be at least as long as `source`.
    const std::size_t from = std::size_t(H / 2) * W * 3;
    for (std::size_t i = from; i < source.size(); ++i)
        sum += std::abs(int(std::uint8_t(decoded[i])) - int(std::uint8_t(source[i])));
    return sum / double(source.size() - from);
}

struct FormatCase {
    SnapshotFormat format;
    // With its dot; `+ 1` skips it where a folder or test name is needed, so ".JPG" becomes "JPG".
    const char* extension;
    const char* codec;
    // -1: decodes to the very same pixels.
    int maxBarError;
    // JPEG: quantiser 1 gives about 0.6 on this gradient, quantiser 2 already 0.8. GIF: a palette made for
    // the picture gives under 4, a fixed 3-3-2 palette over 16.
    double maxGradientError;
};

class SnapshotFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SnapshotFormats, WritesAFileThatDecodesToThePicture) {
    const FormatCase& c = GetParam();
    const std::string dir = fixtures::scratchDir(std::string("snapshot-") + (c.extension + 1));
    const std::string path = dir + "/shot" + c.extension;
    const media::RgbImage picture = testPicture();
    media::SnapshotWriter writer;
    ASSERT_TRUE(writer.Write(picture, c.format, path)) << writer.LastErrorMessage();

    const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.stream("video", "codec_name"), c.codec);
    EXPECT_EQ(facts.stream("video", "width"), std::to_string(W));
    EXPECT_EQ(facts.stream("video", "height"), std::to_string(H));

    const std::string decoded = fixtures::firstFrameRgb(path);
    const std::string source = packed(picture);
    // Stops the test here on a wrong size, because the error functions below index `decoded`
    // without checking its length.
    ASSERT_EQ(decoded.size(), source.size());
    if (c.maxBarError < 0) {
        // Compared inside EXPECT_TRUE so that a failure prints the message and not thousands of
        // raw bytes.
        EXPECT_TRUE(decoded == source) << "a lossless format changed the pixels";
    } else {
        EXPECT_LE(barError(decoded), c.maxBarError);
        EXPECT_LE(gradientError(decoded, source), c.maxGradientError);
    }
    // Only the picture is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The gradient limits sit between the good and the bad result of each lossy format: 0.7 passes
// JPEG quantiser 1 but not 2, and 6.0 passes a palette made for the picture but not a fixed one.
// Lossless rows leave theirs unused.
INSTANTIATE_TEST_SUITE_P(EveryFormat, SnapshotFormats,
                         ::testing::Values(FormatCase{SnapshotFormat::Jpeg, ".JPG", "mjpeg", 2, 0.7},
                                           FormatCase{SnapshotFormat::Bmp, ".BMP", "bmp", -1, 0},
                                           FormatCase{SnapshotFormat::Tga, ".TGA", "targa", -1, 0},
                                           FormatCase{SnapshotFormat::Tiff, ".TIFF", "tiff", -1, 0},
                                           FormatCase{SnapshotFormat::Gif, ".GIF", "gif", 2, 6.0},
                                           FormatCase{SnapshotFormat::Png, ".PNG", "png", -1, 0}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// Halved colour resolution would hardly show at the bar centres, so the pixel format is checked
// directly.
TEST(SnapshotWriter, JpegKeepsFullColourResolution) {
    const std::string path = fixtures::scratchDir("snapshot-jpeg") + "/shot.JPG";
    media::SnapshotWriter writer;
    ASSERT_TRUE(writer.Write(testPicture(), SnapshotFormat::Jpeg, path)) << writer.LastErrorMessage();
    // No chroma subsampling, full range.
    EXPECT_EQ(fixtures::ffprobe(path).stream("video", "pix_fmt"), "yuvj444p");
}

// The value of a tag of the first directory of a TIFF file, or -1.
long tiffTag(const std::string& file, int wanted) {
    if (file.size() < 8)
        return -1;
    // A TIFF file opens with "II" for little-endian numbers or "MM" for big-endian ones. Anything
    // but "II" is read as big-endian here.
    const bool little = file.compare(0, 2, "II") == 0;
    // Reads a number of 2 or 4 bytes in the file's byte order: the bytes 03 01 mean 259 in a
    // little-endian file and 769 in a big-endian one. at() throws on a truncated file instead of
    // reading past its end.
    auto u = [&](std::size_t at, int bytes) {
        unsigned long v = 0;
        for (int i = 0; i < bytes; ++i) {
            const unsigned long b = std::uint8_t(file.at(at + i));
            v |= little ? b << (8 * i) : b << (8 * (bytes - 1 - i));
        }
        return v;
    };
    // Bytes 4 to 7 hold the offset of the first directory, which starts with a 2-byte entry count.
    const std::size_t ifd = u(4, 4);
    const unsigned long count = u(ifd, 2);
    for (unsigned long i = 0; i < count; ++i) {
        // Entries have 12 bytes each: tag, type, count and value. With the directory at 8, the
        // second entry starts at 8 + 2 + 12 = 22.
        const std::size_t entry = ifd + 2 + i * 12;
        if (int(u(entry, 2)) != wanted)
            continue;
        // SHORT values sit in the first bytes of the value field.
        return long(u(entry + 2, 2) == 3 ? u(entry + 8, 2) : u(entry + 8, 4));
    }
    return -1;
}

TEST(SnapshotWriter, TiffIsLzwCompressed) {
    const std::string path = fixtures::scratchDir("snapshot-tiff") + "/shot.TIFF";
    media::SnapshotWriter writer;
    ASSERT_TRUE(writer.Write(testPicture(), SnapshotFormat::Tiff, path)) << writer.LastErrorMessage();
    // Tag 259, compression: 5 is LZW.
    EXPECT_EQ(tiffTag(readFile(path), 259), 5);
}

TEST(SnapshotWriter, PngUsesPaethAtTheHighestCompression) {
    const std::string path = fixtures::scratchDir("snapshot-png") + "/shot.PNG";
    media::SnapshotWriter writer;
    ASSERT_TRUE(writer.Write(testPicture(), SnapshotFormat::Png, path)) << writer.LastErrorMessage();
    const std::string file = readFile(path);
    // The image data of every IDAT chunk, joined.
    std::string deflated;
    // Chunks follow the 8-byte PNG signature. The condition guarantees a whole length and type
    // before they are read; a length that runs past the end just finishes the loop.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::size_t length =
            (std::size_t(std::uint8_t(file[at])) << 24) | (std::size_t(std::uint8_t(file[at + 1])) << 16) |
            (std::size_t(std::uint8_t(file[at + 2])) << 8) | std::uint8_t(file[at + 3]);
        // The IDAT chunks together form a single zlib stream, so they have to be joined before
        // unpacking; one alone may end anywhere.
        if (file.compare(at + 4, 4, "IDAT") == 0)
            deflated += file.substr(at + 8, length);
        // The 12 are length, type and checksum, 4 bytes each. The header chunk has 13 bytes of
        // data, so the next one starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    ASSERT_GE(deflated.size(), 2u);
    // The zlib header's level field: 3 is "maximum compression".
    EXPECT_EQ(std::uint8_t(deflated[1]) >> 6, 3);
    // Each row unpacks to one filter byte and 192 colour bytes, 193 in all, so the picture takes
    // 48 * 193 = 9264. Another pixel layout would miss that size.
    std::string rows(std::size_t(H) * (1 + W * 3), '\0');
    // Goes in as the room available and comes back as the bytes unpacked, which is why it is
    // compared again afterwards.
    uLongf size = uLongf(rows.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &size,
                         reinterpret_cast<const Bytef*>(deflated.data()), uLong(deflated.size())),
              Z_OK);
    ASSERT_EQ(size, rows.size());
    // Every row starts with its filter type; 4 is Paeth. The first row has no row above, where Paeth is
    // the same as Sub (1), which the encoder writes instead.
    EXPECT_TRUE(rows[0] == 4 || rows[0] == 1) << int(rows[0]);
    for (int y = 1; y < H; ++y)
        EXPECT_EQ(int(rows[std::size_t(y) * (1 + W * 3)]), 4) << "row " << y;
}

TEST(SnapshotWriter, MissingOrUnwritableFolderWritesNothing) {
    const std::string dir = fixtures::scratchDir("snapshot-missing");
    const std::string missing = dir + "/no-such-folder";
    media::SnapshotWriter writer;
    EXPECT_FALSE(writer.Write(testPicture(), SnapshotFormat::Png, missing + "/shot.PNG"));
    EXPECT_NE(writer.LastErrorMessage().find("no-such-folder"), std::string::npos)
        << writer.LastErrorMessage();
    // The writer must report a missing folder, not create it.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_empty(dir));

    // /proc takes no new files, whoever asks.
    EXPECT_FALSE(writer.Write(testPicture(), SnapshotFormat::Jpeg, "/proc/shot.JPG"));
    EXPECT_FALSE(writer.LastErrorMessage().empty());
    EXPECT_FALSE(fs::exists("/proc/shot.JPG"));
}

TEST(SnapshotWriter, NoPictureNoFile) {
    const std::string dir = fixtures::scratchDir("snapshot-empty");
    media::SnapshotWriter writer;
    // A default RgbImage has no pixels; Write has to refuse it before a file appears.
    EXPECT_FALSE(writer.Write(media::RgbImage{}, SnapshotFormat::Bmp, dir + "/shot.BMP"));
    EXPECT_FALSE(writer.LastErrorMessage().empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(SnapshotWriter, ReplacesAFileOfTheSameNameWhole) {
    const std::string path = fixtures::scratchDir("snapshot-replace") + "/shot.BMP";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the writer runs.
    std::ofstream(path) << "an older file";
    media::SnapshotWriter writer;
    ASSERT_TRUE(writer.Write(testPicture(), SnapshotFormat::Bmp, path)) << writer.LastErrorMessage();
    // Decoding to the exact picture shows that nothing of the old content is left where it would
    // matter.
    EXPECT_EQ(fixtures::firstFrameRgb(path), packed(testPicture()));
}

} // namespace
