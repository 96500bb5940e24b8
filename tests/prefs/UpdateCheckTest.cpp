/*
 * Runs whole update checks against a server in this process and looks at what each one says,
 * requests and leaves on disk. A test serves a manifest, its signed list and the files, then calls
 * runCheck(), which blocks until the check is over, so clicks made meanwhile are put on timers or
 * into `answer` first. serveManifest() signs `release` and `expires` as they stand at that call,
 * so a test that wants other values sets them before. Two tables of cases cover the runs that stop
 * before the update window and those whose second file fails.
 */
#include "prefs/UpdateCheck.h"
#include "TestKey.h"
#include "UpdateServer.h"
#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "prefs/UpdateWindow.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;
using platform::MsgResult;

// The tests compare whole messages, so these must match the program's wording letter for letter.
const QString NetworkMessage = QStringLiteral("Can not updating, please check your network connection!");
const QString DownloadMessage = QStringLiteral("Downloading error! Please try again later.");
const QString UnavailableMessage = QStringLiteral("Server is unavailable, please try again later!");
const QString NoUpdateMessage = QStringLiteral("No updates available now!");
const QString FinishedMessage =
    QStringLiteral("Downloading finished, the software will restart to complete update.");
const QString Question = QStringLiteral("In updating process, are you sure to exit?");
const QString NotVerifiedMessage = QStringLiteral("The update information could not be verified!");
const QString ExpiredMessage = QStringLiteral("The update information has expired!");
const QString Notes = QStringLiteral("Better.\n");
const QString ManifestPath = QStringLiteral("/update/quorvel/up.txt");
const QString SignedListPath = QStringLiteral("/update/quorvel/up.txt.sig");

// Records the addresses that would be opened and reports success. The other calls do nothing, so a
// test cannot restart or shut down the machine it runs on.
class RecordingDesktop : public platform::Desktop {
public:
    QList<QUrl> opened;
    bool openUrl(const QUrl& url) override {
        opened << url;
        return true;
    }
    void revealFile(const QString&) override {}
    void restart() override {}
    void shutDown() override {}
    void notify(const QString&, const QString&, const QString&) override {}
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray pattern(int size, char seed) {
    QByteArray b(size, '\0');
    // Starts at the seed and goes up by 7, wrapping within a byte: 'a' gives 97, 104, 111.
    // Contents of different seeds differ from the first byte on, so a swapped file cannot pass for
    // the right one.
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i * 7);
    return b;
}

// The program in a folder of the test's own, its update host a server in this process and its update key
// one the test made. Messages are collected and answered by `answer`.
struct UpdateFixture : ::testing::Test {
    QTemporaryDir dir;
    UpdateServer server;
    TestKey key;
    RecordingDesktop desktop;
    QPushButton updateNow;
    std::unique_ptr<UpdateCheck> check;
    QStringList messages;
    QList<bool> updateNowEnabledAtMessage;
    std::function<MsgResult(const QString&)> answer = [](const QString&) { return MsgResult::Ok; };
    bool interactive = true;
    int updaterStarts = 0;
    // Declared before `release`, whose initial value copies them: members are initialized in order
    // of declaration.
    const QByteArray a = pattern(1500, 'a');
    const QByteArray b = pattern(3000, 'b');
    // What the vendor signs with each manifest: the files' places and bytes, and the list's expiry.
    QList<TestKey::ListedFile> release{{QStringLiteral("a.dll"), a}, {QStringLiteral("LibAV/b.dll"), b}};
    QDateTime expires = QDateTime::currentDateTimeUtc().addDays(1);

