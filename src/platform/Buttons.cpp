/*
 * Creates tool buttons with a shared look; the parent given owns the button.
 */
#include "platform/Buttons.h"

#include <QIcon>
#include <QToolButton>

namespace platform {

QToolButton* pictureButton(const char* name, const QString& picture, const QString& text, QSize iconSize,
                           QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon(picture));
    b->setIconSize(iconSize);
    // A tool button shows its icon alone by default, so this text appears beside the picture once
    // the caller changes the button style.
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* textButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setMinimumWidth(72);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace platform
