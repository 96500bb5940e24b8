#pragma once

#include <QString>

namespace prefs {

// The program's version as the About window shows it; the update check compares offered versions with it.
inline QString programVersion() {
    return QStringLiteral("3");
}

} // namespace prefs
