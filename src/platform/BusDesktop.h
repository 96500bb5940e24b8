#pragma once

#include "platform/Desktop.h"

#include <QDBusConnection>

namespace platform {

// The desktop reached over D-Bus: the file manager (org.freedesktop.FileManager1) on one bus and the login
// manager (org.freedesktop.login1) on another. The program gives it the session and the system bus; a test
// gives it a private bus with stand-ins for both services, so no test can power anything off.
// Every request is asynchronous: the window never waits for a service. A request that fails falls back as
// each function says; a folder or page that nothing opens is told to the user, other last failures are only
// logged to standard error.
class BusDesktop : public Desktop {
public:
    BusDesktop(QDBusConnection fileManagerBus, QDBusConnection loginBus);

    bool openUrl(const QUrl& url) override;
    // ShowItems with the file's URI; the file's folder opened for the user when that fails.
    void revealFile(const QString& path) override;
    // ScheduleShutdown about a second ahead; Reboot or PowerOff without asking when that is refused.
    void restart() override;
    void shutDown() override;

private:
    void power(const QString& type, const QString& fallbackMethod);

    QDBusConnection fileManagerBus_;
    QDBusConnection loginBus_;
};

} // namespace platform
