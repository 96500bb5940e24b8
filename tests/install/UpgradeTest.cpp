// Runs the real quorvel-upgrade in a folder of its own, with a stand-in program to start, and checks the
// files it leaves.

#include "ProgramRun.h"
#include "TestKey.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

using installtest::readFile;
using installtest::writeFile;

// One installation with its updater and a stand-in program that notes where it was started.
class Installation {
public:
    // The folder has to exist before the copy, since QFile::copy makes no folders. Each
    // installation starts with an a.txt reading "old a", which the tests of refused updates read
    // again to see that nothing was installed.
    explicit Installation(const QString& path) : path_(path) {
        QDir().mkpath(path_);
        QFile::copy(QStringLiteral(UPGRADE_BIN), in(QStringLiteral("quorvel-upgrade")));
        // The script writes to a relative path, so started.txt turns up in the installation only
        // when the updater starts the program with that folder as its working folder. started()
        // thereby checks both the start and the place.
        put(QStringLiteral("starter"), "#!/bin/sh\npwd > started.txt\n", 0755);
        put(QStringLiteral("a.txt"), "old a");
    }

    // Plain joining, with nothing resolved: ".." and links stay in the path as given, and the
    // refusal cases below depend on that.
    QString in(const QString& relative) const { return path_ + QLatin1Char('/') + relative; }
    const QString& path() const { return path_; }

    // The mode is octal, as for chmod. Rights are set after the bytes, because writing alone would
    // leave a new file without its execute right and an existing one with the rights it had.
    void put(const QString& relative, const QByteArray& bytes, int mode = 0644) const {
        writeFile(in(relative), bytes);
        QFile::setPermissions(in(relative), permissions(mode));
    }
    // What the update check leaves: the download in the staging folder, with plain file rights.
    void stage(const QString& relative, const QByteArray& bytes) const {
        // The default 0644 matters: a staged program is not executable, so an installed one that
        // is must have got that right from the updater.
        put(QStringLiteral("Update/") + relative, bytes);
    }
    QString staged(const QString& relative) const { return in(QStringLiteral("Update/") + relative); }
    void list(const QString& program, const QStringList& paths) const {
        // The program comes first, then one path to a line, each line ended by CR LF: "starter"
        // with one path gives "starter\r\n<path>\r\n". An empty program leaves an empty first
        // line, which the "no program" case uses.
        writeFile(in(QStringLiteral("Update.dat")),
                  (QStringList{program} + paths).join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    // What the update check leaves beside Update.dat: the vendor's signed list of the release's files, by
    // their place in the installation; the vendor's key is the one in Setup.ini.
    void sign(const TestKey& vendor, const QList<TestKey::ListedFile>& files) const {
        // Both files are rewritten at each call, so a later call replaces the earlier key and
        // list. The date passed to the list lies a day ahead of now, in UTC, so it is still to
        // come while the test runs.
        put(QStringLiteral("Setup.ini"), "[Vendor]\nUpdateKey=" + vendor.publicKey().toBase64() + "\n");
        put(QStringLiteral("Update.sig"),
            vendor.signList("3.1\n", QDateTime::currentDateTimeUtc().addDays(1), files));
    }

    // Blocks until the updater ends, but handles events meanwhile, so a FakeQuorvel of this
    // process can answer it. The working folder is the parent of the installation, so a program
    // started without a change of folder would leave its note outside. The data folder lies beside
    // the installation too, which keeps desktop entries out of the files compared.
    installtest::Ran upgrade(const QStringList& args = {QStringLiteral("--wait"),
                                                        QStringLiteral("5")}) const {
        return installtest::runProgram(in(QStringLiteral("quorvel-upgrade")), args,
                                       installtest::quietEnvironment(path_ + QStringLiteral("-data")),
                                       path_ + QStringLiteral("/.."));
    }

    // A run killed at its n-th rename; one that renames less often runs to its end.
    installtest::Ran upgradeKilledAt(int n) const {
        // The count in the preloaded library starts at zero in each process, so n counts the
        // renames of this run alone. The kill comes before the n-th rename, which leaves n - 1
        // renames done: with n = 1 none has happened. A killed run comes back with exit code -1.
        QProcessEnvironment env = installtest::quietEnvironment(path_ + QStringLiteral("-data"));
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KILL_AT_RENAME_LIB));
        env.insert(QStringLiteral("QUORVEL_TEST_KILL_AT_RENAME"), QString::number(n));
        return installtest::runProgram(in(QStringLiteral("quorvel-upgrade")),
                                       {QStringLiteral("--wait"), QStringLiteral("5")}, env,
                                       path_ + QStringLiteral("/.."));
    }

