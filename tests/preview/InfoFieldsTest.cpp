/*
 * Checks how media facts become the texts of the information window. The first tests feed the
 * formatting and cutting helpers plain values; the later ones open generated clips with
 * media::Probe and compare the results of infoFields() and infoLists() with known facts about
 * those clips. One probe may be reopened or queried repeatedly within a test. Two helper objects
 * change process-wide state, the locale and the time zone, for the length of their scope, so code
 * that depends on either has to run while they live.
 */
#include "preview/InfoFields.h"
#include "CommaLocale.h"
#include "MediaFixtures.h"
#include "media/Probe.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Checks the shape alone, for fields whose actual time depends on when the fixture was made.
const QRegularExpression TimeForm(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d,\\d\\d:\\d\\d:\\d\\d$"));

TEST(InfoFields, CuttingRule) {
    const QString text = QStringLiteral("File Name: /a/b.mp4\r\nDuration: 00:00:02.000\r\n"
                                        "Stream #0:0: Video: h264, yuv420p, 320x240\r\n");
    const QChar cr(QLatin1Char('\r'));
    // The end character is the caller's choice: a carriage return takes the rest of the line, a
    // comma takes the first item of a list.
    EXPECT_EQ(preview::cutField(text, QStringLiteral("Duration: "), cr), QStringLiteral("00:00:02.000"));
    EXPECT_EQ(preview::cutField(text, QStringLiteral("Video: "), QLatin1Char(',')), QStringLiteral("h264"));
    // A label that does not occur gives an empty value.
    EXPECT_EQ(preview::cutField(text, QStringLiteral("Audio: "), QLatin1Char(',')), QString());
    // No end character within 51 characters of the label's start: the value ends there.
    const QString longLine =
        QStringLiteral("Bit Rate: ") + QString(60, QLatin1Char('9')) + QStringLiteral("\r\n");
    // The label takes 10 of the 51 characters, which leaves 41 of the 60 nines.
    EXPECT_EQ(preview::cutField(longLine, QStringLiteral("Bit Rate: "), cr), QString(41, QLatin1Char('9')));
    // The end character at the last inspected place still ends the value.
    const QString exact =
        QStringLiteral("Bit Rate: ") + QString(40, QLatin1Char('9')) + QStringLiteral("\r\n");
    // Here the label and the 40 nines fill 50 characters, so the carriage return is the 51st and
    // is still seen.
    EXPECT_EQ(preview::cutField(exact, QStringLiteral("Bit Rate: "), cr), QString(40, QLatin1Char('9')));
    // A whole line, however long.
    const QString path = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/f.mp4");
    // The -1 lifts the limit: this path is 307 characters long and has to come back whole.
    EXPECT_EQ(preview::cutField(QStringLiteral("File Name: ") + path + QStringLiteral("\r\n"),
                                QStringLiteral("File Name: "), cr, -1),
              path);
    // File sizes as the probe writes them.
    for (const auto& [bytes, shown] : {std::pair{2048, "2.00 KB"}, std::pair{1000, "1000 Byte"}})
        EXPECT_EQ(preview::cutField(QStringLiteral("File Size: %1\r\nDuration: N/A\r\n")
                                        .arg(QString::fromStdString(media::FormatFileSize(bytes))),
                                    QStringLiteral("File Size: "), cr),
                  QString::fromLatin1(shown));
}

// The codecs come from the stream lines only, whatever the path above them says.
TEST(InfoFields, CodecsFromTheStreamLines) {
    const QString streams = QStringLiteral("Stream #0:0: Video: h264, yuv420p, 320x240, 25 fps\r\n"
                                           "Stream #0:1: Audio: aac, 48000 Hz, 2 channels\r\n"
                                           "Stream #0:2: Audio: mp3, 22050 Hz, 1 channels, 32 kb/s\r\n");
    // Builds a probe text whose file name is the caller's, followed by the same three stream
    // lines, so only the path differs between cases.
    const auto text = [&](const char* path) {
        return QStringLiteral("File Name: %1\r\nFile Size: 2.00 KB\r\nDuration: 00:00:01.000\r\n"
                              "Bit Rate: N/A\r\n")
                   .arg(QString::fromLatin1(path)) +
               streams;
    };
    // An empty codec means no match. Stream 0 exists but is the picture, so asking it for audio
    // gives nothing, and stream 3 is past the last line. Asking for any audio stream gives the
    // first, aac, while naming stream 2 gives mp3.
    const struct {
        const char* path;
        const char* kind;
        int stream;
        const char* codec;
    } cases[] = {
        {"/a/b.mkv", "Video", preview::AnyStream, "h264"},
        {"/a/b.mkv", "Audio", preview::AnyStream, "aac"},
        {"/a/b.mkv", "Audio", 2, "mp3"},
        {"/a/b.mkv", "Audio", 0, ""},
        {"/a/b.mkv", "Audio", 3, ""},
        {"/a/b.mkv", "Subtitle", preview::AnyStream, ""},
        {"/Video: old, Audio: new/b.mkv", "Video", preview::AnyStream, "h264"},
        {"/Video: old, Audio: new/b.mkv", "Audio", preview::AnyStream, "aac"},
        // A file name may hold line ends: a forged stream line above the real ones is not one of them.
        {"/a/x\r\nStream #0:0: Video: evil, \r\nStream #0:2: Audio: evil, /b.mkv", "Video",
         preview::AnyStream, "h264"},
        {"/a/x\r\nStream #0:2: Audio: evil, /b.mkv", "Audio", 2, "mp3"},
    };
    // The 3 equals the number of real stream lines at the end of the text. The rows with forged
    // lines hold more than three in all, and the expected codecs still come from the last three.
    for (const auto& c : cases)
        EXPECT_EQ(preview::streamCodec(text(c.path), 3, QString::fromLatin1(c.kind), c.stream),
                  QString::fromLatin1(c.codec))
            << c.path << " " << c.kind << " " << c.stream;
    // Empty text with no streams has to give an empty codec as well.
    EXPECT_EQ(preview::streamCodec(QString(), 0, QStringLiteral("Video")), QString());
}

// A trailing kb/s is rewritten and a bare number gains the unit, while N/A and an empty value pass
// through without one.
TEST(InfoFields, BitRateShowsItsUnitOnce) {
    const struct {
        const char *value, *shown;
    } cases[] = {{"1411 kb/s", "1411 kbps"}, {"N/A", "N/A"}, {"", ""}, {"96", "96 kbps"}};
    for (const auto& c : cases)
        EXPECT_EQ(preview::bitRateText(QString::fromLatin1(c.value)), QString::fromLatin1(c.shown))
            << c.value;
}

TEST(InfoFields, StreamValues) {
    // Rates are rounded to two decimals and lose trailing zeros: 30000/1001 is 29.970 and shows
    // 29.97, 24000/1001 is 23.976 and shows 23.98, and 50/2 shows plain 25. The pair -1/-1 divides
    // to 1, which is why a file without a picture reads 1 fps.
    const struct {
        int num, den;
        const char* shown;
    } rates[] = {{30000, 1001, "29.97 fps"}, {25, 1, "25 fps"},         {-1, -1, "1 fps"},
                 {24000, 1001, "23.98 fps"}, {50, 2, "25 fps"},         {1, 3, "0.33 fps"},
                 {25, 2, "12.5 fps"},        {60000, 1001, "59.94 fps"}};
    // Unlike frame rates, these keep three decimals, so 64005 shows 64.005 and no bit per second
    // is lost. Zero reads as unknown, whereas -1 leaves the field empty.
    const struct {
        qint64 bps;
        const char* shown;
    } audioRates[] = {{128000, "128 kbps"},
                      {64005, "64.005 kbps"},
                      {64050, "64.05 kbps"},
                      {1411200, "1411.2 kbps"},
                      {999, "0.999 kbps"},
                      {0, "unknown"},
                      {-1, ""}};
    // The expected texts use a decimal point, so number formatting must not follow the process
    // locale while this object lives. The assertion stops the test if the locale could not be set,
    // because the checks would then prove nothing about it.
    fixtures::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.why();
    for (const auto& r : rates)
        EXPECT_EQ(preview::frameRateText(r.num, r.den), QString::fromLatin1(r.shown))
            << r.num << "/" << r.den;
    for (const auto& a : audioRates)
        EXPECT_EQ(preview::audioBitRateText(a.bps), QString::fromLatin1(a.shown)) << a.bps;
    EXPECT_EQ(preview::sampleRateText(44100), QStringLiteral("44100 Hz"));
    // A value of -1 stands for no audio stream here and gives an empty field.
    EXPECT_EQ(preview::sampleRateText(-1), QString());
    EXPECT_EQ(preview::channelsText(2), QStringLiteral("2"));
    EXPECT_EQ(preview::channelsText(-1), QString());
    EXPECT_EQ(preview::pictureSizeText(320, 240), QStringLiteral("320 X 240 pixels"));
    // The picture size has no such empty form: -1 is printed as it is, and audio files show this
    // text.
    EXPECT_EQ(preview::pictureSizeText(-1, -1), QStringLiteral("-1 X -1 pixels"));
}

// The process's time zone for as long as it lives.
class TimeZone {
public:
    // The old value is copied into a string because the pointer from getenv may not survive
    // setenv. tzset makes the C library read the changed variable.
    explicit TimeZone(const char* zone) {
        if (const char* tz = std::getenv("TZ"))
            old_ = tz, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Puts the variable back as it was, removing it if it was not set before, so later tests in
    // the process see the original zone.
    ~TimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    // Tells an unset TZ from one set to an empty string, which old_ alone could not.
    bool had_ = false;
};

TEST(InfoFields, CreationTimeInLocalTimeOnTheTwentyFourHourClock) {
    // In this POSIX notation the sign is reversed: JST-9 is nine hours ahead of UTC.
    TimeZone tokyo("JST-9");
    const QDateTime utc(QDate(2011, 3, 5), QTime(5, 7, 9), Qt::UTC);
    // 05:07:09 plus nine hours is 14:07:09, which a twelve-hour clock would show as 02:07:09.
    EXPECT_EQ(preview::creationTimeText(utc), QStringLiteral("2011-03-05,14:07:09"));
    const QDateTime evening(QDate(2011, 12, 31), QTime(23, 59, 58), Qt::UTC);
    // Nine hours added to 23:59:58 pass midnight, so day, month and year all have to roll over.
    EXPECT_EQ(preview::creationTimeText(evening), QStringLiteral("2012-01-01,08:59:58"));
    // An invalid time gives an empty field.
    EXPECT_EQ(preview::creationTimeText(QDateTime()), QString());
}

TEST(InfoFields, CreationTimeOfAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QDateTime made = preview::fileCreationTime(path);
    // Must be asserted before the difference is taken: secsTo returns 0 for an invalid time, and
    // the next check would then pass.
    ASSERT_TRUE(made.isValid());
    // A minute of slack in either direction covers a slow run and coarse file times. secsTo
    // compares instants, so the two times need not share a zone.
    EXPECT_LE(std::abs(made.secsTo(QDateTime::currentDateTimeUtc())), 60);
    // A path that does not exist yields an invalid time.
    EXPECT_FALSE(preview::fileCreationTime(dir.filePath(QStringLiteral("missing"))).isValid());
}

// The number of a "<number> kbps" field in bits per second.
qint64 bitsPerSecond(const QString& field) {
    // Drops the five characters of the unit with its space, so the field must be at least that
    // long; callers check the suffix first. Rounding is needed because a value such as 64.005 has
    // no exact binary form, and truncating its product with 1000 could lose one.
    return qRound64(field.chopped(5).toDouble() * 1000);
}

TEST(InfoFields, VideoWithSound) {
    const std::string path = fixtures::videoClip();
    // A second reading of the same clip by ffprobe supplies the bit rates to compare with, as they
    // depend on the encoder.
    const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
    ASSERT_TRUE(facts.ok);
    media::Probe probe;
    fixtures::CommaLocale comma;
    ASSERT_TRUE(comma.active()) << comma.why();
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    const preview::InfoFields f = preview::infoFields(probe);
    EXPECT_EQ(f.fileName, QStringLiteral("clip.mp4"));
    EXPECT_EQ(f.folder, QString::fromStdString(fixtures::dir()) + QStringLiteral("/"));
    // Only the whole seconds are fixed; the milliseconds may vary with the encoded clip.
    EXPECT_TRUE(f.duration.startsWith(QStringLiteral("00:00:02."))) << f.duration.toStdString();
    // The overall rate is cut to whole kilobits, not rounded: 123999 bits per second would show
    // 123 kbps.
    EXPECT_EQ(f.bitRate,
              QString::number(std::stoll(facts.get("format.bit_rate")) / 1000) + QStringLiteral(" kbps"));
    const qint64 size = QFileInfo(QString::fromStdString(path)).size();
    // The two bounds keep the size in the range shown in KB, which is the only unit the expected
    // text below is built for.
    ASSERT_GT(size, 1024);
    ASSERT_LE(size, 1024 * 1024);
    // Size in hundredths of a KB, with 512 added to round to the nearest. For 1100 bytes this is
    // 110512 / 1024 = 107, printed as 1.07 KB; the padding to two digits keeps the zero.
    const qint64 hundredths = (size * 100 + 512) / 1024;
    EXPECT_EQ(
        f.fileSize,
        QStringLiteral("%1.%2 KB").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(TimeForm.match(f.created).hasMatch()) << f.created.toStdString();
    EXPECT_EQ(f.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(f.pictureSize, QStringLiteral("320 X 240 pixels"));
    EXPECT_EQ(f.frameRate, QStringLiteral("25 fps"));
    EXPECT_EQ(f.audioCodec, QStringLiteral("aac"));
    // Asserted first because bitsPerSecond() cuts off the unit without looking at it.
    ASSERT_TRUE(f.audioBitRate.endsWith(QStringLiteral(" kbps"))) << f.audioBitRate.toStdString();
    // The audio rate keeps its decimals, so converting it back has to give the exact figure from
    // ffprobe.
    EXPECT_EQ(bitsPerSecond(f.audioBitRate), std::stoll(facts.stream("audio", "bit_rate")));
    EXPECT_EQ(f.sampleRate, QStringLiteral("44100 Hz"));
    EXPECT_EQ(f.channels, QStringLiteral("2"));
}

TEST(InfoFields, AudioOnly) {
    const std::string path = fixtures::audioOnly();
    media::Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    const preview::InfoFields f = preview::infoFields(probe);
    EXPECT_EQ(f.fileName, QStringLiteral("tone.mp3"));
    EXPECT_EQ(f.bitRate, QStringLiteral("128 kbps"));
    EXPECT_EQ(f.videoCodec, QString());
    // With no video stream the codec is empty, but size and frame rate show the texts that -1
    // values produce.
    EXPECT_EQ(f.pictureSize, QStringLiteral("-1 X -1 pixels"));
    EXPECT_EQ(f.frameRate, QStringLiteral("1 fps"));
    EXPECT_EQ(f.audioCodec, QStringLiteral("mp3"));
    EXPECT_EQ(f.audioBitRate, QStringLiteral("128 kbps"));
    EXPECT_EQ(f.sampleRate, QStringLiteral("44100 Hz"));
    EXPECT_EQ(f.channels, QStringLiteral("2"));
}

TEST(InfoFields, VideoWithoutSound) {
    const std::string path = fixtures::redVideo();
    media::Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    const preview::InfoFields f = preview::infoFields(probe);
    EXPECT_EQ(f.fileName, QStringLiteral("red.mp4"));
    EXPECT_EQ(f.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(f.pictureSize, QStringLiteral("160 X 120 pixels"));
    EXPECT_EQ(f.frameRate, QStringLiteral("25 fps"));
    // With no sound the audio bit rate is empty, not unknown, which is kept for a track that
    // states no rate.
    EXPECT_EQ(f.audioCodec, QString());
    EXPECT_EQ(f.audioBitRate, QString());
    EXPECT_EQ(f.sampleRate, QString());
    EXPECT_EQ(f.channels, QString());
}

// The Audio fields describe the track the caller names; the first one when it names none.
TEST(InfoFields, AudioOfTheChosenTrack) {
    media::Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::twoSoundsMkv())) << probe.LastErrorMessage();
    // Tracks are named by their stream index in the file, not by their place among the audio
    // tracks. The picture is stream 0, so the first sound is 1 and gives the same fields as
    // FirstAudioTrack.
    const struct {
        int track;
        const char *codec, *bitRate, *sampleRate, *channels;
    } cases[] = {
        // Matroska states no bit rate for the AAC track.
        {preview::FirstAudioTrack, "aac", "unknown", "48000 Hz", "2"},
        {1, "aac", "unknown", "48000 Hz", "2"},
        {2, "mp3", "32 kbps", "22050 Hz", "1"},
        // The picture, no such stream, no sound kept.
        {0, "", "", "", ""},
        {7, "", "", "", ""},
        {preview::NoAudioTrack, "", "", "", ""},
    };
    for (const auto& c : cases) {
        const preview::InfoFields f = preview::infoFields(probe, c.track);
        EXPECT_EQ(f.audioCodec, QString::fromLatin1(c.codec)) << c.track;
        EXPECT_EQ(f.audioBitRate, QString::fromLatin1(c.bitRate)) << c.track;
        EXPECT_EQ(f.sampleRate, QString::fromLatin1(c.sampleRate)) << c.track;
        EXPECT_EQ(f.channels, QString::fromLatin1(c.channels)) << c.track;
        // The rest of the window does not move.
        EXPECT_EQ(f.videoCodec, QStringLiteral("h264"));
        EXPECT_EQ(f.pictureSize, QStringLiteral("160 X 120 pixels"));
    }
}

TEST(InfoFields, ListsTracksChaptersAndTags) {
    media::Probe probe;
    ASSERT_TRUE(probe.Open(fixtures::multiTrackMkv())) << probe.LastErrorMessage();
    const preview::InfoLists lists = preview::infoLists(probe);
    // The cells are stream index, kind, codec, language, title and details. Language and title
    // stay empty when the file has none, and only the first audio track is marked default.
    const std::vector<QStringList> tracks{
        {"0", "video", "h264", "", "", "320x240"},
        {"1", "audio", "aac", "eng", "English", "2 channels, 48000 Hz, default"},
        {"2", "audio", "aac", "ger", "Deutsch", "2 channels, 48000 Hz"},
        {"3", "subtitle", "subrip", "eng", "", "text"},
    };
    EXPECT_EQ(lists.tracks, tracks);
    const std::vector<QStringList> chapters{{"1", "00:00:00.000", "00:00:01.500", "Opening"},
                                            {"2", "00:00:01.500", "00:00:03.000", "Ending"}};
    EXPECT_EQ(lists.chapters, chapters);
    // Just the first tag is compared, so further tags in the file do not matter.
    ASSERT_FALSE(lists.tags.empty());
    EXPECT_EQ(lists.tags.front(), QStringList({"title", "Tracks Test"}));

    // A title that would break its row shows escaped.
    const std::string forged = fixtures::make(
        "info-forged.mkv", "-i " + fixtures::quote(fixtures::multiTrackMkv()) +
                               " -map 0 -c copy -metadata:s:a:1 " + fixtures::quote("title=Deutsch\nHidden"));
    ASSERT_TRUE(probe.Open(forged)) << probe.LastErrorMessage();
    // The option s:a:1 names the second audio track, which is stream 2 of the file, hence row 2;
    // cell 4 is the title. The line break has to appear as a backslash and n inside quotes.
    EXPECT_EQ(preview::infoLists(probe).tracks.at(2).at(4), QStringLiteral("\"Deutsch\\nHidden\""));
}

// A folder whose name reads like the codec labels changes no field but the folder.
TEST(InfoFields, FolderNamedLikeTheCodecLabels) {
    const QString folder = QString::fromStdString(fixtures::scratchDir("info-labels")) +
                           QStringLiteral("/Video: old, Audio: new");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + QStringLiteral("/sounds.mkv");
    // QFile::copy refuses to overwrite, so the scratch folder must not already hold this file.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(fixtures::twoSoundsMkv()), copy));
    media::Probe probe;
    ASSERT_TRUE(probe.Open(copy.toStdString())) << probe.LastErrorMessage();
    const struct {
        int track;
        const char* audioCodec;
    } cases[] = {{preview::FirstAudioTrack, "aac"}, {1, "aac"}, {2, "mp3"}};
    // The labels in the folder name come before the real stream lines, so a plain search from the
    // top would return old or new as the codec.
    for (const auto& c : cases) {
        const preview::InfoFields f = preview::infoFields(probe, c.track);
        EXPECT_EQ(f.folder, folder + QStringLiteral("/")) << c.track;
        EXPECT_EQ(f.fileName, QStringLiteral("sounds.mkv")) << c.track;
        EXPECT_EQ(f.videoCodec, QStringLiteral("h264")) << c.track;
        EXPECT_EQ(f.audioCodec, QString::fromLatin1(c.audioCodec)) << c.track;
    }
}

TEST(InfoFields, NtscFrameRate) {
    // Encodes one second at the fractional rate, so the fraction has to survive the encoder, the
    // container and the probe before it is rounded for display.
    const std::string path = fixtures::make(
        "ntsc-info.mp4",
        "-f lavfi -i testsrc2=size=64x48:rate=30000/1001:duration=1 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p");
    media::Probe probe;
    ASSERT_TRUE(probe.Open(path)) << probe.LastErrorMessage();
    EXPECT_EQ(preview::infoFields(probe).frameRate, QStringLiteral("29.97 fps"));
}

} // namespace