    void SetUp() override {
        // Comes first, since setupIniPath() below is worked out from the program folder. The
        // server is started before its host is written to the file.
        settings::setExeDirForTesting(dir.path());
        ASSERT_TRUE(server.start());
        const settings::IniFile setup(settings::setupIniPath());
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("UpdateHost"), server.host());
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("UpdateKey"),
                          QString::fromLatin1(key.publicKey().toBase64()));
        setup.writeString(QStringLiteral("Setup"), QStringLiteral("Date"), QStringLiteral("2010-02-02"));
        // A value no successful run leaves behind: a finished update sets it to 0, so a 4 found
        // afterwards means the count was not touched.
        setup.writeInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), 4);
        platform::setMessageResponder([this](platform::MsgKind, platform::MsgButtons, const QString& text) {
            messages << text;
            updateNowEnabledAtMessage << updateNow.isEnabled();
            return answer(text);
        });
        platform::setDesktopForTesting(&desktop);
        check = std::make_unique<UpdateCheck>();
        check->interactive = [this] { return interactive; };
        check->startUpdater = [this] { ++updaterStarts; };
        // Short, so that the runs against a server that never answers end soon. The Cancel tests
        // raise it again to keep this limit from ending the run for them.
        check->stallTime = 1s;
        check->setUpdateNowButton(&updateNow);
    }

    void TearDown() override {
        // The check goes first, while the desktop and the responder it may use are still
        // installed. They point into this fixture, so they are then taken out before it is
        // destroyed.
        check.reset();
        platform::setDesktopForTesting(nullptr);
        platform::setMessageResponder({});
        settings::setExeDirForTesting({});
    }

    QString url(const QString& name) const { return server.url(QStringLiteral("/files/") + name); }
    // The manifest and beside it its signed list, as the vendor publishes them.
    void serveManifest(const QByteArray& text,
                       UpdateServer::Route::Mode mode = UpdateServer::Route::Mode::Normal) {
        // The mode applies to the manifest alone; the signed list is served normally. A later
        // route() for the same path takes the place of this one, which the cases use to swap in a
        // different list or manifest.
        server.route(ManifestPath, {text, 200, mode});
        server.route(SignedListPath, {key.signList(text, expires, release)});
    }
    void serveFile(const QString& name, const QByteArray& content) {
        server.route(QStringLiteral("/files/") + name, {content});
    }
    // Bytes the vendor once signed on their own (another file, or this one of an older release), with that
    // signature beside them as updates used to carry it: it says nothing of where the bytes belong.
    void serveWithFileSignature(const QString& path, const QByteArray& content) {
        server.route(path, {content});
        server.route(path + QStringLiteral(".sig"), {key.sign(content)});
    }
    QByteArray manifest(const QStringList& pairs) const {
        QByteArray text = "3.1\n" + Notes.toUtf8() + "<download>\n";
        for (const QString& line : pairs)
            text += line.toUtf8() + '\n';
        return text + "<end>\n";
    }
    QByteArray twoFiles() const {
        // With nothing after the digits the file belongs in the program folder itself; \LibAV puts
        // the second one at LibAV/b.dll. These places must agree with `release`.
        return manifest({url(QStringLiteral("a.dll")), QStringLiteral("12345678"),
                         url(QStringLiteral("b.dll")), QStringLiteral("12345678\\LibAV")});
    }

    // Runs the check; a window left open closes after a while instead of hanging the suite.
    qint64 runCheck() {
        QTimer guard;
        guard.setSingleShot(true);
        // check() blocks in the window's own event loop, where the guard can still fire. After 30
        // seconds it closes the window, and the expectations on messages or elapsed time are left
        // to report the failure.
        QObject::connect(&guard, &QTimer::timeout, check->Form_Update,
                         [this] { check->Form_Update->done(0); });
        guard.start(30000);
        QElapsedTimer clock;
        clock.start();
        check->check();
        return clock.elapsed();
    }

    QStringList stagedFiles() const {
        QStringList files;
        // Hidden files and subfolders are included so that a partial download under another name
        // is found as well. Empty folders do not count, and without a staging folder the list is
        // empty.
        QDirIterator it(dir.filePath(QStringLiteral("Update")), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
    bool fileRequested() const {
        for (const QString& p : server.paths)
            if (p.startsWith(QLatin1String("/files/")))
                return true;
        return false;
    }
    int dateCount() const {
        return settings::IniFile(settings::setupIniPath())
            .readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1);
    }
    QString newestOffered() const {
        return settings::IniFile(settings::setupIniPath())
            .readString(QStringLiteral("Setup"), QStringLiteral("NewestUpdateVersion"), {});
    }
    // Every check ends with "Update Now" usable again and the normal cursor.
    void expectIdle() {
        EXPECT_TRUE(updateNow.isEnabled());
        // Null means the stack of override cursors is empty, so a wait cursor set once too often
        // is noticed too.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(check->Form_Update->isVisible());
    }
    // Nothing was handed to the updater and nothing of this run is left in the staging folder.
    void expectNothingHandedOver() {
        // Update.dat and Update.sig are what the updater gets, so neither may exist after a run
        // that ended early. The count must still be the 4 from SetUp().
        EXPECT_EQ(updaterStarts, 0);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Update.dat"))));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Update.sig"))));
        EXPECT_EQ(stagedFiles(), QStringList());
        EXPECT_EQ(dateCount(), 4);
    }
};

