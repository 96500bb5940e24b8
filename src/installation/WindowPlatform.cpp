/*
 * Fills QT_QPA_PLATFORM, when it is unset or empty, with a list Qt tries from left to right:
 * Wayland before X11, offscreen last.
 */
#include "installation/WindowPlatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace installation {

void allowRunningWithoutDisplay() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen");
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

} // namespace installation
