#include "settings/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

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
} // namespace

QString exeDir() {
    if (!overrideDir().isEmpty())
        return overrideDir();
    return withSlash(QCoreApplication::applicationDirPath());
}

void setExeDirForTesting(const QString& dir) {
    overrideDir() = dir.isEmpty() ? QString() : withSlash(dir);
}

QString setupIniPath() {
    return exeDir() + QStringLiteral("Setup.ini");
}
QString userIniPath() {
    return exeDir() + QStringLiteral("User.ini");
}
QString formatDatPath() {
    return exeDir() + QStringLiteral("format.dat");
}
QString jobListPath() {
    return exeDir() + QStringLiteral("Jobs.session");
}

} // namespace settings
