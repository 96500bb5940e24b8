#pragma once

#include <QString>

namespace settings {

// The folder of the executable, always ending in "/". What the program ships with (format.dat, data/,
// help/, Complete.wav) is always read from there.
QString exeDir();

// Tests point the program at a folder of their own so they never touch the build tree's files.
void setExeDirForTesting(const QString& dir);

// Where the program keeps what it writes. A portable copy keeps settings, outputs, snapshots and merge
// pieces beside the executable. A system install (a program folder holding the package's marker file, or
// one this user cannot write) keeps them in the user's own folders: Setup.ini, User.ini and Jobs.session in
// $XDG_CONFIG_HOME/Quorvel, outputs in Quorvel under the videos folder, snapshots in Quorvel under the
// pictures folder, merge pieces in $XDG_CACHE_HOME/Quorvel/Merge. Every path below follows this one choice.
enum class Layout { Portable, System };
Layout layoutOf(const QString& programDir);
// The layout of the running program (of exeDir()).
bool systemInstall();

// The file the package puts beside the executable. The marker rather than a write test decides for a
// package, so that even root running the installed program never writes into the package's folder.
inline constexpr const char* PackagedMarker = "packaged";

// The folder of Setup.ini, User.ini and Jobs.session, ending in "/"; made when missing in a system install.
QString settingsDir();
QString setupIniPath();
QString userIniPath();
QString formatDatPath();
// The job list kept while the program runs, so that it outlives a crash.
QString jobListPath();

// The default output and snapshot folders, without a trailing "/".
QString defaultOutputFolder();
QString defaultSnapshotFolder();
// The folder merged jobs write their pieces to, ending in "/", for the program in `programDir`.
QString mergeFolder(const QString& programDir);

// Said when a file the program ships with, beside the executable, is missing.
inline constexpr const char* RequiredFilesMissing = "Can not find required files, please reinstall!";

} // namespace settings
