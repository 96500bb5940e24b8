#include "platform/Desktop.h"

#include "platform/BusDesktop.h"

namespace platform {

namespace {

Desktop* replacement_ = nullptr;

} // namespace

Desktop& desktop() {
    if (replacement_)
        return *replacement_;
    // The file manager belongs to the user's session; restarting and powering off to the whole system.
    static BusDesktop system(QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    return system;
}

void setDesktopForTesting(Desktop* replacement) {
    replacement_ = replacement;
}

} // namespace platform