// Checks that end before the update window: what is said, depending on who started the check.
struct CheckCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; they get the fixture
    // as their argument.
    void (*serve)(UpdateFixture&);
    bool interactive;
    QStringList messages;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckOutcome : public UpdateFixture, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(CheckOutcome, SaysOnlyWhatTheCallerShouldHear) {
    const CheckCase& c = GetParam();
    interactive = c.interactive;
    c.serve(*this);
    // Cancel at the notes keeps a case that does offer an update from going on to the window.
    answer = [](const QString& text) { return text == Notes ? MsgResult::Cancel : MsgResult::Ok; };
    const qint64 elapsed = runCheck();
    EXPECT_EQ(messages, c.messages);
    // "Update Now" stays disabled while the check runs.
    for (bool enabled : updateNowEnabledAtMessage)
        EXPECT_FALSE(enabled);
    EXPECT_FALSE(fileRequested());
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_LT(elapsed, 10000);
    expectIdle();
    expectNothingHandedOver();
}

const UpdateServer::Route::Mode NoLength = UpdateServer::Route::Mode::NoLength;
const UpdateServer::Route::Mode Silent = UpdateServer::Route::Mode::Silent;
// A function of its own because two cases use it. Version 3 is not newer than the running program,
// while the 3.1 of the other manifests is.
void equalVersion(UpdateFixture& f) {
    f.serveManifest("3\nSame.\n<download>\n" + f.url(QStringLiteral("a.dll")).toUtf8() +
                    "\n12345678\n<end>\n");
}