    // The stand-in's note, once it has written one.
    QByteArray started(int waitMs) const {
        // Looks every 50 ms until the note exists or waitMs has passed. A test that expects no
        // start therefore spends the whole time, and shows only that none came within it.
        QElapsedTimer clock;
        clock.start();
        while (!QFileInfo::exists(in(QStringLiteral("started.txt"))) && clock.elapsed() < waitMs)
            QThread::msleep(50);
        // The shell creates started.txt for the redirection before pwd writes into it, so the file
        // can be seen while still empty. This pause lets the line arrive.
        QThread::msleep(50);
        // A missing note gives an empty array rather than readFile's "<missing>", so callers can
        // test isEmpty().
        return QFileInfo::exists(in(QStringLiteral("started.txt")))
                   ? readFile(in(QStringLiteral("started.txt")))
                   : QByteArray();
    }

    // The backup's name begins with a dot, so without QDir::Hidden the listing would leave it out
    // and the check would pass whatever was there.
    bool backupLeft() const {
        return !QDir(path_)
                    .entryList({QStringLiteral(".upgrade-backup-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty();
    }

private:
    // Translates the octal bits one by one: 0644 gives the owner read and write and the others
    // read, and 0755 adds the execute right for all three. The write bits of group and others
    // (0020 and 0002) are not translated, so a mode with them loses them.
    static QFileDevice::Permissions permissions(int mode) {
        QFileDevice::Permissions p;
        if (mode & 0400)
            p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
        if (mode & 0200)
            p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
        if (mode & 0100)
            p |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
        if (mode & 0040)
            p |= QFileDevice::ReadGroup;
        if (mode & 0010)
            p |= QFileDevice::ExeGroup;
        if (mode & 0004)
            p |= QFileDevice::ReadOther;
        if (mode & 0001)
            p |= QFileDevice::ExeOther;
        return p;
    }

    QString path_;
};

// GoogleTest makes a new fixture for each test, so each has its own temporary folder and its own
// vendor key, and folder names such as Q0 can be used again in another test.
class Upgrade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        // Links in the temporary path are resolved here, because the tests compare it as text with
        // what pwd prints and with the lines of Uninstall.txt. A folder with two spellings would
        // make equal places look different.
        root_ = QFileInfo(tmp_.path()).canonicalFilePath();
    }
    QString root_;
    // Removes the folder with everything in it when the fixture goes, including the installations
    // and the data folders beside them.
    QTemporaryDir tmp_;
    TestKey vendor_;
};

// The updater waits while Quorvel of its folder runs, then replaces and adds the files, keeps an executable
// executable, lists the new files for Uninstall, clears the staging and starts the program in its folder.
TEST_F(Upgrade, InstallsOnceQuorvelHasEndedAndStartsItAgain) {
    const Installation q(root_ + QStringLiteral("/Quorvel"));
    q.put(QStringLiteral("quorvel"), "old program", 0755);
    q.put(QStringLiteral("format.dat"), "old catalogue");
    // The list as it stands before the update: a heading, the files, then the folder marked <DIR>.
    // The check at the end of the test compares the new list with it line by line.
    q.put(QStringLiteral("Uninstall.txt"),
          QStringLiteral("Brastide Uninstall\n%1\n%2\n<DIR>%3\n")
              .arg(q.in(QStringLiteral("quorvel")), q.in(QStringLiteral("format.dat")), q.path())
              .toUtf8());
    q.stage(QStringLiteral("quorvel"), "new program");
    q.stage(QStringLiteral("LibAV/codecs/libnew.so.1"), "new library");
    q.stage(QStringLiteral("format.dat"), "new catalogue");
    q.list(QStringLiteral("starter"),
           {q.staged(QStringLiteral("quorvel")), q.staged(QStringLiteral("LibAV/codecs/libnew.so.1")),
            q.staged(QStringLiteral("format.dat"))});
    // The signed list names the files in another order than Update.dat, so matching the two by
    // position instead of by place would fail here.
    q.sign(vendor_, {{QStringLiteral("format.dat"), "new catalogue"},
                     {QStringLiteral("quorvel"), "new program"},
                     {QStringLiteral("LibAV/codecs/libnew.so.1"), "new library"}});

    // Has to listen before the updater starts; otherwise the updater would find nobody on the
    // channel and could go ahead at once.
    installtest::FakeQuorvel running(q.path());
    ASSERT_TRUE(running.listening());
    // Started by hand instead of through upgrade(), which returns only at the end: this test has
    // to look at the files while the updater is still waiting.
    QProcess updater;
    updater.setProcessEnvironment(installtest::quietEnvironment(root_ + QStringLiteral("/data")));
    updater.start(q.in(QStringLiteral("quorvel-upgrade")), {QStringLiteral("--wait"), QStringLiteral("20")});
    ASSERT_TRUE(updater.waitForStarted(10000));
    // While the program runs, nothing may change under it.
    QElapsedTimer clock;
    clock.start();
    // The fake answers from this process's event loop, so sleeping here would leave the updater's
    // questions without an answer.
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(updater.state(), QProcess::Running);
    EXPECT_EQ(readFile(q.in(QStringLiteral("quorvel"))), "old program");
    // From here nobody has to be answered, so the plain waitForFinished below, which does not
    // serve the fake's channel, is enough.
    running.quit();
    ASSERT_TRUE(updater.waitForFinished(20000));
    EXPECT_EQ(updater.exitCode(), 0) << updater.readAllStandardError().constData();

    EXPECT_EQ(readFile(q.in(QStringLiteral("quorvel"))), "new program");
    // The download was staged as 0644, so the right can only come from the old program's 0755.
    EXPECT_TRUE(QFileInfo(q.in(QStringLiteral("quorvel"))).isExecutable());
    EXPECT_EQ(readFile(q.in(QStringLiteral("format.dat"))), "new catalogue");
    EXPECT_EQ(readFile(q.in(QStringLiteral("LibAV/codecs/libnew.so.1"))), "new library");
    EXPECT_FALSE(QFileInfo::exists(q.in(QStringLiteral("Update"))));
    EXPECT_FALSE(QFileInfo::exists(q.in(QStringLiteral("Update.dat"))));
    EXPECT_FALSE(q.backupLeft());
    // The new file and its folders come right after the heading, from the inside out: the library,
    // LibAV/codecs, then LibAV. The old lines follow in their old order, and the two replaced
    // files are not listed a second time.
    EXPECT_EQ(readFile(q.in(QStringLiteral("Uninstall.txt"))),
              QStringLiteral("Brastide Uninstall\n%1\n<DIR>%2\n<DIR>%3\n%4\n%5\n<DIR>%6\n")
                  .arg(q.in(QStringLiteral("LibAV/codecs/libnew.so.1")), q.in(QStringLiteral("LibAV/codecs")),
                       q.in(QStringLiteral("LibAV")), q.in(QStringLiteral("quorvel")),
                       q.in(QStringLiteral("format.dat")), q.path())
                  .toUtf8());
    EXPECT_EQ(q.started(5000), q.path().toUtf8() + '\n');
}

// A target that cannot be replaced undoes the whole update: every file as before, the folders made for it
// gone, the downloads back in the staging folder, and nothing started.
TEST_F(Upgrade, RollsBackWhenOneFileCannotBePutInPlace) {
    // In the first row the blocker dir/user.mp4 makes "dir" a folder where a file should go. In
    // the second, b.txt is a file where b.txt/inner.dat needs a folder.
    const struct {
        const char* what;
        const char* blocked; // the staged file that cannot go in
        const char* blocker; // what stands in its way
        const char* reason;
    } cases[] = {
        {"a folder where a file goes", "dir", "dir/user.mp4", "a folder is in the way of"},
        {"a file where a folder goes", "b.txt/inner.dat", "b.txt", "cannot be made"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Installation q(root_ + QStringLiteral("/Q%1").arg(row++));
        // Given execute rights so that the rollback can be checked for rights as well as for
        // bytes.
        q.put(QStringLiteral("c.txt"), "old c", 0755);
        q.put(QString::fromLatin1(c.blocker), "mine");
        // The blocked file stands third. Taken in this order, a file in a new folder and a
        // replaced file come before it, so there is something to undo, and c.txt after it must not
        // be reached or must be put back.
        const QStringList order{QStringLiteral("LibAV/new.so"), QStringLiteral("a.txt"),
                                QString::fromLatin1(c.blocked), QStringLiteral("c.txt")};
        QStringList paths;
        QList<TestKey::ListedFile> release;
        for (const QString& rel : order) {
            q.stage(rel, "new " + rel.toUtf8());
            paths << q.staged(rel);
            release.append({rel, "new " + rel.toUtf8()});
        }
        q.list(QStringLiteral("starter"), paths);
        q.sign(vendor_, release);
        // Kept for comparison afterwards: a failed update must leave Update.dat byte for byte the
        // same.
        const QByteArray list = readFile(q.in(QStringLiteral("Update.dat")));

        const installtest::Ran r = q.upgrade();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.reason))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("as it was"))) << r.err.toStdString();

        EXPECT_EQ(readFile(q.in(QStringLiteral("a.txt"))), "old a");
        EXPECT_EQ(readFile(q.in(QStringLiteral("c.txt"))), "old c");
        EXPECT_TRUE(QFileInfo(q.in(QStringLiteral("c.txt"))).isExecutable());
        EXPECT_EQ(readFile(q.in(QString::fromLatin1(c.blocker))), "mine");
        // LibAV did not exist before, so undoing the update means removing the folder too, not
        // just the library in it.
        EXPECT_FALSE(QFileInfo::exists(q.in(QStringLiteral("LibAV"))));
        // The downloads must be whole and under their staged names again, even those that had
        // already been moved.
        for (const QString& rel : order)
            EXPECT_EQ(readFile(q.staged(rel)), "new " + rel.toUtf8()) << rel.toStdString();
        EXPECT_EQ(readFile(q.in(QStringLiteral("Update.dat"))), list);
        EXPECT_FALSE(q.backupLeft());
        EXPECT_TRUE(q.started(300).isEmpty());
    }
}

