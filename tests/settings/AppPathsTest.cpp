// Where the settings, outputs, snapshots and merge pieces go in a portable copy and in a system install.

#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each variable a test changes has to be listed here, since the fixture saves, clears and restores
// only these. One set but not listed would leak into later tests.
const char* const UserVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_VIDEOS_DIR",
                                     "XDG_PICTURES_DIR"};

// Works on process-wide state, the environment and the program folder override, so SetUp points
// both into a temporary folder and TearDown puts them back.
class AppPaths : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString program;
    QString home;

    void SetUp() override {
        // Saved before the first qputenv, or TearDown would restore HOME to the temporary folder.
        for (const char* name : UserVariables)
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        program = dir.filePath(QStringLiteral("program"));
        home = dir.filePath(QStringLiteral("home"));
        QDir().mkpath(program);
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        // HOME was just replaced and has to stay. The others are removed so that the developer's
        // own folders can't decide a result.
        for (const char* name : UserVariables)
            if (qstrcmp(name, "HOME") != 0)
                qunsetenv(name);
        settings::setExeDirForTesting(program);
    }
    void TearDown() override {
        // A test may leave the folder read-only, and entries in it can't be deleted until the
        // owner may write again.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        settings::setExeDirForTesting({});
        for (const Saved& s : saved_)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }
    // Returns void because ASSERT_TRUE needs it. A failed open leaves only this helper, so the
    // calling test runs on. The data is flushed when f goes out of scope.
    void writeFile(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Hidden entries count too, so a stray dot file would also show up.
    QStringList programFolderEntries() const {
        return QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        // An unset variable and one set to nothing both read as empty, so this flag decides
        // between putting back and removing.
        bool set;
    };
    std::vector<Saved> saved_;
};

TEST_F(AppPaths, APortableCopyKeepsEverythingBesideTheProgram) {
    // The program folder is writable and has no marker, which makes it portable.
    ASSERT_EQ(settings::layoutOf(program), settings::Layout::Portable);
    const QString p = program + QLatin1Char('/');
    EXPECT_EQ(settings::setupIniPath(), p + "Setup.ini");
    EXPECT_EQ(settings::userIniPath(), p + "User.ini");
    EXPECT_EQ(settings::jobListPath(), p + "Jobs.session");
    EXPECT_EQ(settings::defaultOutputFolder(), p + "Output");
    EXPECT_EQ(settings::defaultSnapshotFolder(), p + "Snapshot");
    EXPECT_EQ(settings::mergeFolder(program), p + "Merge/");
    // Asking for the paths must not create the per-user folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(home + "/.config/Quorvel"));
}

// The package's marker, and a folder this user cannot write (which root can, so it is tried only without).
TEST_F(AppPaths, ASystemInstallUsesTheUsersFolders) {
    const struct {
        const char* how;
        bool marker;
    } cases[] = {{"marker", true}, {"read-only folder", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The first case leaves a Setup.ini under home, which would let the later check for that
        // file pass without a write.
        QDir(home).removeRecursively();
        QDir().mkpath(home);
        QFile::remove(program + "/packaged");
        // Makes the folder writable, so the marker can be created and is the only reason for the
        // System layout in its case.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (c.marker) {
            writeFile(program + "/packaged", "");
        } else {
            QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
            // A result of 0 means the folder is still writable despite its mode bits, so the case
            // can't be set up and is skipped.
            if (::access(QFile::encodeName(program).constData(), W_OK) == 0)
                continue;
        }
        ASSERT_EQ(settings::layoutOf(program), settings::Layout::System);
        ASSERT_TRUE(settings::systemInstall());
        const QString config = home + "/.config/Quorvel/";
        EXPECT_EQ(settings::setupIniPath(), config + "Setup.ini");
        EXPECT_EQ(settings::userIniPath(), config + "User.ini");
        EXPECT_EQ(settings::jobListPath(), config + "Jobs.session");
        EXPECT_EQ(settings::defaultOutputFolder(), home + "/Videos/Quorvel");
        EXPECT_EQ(settings::defaultSnapshotFolder(), home + "/Pictures/Quorvel");
        EXPECT_EQ(settings::mergeFolder(program), home + "/.cache/Quorvel/Merge/");
        EXPECT_EQ(settings::formatDatPath(), program + "/format.dat")
            << "shipped files stay beside the program";

        // A first write lands in a folder made for it; the program folder gets nothing.
        const QStringList before = programFolderEntries();
        // The temporary IniFile is gone at the end of this statement, before the file is looked
        // for.
        settings::IniFile(settings::setupIniPath())
            .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QStringLiteral("/x"));
        EXPECT_TRUE(QFileInfo::exists(config + "Setup.ini"));
        EXPECT_EQ(programFolderEntries(), before);
    }
}

