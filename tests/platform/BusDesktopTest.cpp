// The desktop over D-Bus, against a private bus that this test starts and stops itself, with stand-ins for
// the file manager and the login manager. Nothing reaches the real session or system bus.

#include "platform/BusDesktop.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDateTime>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A bus with no service files, so a missing service is never started from the system's own.
class PrivateBus {
public:
    // Writes a bus configuration, starts dbus-daemon on it and takes the address from the first
    // line the daemon prints. A failure at any step returns early and leaves address_ empty, which
    // is what up() reports, so the fixture can skip the test instead of failing it.
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The socket goes into the temporary directory, so separate instances do not meet. The
        // policy lets any connection own any name, which the tests need to claim the well-known
        // names of the services they stand in for.
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                dir_.path().toUtf8() +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        // Closing flushes the buffered text, so the daemon finds a complete file when it starts.
        f.close();
        // With --nofork the daemon stays the direct child of QProcess, so the kill in the
        // destructor reaches it. With --print-address it writes its address to standard output,
        // where the constructor reads it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000))
            return;
        // readLine keeps the line end, which must not become part of the address handed to
        // connectToBus.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps connections by name for the whole process, and connectToBus returns an existing one
    // of the same name. Both are dropped here, or the next test would get a connection to this
    // dead bus. A new name used with connect() has to be added here too.
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        daemon_.kill();
        // The process has to be gone before QProcess is destroyed.
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool up() const { return !address_.isEmpty(); }
    // The services' side and the program's side are two connections, as they would be two processes.
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    // Declared before the daemon and so destroyed after it: the configuration and the socket
    // directory outlast the process.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Exported with all its slots under the interface name given in the class info, so slot name and
// parameter types together form the D-Bus method. It lives on the test's thread, so calls arrive
// only while that thread runs its event loop.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Records the calls in order. QDBusContext gives a slot access to the message being handled, which
// it needs to answer with an error.
class LoginManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    bool refuseSchedule = false;
    QStringList calls;
    QString type;
    // The time of the last ScheduleShutdown, in microseconds since the epoch.
    qulonglong when = 0;
public slots:
    // The call is recorded before it may be refused, so a refused attempt still stands first in
    // calls. The error reply takes the place of the normal empty one.
    void ScheduleShutdown(const QString& t, qulonglong usec) {
        calls << QStringLiteral("ScheduleShutdown");
        type = t;
        when = usec;
        if (refuseSchedule)
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not allowed"));
    }
    // The flag is written as a digit: a call with false gives "Reboot 0".
    void Reboot(bool interactive) { calls << QStringLiteral("Reboot %1").arg(interactive); }
    void PowerOff(bool interactive) { calls << QStringLiteral("PowerOff %1").arg(interactive); }
};

// The notification service, on a thread of its own: the program waits for its answer.
class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Written on the service's thread and read on the test's. The plain strings beside it have no
    // such protection, so read them only after notify() has returned.
    std::atomic<int> count{0};
    QString summary, body;
    QStringList actions;
public slots:
    uint Notify(const QString&, uint, const QString&, const QString& s, const QString& b,
                const QStringList& a, const QVariantMap&, int) {
        summary = s;
        body = b;
        actions = a;
        ++count;
        // The id of the notification. The test later sends an action for 8 and one for 7, and only
        // the second may have an effect.
        return 7;
    }
};

// Catches what the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

class BusDesktopTest : public ::testing::Test {
protected:
    PrivateBus bus;
    UrlCatcher catcher;

    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on the bus
        // address.
        if (!bus.up())
            GTEST_SKIP() << "dbus-daemon did not start";
        // Qt calls the handler by its name, so open has to remain a slot. From here on, opening a
        // file URL ends in the catcher.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    }
    // The handler table is global and the catcher dies with the fixture, so the entry must go
    // first.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
};