// An Update.dat that leads anywhere but from the staging folder into the installation, or names no plain
// program, is refused before anything is touched.
TEST_F(Upgrade, RefusesAListThatLeadsOutside) {
    // Stands beside the installations, where neither reading nor writing by the updater is
    // expected. The cases lead there by links, by ".." or by the program's name.
    const QString outside = root_ + QStringLiteral("/outside");
    const struct {
        const char* what;
        std::function<void(const Installation&)> prepare;
    } cases[] = {
        {"a file outside the staging folder",
         [](const Installation& q) { q.list(QStringLiteral("starter"), {q.in(QStringLiteral("a.txt"))}); }},
        {"a path that leaves through ..",
         [](const Installation& q) {
             // The text of this path begins with the staging folder, but its two ".." lead from
             // Q1/Update up to the root and so to outside/victim. A comparison of the beginning
             // alone would accept it.
             q.list(QStringLiteral("starter"), {q.in(QStringLiteral("Update/../../outside/victim"))});
         }},
        {"a staged folder that is a link",
         [&](const Installation& q) {
             // Staging a file first makes Update a real folder, which QFile::link needs as the
             // place for the link.
             q.stage(QStringLiteral("keep"), "x");
             QFile::link(outside, q.staged(QStringLiteral("link")));
             q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("link/victim"))});
         }},
        {"a staging folder that is a link",
         [&](const Installation& q) {
             // Nothing is staged before this, so the name Update is still free for the link.
             QFile::link(outside, q.in(QStringLiteral("Update")));
             q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("victim"))});
         }},
        {"a target folder that is a link",
         [&](const Installation& q) {
             // Here the staged side is in order and the link is on the installed side: writing to
             // LibAV/victim would go through it and change outside/victim.
             QFile::link(outside, q.in(QStringLiteral("LibAV")));
             q.stage(QStringLiteral("LibAV/victim"), "new");
             q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("LibAV/victim"))});
         }},
        {"a staged link",
         [&](const Installation& q) {
             q.stage(QStringLiteral("keep"), "x");
             QFile::link(outside + QStringLiteral("/victim"), q.staged(QStringLiteral("a.txt")));
             q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("a.txt"))});
         }},
        {"a program with a folder",
         [](const Installation& q) {
             q.stage(QStringLiteral("a.txt"), "new");
             // outside/run exists and is executable, and it would leave a file named "ran", so a
             // start of it shows in the folder listing below.
             q.list(QStringLiteral("../outside/run"), {q.staged(QStringLiteral("a.txt"))});
         }},
        {"no program",
         [](const Installation& q) {
             q.stage(QStringLiteral("a.txt"), "new");
             q.list(QString(), {q.staged(QStringLiteral("a.txt"))});
         }},
        {"a file listed twice",
         [](const Installation& q) {
             q.stage(QStringLiteral("a.txt"), "new");
             q.list(QStringLiteral("starter"),
                    {q.staged(QStringLiteral("a.txt")), q.staged(QStringLiteral("a.txt"))});
         }},
        {"a file for the staging folder itself",
         [](const Installation& q) {
             // Its place in the installation would be Update.dat, the very list being worked
             // through.
             q.stage(QStringLiteral("Update.dat"), "new");
             q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("Update.dat"))});
         }},
        {"no Update.dat", [](const Installation& q) { q.stage(QStringLiteral("a.txt"), "new"); }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so what one case did to the folder cannot count against the
        // next.
        QDir(outside).removeRecursively();
        ASSERT_TRUE(writeFile(outside + QStringLiteral("/victim"), "keep"));
        ASSERT_TRUE(
            writeFile(outside + QStringLiteral("/run"), "#!/bin/sh\ntouch " + outside.toUtf8() + "/ran\n"));
        // writeFile gives no execute right. Without it the script could not run, and its missing
        // trace would prove nothing.
        QFile::setPermissions(outside + QStringLiteral("/run"),
                              QFile::permissions(outside + QStringLiteral("/run")) | QFileDevice::ExeOwner);
        const Installation q(root_ + QStringLiteral("/Q%1").arg(row++));
        c.prepare(q);

        const installtest::Ran r = q.upgrade();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("was not installed"))) << r.err.toStdString();
        EXPECT_EQ(readFile(q.in(QStringLiteral("a.txt"))), "old a");
        EXPECT_EQ(readFile(outside + QStringLiteral("/victim")), "keep");
        // entryList sorts by name, so the expected order is run, victim. Hidden entries are
        // included, so a temporary file with a leading dot would be noticed as well.
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{QStringLiteral("run"), QStringLiteral("victim")}));
        EXPECT_FALSE(q.backupLeft());
        EXPECT_TRUE(q.started(300).isEmpty());
    }
}

