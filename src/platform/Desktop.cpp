#include "platform/Desktop.h"

#include "platform/BusDesktop.h"
#include "platform/MessageBox.h"

#include <QDir>

namespace platform {

namespace {

Desktop* replacement_ = nullptr;

QString notOpenedMessage(const QUrl& url) {
    if (url.scheme() == QLatin1String("mailto"))
        return QStringLiteral("No e-mail program could write to the address:\n") + url.path();
    if (url.isLocalFile()) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        // The manual is the one local page the program opens; everything else local is a folder.
        if (path.endsWith(QLatin1String(".html"), Qt::CaseInsensitive) ||
            path.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive))
            return QStringLiteral("No web browser could open the page. Its address is:\n") + path;
        return QStringLiteral("No file manager could open the folder:\n") + path;
    }
    return QStringLiteral("No web browser could open the page. Its address is:\n") + url.toString();
}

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

void tellNotOpened(const QUrl& url) {
    showMessage(MsgKind::Information, MsgButtons::Ok, notOpenedMessage(url));
}

void openForUser(const QUrl& url) {
    if (!desktop().openUrl(url))
        tellNotOpened(url);
}

} // namespace platform
