/*
 * Builds catalogues from generated format.dat bytes, from User.ini sections or from the shipped
 * file, and checks what ends up at which index. Built-in records come first, and lastBuiltIn() is
 * the index of the last of them; joinUserProfiles then appends the used Save_n sections in slot
 * order. A user record begins as a copy of the built-in record its Index names, or as an empty
 * one, and the section's values are laid over it, so built-ins must be loaded before the join. A
 * second Catalogue on the same User.ini plays the next run of the program.
 */
#include "profiles/Catalogue.h"
#include "FormatDatFixture.h"
#include "jobs/JobRecords.h"
#include "jobs/OptionsBuilder.h"
#include "media/CodecNames.h"
#include "media/QualityScale.h"
#include "profiles/FormatDatReader.h"
#include "profiles/ListRule.h"
#include "profiles/UserProfiles.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using profiles::Catalogue;

namespace {

std::vector<TFormat> withCategories(std::initializer_list<int> cats) {
    std::vector<TFormat> v;
    int id = 0;
    for (int c : cats) {
        TFormat f;
        f.ID = id++;
        f.categoryid = c;
        v.push_back(f);
    }
    return v;
}

std::vector<int> categories(const std::vector<TFormat>& v) {
    std::vector<int> out;
    for (const TFormat& f : v)
        out.push_back(f.categoryid);
    return out;
}

std::vector<int> ids(const std::vector<TFormat>& v) {
    std::vector<int> out;
    for (const TFormat& f : v)
        out.push_back(f.ID);
    return out;
}

TEST(Catalogue, SortIsStableAndRenumberingCountsFromTheSecondRecord) {
    // In these cases the first record keeps its number and later changes of category are numbered
    // 2, 3 and so on. So {1, 3, 3, 7} becomes {1, 2, 2, 3}, while {2, 2, 5} becomes {2, 2, 2}: the
    // leading 2s stay and the 5, as the first change, is given 2 as well.
    struct Case {
        std::initializer_list<int> loaded;
        std::vector<int> sorted;
        std::vector<int> renumbered;
    } cases[] = {
        {{1, 1, 3, 3, 5}, {1, 1, 3, 3, 5}, {1, 1, 2, 2, 3}},
        {{2, 2, 5}, {2, 2, 5}, {2, 2, 2}},
        {{1, 3, 3, 7}, {1, 3, 3, 7}, {1, 2, 2, 3}},
        {{7, 3, 1, 3}, {1, 3, 3, 7}, {1, 2, 2, 3}},
        {{1}, {1}, {1}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<TFormat> v = withCategories(c.loaded);
        Catalogue::sortByCategory(v);
        EXPECT_EQ(categories(v), c.sorted);
        Catalogue::renumberCategories(v);
        EXPECT_EQ(categories(v), c.renumbered);
    }

    // Equal categories keep their file order.
    std::vector<TFormat> v = withCategories({2, 1, 2, 1, 2});
    Catalogue::sortByCategory(v);
    EXPECT_EQ(ids(v), (std::vector<int>{1, 3, 0, 2, 4}));
}

// Two built-in profiles at indexes 0 and 1, so joined user profiles start at 2. The order of the
// members matters: dir must come before user, whose path is made from it.
class UserProfiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Catalogue catalogue;
    settings::IniFile user{dir.filePath(QStringLiteral("User.ini"))};

    void SetUp() override {
        BlockSpec a;
        a.name = QStringLiteral("Built-in A");
        BlockSpec b;
        b.id = 2;
        b.ext = QStringLiteral(".avi");
        b.name = QStringLiteral("Built-in B");
        catalogue.setBuiltIn(profiles::readFormatDat(formatDat({a, b})));
    }
    // Writes a section with only some of its keys: n is the slot, index the built-in record to
    // start from. Height, Quality and AudioEncoder are among those left out, which lets the tests
    // see what a missing key does.
    void save(int n, int index, const QString& name) {
        const QString s = QStringLiteral("Save_%1").arg(n);
        user.writeInteger(s, QStringLiteral("Index"), index);
        user.writeString(s, QStringLiteral("Name"), name);
        user.writeInteger(s, QStringLiteral("categoryid"), 2);
        user.writeInteger(s, QStringLiteral("Width"), 640);
        user.writeFloat(s, QStringLiteral("Frame_Rate"), 23.976);
        user.writeString(s, QStringLiteral("VideoEncoder"), QStringLiteral("xvid"));
    }
};

TEST_F(UserProfiles, JoinedInSlotOrderFromTheirBuiltInProfile) {
    // Slot 3 is written before slot 1, and Index -1 marks slot 2 as empty. The result must follow
    // the slot numbers: slot 1 at index 2, slot 3 at index 3.
    save(3, 1, QStringLiteral("Mine B"));
    save(1, 0, QStringLiteral("Mine A"));
    user.writeInteger(QStringLiteral("Save_2"), QStringLiteral("Index"), -1);
    catalogue.joinUserProfiles(user);

    ASSERT_EQ(catalogue.lastBuiltIn(), 1);
    ASSERT_EQ(catalogue.size(), 4);
    const TFormat& first = catalogue.at(2);
    EXPECT_EQ(first.Name, QStringLiteral("Mine A"));
    EXPECT_EQ(first.Extension, QStringLiteral(".mp4")) << "copied from record 0";
    EXPECT_EQ(first.SizeList, QStringLiteral("320*240,640*480"));
    EXPECT_EQ(first.categoryid, 2);
    EXPECT_EQ(first.Width, 640);
    EXPECT_DOUBLE_EQ(first.Frame_Rate, 23.976);
    EXPECT_EQ(first.VideoEncoder, QStringLiteral("xvid"));
    EXPECT_EQ(first.Height, -1) << "a missing key writes its default";
    EXPECT_EQ(first.Video_Bitrate, -1);
    EXPECT_EQ(first.AudioEncoder, QString());
    EXPECT_EQ(first.Norm, -1);
    EXPECT_EQ(catalogue.at(3).Name, QStringLiteral("Mine B"));
    EXPECT_EQ(catalogue.at(3).Extension, QStringLiteral(".avi"));
}

// "Normalize loudness" is kept by a profile saved from the job, read back at the next start and handed to the
// jobs that take the profile; an older User.ini without the key reads as off.
TEST_F(UserProfiles, NormalizedLoudnessIsKeptAndGivenToTheJob) {
    // Slot 2 is taken, and the new profile goes into the free slot 1. In the next run it therefore
    // stands at 2, ahead of "Older" at 3, although it was saved later.
    save(2, 0, QStringLiteral("Older"));
    catalogue.joinUserProfiles(user);
    const std::vector<TFormat> builtIn(catalogue.records().begin(), catalogue.records().begin() + 2);
    const settings::IniFile setup(dir.filePath(QStringLiteral("Setup.ini")));
    TTree job;
    job.HasVideo = true;
    job.NormalizeLoudness = true;
    profiles::saveUserProfile(catalogue, user, setup, job, QStringLiteral("Even"));

    Catalogue next;
    next.setBuiltIn(builtIn);
    next.joinUserProfiles(user);
    ASSERT_EQ(next.size(), 4);
    EXPECT_TRUE(next.at(2).NormalizeLoudness);
    EXPECT_FALSE(next.at(3).NormalizeLoudness) << next.at(3).Name.toStdString();
    TTree other;
    other.HasVideo = true;
    other.Volume = 200;
    ASSERT_TRUE(jobs::applyProfileToJob(other, next.at(2), 2));
    EXPECT_TRUE(other.NormalizeLoudness);
    // Taking the profile also replaces the job's own volume of 200 with -1.
    EXPECT_EQ(other.Volume, -1);
}

TEST_F(UserProfiles, OutOfRangeIndexesStartFromAnEmptyRecord) {
    // Index 2 is one past the last built-in profile. -5 does not count as an empty slot the way -1
    // does: the record is joined, but with nothing copied into it.
    save(1, 2, QStringLiteral("Past the end"));
    save(2, -5, QStringLiteral("Negative"));
    save(21, 0, QStringLiteral("Slot 21 is never read"));
    catalogue.joinUserProfiles(user);
    ASSERT_EQ(catalogue.size(), 4);
    for (int i : {2, 3}) {
        EXPECT_TRUE(catalogue.at(i).Extension.isEmpty());
        EXPECT_TRUE(catalogue.at(i).IconName.isEmpty());
        EXPECT_TRUE(catalogue.at(i).SizeList.isEmpty());
        EXPECT_EQ(catalogue.at(i).ID, 0);
        EXPECT_EQ(catalogue.at(i).Width, 640);
    }
}

// A profile saved before quality entries existed keeps its size, rate and bit rate; a saved quality comes
// back, one outside the scale does not.
TEST_F(UserProfiles, OlderSectionsKeepTheirMeaningAndAQualityComesBack) {
    save(1, 0, QStringLiteral("Old"));
    save(2, 0, QStringLiteral("Constant quality"));
    user.writeInteger(QStringLiteral("Save_2"), QStringLiteral("Quality"), 23);
    save(3, 0, QStringLiteral("Odd quality"));
    user.writeInteger(QStringLiteral("Save_3"), QStringLiteral("Quality"), 99);
    catalogue.joinUserProfiles(user);
    ASSERT_EQ(catalogue.size(), 5);
    // 0 is what a profile without a usable quality holds: Save_1 has no such key, and 99 in Save_3
    // is off the scale.
    EXPECT_EQ(catalogue.at(2).Quality, 0);
    EXPECT_EQ(catalogue.at(2).Width, 640);
    EXPECT_DOUBLE_EQ(catalogue.at(2).Frame_Rate, 23.976);
    EXPECT_EQ(catalogue.at(3).Quality, 23);
    EXPECT_EQ(catalogue.at(4).Quality, 0);
}

// Setup.ini names a user profile by the index it gets at the next start: a catalogue read afresh from the
// same files finds every profile there, after saves and deletions and with an empty section in between.
TEST_F(UserProfiles, StoredIndexesNameTheSameProfilesInTheNextRun) {
    save(1, 0, QStringLiteral("Old A"));
    user.writeInteger(QStringLiteral("Save_2"), QStringLiteral("Index"), -1);
    save(3, 1, QStringLiteral("Old B"));
    // Copied before the join, so it holds built-in records only; the next catalogue must not
    // receive the user profiles twice.
    const std::vector<TFormat> builtIn(catalogue.records().begin(), catalogue.records().end());
    catalogue.joinUserProfiles(user);
    const settings::IniFile setup(dir.filePath(QStringLiteral("Setup.ini")));
    TTree job;
    job.ProfileIndex = 1;
    profiles::saveUserProfile(catalogue, user, setup, job, QStringLiteral("New"));
    const int oldA = 2;
    // The deleted profile keeps its place in the running catalogue, so the other indexes do not
    // move until the next start. With "New" in slot 2, the next run has it at 2 and "Old B" at 3:
    // the 2 that means "Old A" here means "New" there, which is why indexes are translated before
    // they are stored.
    profiles::deleteUserProfile(catalogue, user, setup, oldA);

    Catalogue next;
    next.setBuiltIn(builtIn);
    next.joinUserProfiles(user);
    ASSERT_EQ(next.size(), catalogue.size() - 1);
    for (int i = 0; i < catalogue.size(); ++i) {
        const int stored = catalogue.storedIndexOf(i);
        if (i == oldA) {
            EXPECT_EQ(stored, -1) << "deleted";
            continue;
        }
        ASSERT_TRUE(next.isValidIndex(stored)) << i;
        EXPECT_EQ(next.at(stored).Name, catalogue.at(i).Name);
        EXPECT_EQ(catalogue.indexFromStored(stored), i);
    }
}

TEST(CatalogueLoad, EmptyCatalogueGivesLastBuiltInMinusOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("format.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<Product>\r\n</Product>\r\n");
    f.close();
    Catalogue c;
    c.loadBuiltIn(path);
    EXPECT_EQ(c.lastBuiltIn(), -1);
    settings::IniFile user(dir.filePath(QStringLiteral("User.ini")));
    user.writeInteger(QStringLiteral("Save_1"), QStringLiteral("Index"), 0);
    // With lastBuiltIn() at -1 even Index 0 is out of range, so the profile starts empty and
    // becomes record 0.
    c.joinUserProfiles(user);
    ASSERT_EQ(c.size(), 1);
    EXPECT_TRUE(c.at(0).Extension.isEmpty());
}

TEST(CatalogueLoad, MissingOrMalformedFileLeavesTheCatalogueUntouched) {
    QTemporaryDir dir;
    Catalogue c;
    EXPECT_THROW(c.loadBuiltIn(dir.filePath(QStringLiteral("missing.dat"))), std::runtime_error);
    const QString path = dir.filePath(QStringLiteral("format.dat"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The false asks the fixture for a file that the reader rejects; the throw has to come before
    // any record is stored, so size() is still 0.
    f.write(formatDat({BlockSpec{}}, false));
    f.close();
    EXPECT_THROW(c.loadBuiltIn(path), profiles::FormatDatError);
    EXPECT_EQ(c.size(), 0);
    EXPECT_EQ(c.lastBuiltIn(), -1);
}

TEST(CatalogueLoad, ShippedCatalogueIsWellFormed) {
    Catalogue c;
    c.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
    // Without this lower bound the loop below would pass on an empty catalogue.
    ASSERT_GE(c.size(), 70);
    QSet<int> ids;
    for (const TFormat& f : c.records()) {
        EXPECT_EQ(f.categoryid, 1) << f.Name.toStdString();
        EXPECT_FALSE(f.Name.isEmpty());
        EXPECT_FALSE(f.Description.isEmpty()) << f.Name.toStdString();
        EXPECT_TRUE(f.Extension.startsWith(QLatin1Char('.'))) << f.Name.toStdString();
        EXPECT_FALSE(f.IconName.isEmpty()) << f.Name.toStdString();
        EXPECT_FALSE(ids.contains(f.ID)) << "duplicate ID " << f.ID;
        ids.insert(f.ID);
    }
}

// The general profiles start from the source's own size and rate and reach 2160p and 20000 kbps; quality
// entries stand where every encoder of the profile has a constant quality mode; device profiles keep the
// fixed sizes their devices need.
TEST(CatalogueLoad, GeneralProfilesKeepTheSourcesSizeAndRate) {
    Catalogue c;
    c.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
    const QStringList general = {"MP4 H.264 Video", "MP4 MPEG-4 Video", "AVI Xvid Video",
                                 "AVI DivX Video",  "MKV Video",        "MOV QuickTime Video",
                                 "H.265 MP4 Video", "WebM VP9 Video",   "WebM VP8 Video",
                                 "AV1 WebM Video",  "AV1 MP4 Video"};
    const QStringList qualities = {"Quality 18 (near lossless)", "Quality 20", "Quality 23 (balanced)",
                                   "Quality 26", "Quality 30 (small)"};
    // Counts the general profiles found, so that a renamed or missing one fails at the end and
    // does not just drop out of the checks.
    int seen = 0;
    for (const TFormat& f : c.records()) {
        if (f.isAudioOnly())
            continue;
        SCOPED_TRACE(f.Name.toStdString());
        const QStringList sizes = profiles::splitList(f.SizeList);
        const QStringList rates = profiles::splitList(f.FrameRateList);
        const QStringList bitRates = profiles::splitList(f.VideoBitrateList);
        // Each listed encoder name goes through mapEncoderNames and then translateEncoderName
        // before hasQualityScale is asked about it. One encoder without a scale is enough to turn
        // the flag off for the whole profile.
        bool allHaveQuality = true;
        for (const QString& encoder : profiles::splitList(f.VideoEnclist))
            allHaveQuality =
                allHaveQuality && media::hasQualityScale(media::translateEncoderName(
                                      jobs::mapEncoderNames(encoder, QString()).video.toStdString()));
        // Checks both directions: the five quality entries must close the list when the profile is
        // general and all its encoders have a scale, and must not do so otherwise. A profile
        // outside the general list fails with them just as a qualifying one fails without.
        EXPECT_EQ(bitRates.mid(bitRates.size() - 5) == qualities, allHaveQuality && general.contains(f.Name));
        if (!general.contains(f.Name)) {
            EXPECT_GT(f.Width, 0);
            EXPECT_FALSE(sizes.contains(QStringLiteral("Keep Original")));
            continue;
        }
        ++seen;
        EXPECT_EQ(f.Width, KeepOriginalSize);
        EXPECT_EQ(f.Height, KeepOriginalSize);
        EXPECT_DOUBLE_EQ(f.Frame_Rate, KeepOriginalRate);
        EXPECT_EQ(sizes.front(), QStringLiteral("Keep Original"));
        EXPECT_EQ(rates.front(), QStringLiteral("Keep Original"));
        for (const char* size : {"1920*1080", "2560*1440", "3840*2160", "720*1280", "1080*1920"})
            EXPECT_TRUE(sizes.contains(QLatin1String(size))) << size;
        EXPECT_TRUE(bitRates.contains(QStringLiteral("20000 kbps")));
    }
    EXPECT_EQ(seen, general.size());
}

} // namespace