// Several server states appear twice, started by the user and automatic: a failed or fruitless
// check is reported in the first and passed over in silence in the second. An address without a
// destination is reported in an automatic check as well. A manifest that ends before <download>
// says nothing even to a user.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckOutcome,
    ::testing::Values(
        CheckCase{"EqualVersionFromUpdateNow", equalVersion, true, {NoUpdateMessage}},
        CheckCase{"EqualVersionAutomatic", equalVersion, false, {}},
        CheckCase{"NotANumber",
                  [](UpdateFixture& f) { f.serveManifest("v3.1\nn\n<download>\n"); },
                  true,
                  {NoUpdateMessage}},
        CheckCase{"NoManifestFromUpdateNow", [](UpdateFixture&) {}, true, {NetworkMessage}},
        CheckCase{"NoManifestAutomatic", [](UpdateFixture&) {}, false, {}},
        CheckCase{"ManifestWithoutLength",
                  [](UpdateFixture& f) { f.serveManifest(f.twoFiles(), NoLength); },
                  true,
                  {NetworkMessage}},
        CheckCase{"ServerNeverAnswers",
                  [](UpdateFixture& f) { f.serveManifest({}, Silent); },
                  true,
                  {NetworkMessage}},
        CheckCase{
            "ServerNeverAnswersAutomatic", [](UpdateFixture& f) { f.serveManifest({}, Silent); }, false, {}},
        CheckCase{
            "NewerWithoutDownload", [](UpdateFixture& f) { f.serveManifest("3.1\nSoon.\n"); }, true, {}},
        CheckCase{"AddressWithoutDestinationAutomatic",
                  [](UpdateFixture& f) { f.serveManifest("3.1\nn\n<download>\nhttp://h/a.dll\n"); },
                  false,
                  {UnavailableMessage}},
        CheckCase{"LinkToALocalFile",
                  [](UpdateFixture& f) {
                      f.serveManifest("3.1\nn\n<link>file:///etc/passwd\n<download>\n<end>\n");
                  },
                  true,
                  {UnavailableMessage}},
        CheckCase{"NotesCancelled", [](UpdateFixture& f) { f.serveManifest(f.twoFiles()); }, false, {Notes}},
        // The unsigned manifest is read no further than a small size.
        CheckCase{"ManifestTooLong",
                  [](UpdateFixture& f) {
                      // The notes alone are 65,536 bytes, so the manifest as a whole is longer
                      // than that. The run ends as if the server could not be reached, before the
                      // notes are shown.
                      f.serveManifest("3.1\n" + QByteArray(64 * 1024, 'n') + "\n<download>\n" +
                                      f.url(QStringLiteral("a.dll")).toUtf8() + "\n12345678\n<end>\n");
                  },
                  true,
                  {NetworkMessage}},
        // The signed up.txt of an older release, its version line raised on the way.
        CheckCase{"OlderReleaseAnnouncedAsNewer",
                  [](UpdateFixture& f) {
                      // The text begins with "3.1", and those three characters become "2.5".
                      // serveManifest() signs that text; the route set afterwards puts the 3.1
                      // text in its place, so the hash in the list no longer fits what is served.
                      QByteArray older = f.twoFiles();
                      older.replace(0, 3, "2.5");
                      f.serveManifest(older);
                      f.server.route(ManifestPath, {f.twoFiles()});
                  },
                  true,
                  {NotVerifiedMessage}},
        // A signed manifest, still valid, of a version below one offered before: an old one replayed.
        CheckCase{"OlderThanOneOfferedBefore",
                  [](UpdateFixture& f) {
                      // 3.1 is newer than the running program but below the 3.2 remembered here,
                      // so it is not offered.
                      settings::IniFile(settings::setupIniPath())
                          .writeString(QStringLiteral("Setup"), QStringLiteral("NewestUpdateVersion"),
                                       QStringLiteral("3.2"));
                      f.serveManifest(f.twoFiles());
                  },
                  true,
                  {NoUpdateMessage}},
        CheckCase{"Expired",
                  [](UpdateFixture& f) {
                      // One minute in the past, set before serveManifest() because the time
                      // becomes part of the signed text.
                      f.expires = QDateTime::currentDateTimeUtc().addSecs(-60);
                      f.serveManifest(f.twoFiles());
                  },
                  true,
                  {ExpiredMessage}},
        CheckCase{"SignedByAnotherKey",
                  [](UpdateFixture& f) {
                      const TestKey other;
                      f.serveManifest(f.twoFiles());
                      // The list has the right content and a signature valid for the other key.
                      // Setup.ini holds the public half of the fixture's key, so the check must
                      // reject it.
                      f.server.route(SignedListPath, {other.signList(f.twoFiles(), f.expires, f.release)});
                  },
                  true,
                  {NotVerifiedMessage}},
        CheckCase{"NoSignedList",
                  [](UpdateFixture& f) {
                      f.serveManifest(f.twoFiles());
                      f.server.route(SignedListPath, {"not found", 404});
                  },
                  true,
                  {NotVerifiedMessage}},
        CheckCase{"NotVerifiedAutomatic",
                  [](UpdateFixture& f) {
                      f.serveManifest(f.twoFiles());
                      f.server.route(SignedListPath, {"not found", 404});
                  },
                  false,
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

using UpdateCheckTest = UpdateFixture;

TEST_F(UpdateCheckTest, LinkOpensThePageAndDownloadsNothing) {
    interactive = false;
    serveManifest("3.1\nA new version is out.\n<link>http://www.example.org/news?id=3\n<download>\n" +
                  url(QStringLiteral("a.dll")).toUtf8() + "\n12345678\n<end>\n");
    runCheck();
    // The link's line is not shown, but its line break is, which makes the second one at the end.
    // Although the manifest also lists a file, OK at the notes opens the page instead of the
    // update window.
    EXPECT_EQ(messages, QStringList{QStringLiteral("A new version is out.\n\n")});
    ASSERT_EQ(desktop.opened.size(), 1);
    EXPECT_EQ(desktop.opened.first(), QUrl(QStringLiteral("http://www.example.org/news?id=3")));
    EXPECT_FALSE(fileRequested());
    expectIdle();
    expectNothingHandedOver();
}

TEST_F(UpdateCheckTest, TwoFilesAreStagedListedAndHandedOver) {
    serveManifest(twoFiles());
    serveFile(QStringLiteral("a.dll"), a);
    serveFile(QStringLiteral("b.dll"), b);
    // An installed file of the same name is left alone: the updater replaces it later.
    QFile installed(dir.filePath(QStringLiteral("a.dll")));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.write("installed");
    installed.close();

    QStringList counters;
    // With an interval of 0 the timer fires on each pass of the event loop, including the window's
    // own. A text is added only when it differs from the last one, which leaves one entry for each
    // file.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = check->Form_Update->Label1->text();
        if (check->Form_Update->isVisible() && (counters.isEmpty() || counters.last() != text))
            counters << text;
    });
    watch.start(0);
    runCheck();
    watch.stop();

    EXPECT_EQ(counters, (QStringList{QStringLiteral("[1/2]"), QStringLiteral("[2/2]")}));
    EXPECT_EQ(messages, (QStringList{Notes, FinishedMessage}));
    EXPECT_EQ(check->Form_Update->Gauge1->format(), QStringLiteral("100 %"));
    const QString stagedA = dir.filePath(QStringLiteral("Update/a.dll"));
    const QString stagedB = dir.filePath(QStringLiteral("Update/LibAV/b.dll"));
    EXPECT_EQ(readAll(stagedA), a);
    EXPECT_EQ(readAll(stagedB), b);
    EXPECT_EQ(stagedFiles().size(), 2);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("a.dll"))), QByteArray("installed"));
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The format the updater reads: first the name of the program, then the full path of each
    // staged file, each line ended by a carriage return and line feed.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Update.dat"))),
              (exe + "\r\n" + stagedA + "\r\n" + stagedB + "\r\n").toUtf8());
    const settings::IniFile setup(settings::setupIniPath());
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 0);
    EXPECT_EQ(setup.readString(QStringLiteral("Setup"), QStringLiteral("Date"), {}),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Signing the same text again gives the same bytes, because Ed25519 signatures are
    // deterministic. The list can therefore be made anew here and compared whole with the file.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("Update.sig"))),
              key.signList(twoFiles(), expires, release));
    EXPECT_EQ(newestOffered(), QStringLiteral("3.1"));
    EXPECT_EQ(updaterStarts, 1);
    // Every request says who asks.
    EXPECT_EQ(server.agents.size(), 7); // manifest twice, its signed list, each file's length and body
    for (const QString& agent : server.agents)
        EXPECT_EQ(agent, exe);
    expectIdle();
}

