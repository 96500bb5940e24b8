// Runs the real Uninstall from a folder of its own and looks at what is left on disk.

#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using installtest::readFile;
using installtest::writeFile;

const QString Success = QStringLiteral("Tip: Quorvel was successfully removed from your computer.");
const QString DefaultPage = QStringLiteral("https://www.quorvel.org/converter/");

class UninstallRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // The installation sits alone in a folder, so a walk upwards past it would show.
        root_ = QFileInfo(tmp_.path()).canonicalFilePath();
        folder_ = root_ + QStringLiteral("/outer/Quorvel");
        ASSERT_TRUE(QDir().mkpath(folder_));
        ASSERT_TRUE(QFile::copy(QStringLiteral(UNINSTALL_BIN), folder_ + QStringLiteral("/Uninstall")));
        data_ = root_ + QStringLiteral("/data");
        urls_ = root_ + QStringLiteral("/urls.txt");
    }

    void writeList(const QStringList& entries) {
        ASSERT_TRUE(writeFile(
            folder_ + QStringLiteral("/Uninstall.txt"),
            (QStringList{QStringLiteral("Brastide Uninstall")} + entries).join('\n').toUtf8() + '\n'));
    }

    // A desktop entry as the install script writes it, for a program at `program`.
    void registerDesktopEntry(const QString& exec) {
        ASSERT_TRUE(writeFile(entryPath(), "[Desktop Entry]\nType=Application\nName=Quorvel\nExec=" +
                                               exec.toUtf8() + "\nIcon=quorvel\n"));
        ASSERT_TRUE(writeFile(iconPath(), "png"));
    }
    QString entryPath() const { return data_ + QStringLiteral("/applications/quorvel.desktop"); }
    QString iconPath() const { return data_ + QStringLiteral("/icons/hicolor/128x128/apps/quorvel.png"); }

    installtest::Ran uninstall() {
        return installtest::runProgram(folder_ + QStringLiteral("/Uninstall"),
                                       {QStringLiteral("--yes"), QStringLiteral("--record-url"), urls_},
                                       installtest::quietEnvironment(data_), root_);
    }

    QString in(const QString& relative) const { return folder_ + QLatin1Char('/') + relative; }
    QString out(const QString& relative) const { return root_ + QStringLiteral("/outside/") + relative; }

    QTemporaryDir tmp_;
    QString root_, folder_, data_, urls_;
};

// Only the header: nothing to remove, yet the registration goes, the success message shows and the product
// page opens, taken from Setup.ini when it names a web page.
TEST_F(UninstallRun, HeaderOnlyRemovesTheRegistrationAndOpensTheProductPage) {
    const struct {
        const char* setup;
        QString page;
    } cases[] = {
        {nullptr, DefaultPage},
        {"[Setup]\nOutputDir=/x\n[Vendor]\nProductPage=https://example.org/quorvel/\n",
         QStringLiteral("https://example.org/quorvel/")},
        {"[vendor]\r\nproductpage = \"http://example.org/q\"\r\n", QStringLiteral("http://example.org/q")},
        {"[Vendor]\nProductPage=file:///etc/passwd\n", DefaultPage},
        {"[Vendor]\nProductPage=\n", DefaultPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup ? c.setup : "no Setup.ini");
        QFile::remove(in(QStringLiteral("Setup.ini")));
        QFile::remove(urls_);
        if (c.setup) {
            ASSERT_TRUE(writeFile(in(QStringLiteral("Setup.ini")), c.setup));
        }
        writeList({});
        registerDesktopEntry(QLatin1Char('"') + in(QStringLiteral("quorvel")) + QStringLiteral("\" %F"));

        const installtest::Ran r = uninstall();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(Success)) << r.out.toStdString();
        EXPECT_EQ(readFile(urls_), c.page.toUtf8() + '\n');
        EXPECT_FALSE(QFileInfo::exists(entryPath()));
        EXPECT_FALSE(QFileInfo::exists(iconPath()));
        // Nothing was listed, so everything else stays.
        EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("Uninstall"))));
        EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("Uninstall.txt"))));
    }
}

