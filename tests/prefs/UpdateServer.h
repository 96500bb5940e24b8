#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 for the update tests: canned responses by path, one connection
// per request. Paths without a route answer 404.
class UpdateServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        enum class Mode {
            Normal,   // Content-Length and the whole body
            NoLength, // the body without Content-Length, ended by closing the connection
            Short,    // announces the body, sends half of it and closes
            Hold,     // announces the body, sends its first `holdAfter` bytes and then nothing
            Silent,   // reads the request and never answers
            Endless,  // a chunked body that never ends (it stops sending after EndlessLimit, keeping the
                      // connection open, so a client that takes it all cannot fill the disk of the test
                      // machine)
            Trickle,  // announces the body and sends it 30 bytes every 100 ms
        };
        QByteArray body;
        int status = 200;
        Mode mode = Mode::Normal;
        qint64 holdAfter = 0;
    };

    UpdateServer();
    ~UpdateServer() override;

    bool start();
    // "127.0.0.1:<port>", as the UpdateHost setting takes it.
    QString host() const;
    QString url(const QString& path) const { return QStringLiteral("http://") + host() + path; }
    void route(const QString& path, const Route& route) { routes_.insert(path, route); }
    // The next request for `path` only gets `route`; later ones get the usual.
    void routeOnce(const QString& path, const Route& route) { once_[path].append(route); }

    static constexpr qint64 EndlessLimit = 32 * 1024 * 1024;

    // Every request's path and User-Agent, in order of arrival.
    QStringList paths;
    QStringList agents;

private:
    void serve(QTcpSocket* socket);
    void sendEndless(QTcpSocket* socket);
    void sendTrickle(QTcpSocket* socket, const QByteArray& body);

    QTcpServer server_;
    QHash<QString, Route> routes_;
    QHash<QString, QList<Route>> once_;
    QList<QTcpSocket*> held_;
};
