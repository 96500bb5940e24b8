/*
 * Saves a small green picture through the snapshot code and checks the file, its name and the
 * counter in Setup.ini. The fixture points the program folder at a temporary directory; a test
 * then writes the settings it needs, takes a snapshot and reads back the result, the folder and
 * the counter. Together the tests fix the order of a snapshot: find a free number, write the file,
 * and only then store that number, so a failed save leaves the counter alone.
 */
#include "preview/Snapshot.h"
#include "MediaFixtures.h"
#include "media/RgbImage.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// 32 x 24 pixels, three bytes each and rows without padding: the stride is 96 and the buffer 2304
// bytes, so the loop can step through it by threes without looking at row ends.
media::RgbImage greenPicture() {
    media::RgbImage img;
    img.Width = 32;
    img.Height = 24;
    img.Stride = img.Width * 3;
    img.Pixels.resize(std::size_t(img.Stride) * img.Height);
    for (std::size_t i = 0; i < img.Pixels.size(); i += 3) {
        img.Pixels[i] = 0;
        img.Pixels[i + 1] = 255;
        img.Pixels[i + 2] = 0;
    }
    return img;
}

// A program folder of the test's own, with the snapshot settings in its Setup.ini.
class Snapshot : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString shots;

    void SetUp() override {
        // Setup.ini and the default snapshot folder are found through this one global path, so it
        // must be set before any settings are read; TearDown clears it again because the directory
        // is deleted with the fixture.
        settings::setExeDirForTesting(dir.path());
        shots = dir.filePath(QStringLiteral("shots"));
        QDir().mkpath(shots);
    }
    void TearDown() override { settings::setExeDirForTesting({}); }

    settings::IniFile setup() const { return settings::IniFile(settings::setupIniPath()); }
    void configure(const QString& folder, int format, int counter) const {
        setup().writeString(QStringLiteral("Setup"), QStringLiteral("Snapshot"), folder);
        setup().writeInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_format"), format);
        setup().writeInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), counter);
    }
    int counter() const {
        return setup().readInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), -99);
    }
    // Hidden files are listed too, so a leftover with a leading dot would fail the comparison.
    QStringList files() const { return QDir(shots).entryList(QDir::Files | QDir::Hidden); }
};

TEST(SnapshotName, ExtensionFollowsTheFormatIndex) {
    const char* expected[] = {".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(preview::snapshotExtension(i), QString::fromLatin1(expected[i])) << i;
    EXPECT_EQ(preview::snapshotExtension(-1), QStringLiteral(".JPG"));
    EXPECT_EQ(preview::snapshotExtension(6), QStringLiteral(".JPG"));
}

TEST(SnapshotName, FolderSourceNameNumberAndExtension) {
    // Only the last extension is cut from the source name: "my.holiday.mp4" with number 10 becomes
    // "my.holiday_10". A folder with or without a closing "/" gives a single separator.
    const struct {
        const char *folder, *source;
        qint64 number;
        int format;
        const char* path;
    } cases[] = {
        {"/pics", "/videos/clip.avi", 1, 0, "/pics/clip_1.JPG"},
        {"/pics/", "/videos/clip.avi", 2, 5, "/pics/clip_2.PNG"},
        {"/pics", "/videos/my.holiday.mp4", 10, 3, "/pics/my.holiday_10.TIFF"},
        {"/pics", "/videos/noextension", 3, 4, "/pics/noextension_3.GIF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview::snapshotPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.source), c.number,
                                        c.format),
                  QString::fromUtf8(c.path))
            << c.folder << " " << c.source;
}

TEST_F(Snapshot, SettingsDefaultsAndOutOfRangeFormat) {
    preview::SnapshotSettings s = preview::readSnapshotSettings();
    // exeDir() ends in "/", as the name is joined to it directly.
    EXPECT_EQ(s.folder, settings::exeDir() + QStringLiteral("Snapshot"));
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.counter, 0);
    configure(shots, 7, 4);
    s = preview::readSnapshotSettings();
    EXPECT_EQ(s.folder, shots);
    // 7 is past the last index, 5, and reads as 0; the folder and counter beside it are still
    // taken.
    EXPECT_EQ(s.format, 0);
    EXPECT_EQ(s.counter, 4);
}

