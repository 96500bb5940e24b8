// Installs this build tree into a temporary folder with the install script, uses the installed programs
// from there, and removes the installation with its own Uninstall.

#include "MediaFixtures.h"
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using installtest::readFile;

const QStringList Programs{QStringLiteral("quorvel"), QStringLiteral("quorvel-cli"),
                           QStringLiteral("Uninstall"), QStringLiteral("quorvel-upgrade")};

// Everything below `folder`, as paths relative to it.
QSet<QString> contents(const QString& folder) {
    QSet<QString> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.insert(QDir(folder).relativeFilePath(it.next()));
    return found;
}

class Install : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        root_ = QFileInfo(tmp_.path()).canonicalFilePath();
        // A space in the name, as in many a user's folder.
        prefix_ = root_ + QStringLiteral("/Apps/Quorvel Test");
        data_ = root_ + QStringLiteral("/data");
        QProcessEnvironment env = installtest::quietEnvironment(data_);
        env.insert(QStringLiteral("QUORVEL_BUILD_DIR"), QStringLiteral(QUORVEL_BUILD_DIR));
        const installtest::Ran r = installtest::runProgram(
            QStringLiteral("bash"), {QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/install.sh"), prefix_}, env,
            root_, 120000);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    }

    QString in(const QString& relative) const { return prefix_ + QLatin1Char('/') + relative; }
    QString entryPath() const { return data_ + QStringLiteral("/applications/quorvel.desktop"); }
    QString iconPath() const { return data_ + QStringLiteral("/icons/hicolor/128x128/apps/quorvel.png"); }

    installtest::Ran runInstalled(const QString& program, const QStringList& args) const {
        return installtest::runProgram(in(program), args, installtest::quietEnvironment(data_), root_);
    }

    QTemporaryDir tmp_;
    QString root_, prefix_, data_;
};

// The folder holds the programs and everything they expect beside them, and nothing of the build tree.
TEST_F(Install, MakesASelfContainedFolderWithItsListAndDesktopEntry) {
    QSet<QString> expected{QStringLiteral("format.dat"),  QStringLiteral("Complete.wav"),
                           QStringLiteral("quorvel.png"), QStringLiteral("Uninstall.txt"),
                           QStringLiteral("data"),        QStringLiteral("data/oldfilm.dat"),
                           QStringLiteral("Output"),      QStringLiteral("Merge"),
                           QStringLiteral("Snapshot"),    QStringLiteral("help")};
    for (const QString& p : Programs)
        expected.insert(p);
    // The manual with its folders of pictures, as the source holds it.
    const QDir help(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/help"));
    QDirIterator it(help.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        expected.insert(QStringLiteral("help/") + help.relativeFilePath(it.next()));
    EXPECT_EQ(contents(prefix_), expected);
    EXPECT_EQ(readFile(in(QStringLiteral("format.dat"))),
              readFile(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat")));

    // The linker's search path: a bundled FFmpeg beside the program, then the system's; no build folder.
    for (const QString& p : Programs) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_TRUE(QFileInfo(in(p)).isExecutable());
        std::string dynamic;
        ASSERT_EQ(
            fixtures::run(std::string(READELF) + " -d " + fixtures::quote(in(p).toStdString()), &dynamic), 0);
        EXPECT_NE(dynamic.find("(RUNPATH)            Library runpath: [$ORIGIN/LibAV]\n"), std::string::npos)
            << dynamic;
        EXPECT_EQ(dynamic.find("(RPATH)"), std::string::npos) << dynamic;
        EXPECT_EQ(dynamic.find(QUORVEL_BUILD_DIR), std::string::npos) << dynamic;
    }

    // Every file and folder once, the folder itself last, and each folder after everything inside it.
    const QStringList lines = QString::fromUtf8(readFile(in(QStringLiteral("Uninstall.txt")))).split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("Brastide Uninstall"));
    EXPECT_EQ(lines.last(), QString());
    const QStringList entries = lines.mid(1, lines.size() - 2);
    QSet<QString> listed;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i].toStdString());
        const bool folder = entries[i].startsWith(QStringLiteral("<DIR>"));
        const QString path = folder ? entries[i].mid(5) : entries[i];
        EXPECT_EQ(QFileInfo(path).isDir(), folder);
        ASSERT_TRUE(path == prefix_ || path.startsWith(prefix_ + QLatin1Char('/')));
        listed.insert(path == prefix_ ? QStringLiteral(".") : path.mid(prefix_.size() + 1));
        for (qsizetype later = i + 1; folder && later < entries.size(); ++later)
            EXPECT_FALSE(entries[later].contains(path + QLatin1Char('/'))) << entries[later].toStdString();
    }
    EXPECT_EQ(entries.size(), listed.size());
    EXPECT_EQ(listed, contents(prefix_) + QSet<QString>{QStringLiteral(".")});
    EXPECT_EQ(entries.last(), QStringLiteral("<DIR>") + prefix_);

    // The desktop menu starts the installed program from its folder.
    const QStringList entry = QString::fromUtf8(readFile(entryPath())).split('\n');
    EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"%1\"").arg(in(QStringLiteral("quorvel")))))
        << entry.join('\n').toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("Path=") + prefix_));
    EXPECT_TRUE(entry.contains(QStringLiteral("Icon=quorvel")));
    EXPECT_TRUE(readFile(iconPath()).startsWith("\x89PNG"));
}

// Run from its folder, the installed command line finds its catalogue and converts into the folder's
// Output; Uninstall then leaves only what the user made there, and takes the desktop entry with it.
TEST_F(Install, ConvertsFromItsFolderAndUninstallsLeavingOnlyUserFiles) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    const installtest::Ran converted =
        runInstalled(QStringLiteral("quorvel-cli"), {QStringLiteral("convert"), QStringLiteral("-p"),
                                                     QStringLiteral("MP4 H.264 Video"), clip});
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    const QString output = in(QStringLiteral("Output/clip_(new).mp4"));
    const fixtures::ProbeFacts facts = fixtures::ffprobe(output.toStdString());
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.stream("video", "codec_name"), "h264");
    EXPECT_NEAR(facts.duration(), 2.0, 0.2);

    // The user's own settings.
    QFile setup(in(QStringLiteral("Setup.ini")));
    ASSERT_TRUE(setup.open(QIODevice::Append));
    setup.write("[Setup]\r\nSound=0\r\n");
    setup.close();

    const QString urls = root_ + QStringLiteral("/urls.txt");
    const installtest::Ran removed = runInstalled(
        QStringLiteral("Uninstall"), {QStringLiteral("--yes"), QStringLiteral("--record-url"), urls});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(removed.out.contains(QStringLiteral("Quorvel was successfully removed from your computer.")));
    EXPECT_EQ(contents(prefix_), (QSet<QString>{QStringLiteral("Setup.ini"), QStringLiteral("Output"),
                                                QStringLiteral("Output/clip_(new).mp4")}));
    EXPECT_FALSE(QFileInfo::exists(entryPath()));
    EXPECT_FALSE(QFileInfo::exists(iconPath()));
    EXPECT_EQ(readFile(urls), "https://www.quorvel.org/converter/\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