// Only the files the vendor signed, each as signed and at its place, are installed: anything else leaves the
// installation as it was.
TEST_F(Upgrade, RefusesFilesThatAreNotTheSignedOnes) {
    // A second key pair that Setup.ini never names.
    const TestKey other;
    const struct {
        const char* what;
        std::function<void(const Installation&)> prepare;
    } cases[] = {
        {"a file changed after it came",
         [&](const Installation& q) {
             // The place agrees and only the bytes differ: "new a" is staged, other content is
             // signed.
             q.sign(vendor_, {{QStringLiteral("a.txt"), "what was signed"}});
         }},
        {"a file signed for another place",
         [&](const Installation& q) {
             // The bytes agree and only the place differs, so a check of the content alone would
             // let it through.
             q.sign(vendor_, {{QStringLiteral("LibAV/a.txt"), "new a"}});
         }},
        {"a file the list leaves out",
         [&](const Installation& q) {
             // One unsigned file is enough to refuse the whole update: a.txt is signed correctly
             // here and must still stay old.
             q.stage(QStringLiteral("b.txt"), "new b");
             q.list(QStringLiteral("starter"),
                    {q.staged(QStringLiteral("a.txt")), q.staged(QStringLiteral("b.txt"))});
             q.sign(vendor_, {{QStringLiteral("a.txt"), "new a"}});
         }},
        {"no signed list", [](const Installation&) {}},
        {"a list signed with another key",
         [&](const Installation& q) {
             // The first call is there for the vendor's key in Setup.ini. The list it writes is
             // then replaced by one that names the right file and bytes but comes from the other
             // key, so the signature is all that is wrong.
             q.sign(vendor_, {});
             q.put(QStringLiteral("Update.sig"),
                   other.signList("3.1\n", QDateTime::currentDateTimeUtc().addDays(1),
                                  {{QStringLiteral("a.txt"), "new a"}}));
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Installation q(root_ + QStringLiteral("/Q%1").arg(row++));
        // The common part comes before prepare(), so a case may add to it or replace Update.dat
        // with a longer list.
        q.stage(QStringLiteral("a.txt"), "new a");
        q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("a.txt"))});
        c.prepare(q);

        const installtest::Ran r = q.upgrade();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("was not installed"))) << r.err.toStdString();
        EXPECT_EQ(readFile(q.in(QStringLiteral("a.txt"))), "old a");
        EXPECT_EQ(readFile(q.staged(QStringLiteral("a.txt"))), "new a");
        EXPECT_FALSE(q.backupLeft());
        EXPECT_TRUE(q.started(300).isEmpty());
    }
}

