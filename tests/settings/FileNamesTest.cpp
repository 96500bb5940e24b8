#include "settings/FileNames.h"
#include "jobs/FolderScan.h"
#include "jobs/JobTree.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Names keep their bytes through a QString, whether or not they are valid UTF-8; valid ones read as text.
TEST(FileNames, BytesComeBackAsTheyWere) {
    const struct {
        QByteArray bytes;
        const char16_t* text; // what it reads as when valid UTF-8, else nullptr
    } cases[] = {
        {"clip.mp4", u"clip.mp4"},         {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC.mp4", u"café € 🎬.mp4"},
        {"caf\xE9.mp4", nullptr},          // Latin-1
        {"\xC0\xAF.mp4", nullptr},         // overlong '/'
        {"\xED\xA0\x80.mp4", nullptr},     // an encoded surrogate
        {"\x80\xBF\xFE\xFF", nullptr},     // stray continuation and never-valid bytes
        {"\xF0\x9F\x8E", nullptr},         // cut short at the end
        {"a\nb\x01.mp4", u"a\nb\x01.mp4"}, // control characters are valid, only shown escaped
    };
    for (const auto& c : cases) {
        const QString name = settings::fileNameFromBytes(c.bytes);
        EXPECT_EQ(settings::fileNameBytes(name), c.bytes) << c.bytes.toHex().toStdString();
        if (c.text)
            EXPECT_EQ(name, QString::fromUtf16(c.text)) << c.bytes.toHex().toStdString();
        else
            EXPECT_NE(name, QString::fromUtf8(c.bytes)) << "not the lossy decoding";
    }
}

// A folder's files and dropped files that are not named in UTF-8 are found by their bytes.
TEST(FileNames, FoldersAndDropsKeepTheBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray file = folder + "/caf\xE9.mp4";
    std::ofstream(file.toStdString()) << "x";

    const QStringList found = jobs::folderMediaFiles(dir.path());
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(settings::fileNameBytes(found[0]), file);
    EXPECT_TRUE(settings::fileNameExists(found[0]));

    JobTree tree;
    QStringList paths;
    QObject::connect(&tree, &JobTree::pathsDropped, [&](const QStringList& p) { paths = p; });
    QMimeData data;
    data.setUrls({QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
    ASSERT_TRUE(tree.dropMimeData(&data, Qt::CopyAction, -1, -1, {}));
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(settings::fileNameBytes(paths[0]), file);
}

} // namespace
