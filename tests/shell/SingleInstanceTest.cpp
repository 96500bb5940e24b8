#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Two real copies of the program from a folder of their own: the second one must wake the first and leave.
TEST(SingleInstance, SecondStartRaisesTheFirstAndExits) {
    QTemporaryDir dir;
    const QString exe = dir.filePath(QStringLiteral("quorvel"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_BIN), exe));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));

    const QString key = QStringLiteral("quorvel-test-%1").arg(QCoreApplication::applicationPid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUORVEL_INSTANCE_KEY"), key);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(exe, {});
    ASSERT_TRUE(first.waitForStarted(10000));

    // Wait until the first copy holds the instance lock.
    const QString lock = QDir::temp().filePath(QStringLiteral("%1-%2.lock").arg(key).arg(getuid()));
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(lock) && clock.elapsed() < 15000)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    // Asked which folder it runs from, as the uninstaller and the updater ask, the first copy names its own.
    QByteArray answer;
    clock.restart();
    while (!answer.contains('\n') && clock.elapsed() < 15000) {
        QLocalSocket socket;
        socket.connectToServer(QStringLiteral("%1-%2").arg(key).arg(getuid()));
        if (!socket.waitForConnected(500)) {
            QThread::msleep(100);
            continue;
        }
        socket.write("folder\n");
        while (!answer.contains('\n') && socket.waitForReadyRead(5000))
            answer += socket.readAll();
    }
    EXPECT_EQ(QFileInfo(QString::fromUtf8(answer.trimmed())).canonicalFilePath(),
              QFileInfo(dir.path()).canonicalFilePath())
        << answer.constData();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(exe, {});
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second copy must leave at once";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QByteArray log;
    clock.restart();
    while (!log.contains("brought to the front by a second start") && clock.elapsed() < 15000) {
        first.waitForReadyRead(200);
        log += first.readAllStandardError();
    }
    EXPECT_TRUE(log.contains("brought to the front by a second start")) << log.constData();
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy keeps running";

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished(5000);
    }
    // A terminated copy leaves its lock and socket behind; later starts would take them over, but the
    // test leaves nothing in the temporary folder.
    QFile::remove(lock);
    QFile::remove(QDir::temp().filePath(QStringLiteral("%1-%2").arg(key).arg(getuid())));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
