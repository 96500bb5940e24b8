#include "settings/AppPaths.h"

#include "settings/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace settings {

namespace {
QString& overrideDir() {
    static QString dir;
    return dir;
}

QString withSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

const QString Own = QStringLiteral("Quorvel");
} // namespace

QString exeDir() {
    if (!overrideDir().isEmpty())
        return overrideDir();
    // The kernel's path of the executable: a link on the PATH leads to the program's real folder.
    return withSlash(QCoreApplication::applicationDirPath());
}

void setExeDirForTesting(const QString& dir) {
    overrideDir() = dir.isEmpty() ? QString() : withSlash(dir);
}

Layout layoutOf(const QString& programDir) {
    const QString dir = withSlash(programDir);
    if (QFile::exists(dir + QLatin1String(PackagedMarker)))
        return Layout::System;
    // access() also answers for read-only mounts and ACLs, which the permission bits do not show.
    return ::access(QFile::encodeName(dir).constData(), W_OK) == 0 ? Layout::Portable : Layout::System;
}

bool systemInstall() {
    return layoutOf(exeDir()) == Layout::System;
}

QString settingsDir() {
    if (!systemInstall())
        return exeDir();
    const QString dir = userConfigHome() + QLatin1Char('/') + Own;
    // The settings files are written in place, so their folder must be there first.
    QDir().mkpath(dir);
    return withSlash(dir);
}

QString setupIniPath() {
    return settingsDir() + QStringLiteral("Setup.ini");
}
QString userIniPath() {
    return settingsDir() + QStringLiteral("User.ini");
}
QString formatDatPath() {
    return exeDir() + QStringLiteral("format.dat");
}
QString jobListPath() {
    return settingsDir() + QStringLiteral("Jobs.session");
}

QString defaultOutputFolder() {
    return systemInstall() ? userVideosFolder() + QLatin1Char('/') + Own
                           : exeDir() + QStringLiteral("Output");
}

QString defaultSnapshotFolder() {
    return systemInstall() ? userPicturesFolder() + QLatin1Char('/') + Own
                           : exeDir() + QStringLiteral("Snapshot");
}

QString mergeFolder(const QString& programDir) {
    return layoutOf(programDir) == Layout::System
               ? userCacheHome() + QLatin1Char('/') + Own + QStringLiteral("/Merge/")
               : withSlash(programDir) + QStringLiteral("Merge/");
}

} // namespace settings
