#include "platform/Desktop.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace platform {

namespace {

class SystemDesktop final : public Desktop {
public:
    void openUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
    void revealFile(const QString& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
    void restart() override {}
    void shutDown() override {}
};

Desktop* replacement_ = nullptr;

} // namespace

Desktop& desktop() {
    static SystemDesktop system;
    return replacement_ ? *replacement_ : system;
}

void setDesktopForTesting(Desktop* replacement) {
    replacement_ = replacement;
}

} // namespace platform
