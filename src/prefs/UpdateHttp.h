#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace prefs {

// The update check's HTTP: plain GET requests with our executable's name as agent and the system's proxy.
// Every call blocks the caller but waits in a local event loop, so windows keep painting and a Cancel
// button still reaches cancel(). A transfer that receives nothing for the stall time ends as TimedOut
// instead of waiting for ever. A response other than 200 counts as a failure: an error page is not the
// file that was asked for.
class UpdateHttp {
public:
    enum class Outcome { Complete, Failed, TimedOut, Cancelled, WriteFailed };

    explicit UpdateHttp(QString agent, std::chrono::milliseconds stall = std::chrono::seconds(20));
    ~UpdateHttp();
    UpdateHttp(const UpdateHttp&) = delete;
    UpdateHttp& operator=(const UpdateHttp&) = delete;

    // The response's Content-Length; nothing when the header is missing or the request fails.
    std::optional<qint64> contentLength(const QUrl& url);

    // The manifest: its length first, then a second request for the body, kept up to that length. Nothing
    // when the length is unknown or the body request fails; a body cut short gives what arrived.
    std::optional<QByteArray> fetchManifest(const QUrl& url);

    // A complete body of at most maxBytes; nothing on any failure or a longer body.
    std::optional<QByteArray> fetchSmall(const QUrl& url, qint64 maxBytes);

    struct Download {
        Outcome outcome = Outcome::Failed;
        qint64 bytes = 0; // written to the file
    };
    // The body written to `out` in blocks of up to 1024 bytes; `afterBlock` runs after each with the
    // block's size. Complete means the server ended the response, not that every announced byte came.
    Download download(const QUrl& url, QIODevice& out, const std::function<void(qint64)>& afterBlock);

    // Ends the transfer in progress, and every later one until resetCancel(), as Cancelled.
    void cancel();
    void resetCancel() { cancelled_ = false; }
    bool cancelled() const { return cancelled_; }

private:
    struct Wait;
    QNetworkReply* get(const QUrl& url);
    // Waits until `ready` holds, the reply ends, or the stall time or a cancel cuts it short.
    Outcome waitFor(QNetworkReply& reply, const std::function<bool()>& ready);

    QString agent_;
    std::chrono::milliseconds stall_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QNetworkReply* current_ = nullptr;
    bool cancelled_ = false;
};

} // namespace prefs
