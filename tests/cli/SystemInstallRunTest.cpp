// The real quorvel-cli from a folder it cannot write, as the package installs it: settings, outputs and merge
// pieces go to the user's folders, and the program folder stays as it was.

#include "MediaFixtures.h"
#include "ProgramCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

TEST(SystemInstallRun, ConvertsIntoTheUsersFoldersAndLeavesTheProgramFolderAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("usr/lib/quorvel"));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(programcopy::make(program));
    QFile marker(program + QStringLiteral("/packaged"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    QDir().mkpath(home);
    // Read-only for everyone but root, whom the marker stops.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    // The baseline for the comparison at the end, so it is taken after the marker exists and
    // before the first run. It holds the names at the top level, hidden ones included; entryList
    // does not descend into subfolders.
    const QStringList shipped =
        QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // If the host sets these, the paths expected below no longer follow from HOME: XDG_CACHE_HOME,
    // for instance, would move the cache away from home/.cache.
    for (const char* name : {"XDG_CACHE_HOME", "XDG_VIDEOS_DIR", "XDG_PICTURES_DIR"})
        env.remove(QLatin1String(name));
    const QString tone = QString::fromStdString(fixtures::audioOnly());
    const auto cli = [&](const QStringList& args) {
        return programcopy::run(program + QStringLiteral("/quorvel-cli"), args, env, home);
    };

    const programcopy::Result converted =
        cli({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("WAV Audio"), tone});
    EXPECT_EQ(converted.exitCode, 0) << s(converted.err);
    const fixtures::ProbeFacts wav =
        fixtures::ffprobe(s(home + QStringLiteral("/Videos/Quorvel/tone_(new).wav")));
    EXPECT_TRUE(wav.ok) << s(converted.err);
    EXPECT_EQ(wav.get("format.format_name"), "wav");

    const programcopy::Result merged =
        cli({QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("WAV Audio"),
             QStringLiteral("--name"), QStringLiteral("both"), tone, tone});
    EXPECT_EQ(merged.exitCode, 0) << s(merged.err);
    const fixtures::ProbeFacts both =
        fixtures::ffprobe(s(home + QStringLiteral("/Videos/Quorvel/both_(new).wav")));
    EXPECT_TRUE(both.ok) << s(merged.err);
    // Two copies of one tone of about 2 s, joined end to end; a merge that dropped one would give
    // 2 s and fail.
    EXPECT_NEAR(both.duration(), 4.0, 0.2);
    const QString pieces = home + QStringLiteral("/.cache/Quorvel/Merge");
    // isEmpty is also true for a folder that does not exist, so the next check means nothing
    // without this one.
    EXPECT_TRUE(QFileInfo(pieces).isDir()) << "the pieces were made in the cache";
    EXPECT_TRUE(QDir(pieces).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // The output folder setting is read from the user's Setup.ini.
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    QDir().mkpath(chosen);
    QFile setup(config + QStringLiteral("/Quorvel/Setup.ini"));
    // WriteOnly creates the file but not its folder, so config/Quorvel must be there by now. It
    // also empties an existing file, which leaves just the setting written below.
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write(QStringLiteral("[Setup]\nOutputDir=%1\n").arg(chosen).toUtf8());
    setup.close();
    const programcopy::Result again =
        cli({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("WAV Audio"), tone});
    EXPECT_EQ(again.exitCode, 0) << s(again.err);
    EXPECT_TRUE(fixtures::ffprobe(s(chosen + QStringLiteral("/tone_(new).wav"))).ok) << s(again.err);

    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), shipped);
    // Entries cannot be deleted from a folder without write permission, so QTemporaryDir needs it
    // back to clean up.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