// An update of a file replaced, an executable replaced and a file in folders that are new.
void stageAnUpdate(const Installation& q, const TestKey& vendor) {
    q.put(QStringLiteral("format.dat"), "old catalogue");
    q.put(QStringLiteral("c.sh"), "old c", 0755);
    q.put(QStringLiteral("Uninstall.txt"),
          QStringLiteral("Brastide Uninstall\n%1\n%2\n<DIR>%3\n")
              .arg(q.in(QStringLiteral("format.dat")), q.in(QStringLiteral("c.sh")), q.path())
              .toUtf8());
    // format.dat comes first and c.sh last, with the new library between them. mixed() looks at
    // these two ends to recognise a run cut off in the middle.
    const QList<TestKey::ListedFile> files{{QStringLiteral("format.dat"), "new catalogue"},
                                           {QStringLiteral("LibAV/codecs/libnew.so.1"), "new library"},
                                           {QStringLiteral("c.sh"), "new c"}};
    QStringList staged;
    for (const TestKey::ListedFile& f : files) {
        q.stage(f.target, f.content);
        staged << q.staged(f.target);
    }
    q.list(QStringLiteral("starter"), staged);
    q.sign(vendor, files);
}

// True when the files of stageAnUpdate are some old and some new.
bool mixed(const Installation& q) {
    // Exactly one of the two being new makes the result true: "new catalogue" with "old c" is
    // mixed, while both old or both new is not. A file that is missing at the moment reads as
    // "<missing>" and counts as not new. The library is not looked at.
    const bool formatNew = readFile(q.in(QStringLiteral("format.dat"))) == "new catalogue";
    const bool cNew = readFile(q.in(QStringLiteral("c.sh"))) == "new c";
    return formatNew != cNew;
}

