/*
 * Puts the program's icon in the notification area and turns the desktop's activations of it into
 * the signals of the interface. Callers get the icon from makeTray, which asks the stored factory
 * first and falls back to the Qt icon, so a factory must be set before the icon is made; an
 * existing one is not replaced.
 */
#include "platform/Tray.h"

#include <QCursor>
#include <QIcon>
#include <QSystemTrayIcon>

#include <algorithm>

namespace platform {

namespace {

TrayFactory& factory() {
    static TrayFactory f;
    return f;
}

class SystemTray final : public Tray {
public:
    // The Qt icon is a child of this object and is deleted with it.
    SystemTray() : icon_(new QSystemTrayIcon(this)) {
        icon_->setObjectName(QStringLiteral("TrayIcon1"));
        setImage(0);
        icon_->setToolTip(QStringLiteral("Quorvel"));
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::DoubleClick:
                emit doubleClicked();
                break;
            case QSystemTrayIcon::Trigger:
                // The activation carries no position, so the pointer's position at this moment
                // stands in for it.
                emit clicked(QCursor::pos(), true);
                break;
            case QSystemTrayIcon::Context:
            case QSystemTrayIcon::MiddleClick:
                emit clicked(QCursor::pos(), false);
                break;
            case QSystemTrayIcon::Unknown:
                break;
            }
        });
    }

    bool available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void show() override { icon_->show(); }
    void hide() override { icon_->hide(); }
    bool isVisible() const override { return icon_->isVisible(); }
    void setImage(int image) override {
        // The pictures are numbered 0 to 10, and a value outside is pulled to the nearer end: 12
        // shows tray_10.png, -3 shows tray_0.png.
        icon_->setIcon(QIcon(QStringLiteral(":/images/tray_%1.png").arg(std::clamp(image, 0, 10))));
    }
    void setHint(const QString& hint) override {
        // Hint lines come separated by "\r", while a tooltip breaks on "\n". The replacement works
        // on a copy because the argument is const.
        icon_->setToolTip(QString(hint).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }

private:
    QSystemTrayIcon* icon_;
};

} // namespace

std::unique_ptr<Tray> makeTray() {
    // An empty std::function tests false, which is how clearing the factory brings the Qt icon
    // back.
    if (factory())
        return factory()();
    return std::make_unique<SystemTray>();
}

void setTrayFactory(TrayFactory f) {
    factory() = std::move(f);
}

} // namespace platform
