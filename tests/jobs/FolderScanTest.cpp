/*
 * Checks the natural ordering of file names and the folder scan that lists media in that order.
 * The tables of names already stand in the wanted order, and expectOrder turns each into
 * comparisons of all pairs and then a sort, so a rule that is right for neighbours but not a
 * strict order still fails. The scan test fills a temporary folder and compares full paths.
 */
#include "jobs/FolderScan.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>

#include <gtest/gtest.h>

namespace {

// Each list is in the order a file manager shows it.
const QStringList orders[] = {
    {"F10.mp4", "f92.mp4", "f291.mp4", "f452.mp4"},
    {"2.mp4", "10.mp4", "a.mp4", "B.mp4", "c.mp4"},
    {"clip 2.avi", "clip 10.avi", "clip 10a.avi", "clip 11.avi"},
    {"x9", "x10", "x100", "x1000"},
    {"f.mp4", "f1.mp4", "f2.mp4"},
    {"v9", "v12345678901234567890", "v123456789012345678901"},
    {"école2", "école10", "Elise", "Émile", "Erik"},
    {"Zebra", "zz"},
    {"a1b2", "a1b10", "a2b1"},
};

void expectOrder(const QStringList& expected) {
    for (qsizetype i = 0; i < expected.size(); ++i)
        for (qsizetype j = 0; j < expected.size(); ++j)
            EXPECT_EQ(jobs::naturalLess(expected[i], expected[j]), i < j)
                << expected[i].toStdString() << " / " << expected[j].toStdString();
    // Four names 0 1 2 3 become 3 2 1 0 and then 1 0 3 2, so the sort starts from neither the
    // wanted order nor its mirror. Two names come back to where they were, and for those the pairs
    // above do the testing.
    QStringList shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + shuffled.size() / 2, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), jobs::naturalLess);
    EXPECT_EQ(shuffled, expected);
}

TEST(NaturalOrder, NamesSortAsAFileManagerShowsThem) {
    for (const QStringList& order : orders)
        expectOrder(order);
}

TEST(NaturalOrder, NamesEqualButForCaseOrZerosStillHaveOneOrder) {
    const QStringList pairs[] = {{"B.mp4", "b.mp4"}, {"f007", "f7"}, {"Ecole", "École"}};
    for (const QStringList& p : pairs) {
        SCOPED_TRACE(p.join(' ').toStdString());
        // Unequal results mean that exactly one of the two comes first; which one is left open.
        EXPECT_NE(jobs::naturalLess(p[0], p[1]), jobs::naturalLess(p[1], p[0]));
        EXPECT_FALSE(jobs::naturalLess(p[0], p[0]));
    }
}

TEST(NaturalOrder, TheUsersLocaleChangesNothing) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    for (const QStringList& order : orders)
        expectOrder(order);
    expectOrder({"Ilk", "ilk2", "Imge"});
    // Both settings belong to the whole process, so later tests would inherit them.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
}

TEST(FolderScan, TakesTheFolderMediaInNameOrderAndNothingElse) {
    QTemporaryDir dir;
    // Made out of order, so the file system's own order is not the answer by chance.
    for (const char* name : {"f291.mp4", "song.mp3", "F10.MP4", "f452.mp4", "notes.txt", "x.m", "x",
                             ".hidden.mp4", "f92.mp4", "clip.AVI"}) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with a media extension and a file one level down must both stay out of the result.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("video.avi")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    QFile inner(dir.filePath(QStringLiteral("sub/a.mp4")));
    ASSERT_TRUE(inner.open(QIODevice::WriteOnly));

    QStringList expected;
    for (const char* name : {"clip.AVI", "F10.MP4", "f92.mp4", "f291.mp4", "f452.mp4", "song.mp3", "x.m"})
        expected << dir.filePath(QLatin1String(name));
    EXPECT_EQ(jobs::folderMediaFiles(dir.path()), expected);
    EXPECT_EQ(jobs::folderMediaFiles(dir.path() + QLatin1Char('/')), expected) << "a trailing slash";
    EXPECT_TRUE(jobs::folderMediaFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

} // namespace