// What the check hands over, the real updater installs: the signed list and the staged files agree.
TEST_F(UpdateCheckTest, HandedOverFilesAreInstalledByTheUpdater) {
    serveManifest(twoFiles());
    serveFile(QStringLiteral("a.dll"), a);
    serveFile(QStringLiteral("b.dll"), b);
    check->startUpdater = [] {};
    runCheck();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Update.dat"))));

    const QString updater = dir.filePath(QStringLiteral("quorvel-upgrade"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(UPGRADE_BIN), updater));
    // The program Update.dat names, standing in for ours.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QFile program(dir.filePath(exe));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_INSTANCE_KEY"),
               QStringLiteral("update-test-%1").arg(QCoreApplication::applicationPid()));
    run.setProcessEnvironment(env);
    run.start(updater, {QStringLiteral("--wait"), QStringLiteral("5")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().constData();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("a.dll"))), a);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("LibAV/b.dll"))), b);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Update.sig"))));
}

TEST_F(UpdateCheckTest, NoRoomForTheSignedSizesFetchesNothing) {
    // 2 to the power of 49 bytes are 512 TiB, more than a disk here will have free. Only the
    // signed size changes; the file served stays 3000 bytes, so the refusal must come from the
    // list, before the first request for a file.
    release[1].size = qint64(1) << 49;
    serveManifest(twoFiles());
    serveFile(QStringLiteral("a.dll"), a);
    serveFile(QStringLiteral("b.dll"), b);
    runCheck();
    EXPECT_EQ(messages, (QStringList{Notes, QStringLiteral("Not enough free disk space for the update!")}));
    EXPECT_FALSE(fileRequested());
    expectIdle();
    expectNothingHandedOver();
}