// The program started, and before that the update of stageAnUpdate put wholly in place, listed for
// Uninstall once, with nothing of the updater's own left.
void expectWhollyNew(const Installation& q) {
    // Comes first because it waits: the files below are then read after the start was seen, or
    // after 20 seconds without one.
    EXPECT_EQ(q.started(20000), q.path().toUtf8() + '\n');
    EXPECT_EQ(readFile(q.in(QStringLiteral("format.dat"))), "new catalogue");
    EXPECT_EQ(readFile(q.in(QStringLiteral("c.sh"))), "new c");
    EXPECT_TRUE(QFileInfo(q.in(QStringLiteral("c.sh"))).isExecutable());
    EXPECT_EQ(readFile(q.in(QStringLiteral("LibAV/codecs/libnew.so.1"))), "new library");
    // The cut-off run may already have written this list, so the comparison also catches a repeat
    // that adds the same lines twice.
    EXPECT_EQ(readFile(q.in(QStringLiteral("Uninstall.txt"))),
              QStringLiteral("Brastide Uninstall\n%1\n<DIR>%2\n<DIR>%3\n%4\n%5\n<DIR>%6\n")
                  .arg(q.in(QStringLiteral("LibAV/codecs/libnew.so.1")), q.in(QStringLiteral("LibAV/codecs")),
                       q.in(QStringLiteral("LibAV")), q.in(QStringLiteral("format.dat")),
                       q.in(QStringLiteral("c.sh")), q.path())
                  .toUtf8());
    for (const char* gone : {"Update", "Update.dat", "Update.sig", "Update.journal", "Update.journal.new"})
        EXPECT_FALSE(QFileInfo::exists(q.in(QString::fromLatin1(gone)))) << gone;
    EXPECT_FALSE(q.backupLeft());
}

