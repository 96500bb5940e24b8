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
// "Update.journal" beside it: written by the updater before it moves the first file and removed when it is
// done, so it is there only when an update was cut off half-way.
QString updateJournalPath();
// "Update.sig" beside it: the vendor's signed list of the staged files (the manifest's companion as it came),
// against which the updater checks each file before it installs it.
QString signedListPath();

// The path relative to the installation folder for a manifest pair: the destination line without its
// 8-character marker and one leading separator ("\" or "/"), then the address's last segment. Both come
// from the server, so a pair that would leave the installation folder ("..", an absolute folder) or
// names no file (empty, ".", "..") gives nothing.
std::optional<QString> updateTarget(const QString& address, const QString& destinationLine);

// Writes the updater's list: our executable's file name, then one full path a line, every line ended by
// CR LF. False when the file cannot be written; nothing half-written is left then.
bool writeUpdateList(const QString& path, const QString& exeFileName, const QStringList& files);

// Writes `bytes` as the whole file, or nothing at all. False when the file cannot be written.
bool writeWholeFile(const QString& path, const QByteArray& bytes);

// After a finished download the day count for the automatic check starts again from today.
void restartUpdateDays(const settings::IniFile& setup, const QDate& today);

// The newest version that a manifest with a valid signature has offered so far ("Setup", key
// "NewestUpdateVersion"); 0 when none has. No later manifest may offer less, so an older signed manifest
// replayed by someone on the way cannot bring back an older release.
double newestOfferedVersion(const settings::IniFile& setup);
// Keeps `version` when it is newer than the one kept. Throws settings::IniWriteError like every write.
void rememberOfferedVersion(const settings::IniFile& setup, double version);

} // namespace prefs