// A download that fails at the second file: its message, the window closed, and the first file gone too.
struct FailureCase {
    const char* name;
    void (*serveB)(UpdateFixture&);
    QString message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadFailure : public UpdateFixture, public ::testing::WithParamInterface<FailureCase> {};

const QString BFile = QStringLiteral("/files/b.dll");

TEST_P(DownloadFailure, EndsWithItsMessageAndHandsNothingOver) {
    serveManifest(twoFiles());
    // The first file is fine even to a check of file signatures alone: only the second one's fault counts.
    serveWithFileSignature(QStringLiteral("/files/a.dll"), a);
    // Called after the manifest and the first file are served, so a case has only the second file
    // to set up.
    GetParam().serveB(*this);
    const qint64 elapsed = runCheck();
    EXPECT_EQ(messages, (QStringList{Notes, GetParam().message}));
    // The request for the second file shows that the first one was accepted and the fault was met
    // where the case puts it.
    EXPECT_TRUE(server.paths.contains(BFile));
    EXPECT_LT(elapsed, 10000);
    expectIdle();
    expectNothingHandedOver();
}

// The swapped file has 1500 bytes where 3000 are signed, the older one has the signed 3000 but
// other bytes, so only its hash tells, and the bigger one has 7000. Faults of content end in
// DownloadMessage; silence, lateness, a file that is not there and a length that is not given end
// in NetworkMessage.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailure,
    ::testing::Values(
        FailureCase{"SwappedFile", [](UpdateFixture& f) { f.serveWithFileSignature(BFile, f.a); },
                    DownloadMessage},
        FailureCase{"OlderReleaseOfTheFile",
                    [](UpdateFixture& f) { f.serveWithFileSignature(BFile, pattern(3000, 'z')); },
                    DownloadMessage},
        FailureCase{"BiggerThanSigned",
                    [](UpdateFixture& f) { f.serveWithFileSignature(BFile, f.b + pattern(4000, 'x')); },
                    DownloadMessage},
        // The length asked first is the signed one; the body then never ends.
        FailureCase{"EndlessChunkedBody",
                    [](UpdateFixture& f) {
                        f.server.route(BFile, {f.b, 200, UpdateServer::Route::Mode::Endless});
                        // Answers one request only, the one for the length; the download that
                        // follows gets the endless body.
                        f.server.routeOnce(BFile, {f.b});
                    },
                    DownloadMessage},
        // Never a stall, but far slower than the deadline allows.
        FailureCase{"Trickle",
                    [](UpdateFixture& f) {
                        // Limits the whole transfer. The stall limit does not help here, as each
                        // small piece of data starts it anew.
                        f.check->transferTime = 1s;
                        f.serveWithFileSignature(BFile, f.b);
                        f.server.route(BFile, {f.b, 200, UpdateServer::Route::Mode::Trickle});
                    },
                    NetworkMessage},
        FailureCase{"ShortDownload",
                    [](UpdateFixture& f) {
                        f.serveFile(QStringLiteral("b.dll"), f.b);
                        f.server.route(BFile, {f.b, 200, UpdateServer::Route::Mode::Short});
                    },
                    DownloadMessage},
        FailureCase{"MissingContentLength",
                    [](UpdateFixture& f) {
                        f.serveFile(QStringLiteral("b.dll"), f.b);
                        f.server.route(BFile, {f.b, 200, NoLength});
                    },
                    NetworkMessage},
        // An error page is not the file, even when its length matches what was announced.
        FailureCase{"NotFound", [](UpdateFixture&) {}, NetworkMessage},
        FailureCase{"NeverAnswers",
                    [](UpdateFixture& f) {
                        f.serveFile(QStringLiteral("b.dll"), f.b);
                        f.server.route(BFile, {f.b, 200, Silent});
                    },
                    NetworkMessage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateCheckTest, DestinationOutsideTheInstallationIsAFailedDownload) {
    // As the manifest holds them, with the doubled backslashes of the source undone: the first
    // climbs out with ..\..\escaped, the second begins with two backslashes and so names a place
    // that is not below the program folder.
    for (const char* destination : {"12345678..\\..\\escaped", "12345678\\\\tmp"}) {
        messages.clear();
        server.paths.clear();
        serveManifest(manifest({url(QStringLiteral("a.dll")), QStringLiteral("12345678"),
                                url(QStringLiteral("b.dll")), QString::fromUtf8(destination)}));
        serveFile(QStringLiteral("a.dll"), a);
        serveFile(QStringLiteral("b.dll"), b);
        runCheck();
        EXPECT_EQ(messages, (QStringList{Notes, DownloadMessage})) << destination;
        // The destination is turned down before the file is requested, so not even its length is
        // asked for.
        EXPECT_FALSE(server.paths.contains(BFile)) << destination;
        expectIdle();
        expectNothingHandedOver();
    }
}

TEST_F(UpdateCheckTest, UnwritableDestinationSaysSoAndWaitsForCancel) {
    serveManifest(twoFiles());
    serveFile(QStringLiteral("a.dll"), a);
    serveFile(QStringLiteral("b.dll"), b);
    // A file where the staging folder should be: no user may create folders under it, root included.
    QFile blocker(dir.filePath(QStringLiteral("Update")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool openAfterMessage = false;
    answer = [&](const QString& text) {
        // The answer is given while the check waits for it, so the click has to come later. After
        // 50 ms the message is answered and the window is either still open, waiting for Cancel,
        // or already closed.
        if (text.startsWith(QLatin1String("Can not write")))
            QTimer::singleShot(50, check->Form_Update, [&] {
                openAfterMessage = check->Form_Update->isVisible();
                check->Form_Update->bsSkinButton2->click();
            });
        return MsgResult::Ok;
    };
    runCheck();
    EXPECT_EQ(messages, (QStringList{Notes, QStringLiteral("Can not write %1, the update has stopped.")
                                                .arg(dir.filePath(QStringLiteral("Update/a.dll")))}));
    EXPECT_TRUE(openAfterMessage);
    EXPECT_EQ(updaterStarts, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Update.dat"))));
    EXPECT_EQ(dateCount(), 4);
    expectIdle();
}

TEST_F(UpdateCheckTest, CancelBeforeAnyByteClosesWithoutAsking) {
    // Longer than the 5 seconds allowed below, so a run that ends in time was ended by the click
    // and not by the stall limit.
    check->stallTime = 10s;
    serveManifest(twoFiles());
    server.route(QStringLiteral("/files/a.dll"), {a, 200, Silent});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (check->Form_Update->isVisible() && server.paths.contains(QStringLiteral("/files/a.dll"))) {
            poll.stop();
            EXPECT_EQ(check->Form_Update->gaugePosition(), 0);
            check->Form_Update->bsSkinButton2->click();
        }
    });
    poll.start(20);
    const qint64 elapsed = runCheck();
    EXPECT_EQ(messages, QStringList{Notes});
    EXPECT_LT(elapsed, 5000);
    EXPECT_TRUE(check->Form_Update->cancelFlag());
    expectIdle();
    expectNothingHandedOver();
}

TEST_F(UpdateCheckTest, CancelDuringADownloadAsksAndLeavesNoPartialFile) {
    check->stallTime = 10s;
    // Set before serveManifest(), which signs the size and hash. The server sends 2000 of these
    // 4096 bytes and then holds the rest: 2000 * 100 / 4096 is 48.8, shown as 49 %.
    release[0].content = pattern(4096, 'c');
    serveManifest(twoFiles());
    server.route(QStringLiteral("/files/a.dll"),
                 {release[0].content, 200, UpdateServer::Route::Mode::Hold, 2000});
    int clicks = 0;
    bool openAfterNo = false;
    answer = [&](const QString& text) {
        // The first question is answered Cancel: the download goes on.
        if (text == Question)
            return clicks == 1 ? MsgResult::Cancel : MsgResult::Ok;
        return MsgResult::Ok;
    };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (check->Form_Update->gaugePosition() == 0)
            return;
        // Counted before the click, because the click calls `answer` at once and that looks at the
        // count. The first click is answered Cancel and the window stays open; 20 ms later the
        // second one finds it open, is answered OK and ends the run.
        ++clicks;
        if (clicks == 2)
            openAfterNo = check->Form_Update->isVisible();
        check->Form_Update->bsSkinButton2->click();
        if (clicks == 2)
            poll.stop();
    });
    poll.start(20);
    const qint64 elapsed = runCheck();
    EXPECT_EQ(messages, (QStringList{Notes, Question, Question}));
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(check->Form_Update->gaugePosition(), 2000);
    EXPECT_EQ(check->Form_Update->Gauge1->format(), QStringLiteral("49 %"));
    EXPECT_LT(elapsed, 5000);
    expectIdle();
    expectNothingHandedOver();
}

TEST_F(UpdateCheckTest, RealUpdaterStartsDetachedInTheProgramFolder) {
    const QString script = dir.filePath(QStringLiteral("quorvel-upgrade"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The result is written under another name and then renamed, so started.txt is complete as
    // soon as it exists.
    f.write("#!/bin/sh\npwd > started.tmp && mv started.tmp started.txt\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    UpdateCheck::startUpgradeProgram();
    const QString marker = dir.filePath(QStringLiteral("started.txt"));
    // The program runs detached and gives no sign of its end, so the file is polled for up to 200
    // * 50 ms, 10 seconds.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    EXPECT_EQ(QFileInfo(QString::fromUtf8(readAll(marker).trimmed())).canonicalFilePath(),
              QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_TRUE(messages.isEmpty());

    QFile::remove(script);
    UpdateCheck::startUpgradeProgram();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Can not find required files, please reinstall!")});
}

} // namespace
