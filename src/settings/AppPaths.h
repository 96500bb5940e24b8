#pragma once

#include <QString>

namespace settings {

// The folder of the executable, always ending in "/". Every file the program keeps beside itself
// (Setup.ini, User.ini, format.dat, data/, Output/ ...) is built from it.
QString exeDir();

// Tests point the program at a folder of their own so they never touch the build tree's files.
void setExeDirForTesting(const QString& dir);

QString setupIniPath();
QString userIniPath();
QString formatDatPath();
// The job list kept while the program runs, so that it outlives a crash.
QString jobListPath();

// Said when a file the program ships with, beside the executable, is missing.
inline constexpr const char* RequiredFilesMissing = "Can not find required files, please reinstall!";

} // namespace settings
