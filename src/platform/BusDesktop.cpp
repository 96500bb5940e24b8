/*
 * Carries out desktop requests as D-Bus calls, with a fallback or a log line when one fails.
 * Revealing a file, restarting and powering off go through callThen, which returns without waiting
 * and runs an error handler if the reply is an error; that handler starts the next attempt. notify
 * instead waits briefly, because it needs the ID in the reply to link a later click to a folder.
 * NotificationActions holds those links and receives the service's signals. The asynchronous
 * replies and the signals need a running event loop.
 */
#include "platform/BusDesktop.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace platform {

namespace {

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginInterface = QStringLiteral("org.freedesktop.login1.Manager");
// Serves as both the service and the interface name in the calls below, as the two are the same
// text.
const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString OpenFolderAction = QStringLiteral("open-folder");

// How far ahead a restart or power-off is scheduled: time for the program to see its request accepted.
constexpr qint64 PowerDelayUs = 1000000;

void note(const QString& what, const QDBusError& error) {
    std::fprintf(stderr, "quorvel: %s: %s (%s)\n", qPrintable(what), qPrintable(error.message()),
                 qPrintable(error.name()));
}

// Sends the call and, when the reply is an error, runs onError with it.
void callThen(const QDBusConnection& bus, const QDBusMessage& call,
              std::function<void(const QDBusError&)> onError) {
    // Without a connection onError runs at once, before callThen returns; otherwise it runs later
    // from the event loop. Handlers must work in both cases.
    if (!bus.isConnected()) {
        onError(bus.lastError().isValid() ? bus.lastError()
                                          : QDBusError(QDBusError::Disconnected, QStringLiteral("no bus")));
        return;
    }
    // The watcher has no parent and deletes itself once the reply is in. It uses deleteLater
    // because it is still emitting its signal at that point.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [onError = std::move(onError)](QDBusPendingCallWatcher* w) {
                         if (w->isError())
                             onError(w->error());
                         w->deleteLater();
                     });
}

} // namespace

BusDesktop::BusDesktop(QDBusConnection fileManagerBus, QDBusConnection loginBus)
    : fileManagerBus_(std::move(fileManagerBus)), loginBus_(std::move(loginBus)) {}

bool BusDesktop::openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url))
        return true;
    std::fprintf(stderr, "quorvel: the desktop could not open %s\n", qPrintable(url.toString()));
    return false;
}

void BusDesktop::revealFile(const QString& path) {
    const QFileInfo file(path);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // File managers take URIs as they travel: a space is "%20", not a space.
    call << QStringList{QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded)}
         << QString();
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    callThen(fileManagerBus_, call, [this, folder](const QDBusError& error) {
        note(QStringLiteral("no file manager showed the file"), error);
        if (!openUrl(folder))
            tellNotOpened(folder);
    });
}

// take() removes the entry, so a notification opens its folder at most once. An ID that is not in
// the table gives an empty folder and does nothing.
void NotificationActions::invoked(uint id, const QString& action) {
    const QString folder = folders.take(id);
    if (!folder.isEmpty() && (action == OpenFolderAction || action == QLatin1String("default")))
        openForUser(QUrl::fromLocalFile(folder));
}

// Drops the entry of a notification that went away unused, so the table does not keep growing.
void NotificationActions::closed(uint id, uint) {
    folders.remove(id);
}

void BusDesktop::notify(const QString& summary, const QString& body, const QString& folder) {
    if (!fileManagerBus_.isConnected())
        return;
    // Subscribes once, before the first notification is sent. listening_ stays false when the
    // first subscription fails, so the next notification tries again.
    if (!listening_) {
        listening_ =
            fileManagerBus_.connect(NotifyService, NotifyPath, NotifyService, QStringLiteral("ActionInvoked"),
                                    &actions_, SLOT(invoked(uint, QString)));
        fileManagerBus_.connect(NotifyService, NotifyPath, NotifyService,
                                QStringLiteral("NotificationClosed"), &actions_, SLOT(closed(uint, uint)));
    }
    // The argument types form the D-Bus signature, so the 0, which asks for a new notification,
    // must be unsigned. The actions alternate between key and label, and -1 leaves the display
    // time to the service.
    QDBusMessage call =
        QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyService, QStringLiteral("Notify"));
    // A click on the notification itself ("default") opens the folder too.
    call << QStringLiteral("Quorvel") << 0U << QStringLiteral("org.quorvel.Quorvel") << summary << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open Folder"), OpenFolderAction,
                        QStringLiteral("Open Folder")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("org.quorvel.Quorvel")}} << -1;
    // Block processes no events while it waits, so a click cannot be handled before its folder is
    // stored below.
    const QDBusMessage reply = fileManagerBus_.call(call, QDBus::Block, 1000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // A desktop without a notification service is an ordinary case and is not logged.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            note(QStringLiteral("the notification was not shown"), QDBusError(reply));
        return;
    }
    if (!reply.arguments().isEmpty())
        actions_.folders.insert(reply.arguments().constFirst().toUInt(), folder);
}

void BusDesktop::restart() {
    power(QStringLiteral("reboot"), QStringLiteral("Reboot"));
}

void BusDesktop::shutDown() {
    power(QStringLiteral("poweroff"), QStringLiteral("PowerOff"));
}

// Tries to schedule the action and, if that fails, calls fallbackMethod, which acts without the
// delay. If that fails too, it is logged and the program goes on.
void BusDesktop::power(const QString& type, const QString& fallbackMethod) {
    QDBusMessage schedule = QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface,
                                                           QStringLiteral("ScheduleShutdown"));
    // Milliseconds become microseconds before the delay is added: 1700000000000 ms gives
    // 1700000000000000, and one second more is 1700000001000000.
    const qint64 at = QDateTime::currentMSecsSinceEpoch() * 1000 + PowerDelayUs;
    schedule << type << QVariant::fromValue<quint64>(static_cast<quint64>(at));
    // A copy refers to the same connection, so the handlers below need not capture this.
    QDBusConnection bus = loginBus_;
    callThen(bus, schedule, [bus, type, fallbackMethod](const QDBusError& error) {
        note(QStringLiteral("the login manager did not schedule the %1").arg(type), error);
        QDBusMessage now =
            QDBusMessage::createMethodCall(LoginService, LoginPath, LoginInterface, fallbackMethod);
        // Not interactive: nobody may be at the computer when a long run ends.
        now << false;
        callThen(bus, now, [fallbackMethod](const QDBusError& e) {
            note(QStringLiteral("the login manager refused %1").arg(fallbackMethod), e);
        });
    });
}

} // namespace platform
