#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace settings {
class IniFile;
}

namespace prefs {

// Downloaded files wait in the staging folder, the executable's folder + "Update/", under the same
// relative path they will have in the installation; the updater moves them into place. Nothing is written
// over an installed file while the program runs, so a failed or forged download cannot damage it.
QString updateStagingDir();
// "Update.dat" beside the executable: the updater's list.
QString updateListPath();

// The path relative to the installation folder for a manifest pair: the destination line without its
// 8-character marker and one leading separator ("\" or "/"), then the address's last segment. Both come
// from the server, so a pair that would leave the installation folder ("..", an absolute folder) or
// names no file (empty, ".", "..") gives nothing.
std::optional<QString> updateTarget(const QString& address, const QString& destinationLine);

// Writes the updater's list: our executable's file name, then one full path a line, every line ended by
// CR LF. False when the file cannot be written; nothing half-written is left then.
bool writeUpdateList(const QString& path, const QString& exeFileName, const QStringList& files);

// After a finished download the day count for the automatic check starts again from today.
void restartUpdateDays(const settings::IniFile& setup, const QDate& today);

} // namespace prefs
