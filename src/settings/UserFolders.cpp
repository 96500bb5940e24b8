/*
 * Resolves each folder by trying sources in order: the environment variable, for videos and
 * pictures also the entry in user-dirs.dirs, and last a fixed name under the home folder. An empty
 * string means "not set" between the steps, so a relative value falls through to the next source.
 */
#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace settings {

namespace {

QString absoluteOrEmpty(const QString& path) {
    return path.startsWith(QLatin1Char('/')) ? QDir::cleanPath(path) : QString();
}

QString environmentFolder(const char* name) {
    return absoluteOrEmpty(qEnvironmentVariable(name));
}

QString baseFolder(const char* variable, const char* underHome) {
    const QString set = environmentFolder(variable);
    return set.isEmpty() ? QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome) : set;
}

// The value of `key` in user-dirs.dirs: a quoted absolute path or one that starts with "$HOME/".
QString userDirsEntry(const QString& key) {
    QFile file(userConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    static const QRegularExpression line(QStringLiteral("^\\s*([A-Z_]+)\\s*=\\s*\"(.*)\"\\s*$"));
    QString found;
    while (!file.atEnd()) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(file.readLine()));
        if (!m.hasMatch() || m.captured(1) != key)
            continue;
        QString value = m.captured(2);
        // "$HOME" is 5 characters: with the home folder /home/u, "$HOME/Clips" becomes
        // "/home/u/Clips". "$HOMEX/a" is left alone and then refused as not absolute.
        if (value == QLatin1String("$HOME") || value.startsWith(QLatin1String("$HOME/")))
            value.replace(0, 5, QDir::homePath());
        // A later line for the same key replaces an earlier one, even with an empty result.
        found = absoluteOrEmpty(value);
    }
    return found;
}

QString userDir(const char* variable, const char* underHome) {
    QString folder = environmentFolder(variable);
    // The file is read only when the variable gives nothing.
    if (folder.isEmpty())
        folder = userDirsEntry(QLatin1String(variable));
    return folder.isEmpty() ? QDir::homePath() + QLatin1Char('/') + QLatin1String(underHome) : folder;
}

} // namespace

QString userConfigHome() {
    return baseFolder("XDG_CONFIG_HOME", ".config");
}

QString userCacheHome() {
    return baseFolder("XDG_CACHE_HOME", ".cache");
}

QString userVideosFolder() {
    return userDir("XDG_VIDEOS_DIR", "Videos");
}

QString userPicturesFolder() {
    return userDir("XDG_PICTURES_DIR", "Pictures");
}

} // namespace settings