TEST_F(BusDesktopTest, RevealAsksTheFileManagerAndOpensTheFolderWithoutOne) {
    QDBusConnection service = bus.connect(QStringLiteral("service"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    platform::BusDesktop desktop(client, client);

    // No file manager on the bus: the folder opens.
    desktop.revealFile(QStringLiteral("/srv/films/a b.mp4"));
    // The fallback comes only after the failed call has been answered, so the test runs the event
    // loop until it shows, for ten seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.empty(); }, 10000));
    EXPECT_EQ(catcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/films"))});

    FileManager manager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    // The folder from the first half would otherwise still be there and spoil the check at the
    // end.
    catcher.urls.clear();
    desktop.revealFile(QStringLiteral("/srv/films/a b.mp4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10000));
    // The file travels as a URI, so the space in "a b.mp4" becomes %20. Joining the list makes a
    // second entry show up as a difference.
    EXPECT_EQ(manager.shown.join(QLatin1Char('|')).toStdString(), "file:///srv/films/a%20b.mp4");
    // Leaves time for a wrong, late fallback to arrive before its absence is checked.
    QTest::qWait(100);
    EXPECT_TRUE(catcher.urls.empty()) << "the file manager showed it: no folder as well";
}

TEST_F(BusDesktopTest, PowerActionsAreScheduledASecondAheadElseAskedForAtOnce) {
    QDBusConnection service = bus.connect(QStringLiteral("service"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    LoginManager login;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/login1"), &login,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.login1")));
    platform::BusDesktop desktop(client, client);

    // One request and what the login manager should see of it. A refused schedule is followed by
    // the direct call, with the interactive flag false.
    struct Case {
        bool refuse;
        bool restart;
        QStringList calls;
        QString type;
    };
    const Case cases[] = {
        {false, true, {"ScheduleShutdown"}, "reboot"},
        {false, false, {"ScheduleShutdown"}, "poweroff"},
        {true, true, {"ScheduleShutdown", "Reboot 0"}, "reboot"},
        {true, false, {"ScheduleShutdown", "PowerOff 0"}, "poweroff"},
    };
    for (const Case& c : cases) {
        login.calls.clear();
        login.refuseSchedule = c.refuse;
        // Milliseconds times 1000 give microseconds, the unit ScheduleShutdown receives. Taken
        // before the request, so it is a lower bound for the moment of asking.
        const qulonglong before = qulonglong(QDateTime::currentMSecsSinceEpoch()) * 1000;
        if (c.restart)
            desktop.restart();
        else
            desktop.shutDown();
        ASSERT_TRUE(QTest::qWaitFor([&] { return login.calls.size() == c.calls.size(); }, 10000))
            << c.type.toStdString() << " refused " << c.refuse;
        // The wait above ends as soon as the expected number is reached. A superfluous direct call
        // after an accepted schedule would come later, and this pause lets it be seen.
        QTest::qWait(100);
        EXPECT_EQ(login.calls, c.calls);
        EXPECT_EQ(login.type, c.type);
        // About a second after the request, in microseconds of the real-time clock.
        EXPECT_GE(login.when, before + 900000);
        // The upper limit of three seconds leaves room for a slow machine between taking the time
        // and making the request.
        EXPECT_LE(login.when, before + 3000000);
    }
}

} // namespace

#include "BusDesktopTest.moc"

TEST_F(BusDesktopTest, NotificationsOfferTheFolderAndNeedNoService) {
    QDBusConnection service = bus.connect(QStringLiteral("service"));
    QDBusConnection client = bus.connect(QStringLiteral("client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    platform::BusDesktop desktop(client, client);

    // No service: nothing happens, and nothing waits.
    QElapsedTimer clock;
    clock.start();
    desktop.notify(QStringLiteral("1 file converted"), QStringLiteral("/srv/out"),
                   QStringLiteral("/srv/out"));
    EXPECT_LT(clock.elapsed(), 900);
    QTest::qWait(100);
    EXPECT_TRUE(catcher.urls.empty());

    QThread thread;
    Notifications notifications;
    // Qt runs the slots of an exported object on the object's own thread. On the test's thread
    // Notify could not run while notify() waits there for the reply.
    notifications.moveToThread(&thread);
    thread.start();
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    desktop.notify(QStringLiteral("2 converted, 1 failed"), QStringLiteral("/srv/out"),
                   QStringLiteral("/srv/out"));
    // Checked without running the event loop: the answer has already come when notify() returns.
    EXPECT_EQ(notifications.count, 1);
    EXPECT_EQ(notifications.summary, QStringLiteral("2 converted, 1 failed"));
    EXPECT_EQ(notifications.body, QStringLiteral("/srv/out"));
    EXPECT_TRUE(notifications.actions.contains(QStringLiteral("Open Folder")));

    // Another notification's action opens nothing; this one's opens the folder.
    for (const uint id : {8U, 7U}) {
        QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                          QStringLiteral("org.freedesktop.Notifications"),
                                                          QStringLiteral("ActionInvoked"));
        invoked << id << QStringLiteral("open-folder");
        ASSERT_TRUE(service.send(invoked));
    }
    // The signal for id 8 was sent first on the same connection, so it has been handled by the
    // time the folder for id 7 opens. Had it opened something too, the list below would hold two
    // entries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.empty(); }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(catcher.urls, std::vector<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/out"))});
    // The object leaves the bus before its thread stops, so no further call is passed to a thread
    // that no longer handles events. The thread must have ended before the QThread is destroyed.
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    thread.quit();
    thread.wait();
}