TEST_F(Snapshot, TwoSnapshotsCountUp) {
    // No trailing "/" on the folder.
    configure(shots, 0, 0);
    // The counter holds the last number used, so 0 gives clip_1 and then clip_2.
    const auto first = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    ASSERT_TRUE(first.saved()) << first.reason.toStdString();
    EXPECT_EQ(first.path, shots + QStringLiteral("/clip_1.JPG"));
    EXPECT_EQ(counter(), 1);
    const auto second = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    ASSERT_TRUE(second.saved()) << second.reason.toStdString();
    EXPECT_EQ(second.path, shots + QStringLiteral("/clip_2.JPG"));
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(files(), (QStringList{QStringLiteral("clip_1.JPG"), QStringLiteral("clip_2.JPG")}));
    for (const QString& path : {first.path, second.path}) {
        const fixtures::ProbeFacts facts = fixtures::ffprobe(path.toStdString());
        // ffprobe reports a JPEG file as mjpeg.
        EXPECT_EQ(facts.stream("video", "codec_name"), "mjpeg") << path.toStdString();
        const fixtures::Picture picture = fixtures::shownFrame(path.toStdString());
        ASSERT_FALSE(picture.empty());
        EXPECT_EQ(fixtures::colourAt(picture, 16, 12), 'G');
    }
}

TEST_F(Snapshot, ExistingFileIsKeptAndTheNextNumberTaken) {
    // Counter 0 leads to clip_1.PNG, which exists, so 2 is tried and stored. The closing "/" must
    // not be doubled in the path.
    configure(shots + QStringLiteral("/"), 5, 0);
    QFile old(shots + QStringLiteral("/clip_1.PNG"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier snapshot");
    old.close();
    const auto result = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    ASSERT_TRUE(result.saved()) << result.reason.toStdString();
    EXPECT_EQ(result.path, shots + QStringLiteral("/clip_2.PNG"));
    EXPECT_EQ(counter(), 2);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("an earlier snapshot"));
    EXPECT_EQ(fixtures::ffprobe(result.path.toStdString()).stream("video", "codec_name"), "png");
}

TEST_F(Snapshot, MissingFolderWritesNothingAndKeepsTheCounter) {
    const QString missing = dir.filePath(QStringLiteral("gone"));
    configure(missing, 0, 5);
    const auto result = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    EXPECT_EQ(result.outcome, preview::SnapshotResult::Outcome::NotSaved);
    EXPECT_TRUE(result.path.isEmpty());
    EXPECT_TRUE(result.reason.contains(missing)) << result.reason.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(counter(), 5);
}

TEST_F(Snapshot, EmptyFolderSettingIsNotTheRootFolder) {
    // An empty folder followed by "/" and the name would be /clip_1.JPG in the root; the save has
    // to be refused before that path is used.
    configure(QString(), 0, 0);
    const auto result = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    EXPECT_EQ(result.outcome, preview::SnapshotResult::Outcome::NotSaved);
    EXPECT_FALSE(QFile::exists(QStringLiteral("/clip_1.JPG")));
    EXPECT_EQ(counter(), 0);
}

TEST_F(Snapshot, UnwritableFolderKeepsTheCounter) {
    // /proc takes no new files, whoever asks.
    configure(QStringLiteral("/proc"), 1, 3);
    // /proc exists, unlike the missing folder tested above, so here it is the write itself that
    // fails.
    const auto result = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    EXPECT_EQ(result.outcome, preview::SnapshotResult::Outcome::NotSaved);
    EXPECT_FALSE(result.reason.isEmpty());
    EXPECT_EQ(counter(), 3);
}

TEST_F(Snapshot, NoPictureDoesNothing) {
    configure(shots, 0, 1);
    const auto result = preview::takeSnapshot(media::RgbImage{}, QStringLiteral("/videos/clip.avi"));
    EXPECT_EQ(result.outcome, preview::SnapshotResult::Outcome::NoPicture);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(counter(), 1);
}

TEST_F(Snapshot, DefaultFolderBesideTheProgram) {
    // The folder must be made here, since a snapshot does not create a missing one. No settings
    // are written: format and counter come from their defaults, giving clip_1.JPG.
    QDir().mkpath(dir.filePath(QStringLiteral("Snapshot")));
    const auto result = preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi"));
    ASSERT_TRUE(result.saved()) << result.reason.toStdString();
    EXPECT_EQ(result.path, dir.filePath(QStringLiteral("Snapshot/clip_1.JPG")));
    EXPECT_TRUE(QFile::exists(result.path));
    EXPECT_EQ(counter(), 1);
}

TEST_F(Snapshot, CounterThatCannotBeStoredRaisesAfterTheSave) {
    // Setup.ini is a folder: it reads as defaults and refuses every write.
    QDir().mkpath(settings::setupIniPath());
    QDir().mkpath(dir.filePath(QStringLiteral("Snapshot")));
    // The exception comes from storing the counter, by which time the picture is on disk; the file
    // stays, with its number not recorded.
    EXPECT_THROW(preview::takeSnapshot(greenPicture(), QStringLiteral("/videos/clip.avi")),
                 settings::IniWriteError);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Snapshot/clip_1.JPG"))));
}

} // namespace