// Killed at any rename of its work, the updater leaves a folder that its next run makes wholly new; so
// does the next start of Quorvel, which hands the folder to the updater before anything else.
TEST_F(Upgrade, AnUpdateCutOffAnywhereIsCompletedByTheNextRunOrStart) {
    int mixedAt = 0;
    // Has no end condition of its own: the loop ends at the first run that exits with 0. If an
    // update took 7 renames, n = 1 to 7 would be killed and n = 8 would run through. The limit of
    // 40 stops a loop whose runs keep being cut off.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 40) << "the updater never ran to its end";
        // A folder for each n, since the one before has already been brought up to date.
        const Installation q(root_ + QStringLiteral("/K%1").arg(n));
        stageAnUpdate(q, vendor_);
        const installtest::Ran cut = q.upgradeKilledAt(n);
        if (cut.exitCode == 0) {
            // Fewer renames than n: every point before this one was tried.
            expectWhollyNew(q);
            break;
        }
        // runProgram gives -1 for a process ended by a signal, so an exit code of 1, an updater
        // that gave up by itself, fails here.
        ASSERT_EQ(cut.exitCode, -1) << cut.err.toStdString();
        // Must be looked at before the next run, which is expected to repair the folder. Only the
        // first such n is kept.
        if (!mixedAt && mixed(q))
            mixedAt = n;
        const installtest::Ran next = q.upgrade();
        EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        expectWhollyNew(q);
    }
    // The second half needs this point. With 0 the preloaded library would kill nothing, as its
    // count begins at 1.
    ASSERT_NE(mixedAt, 0) << "no run was cut off between two files";

    const Installation q(root_ + QStringLiteral("/Started"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_BIN), q.in(QStringLiteral("quorvel"))));
    stageAnUpdate(q, vendor_);
    // Relies on the same update making the same renames in the same order, so the same n stops it
    // at the same point. The line below checks that it did.
    ASSERT_EQ(q.upgradeKilledAt(mixedAt).exitCode, -1);
    ASSERT_TRUE(mixed(q));
    const installtest::Ran started =
        installtest::runProgram(q.in(QStringLiteral("quorvel")), {},
                                installtest::quietEnvironment(root_ + QStringLiteral("/data")), q.path());
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    expectWhollyNew(q);
}