// The registration is removed only when its Exec starts a program of this folder.
TEST_F(UninstallRun, RemovesOnlyTheDesktopEntryOfItsOwnFolder) {
    const QString other = root_ + QStringLiteral("/outer/Quorvel-old");
    ASSERT_TRUE(QDir().mkpath(other));
    const struct {
        QString exec;
        bool removed;
    } cases[] = {
        {in(QStringLiteral("quorvel")), true},
        {QLatin1Char('"') + in(QStringLiteral("quorvel")) + QLatin1Char('"'), true},
        {QLatin1Char('"') + other + QStringLiteral("/quorvel\""), false},
        {QStringLiteral("/usr/bin/quorvel %U"), false},
        {QLatin1Char('"') + folder_ + QStringLiteral("/../Quorvel-old/quorvel\""), false},
        {QStringLiteral("quorvel"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        writeList({});
        registerDesktopEntry(c.exec);
        const installtest::Ran r = uninstall();
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(QFileInfo::exists(entryPath()), !c.removed);
        EXPECT_EQ(QFileInfo::exists(iconPath()), !c.removed);
    }
}

// A list that is missing or starts with anything but the header removes nothing at all.
TEST_F(UninstallRun, MissingListOrWrongHeaderRemovesNothing) {
    const char* const lists[] = {
        nullptr,
        "",
        "Brastide Uninstal\n%1\n",
        "brastide uninstall\n%1\n",
        "Brastide Uninstall \n%1\n",
        "\nBrastide Uninstall\n%1\n",
        "%1\n",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list ? list : "no list");
        QFile::remove(in(QStringLiteral("Uninstall.txt")));
        QFile::remove(urls_);
        if (list) {
            ASSERT_TRUE(writeFile(in(QStringLiteral("Uninstall.txt")),
                                  QString::fromLatin1(list)
                                      .replace(QStringLiteral("%1"), in(QStringLiteral("victim")))
                                      .toUtf8()));
        }
        ASSERT_TRUE(writeFile(in(QStringLiteral("victim")), "keep"));
        registerDesktopEntry(in(QStringLiteral("quorvel")));

        const installtest::Ran r = uninstall();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.contains(QStringLiteral("Uninstall error!"))) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(Success));
        EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("victim"))));
        EXPECT_TRUE(QFileInfo::exists(entryPath()));
        EXPECT_FALSE(QFileInfo::exists(urls_));
    }
}

// "<SDIR>" three levels deep removes the folder and each parent left empty, the installation folder last,
// and goes no further up.
TEST_F(UninstallRun, FolderTreeRemovesEmptyParentsUpToTheInstallationFolder) {
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("a/b/c"))));
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("keep/x"))));
    ASSERT_TRUE(writeFile(in(QStringLiteral("keep/x/user.mp4")), "mine"));
    writeList({in(QStringLiteral("Uninstall")), in(QStringLiteral("Uninstall.txt")),
               QStringLiteral("<SDIR>") + in(QStringLiteral("keep/x")),
               QStringLiteral("<SDIR>") + in(QStringLiteral("a/b/c"))});
    const installtest::Ran first = uninstall();
    EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("a"))));
    EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("keep/x/user.mp4"))));
    EXPECT_TRUE(QFileInfo::exists(folder_));

    // The same walk once the user's file is gone takes the installation folder too, and stops there.
    ASSERT_TRUE(QFile::remove(in(QStringLiteral("keep/x/user.mp4"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(UNINSTALL_BIN), in(QStringLiteral("Uninstall"))));
    writeList({in(QStringLiteral("Uninstall")), in(QStringLiteral("Uninstall.txt")),
               QStringLiteral("<SDIR>") + in(QStringLiteral("keep/x"))});
    const installtest::Ran second = uninstall();
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder_));
    EXPECT_TRUE(QFileInfo(root_ + QStringLiteral("/outer")).isDir());
}

