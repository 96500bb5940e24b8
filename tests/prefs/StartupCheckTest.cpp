#include "ProgramFolder.h"
#include "TestKey.h"
#include "UpdateServer.h"
#include "platform/MessageBox.h"
#include "prefs/PreferencesWindow.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString ManifestPath = QStringLiteral("/update/quorvel/up.txt");

// The main window started in a folder whose Setup.ini points the update check at a server in this process.
class StartupCheck : public WindowTest {
protected:
    UpdateServer server;
    TestKey key;

    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
        ASSERT_TRUE(server.start());
        const settings::IniFile setup(settings::setupIniPath());
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("UpdateHost"), server.host());
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("UpdateKey"),
                          QString::fromLatin1(key.publicKey().toBase64()));
        // Every day, and today is a new day: the check is due at the first show.
        setup.writeInteger(QStringLiteral("Setup"), QStringLiteral("Autoupdate"), 0);
        setup.writeString(QStringLiteral("Setup"), QStringLiteral("Date"), QStringLiteral("2010-02-02"));
    }

    // The manifest and its signed list.
    void serveManifest(const QByteArray& text) {
        server.route(ManifestPath, {text});
        server.route(ManifestPath + QStringLiteral(".sig"),
                     {key.signList(text, QDateTime::currentDateTimeUtc().addDays(1), {})});
    }

    // Lets queued work run until `done` or a few seconds have passed.
    template <typename Done> bool waitFor(Done done, int ms = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return done();
    }
};

TEST_F(StartupCheck, RunsAtTheFirstShowOfTheDayAndShowsTheNotes) {
    serveManifest("9\nA better converter.\n<download>\n" + server.url(QStringLiteral("/a.bin")).toUtf8() +
                  "\n12345678\n<end>\n");
    TForm1 w;
    ASSERT_TRUE(w.created());
    platform::setMessageResponder([this](platform::MsgKind, platform::MsgButtons, const QString& text) {
        messages << text;
        return platform::MsgResult::Cancel;
    });
    w.show();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    // The notes box, answered Cancel: nothing else is said or fetched.
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, QStringList{QStringLiteral("A better converter.\n")});
    // The manifest's size, then its text and its signed list.
    EXPECT_EQ(server.paths, QStringList({ManifestPath, ManifestPath, ManifestPath + QStringLiteral(".sig")}));
    EXPECT_EQ(settings::IniFile(settings::setupIniPath())
                  .readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1),
              0);
}

TEST_F(StartupCheck, StaysSilentWhenNothingIsNewAndOnlyUpdateNowSaysSo) {
    serveManifest("3\n");
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    ASSERT_TRUE(waitFor([&] { return server.paths.size() == 3; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages.isEmpty());

    // From the preferences window the same answer is said aloud.
    w.Form_Preferences->show();
    w.Form_Preferences->Button_now->click();
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("No updates available now!")});
    EXPECT_TRUE(w.Form_Preferences->Button_now->isEnabled());
}

TEST_F(StartupCheck, DoesNotAskTheServerWhenAutomaticChecksAreOff) {
    settings::IniFile(settings::setupIniPath())
        .writeBool(QStringLiteral("Setup"), QStringLiteral("Update"), false);
    server.route(ManifestPath, {QByteArray("9\nNotes\n<download>\n<end>\n")});
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    EXPECT_FALSE(w.updateCheckDue());
    // A due check asks within a few milliseconds of the show (see above); a second is plenty.
    waitFor([&] { return !server.paths.isEmpty(); }, 1000);
    EXPECT_TRUE(server.paths.isEmpty());
}

} // namespace
