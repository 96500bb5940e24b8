#pragma once

#include <QString>

namespace settings {
class IniFile;
}

namespace prefs {

// Keys of the preferences in Setup.ini, section "Setup".
inline const QString Section = QStringLiteral("Setup");
inline const QString ThreadModeKey = QStringLiteral("ThreadMode");
// 1 … 4 files converted at once, 0 as many as the machine keeps busy.
inline const QString SimultaneousKey = QStringLiteral("Simultaneous");
inline const QString SnapshotKey = QStringLiteral("Snapshot");
inline const QString SnapshotFormatKey = QStringLiteral("Snapshot_format");
inline const QString SnapshotCountKey = QStringLiteral("Snapshot_count");
inline const QString SoundFileKey = QStringLiteral("SoundFile");
inline const QString SoundKey = QStringLiteral("Sound");
inline const QString ClipModeKey = QStringLiteral("ClipMode");
inline const QString UpdateKey = QStringLiteral("Update");
inline const QString AutoupdateKey = QStringLiteral("Autoupdate");
// Shown in place of the update controls in a system install.
inline constexpr const char* PackageUpdatesNote = "Updates come from the package manager.";

// The preferences as the window shows them, in the order Cancel restores them. The snapshot counter is
// not among them: Cancel leaves it as it is.
struct tsave {
    int afterDone = 0;        // 0 No Action … 5 Shut Down; never stored
    int threadMode = 3;       // 0 Idle … 5 Highest
    int simultaneous = 1;     // files converted at once: 1 … 4, 0 Automatic
    QString snapshotFolder;   // no trailing "/"
    int snapshotFormat = 0;   // 0 JPEG … 5 PNG
    QString soundFile;        // a wave file
    bool sound = true;        // play it after each finished task
    bool clipAccuracy = true; // "Accuracy", else "Speed"
    bool autoUpdate = true;   // check for updates on start-up
    int updateFrequency = 1;  // 0 Every Day, 1 Every Week, 2 Every Month

    bool operator==(const tsave&) const = default;
};

// What "Default" sets, and what a missing key reads as.
tsave defaultPreferences();

// The stored preferences; the after-done choice starts at "No Action". A priority, number of simultaneous
// conversions or picture format out of its list reads as the default, a frequency out of its list as "Every Month" (what any other value
// already meant to the update check).
tsave readPreferences(const settings::IniFile& setup);
// Every key of `values` in one rewrite of the file. Raises settings::IniWriteError.
void writePreferences(const settings::IniFile& setup, const tsave& values);

// Snapshots taken so far; a negative count reads as 0.
int readSnapshotCount(const settings::IniFile& setup);

} // namespace prefs