TEST_F(AppPaths, TheUsersFoldersFollowTheFreedesktopRules) {
    // The marker makes every row a system install, so only the variables and user-dirs.dirs
    // differ.
    writeFile(program + "/packaged", "");
    const QString config = dir.filePath(QStringLiteral("config"));
    // One path goes through $HOME and one is absolute. Neither ends in the default Videos or
    // Pictures, so a fallback can't pass for a value that was read.
    const QByteArray dirs = "# written by xdg-user-dirs-update\n"
                            "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                            "XDG_PICTURES_DIR=\"/srv/Bilder\"\n";
    // An empty input means the variable is unset, or for userDirs that no file is written. Rows
    // with userDirs also set configHome, because the file is put in that folder.
    const struct {
        const char* how;
        QByteArray configHome, cacheHome, videosVariable, userDirs;
        QString settings, videos, pictures, merge;
    } cases[] = {
        {"nothing set",
         {},
         {},
         {},
         {},
         home + "/.config/Quorvel/",
         home + "/Videos/Quorvel",
         home + "/Pictures/Quorvel",
         home + "/.cache/Quorvel/Merge/"},
        {"base folders set",
         QFile::encodeName(config),
         QFile::encodeName(dir.filePath("cache")),
         {},
         {},
         config + "/Quorvel/",
         home + "/Videos/Quorvel",
         home + "/Pictures/Quorvel",
         dir.filePath("cache") + "/Quorvel/Merge/"},
        {"relative base folders are ignored",
         "rel/config",
         "rel/cache",
         {},
         {},
         home + "/.config/Quorvel/",
         home + "/Videos/Quorvel",
         home + "/Pictures/Quorvel",
         home + "/.cache/Quorvel/Merge/"},
        {"user-dirs.dirs",
         QFile::encodeName(config),
         {},
         {},
         dirs,
         config + "/Quorvel/",
         home + "/Filme/Quorvel",
         "/srv/Bilder/Quorvel",
         home + "/.cache/Quorvel/Merge/"},
        {"the variable before user-dirs.dirs",
         QFile::encodeName(config),
         {},
         "/media/films",
         dirs,
         config + "/Quorvel/",
         "/media/films/Quorvel",
         "/srv/Bilder/Quorvel",
         home + "/.cache/Quorvel/Merge/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto set = [](const char* name, const QByteArray& value) {
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
        };
        set("XDG_CONFIG_HOME", c.configHome);
        set("XDG_CACHE_HOME", c.cacheHome);
        set("XDG_VIDEOS_DIR", c.videosVariable);
        // Rows share the config folder, so a file left by an earlier row would otherwise decide
        // the folders of a later one.
        QFile::remove(config + "/user-dirs.dirs");
        if (!c.userDirs.isEmpty())
            writeFile(config + "/user-dirs.dirs", c.userDirs);
        EXPECT_EQ(settings::settingsDir(), c.settings);
        // Checked after settingsDir() has run, as the folder must exist by then. In the second row
        // even its parent, config, isn't there beforehand.
        EXPECT_TRUE(QFileInfo(c.settings).isDir());
        // In the last row /media/films beats the file's $HOME/Filme, giving /media/films/Quorvel,
        // while pictures have no variable and still come from the file as /srv/Bilder/Quorvel.
        EXPECT_EQ(settings::defaultOutputFolder(), c.videos);
        EXPECT_EQ(settings::defaultSnapshotFolder(), c.pictures);
        EXPECT_EQ(settings::mergeFolder(program), c.merge);
    }
}

} // namespace