// An edited list cannot reach outside the folder: not by a full path elsewhere, not through "..", not
// through a link; a link inside is removed itself, and a plain entry never empties a folder.
TEST_F(UninstallRun, EntriesOutsideTheFolderAreLeftAlone) {
    for (const char* name : {"victim1", "victim2", "victim3", "victim4", "victim5", "tree/victim6"})
        ASSERT_TRUE(writeFile(out(QString::fromLatin1(name)), "keep"));
    for (const char* name : {"emptydir", "emptydir2", "emptydir3"})
        ASSERT_TRUE(QDir().mkpath(out(QString::fromLatin1(name))));
    ASSERT_TRUE(QFile::link(root_ + QStringLiteral("/outside"), in(QStringLiteral("linkdir"))));
    ASSERT_TRUE(QFile::link(out(QStringLiteral("victim4")), in(QStringLiteral("filelink"))));
    ASSERT_TRUE(writeFile(in(QStringLiteral("inner/user.mp4")), "mine"));
    ASSERT_TRUE(writeFile(in(QStringLiteral("inside.txt")), "ours"));
    writeList({
        out(QStringLiteral("victim1")),
        folder_ + QStringLiteral("/../../outside/victim2"),
        in(QStringLiteral("linkdir/victim3")),
        in(QStringLiteral("filelink")),
        QStringLiteral("outside/victim5"),
        in(QStringLiteral("linkdir/tree")),
        in(QStringLiteral("inner")),
        QStringLiteral("<DIR>") + folder_ + QStringLiteral("/../../outside/emptydir"),
        QStringLiteral("<SDIR>") + in(QStringLiteral("linkdir/emptydir2")),
        QStringLiteral("<DIR>") + in(QStringLiteral("linkdir/emptydir3")),
        QStringLiteral("<SDIR>") + in(QStringLiteral("linkdir")),
        QStringLiteral("<DIR>") + root_,
        in(QStringLiteral("inside.txt")),
    });
    const installtest::Ran r = uninstall();
    // The folder named as a file and the link named as a folder stay, and the run says so; what lies
    // outside is not the installation's to count.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Uninstall: 2 files and folders could not be removed:\n") +
                               in(QStringLiteral("inner")) + QLatin1Char('\n') +
                               in(QStringLiteral("linkdir")) + QLatin1Char('\n')))
        << r.err.toStdString();

    for (const char* name : {"victim1", "victim2", "victim3", "victim4", "victim5", "tree/victim6"})
        EXPECT_EQ(readFile(out(QString::fromLatin1(name))), "keep") << name;
    for (const char* name : {"emptydir", "emptydir2", "emptydir3"})
        EXPECT_TRUE(QFileInfo(out(QString::fromLatin1(name))).isDir()) << name;
    EXPECT_FALSE(QFileInfo(in(QStringLiteral("filelink"))).isSymLink());
    EXPECT_TRUE(QFileInfo(in(QStringLiteral("linkdir"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("inner/user.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("inside.txt"))));
    EXPECT_TRUE(r.err.contains(QStringLiteral("left alone: ") + out(QStringLiteral("victim1"))))
        << r.err.toStdString();
}

// A marker counts only where it starts the line: a name that holds one is an entry like any other.
TEST_F(UninstallRun, MarkersInsideANameAreNotMarkers) {
    const QStringList files{in(QStringLiteral("<DIR>x")), in(QStringLiteral("<SDIR>y")),
                            in(QStringLiteral("a<DIR>"))};
    for (const QString& f : files)
        ASSERT_TRUE(writeFile(f, "x"));
    ASSERT_TRUE(QDir().mkpath(in(QStringLiteral("sub/<DIR>z"))));
    writeList(files + QStringList{QStringLiteral("<DIR>") + in(QStringLiteral("sub/<DIR>z"))});

    const installtest::Ran r = uninstall();
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    for (const QString& f : files)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("sub/<DIR>z"))));
    EXPECT_TRUE(r.out.contains(Success));
}

// What could not be removed is counted and named, in the window's message and on stderr, the run fails,
// and the menu entry stays while the program it starts does. A folder with something in it where the list
// names a file stands in for a file the user may not delete: unlink() refuses it to root as well.
TEST_F(UninstallRun, CountsWhatCouldNotBeRemovedAndKeepsTheMenuEntryWhileItsProgramStays) {
    const struct {
        const char* blocked;
        const char* message;
        bool entryKept;
    } cases[] = {
        {"quorvel", "2 files could not be removed:\n%1/quorvel\n%1/help/index.html", true},
        {"help", "1 file could not be removed:\n%1/help/index.html", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        QFile::remove(urls_);
        ASSERT_TRUE(writeFile(in(QStringLiteral("help/index.html/mine")), "x"));
        ASSERT_TRUE(writeFile(in(QStringLiteral("format.dat")), "x"));
        if (QLatin1String(c.blocked) == QLatin1String("quorvel")) {
            ASSERT_TRUE(writeFile(in(QStringLiteral("quorvel/mine")), "x"));
        } else {
            ASSERT_TRUE(writeFile(in(QStringLiteral("quorvel")), "x"));
        }
        writeList({in(QStringLiteral("quorvel")), in(QStringLiteral("format.dat")),
                   in(QStringLiteral("help/index.html")),
                   QStringLiteral("<DIR>") + in(QStringLiteral("help"))});
        registerDesktopEntry(in(QStringLiteral("quorvel")));

        const installtest::Ran r = uninstall();
        const QString message = QString::fromLatin1(c.message).arg(folder_);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Uninstall: ") + message + QLatin1Char('\n')))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("Tip: ") + message + QLatin1Char('\n')))
            << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(Success));
        EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("format.dat"))));
        EXPECT_EQ(QFileInfo::exists(entryPath()), c.entryKept);
        EXPECT_EQ(QFileInfo::exists(iconPath()), c.entryKept);
        EXPECT_FALSE(QFileInfo::exists(urls_));
        QDir(in(QStringLiteral("quorvel"))).removeRecursively();
        QFile::remove(in(QStringLiteral("quorvel")));
        QDir(in(QStringLiteral("help"))).removeRecursively();
    }
}

