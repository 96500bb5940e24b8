#pragma once

#include <QString>

namespace installation {
class InstallFolder;
}

namespace uninstall {

// The desktop-menu entry and icon the install script registers for the user, where Windows keeps an
// uninstall key: under $XDG_DATA_HOME, or ~/.local/share when that is not set.
QString desktopEntryPath();
QString desktopIconPath();

// The program an Exec value starts: its first word, with the quoting and escapes of desktop entries undone.
QString execProgram(const QString& exec);

// Deletes the entry, and its icon, when the entry starts a program inside `folder` that is gone: an entry
// that another installation registered since stays, and so does one whose program could not be removed.
// True when it was deleted.
bool removeDesktopEntry(const installation::InstallFolder& folder);

} // namespace uninstall
