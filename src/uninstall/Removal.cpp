#include "uninstall/Removal.h"

#include "installation/InstallFolder.h"

#include <QFile>

#include <cerrno>
#include <unistd.h>

namespace uninstall {

namespace {

// unlink() and rmdir() act on the name itself: a link is removed, not followed, and a folder is never
// emptied first.
Removal unlinkPath(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return Removal::Done;
    return errno == ENOENT ? Removal::Missing : Removal::Failed;
}

Removal rmdirPath(const QString& path) {
    if (::rmdir(QFile::encodeName(path).constData()) == 0)
        return Removal::Done;
    switch (errno) {
    case ENOENT:
        return Removal::Missing;
    case ENOTEMPTY:
    case EEXIST:
        return Removal::Kept;
    default:
        return Removal::Failed;
    }
}

} // namespace

Removal removeFile(const installation::InstallFolder& folder, const QString& path) {
    const auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    return unlinkPath(*real);
}

Removal removeFolder(const installation::InstallFolder& folder, const QString& path) {
    const auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    return rmdirPath(*real);
}

Removal removeFolderTree(const installation::InstallFolder& folder, const QString& path) {
    auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    const Removal first = rmdirPath(*real);
    // Every step up is a canonical parent, so the walk stays inside and ends at the folder itself.
    QString current = *real;
    while (current != folder.path()) {
        current = current.left(current.lastIndexOf(QLatin1Char('/')));
        if (!folder.contains(current))
            break;
        rmdirPath(current);
    }
    return first;
}

QString notRemovedMessage(const QStringList& paths, qsizetype folders) {
    const qsizetype count = paths.size();
    QString what;
    if (folders == 0)
        what = count == 1 ? QStringLiteral("file") : QStringLiteral("files");
    else if (folders == count)
        what = count == 1 ? QStringLiteral("folder") : QStringLiteral("folders");
    else
        what = QStringLiteral("files and folders");
    return QStringLiteral("%1 %2 could not be removed:\n").arg(count).arg(what) +
           paths.join(QLatin1Char('\n'));
}

} // namespace uninstall
