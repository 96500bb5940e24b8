#include "prefs/UpdateHttp.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <limits>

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

UpdateHttp::UpdateHttp(QString agent, std::chrono::milliseconds stall, std::chrono::milliseconds deadline)
    : agent_(std::move(agent)), stall_(stall), deadline_(deadline),
      manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setProxyFactory(new SystemProxies);
}

UpdateHttp::~UpdateHttp() = default;

void UpdateHttp::cancel() {
    cancelled_ = true;
    if (current_)
        current_->abort();
}

QNetworkReply* UpdateHttp::get(const QUrl& url, qint64 buffer) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent_);
    // Bytes on the wire must be the bytes counted against Content-Length: no transparent decompression.
    request.setRawHeader("Accept-Encoding", "identity");
    current_ = manager_->get(request);
    current_->setReadBufferSize(buffer);
    return current_;
}

UpdateHttp::Outcome UpdateHttp::waitFor(QNetworkReply& reply, const QDeadlineTimer& deadline,
                                        const std::function<bool()>& ready) {
    QEventLoop loop;
    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stall_);
    QTimer end;
    end.setSingleShot(true);
    bool timedOut = deadline.hasExpired();
    {
        // Any sign of life from the server restarts the stall time, but never the deadline.
        QObject context;
        const auto wake = [&] {
            stall.start();
            loop.quit();
        };
        const auto expire = [&] {
            timedOut = true;
            loop.quit();
        };
        QObject::connect(&reply, &QNetworkReply::metaDataChanged, &context, wake);
        QObject::connect(&reply, &QNetworkReply::readyRead, &context, wake);
        QObject::connect(&reply, &QNetworkReply::downloadProgress, &context, wake);
        QObject::connect(&reply, &QNetworkReply::finished, &context, wake);
        QObject::connect(&stall, &QTimer::timeout, &context, expire);
        QObject::connect(&end, &QTimer::timeout, &context, expire);
        stall.start();
        if (const qint64 left = deadline.remainingTime(); left >= 0)
            end.start(static_cast<int>(std::min<qint64>(left, std::numeric_limits<int>::max())));
        while (!cancelled_ && !timedOut && !reply.isFinished() && !ready())
            loop.exec();
    }
    if (cancelled_)
        return Outcome::Cancelled;
    if (timedOut)
        return Outcome::TimedOut;
    return Outcome::Complete;
}

std::optional<qint64> UpdateHttp::lengthOf(const QUrl& url, const QDeadlineTimer& deadline) {
    if (cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url, BlockSize));
    const Outcome waited = waitFor(*reply, deadline, [&] { return headersArrived(*reply); });
    current_ = nullptr;
    if (waited != Outcome::Complete || !statusOk(*reply))
        return std::nullopt;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return std::nullopt;
    return length.toLongLong();
}

std::optional<qint64> UpdateHttp::contentLength(const QUrl& url) {
    return lengthOf(url, QDeadlineTimer(deadline_));
}

std::optional<QByteArray> UpdateHttp::fetchManifest(const QUrl& url, qint64 maxBytes) {
    const QDeadlineTimer deadline(deadline_);
    const std::optional<qint64> length = lengthOf(url, deadline);
    if (!length || *length > maxBytes || cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url, BlockSize));
    QByteArray text;
    for (;;) {
        const Outcome waited = waitFor(*reply, deadline, [&] {
            return headersArrived(*reply) && (text.size() == *length || reply->bytesAvailable() > 0);
        });
        if (waited != Outcome::Complete || !headersArrived(*reply) || !statusOk(*reply))
            break;
        // The server ended the body, perhaps before the announced length, or the announced length is
        // reached: what came is the manifest.
        if (reply->bytesAvailable() == 0 || text.size() == *length) {
            current_ = nullptr;
            return text;
        }
        text += reply->read(std::min(BlockSize, *length - text.size()));
    }
    current_ = nullptr;
    return std::nullopt;
}

std::optional<QByteArray> UpdateHttp::fetchSmall(const QUrl& url, qint64 maxBytes) {
    if (cancelled_)
        return std::nullopt;
    const ReplyPtr reply(get(url, maxBytes + 1));
    // Stops as soon as the body is too long, so a server cannot make us hold an endless one.
    const Outcome waited =
        waitFor(*reply, QDeadlineTimer(deadline_), [&] { return reply->bytesAvailable() > maxBytes; });
    current_ = nullptr;
    if (waited != Outcome::Complete || !reply->isFinished() || reply->error() != QNetworkReply::NoError ||
        !statusOk(*reply) || reply->bytesAvailable() > maxBytes)
        return std::nullopt;
    return reply->readAll();
}

UpdateHttp::Download UpdateHttp::download(const QUrl& url, QIODevice& out, qint64 size,
                                          const std::function<void(qint64)>& afterBlock) {
    Download result;
    if (cancelled_) {
        result.outcome = Outcome::Cancelled;
        return result;
    }
    const QDeadlineTimer deadline(deadline_ + std::chrono::seconds(size / SlowestRate));
    const ReplyPtr reply(get(url, 64 * BlockSize));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char block[BlockSize];
    for (;;) {
        result.outcome = waitFor(*reply, deadline, [&] { return reply->bytesAvailable() > 0; });
        if (result.outcome != Outcome::Complete)
            break;
        if (!headersArrived(*reply) || !statusOk(*reply)) {
            result.outcome = Outcome::Failed;
            break;
        }
        if (reply->bytesAvailable() == 0)
            break;
        // One byte past the size is enough to know the body is too long; it is not written.
        const qint64 got = reply->read(block, std::min(BlockSize, size - result.bytes + 1));
        if (got <= 0)
            continue;
        if (result.bytes + got > size) {
            result.outcome = Outcome::TooLong;
            break;
        }
        if (out.write(block, got) != got) {
            result.outcome = Outcome::WriteFailed;
            break;
        }
        hash.addData(QByteArrayView(block, got));
        result.bytes += got;
        afterBlock(got);
    }
    result.sha256 = hash.result();
    current_ = nullptr;
    return result;
}

} // namespace prefs
