/*
 * Checks how an output folder is judged: which problem is found, how it is worded, and when a
 * folder may be created. The executable's directory is redirected to a temporary one, because the
 * default output folder is derived from it. Checking a missing folder leaves it missing; preparing
 * creates the default folder but not one chosen elsewhere.
 */
#include "settings/OutputFolder.h"
#include "UnwritableFolder.h"
#include "settings/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using settings::OutputFolderCheck;

namespace {

class OutputFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { settings::setExeDirForTesting(dir.path()); }
    // Gives back the write permission that a test may have taken away, so that the temporary
    // directory can be deleted; this runs before the dir member is destroyed. If no such folder
    // was made, the call merely fails.
    void TearDown() override {
        QFile::setPermissions(dir.filePath(QStringLiteral("read-only")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        settings::setExeDirForTesting({});
    }
};

TEST_F(OutputFolder, SaysWhichFolderAndWhy) {
    QFile file(dir.filePath(QStringLiteral("file.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString missing = dir.filePath(QStringLiteral("no/such"));
    const struct {
        QString folder;
        OutputFolderCheck::Problem problem;
        QString text;
    } cases[] = {
        {dir.path(), OutputFolderCheck::Problem::None, {}},
        {missing, OutputFolderCheck::Problem::Missing, "the output folder " + missing + " does not exist"},
        {file.fileName(), OutputFolderCheck::Problem::NotAFolder,
         "the output folder " + file.fileName() + " is not a folder"},
        {QString(), OutputFolderCheck::Problem::NotSet, "no output folder is set"},
        {QStringLiteral("  "), OutputFolderCheck::Problem::NotSet, "no output folder is set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const OutputFolderCheck check = settings::checkOutputFolder(c.folder);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.usable(), c.problem == OutputFolderCheck::Problem::None);
        EXPECT_EQ(check.describe(), c.text);
    }
    // Hidden entries are listed too, so a leftover trial file with a leading dot would also show
    // up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("file.txt")})
        << "the trial file is gone";
    EXPECT_EQ(settings::checkOutputFolder(dir.path() + QStringLiteral("/./")).folder, dir.path())
        << "the folder is named in its plain absolute form";
}

TEST_F(OutputFolder, AFolderThatRefusesFilesIsNotWritable) {
    const QString folder = unwritableFolder(dir);
    if (folder.isEmpty())
        GTEST_SKIP() << "no folder here refuses this user's files";
    const OutputFolderCheck check = settings::checkOutputFolder(folder);
    EXPECT_EQ(check.problem, OutputFolderCheck::Problem::NotWritable);
    EXPECT_FALSE(check.reason.isEmpty());
    // The reason depends on the system, so the expected text is built from the reported one.
    EXPECT_EQ(check.describe(), "cannot write into the output folder " + folder + ": " + check.reason);
}

TEST_F(OutputFolder, OnlyTheProgramsOwnFolderIsMade) {
    const QString own = settings::defaultOutputFolder();
    EXPECT_EQ(own, dir.filePath(QStringLiteral("Output")));
    // The default folder must be missing at first, or finding it below would not show that
    // preparing made it.
    ASSERT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(settings::prepareOutputFolder(own).usable());
    EXPECT_TRUE(QFileInfo(own).isDir());

    const QString chosen = dir.filePath(QStringLiteral("Chosen"));
    EXPECT_EQ(settings::prepareOutputFolder(chosen).problem, OutputFolderCheck::Problem::Missing);
    EXPECT_FALSE(QFileInfo::exists(chosen)) << "a folder the user named is never made";
}

} // namespace
