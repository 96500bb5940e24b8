#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// The notification-area icon. The desktop's own icon in the program; tests put one of their own in its
// place, since the offscreen platform has no notification area.
class Tray : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // False where the desktop offers no notification area.
    virtual bool available() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Progress picture 0 … 10, a tenth each.
    virtual void setImage(int image) = 0;
    // Lines separated by "\r".
    virtual void setHint(const QString& hint) = 0;

signals:
    // A click on the icon at this screen position: the primary button, or another.
    void clicked(const QPoint& globalPos, bool primary);
    void doubleClicked();
};

using TrayFactory = std::function<std::unique_ptr<Tray>()>;

// The desktop's icon, or what the factory set by a test makes.
std::unique_ptr<Tray> makeTray();
// An empty factory restores the desktop's icon.
void setTrayFactory(TrayFactory factory);

} // namespace platform
