/*
 * Answers each HTTP request with the response configured for its path, including deliberately
 * broken or slow ones. Incoming bytes go to serve(), which waits for the end of the headers, logs
 * the request, picks a route and writes head and body by mode. Endless and trickled bodies
 * continue from signals after serve() returns. Progress for a connection lives in properties on
 * its socket, and sockets left open on purpose go into held_. Routes should be set before the
 * client asks, since they are looked up on arrival.
 */
#include "UpdateServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

UpdateServer::UpdateServer() {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    });
}

UpdateServer::~UpdateServer() {
    for (QTcpSocket* socket : std::as_const(held_))
        socket->abort();
    server_.close();
}

bool UpdateServer::start() {
    return server_.listen(QHostAddress::LocalHost, 0);
}

QString UpdateServer::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort());
}

void UpdateServer::serve(QTcpSocket* socket) {
    // A request may arrive in several pieces, so the bytes so far are kept on the socket and
    // searched again each time.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype end = request.indexOf("\r\n\r\n");
    // Bytes after the blank line would otherwise trigger a second answer.
    if (end < 0 || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> lines = request.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    const QString path = QString::fromLatin1(first.value(1));
    paths << path;
    QString agent;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("user-agent:"))
            agent = QString::fromLatin1(line.mid(11).trimmed());
    // Appended even when the header is absent, so paths and agents keep matching indexes.
    agents << agent;

    // One-time routes are used up oldest first, before the lasting route.
    const Route r =
        once_.value(path).isEmpty() ? routes_.value(path, Route{"not found", 404}) : once_[path].takeFirst();
    if (r.mode == Route::Mode::Silent) {
        held_ << socket;
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                      "\r\nConnection: close\r\n";
    if (r.mode == Route::Mode::Endless)
        head += "Transfer-Encoding: chunked\r\n";
    else if (r.mode != Route::Mode::NoLength)
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    head += "\r\n";
    switch (r.mode) {
    case Route::Mode::Short:
        socket->write(head + r.body.left(r.body.size() / 2));
        break;
    case Route::Mode::Hold:
        socket->write(head + r.body.left(r.holdAfter));
        held_ << socket;
        return;
    case Route::Mode::Endless:
        socket->write(head);
        held_ << socket;
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { sendEndless(socket); });
        sendEndless(socket);
        return;
    case Route::Mode::Trickle:
        socket->write(head);
        sendTrickle(socket, r.body);
        return;
    default:
        socket->write(head + r.body);
        break;
    }
    socket->disconnectFromHost();
}

void UpdateServer::sendEndless(QTcpSocket* socket) {
    // Only as fast as the client takes it.
    qint64 sent = socket->property("sent").toLongLong();
    // Stops at 64 KB queued; bytesWritten calls back for more. The limit counts payload without
    // chunk framing: 2048 chunks of 16 KB.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 64 * 1024 &&
           sent < EndlessLimit) {
        const QByteArray chunk(16 * 1024, 'e');
        socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        sent += chunk.size();
    }
    socket->setProperty("sent", sent);
}

void UpdateServer::sendTrickle(QTcpSocket* socket, const QByteArray& body) {
    auto* timer = new QTimer(socket);
    auto offset = std::make_shared<qsizetype>(0);
    // A 70-byte body goes out as 30, 30 and 10 bytes, then the connection closes.
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, offset] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        socket->write(body.mid(*offset, 30));
        *offset += 30;
        if (*offset >= body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(100);
}