// A staged file that has another name, belongs to someone else or is a link is not installed, and nothing
// that shares it takes the installed file's rights.
TEST_F(Upgrade, RefusesStagedFilesWithOtherNamesOrOwners) {
    const QString outside = root_ + QStringLiteral("/outside");
    const struct {
        const char* what;
        const char* reason;
        // Returns whether the case could be set up, since one of them depends on the rights of the
        // user running the test.
        std::function<bool(const Installation&)> prepare;
    } cases[] = {
        {"a second hard link", "has more than one hard link",
         [&](const Installation& q) {
             // The staged file and outside/alias are now one file under two names, so execute
             // rights set on the first would show on the second.
             return ::link(QFile::encodeName(q.staged(QStringLiteral("a.txt"))).constData(),
                           QFile::encodeName(outside + QStringLiteral("/alias")).constData()) == 0;
         }},
        {"another owner", "belongs to another user",
         [](const Installation& q) {
             return ::chown(QFile::encodeName(q.staged(QStringLiteral("a.txt"))).constData(), 1, 1) == 0;
         }},
        {"a link to a file with the signed bytes", "is not a downloaded file",
         [&](const Installation& q) {
             // The bytes behind the link are the signed ones, so comparing content finds nothing
             // wrong and the link itself has to be the reason. The staged file is removed first
             // because a link cannot take a name in use.
             return writeFile(outside + QStringLiteral("/alias"), "new a") &&
                    QFile::remove(q.staged(QStringLiteral("a.txt"))) &&
                    QFile::link(outside + QStringLiteral("/alias"), q.staged(QStringLiteral("a.txt")));
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(outside));
        const Installation q(root_ + QStringLiteral("/Q%1").arg(row++));
        // Replaces the constructor's 0644 file, so there is an execute right that could be passed
        // on by mistake.
        q.put(QStringLiteral("a.txt"), "old a", 0755);
        q.stage(QStringLiteral("a.txt"), "new a");
        q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("a.txt"))});
        q.sign(vendor_, {{QStringLiteral("a.txt"), "new a"}});
        // A case that could not be set up is passed over for an ordinary user; as root it fails
        // the test.
        if (!c.prepare(q)) {
            // Only root may give a file away.
            ASSERT_NE(::geteuid(), 0u);
            continue;
        }

        const installtest::Ran r = q.upgrade();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("was not installed"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.reason))) << r.err.toStdString();
        EXPECT_EQ(readFile(q.in(QStringLiteral("a.txt"))), "old a");
        EXPECT_EQ(readFile(q.staged(QStringLiteral("a.txt"))), "new a");
        // The case of another owner makes no alias, so there is nothing to look at then.
        if (QFileInfo::exists(outside + QStringLiteral("/alias"))) {
            EXPECT_FALSE(QFileInfo(outside + QStringLiteral("/alias")).isExecutable());
        }
        EXPECT_FALSE(q.backupLeft());
        // The refusal has to come before the updater leaves a journal, which a later run could
        // take for an update to complete.
        EXPECT_FALSE(QFileInfo::exists(q.in(QStringLiteral("Update.journal"))));
        EXPECT_TRUE(q.started(300).isEmpty());
    }
}

// Quorvel that does not end in time: nothing is installed and the user is told why.
TEST_F(Upgrade, GivesUpWhenQuorvelKeepsRunning) {
    const Installation q(root_ + QStringLiteral("/Quorvel"));
    q.stage(QStringLiteral("a.txt"), "new a");
    q.list(QStringLiteral("starter"), {q.staged(QStringLiteral("a.txt"))});
    installtest::FakeQuorvel running(q.path());
    ASSERT_TRUE(running.listening());

    // The fake answers throughout, because upgrade() keeps handling events. The short --wait makes
    // the updater give up long before runProgram's own limit of 60 seconds.
    const installtest::Ran r = q.upgrade({QStringLiteral("--wait"), QStringLiteral("1")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Quorvel is still running"))) << r.err.toStdString();
    EXPECT_EQ(readFile(q.in(QStringLiteral("a.txt"))), "old a");
    EXPECT_EQ(readFile(q.staged(QStringLiteral("a.txt"))), "new a");
    EXPECT_TRUE(q.started(300).isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    // Must exist before the tests run: the fake's socket signals and the processEvents calls
    // depend on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
