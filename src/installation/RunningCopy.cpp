/*
 * Asks over a local socket which folder a running copy uses. A failed connection means None; after
 * a connection, only a complete line naming another folder gives Elsewhere.
 */
#include "installation/RunningCopy.h"

#include "installation/InstallFolder.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>

#include <unistd.h>

namespace installation {

QString instanceServerName() {
    const QString key = qEnvironmentVariable("QUORVEL_INSTANCE_KEY", QStringLiteral("Orlo_BrastidePro"));
    return QStringLiteral("%1-%2").arg(key).arg(getuid());
}

RunningCopy findRunningCopy(const InstallFolder& folder, int answerTimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(instanceServerName());
    if (!socket.waitForConnected(1000))
        return RunningCopy::None;
    socket.write("folder\n");
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    // The answer can come in pieces, and the limit covers them all: with 1200 of 3000 ms gone, the
    // next wait gets 1800.
    while (!answer.contains('\n') && clock.elapsed() < answerTimeoutMs) {
        if (!socket.waitForReadyRead(int(answerTimeoutMs - clock.elapsed())))
            break;
        answer += socket.readAll();
    }
    socket.abort();
    if (!answer.contains('\n'))
        return RunningCopy::Here;
    const QString where = QString::fromUtf8(answer.left(answer.indexOf('\n')));
    const QString canonical = QFileInfo(where).canonicalFilePath();
    // The plain comparison still matches when the named folder no longer resolves.
    return where == folder.path() || (!canonical.isEmpty() && canonical == folder.path())
               ? RunningCopy::Here
               : RunningCopy::Elsewhere;
}

} // namespace installation
