#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QDeadlineTimer;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace prefs {

// The update check's HTTP: plain GET requests with our executable's name as agent and the system's proxy.
// Every call blocks the caller but waits in a local event loop, so windows keep painting and a Cancel
// button still reaches cancel(). A transfer that receives nothing for the stall time, or has not ended by its
// deadline however steadily bytes trickle in, ends as TimedOut instead of waiting for ever. A response other
// than 200 counts as a failure: an error page is not the file that was asked for. No call holds more of a
// body in memory than it returns.
class UpdateHttp {
public:
    enum class Outcome { Complete, Failed, TimedOut, Cancelled, WriteFailed, TooLong };

    // The slowest download we wait for: its deadline grows by its size at this rate, in bytes a second.
    static constexpr qint64 SlowestRate = 16 * 1024;

    UpdateHttp(QString agent, std::chrono::milliseconds stall, std::chrono::milliseconds deadline);
    ~UpdateHttp();
    UpdateHttp(const UpdateHttp&) = delete;
    UpdateHttp& operator=(const UpdateHttp&) = delete;

    // The response's Content-Length; nothing when the header is missing or the request fails.
    std::optional<qint64> contentLength(const QUrl& url);

    // The manifest: its length first, then a second request for the body, kept up to that length. Nothing
    // when the length is unknown or above maxBytes, or the body request fails; a body cut short gives what
    // arrived.
    std::optional<QByteArray> fetchManifest(const QUrl& url, qint64 maxBytes);

    // A complete body of at most maxBytes; nothing on any failure or a longer body.
    std::optional<QByteArray> fetchSmall(const QUrl& url, qint64 maxBytes);

    struct Download {
        Outcome outcome = Outcome::Failed;
        qint64 bytes = 0;  // written to the file
        QByteArray sha256; // of those bytes, raw
    };
    // The body written to `out` in blocks of up to 1024 bytes, hashed on the way; `afterBlock` runs after
    // each with the block's size. At most `size` bytes are taken: a byte more ends the transfer as TooLong.
    // Complete means the server ended the response, not that every announced byte came. The deadline is
    // the transfer's plus `size` at SlowestRate.
    Download download(const QUrl& url, QIODevice& out, qint64 size,
                      const std::function<void(qint64)>& afterBlock);

    // Ends the transfer in progress, and every later one until resetCancel(), as Cancelled.
    void cancel();
    void resetCancel() { cancelled_ = false; }
    bool cancelled() const { return cancelled_; }

private:
    struct Wait;
    // `buffer` bounds what Qt reads ahead of us.
    QNetworkReply* get(const QUrl& url, qint64 buffer);
    std::optional<qint64> lengthOf(const QUrl& url, const QDeadlineTimer& deadline);
    // Waits until `ready` holds, the reply ends, or the stall time, the deadline or a cancel cuts it short.
    Outcome waitFor(QNetworkReply& reply, const QDeadlineTimer& deadline, const std::function<bool()>& ready);

    QString agent_;
    std::chrono::milliseconds stall_;
    std::chrono::milliseconds deadline_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* current_ = nullptr;
    bool cancelled_ = false;
};

} // namespace prefs
