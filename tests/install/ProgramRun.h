#pragma once

// Running the installation's programs from a test: a quiet environment of the test's own, and a stand-in
// for a running Quorvel on the single-instance channel.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

#include <unistd.h>

namespace installtest {

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

// The channel key tests use, unlike any real copy's.
inline QString instanceKey() {
    return QStringLiteral("quorvel-install-test-%1").arg(QCoreApplication::applicationPid());
}

// No display (so no message box waits for a person), desktop entries under `dataHome` instead of the
// user's, and the test's own channel key.
inline QProcessEnvironment quietEnvironment(const QString& dataHome) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QUORVEL_INSTANCE_KEY"), instanceKey());
    return env;
}

// Runs a program to its end while this process keeps handling its own events, so a listener on the
// channel can answer it.
inline Ran runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      const QString& workingDir, int timeoutMs = 60000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDir);
    p.start(program, args);
    Ran r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString();
        return r;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        p.waitForFinished(20);
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("did not finish in time");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Listens where a running Quorvel would and answers "folder" with `folder`; silent, it takes the question
// and answers nothing.
class FakeQuorvel {
public:
    explicit FakeQuorvel(const QString& folder, bool silent = false) : folder_(folder), silent_(silent) {
        const QString name = QStringLiteral("%1-%2").arg(instanceKey()).arg(getuid());
        QLocalServer::removeServer(name);
        server_ = std::make_unique<QLocalServer>();
        listening_ = server_->listen(name);
        QObject::connect(server_.get(), &QLocalServer::newConnection, [this] {
            while (QLocalSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                    while (socket->canReadLine())
                        if (socket->readLine() == "folder\n" && !silent_)
                            socket->write(folder_.toUtf8() + '\n');
                });
            }
        });
    }
    bool listening() const { return listening_; }
    // The copy ends: nobody listens any more.
    void quit() { server_.reset(); }

private:
    QString folder_;
    bool silent_;
    bool listening_ = false;
    std::unique_ptr<QLocalServer> server_;
};

} // namespace installtest
