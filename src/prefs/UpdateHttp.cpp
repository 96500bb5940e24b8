#include "prefs/UpdateHttp.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace prefs {

namespace {

constexpr qint64 BlockSize = 1024;

// The desktop's proxy settings for this manager only, not for every request of the program.
class SystemProxies final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

bool headersArrived(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool statusOk(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// Ends a reply's transfer and frees it at once, with whatever the network thread still posted to it: a
// transfer never runs inside one of its reply's own slots, so nothing of the reply is on the stack.
struct ReplyDone {
    void operator()(QNetworkReply* reply) const {
        reply->disconnect();
        if (!reply->isFinished())
            reply->abort();
        delete reply;
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDone>;

} // namespace

UpdateHttp::UpdateHttp(QString agent, std::chrono::milliseconds stall)
    : agent_(std::move(agent)), stall_(stall), manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setProxyFactory(new SystemProxies);
}

UpdateHttp::~UpdateHttp() = default;

void UpdateHttp::cancel() {
    cancelled_ = true;
    if (current_)
        current_->abort();
}

QNetworkReply* UpdateHttp::get(const QUrl& url) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent_);
    // Bytes on the wire must be the bytes counted against Content-Length: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    current_ = manager_->get(request);
    return current_;
}

UpdateHttp::Outcome UpdateHttp::waitFor(QNetworkReply& reply, const std::function<bool()>& ready) {
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stall_);
    bool timedOut = false;
    {
        // Any sign of life from the server restarts the stall time.
        QObject context;
        const auto wake = [&] {
            stall.start();
            loop.quit();
        };
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &context, wake);
        QObject::connect(&reply, &QNetworkReply::readyRead, &context, wake);
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &context, wake);
        QObject::connect(&reply, &QNetworkReply::finished, &context, wake);
        QObject::connect(&stall, &QTimer::timeout, &context, [&] {
            timedOut = true;
            loop.quit();
        });
        stall.start();
        while (!cancelled_ && !timedOut && !reply.isFinished() && !ready())
            loop.exec();
    }
    if (cancelled_)
        return Outcome::Cancelled;
    if (timedOut)
        return Outcome::TimedOut;
    return Outcome::Complete;
}

std::optional<qint64> UpdateHttp::contentLength(const QUrl& url) {
    if (cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url));
    const Outcome waited = waitFor(*reply, [&] { return headersArrived(*reply); });
    current_ = nullptr;
    if (waited != Outcome::Complete || !statusOk(*reply))
        return std::nullopt;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return std::nullopt;
    return length.toLongLong();
}

std::optional<QByteArray> UpdateHttp::fetchManifest(const QUrl& url) {
    const std::optional<qint64> length = contentLength(url);
    if (!length || cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url));
    QByteArray text;
    for (;;) {
        if (waitFor(*reply, [&] { return reply->bytesAvailable() > 0; }) != Outcome::Complete)
            break;
        if (!headersArrived(*reply) || !statusOk(*reply))
            break;
        if (reply->bytesAvailable() == 0) {
            // The server ended the body, perhaps before the announced length: what came is the manifest.
            current_ = nullptr;
            return text;
        }
        const QByteArray block = reply->read(BlockSize);
        text += block.left(std::max<qint64>(0, *length - text.size()));
    }
    current_ = nullptr;
    return std::nullopt;
}

std::optional<QByteArray> UpdateHttp::fetchSmall(const QUrl& url, qint64 maxBytes) {
    if (cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url));
    // Stops as soon as the body is too long, so a server cannot make us hold an endless one.
    const Outcome waited = waitFor(*reply, [&] { return reply->bytesAvailable() > maxBytes; });
    current_ = nullptr;
    if (waited != Outcome::Complete || !reply->isFinished() || reply->error() != QNetworkReply::NoError ||
        !statusOk(*reply) || reply->bytesAvailable() > maxBytes)
        return std::nullopt;
    return reply->readAll();
}

UpdateHttp::Download UpdateHttp::download(const QUrl& url, QIODevice& out,
                                          const std::function<void(qint64)>& afterBlock) {
    Download result;
    if (cancelled_) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    const ReplyPtr reply(get(url));
    char block[BlockSize];
    for (;;) {
        result.outcome = waitFor(*reply, [&] { return reply->bytesAvailable() > 0; });
        if (result.outcome != Outcome::Complete)
            break;
        if (!headersArrived(*reply) || !statusOk(*reply)) {
            result.outcome = Outcome::Failed;
            break;
        }
        if (reply->bytesAvailable() == 0)
            break;
        const qint64 got = reply->read(block, BlockSize);
        if (got <= 0)
            continue;
        if (out.write(block, got) != got) {
            result.outcome = Outcome::WriteFailed;
            break;
        }
        result.bytes += got;
        afterBlock(got);
    }
    current_ = nullptr;
    return result;
}

} // namespace prefs
