#pragma once

#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

namespace platform {

// The desktop reached over D-Bus: the file manager (org.freedesktop.FileManager1) and the notification
// service (org.freedesktop.Notifications) on one bus and the login manager (org.freedesktop.login1) on
// another. The program gives it the session and the system bus; a test gives it a private bus with stand-ins
// for both services, so no test can power anything off. Every request is asynchronous: the window never waits
// for a service. A request that fails falls back as each function says; a folder or page that nothing opens
// is told to the user, other last failures are only logged to standard error. Opens the folder of a
// notification whose action the user chose.
class NotificationActions : public QObject {
    Q_OBJECT
public:
    QHash<uint, QString> folders;
public slots:
    void invoked(uint id, const QString& action);
    void closed(uint id, uint reason);
};

class BusDesktop : public Desktop {
public:
    BusDesktop(QDBusConnection fileManagerBus, QDBusConnection loginBus);

    bool openUrl(const QUrl& url) override;
    // ShowItems with the file's URI; the file's folder opened for the user when that fails.
    void revealFile(const QString& path) override;
    // ScheduleShutdown about a second ahead; Reboot or PowerOff without asking when that is refused.
    void restart() override;
    void shutDown() override;
    // Notify on org.freedesktop.Notifications, with the action "Open Folder". Waits up to a second for the
    // service's answer, so a notification sent as the program ends still leaves; an absent service answers
    // at once.
    void notify(const QString& summary, const QString& body, const QString& folder) override;

private:
    void power(const QString& type, const QString& fallbackMethod);

    QDBusConnection fileManagerBus_;
    QDBusConnection loginBus_;
    NotificationActions actions_;
    bool listening_ = false;
};

} // namespace platform