// A Quorvel of this folder on the channel stops the removal before anything goes; one of another folder
// does not.
TEST_F(UninstallRun, RefusesWhileAQuorvelOfThisFolderRuns) {
    const QString spelledThroughALink = root_ + QStringLiteral("/alias");
    ASSERT_TRUE(QFile::link(root_ + QStringLiteral("/outer"), spelledThroughALink));
    const struct {
        const char* what;
        QString answer;
        bool silent;
        bool refused;
    } cases[] = {
        {"this folder", folder_, false, true},
        {"this folder through a link", spelledThroughALink + QStringLiteral("/Quorvel"), false, true},
        {"a copy that gives no answer", QString(), true, true},
        {"another folder", root_ + QStringLiteral("/elsewhere"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(urls_);
        ASSERT_TRUE(writeFile(in(QStringLiteral("victim")), "keep"));
        writeList({in(QStringLiteral("victim"))});
        registerDesktopEntry(in(QStringLiteral("quorvel")));

        installtest::FakeQuorvel running(c.answer, c.silent);
        ASSERT_TRUE(running.listening());
        const installtest::Ran r = uninstall();
        if (c.refused) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.out.contains(QStringLiteral("Tip: Quorvel Runing\uFF0CCan't Uninstall!")))
                << r.out.toStdString();
            EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("victim"))));
            EXPECT_TRUE(QFileInfo::exists(entryPath()));
            EXPECT_FALSE(QFileInfo::exists(urls_));
        } else {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(r.out.contains(Success));
            EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("victim"))));
        }
    }
}

// With nobody to answer the question, only --yes goes on.
TEST_F(UninstallRun, WithoutADisplayOnlyYesRemoves) {
    ASSERT_TRUE(writeFile(in(QStringLiteral("victim")), "x"));
    writeList({in(QStringLiteral("victim"))});
    const installtest::Ran r = installtest::runProgram(folder_ + QStringLiteral("/Uninstall"), {},
                                                       installtest::quietEnvironment(data_), root_);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("--yes"))) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(in(QStringLiteral("victim"))));
}

TEST_F(UninstallRun, HelpNamesTheSwitchesTestsUse) {
    const installtest::Ran r =
        installtest::runProgram(folder_ + QStringLiteral("/Uninstall"), {QStringLiteral("--help")},
                                installtest::quietEnvironment(data_), root_);
    EXPECT_EQ(r.exitCode, 0);
    for (const char* word : {"--yes", "--record-url", "QUORVEL_INSTANCE_KEY", "Uninstall.txt"})
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(word))) << word;
    const installtest::Ran wrong =
        installtest::runProgram(folder_ + QStringLiteral("/Uninstall"), {QStringLiteral("--bogus")},
                                installtest::quietEnvironment(data_), root_);
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(QFileInfo::exists(folder_ + QStringLiteral("/Uninstall")));
}

} // namespace
