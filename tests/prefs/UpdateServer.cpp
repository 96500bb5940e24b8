#include "UpdateServer.h"

#include <QHostAddress>
#include <QTcpSocket>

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
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype end = request.indexOf("\r\n\r\n");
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
    agents << agent;

    const Route r = routes_.value(path, Route{"not found", 404});
    if (r.mode == Route::Mode::Silent) {
        held_ << socket;
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Not Found") +
                      "\r\nConnection: close\r\n";
    if (r.mode != Route::Mode::NoLength)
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
    default:
        socket->write(head + r.body);
        break;
    }
    socket->disconnectFromHost();
}
