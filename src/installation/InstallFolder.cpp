/*
 * Decides whether a path lies in one folder by comparing canonical paths as text. Only the parent
 * of an entry is resolved; an empty result, which Qt gives for a path that does not exist, refuses
 * it.
 */
#include "installation/InstallFolder.h"

#include <QFileInfo>

namespace installation {

InstallFolder::InstallFolder(const QString& folder) : path_(QFileInfo(folder).canonicalFilePath()) {}

bool InstallFolder::contains(const QString& canonical) const {
    if (path_.isEmpty() || canonical.isEmpty())
        return false;
    if (path_ == QLatin1String("/"))
        return canonical.startsWith(QLatin1Char('/'));
    // The added slash keeps siblings out: /opt/app2 starts with /opt/app but not with /opt/app/.
    return canonical == path_ || canonical.startsWith(path_ + QLatin1Char('/'));
}

std::optional<QString> InstallFolder::resolve(const QString& entry) const {
    if (path_.isEmpty() || !entry.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QString p = entry;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    const QString name = p.mid(slash + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    const QString parent = QFileInfo(slash == 0 ? QStringLiteral("/") : p.left(slash)).canonicalFilePath();
    if (parent.isEmpty())
        return std::nullopt;
    const QString candidate = (parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + name;
    // The folder itself needs the first test, as its parent lies outside.
    if (candidate == path_ || contains(parent))
        return candidate;
    return std::nullopt;
}

} // namespace installation
