#include "uninstall/Removal.h"

#include "installation/InstallFolder.h"

#include <QFile>

#include <unistd.h>

namespace uninstall {

namespace {

// unlink() and rmdir() act on the name itself: a link is removed, not followed, and a folder is never
// emptied first.
bool unlinkPath(const QString& path) {
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

bool rmdirPath(const QString& path) {
    return ::rmdir(QFile::encodeName(path).constData()) == 0;
}

} // namespace

Removal removeFile(const installation::InstallFolder& folder, const QString& path) {
    const auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    return unlinkPath(*real) ? Removal::Done : Removal::Failed;
}

Removal removeFolder(const installation::InstallFolder& folder, const QString& path) {
    const auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    return rmdirPath(*real) ? Removal::Done : Removal::Failed;
}

Removal removeFolderTree(const installation::InstallFolder& folder, const QString& path) {
    auto real = folder.resolve(path);
    if (!real)
        return Removal::Outside;
    const bool first = rmdirPath(*real);
    // Every step up is a canonical parent, so the walk stays inside and ends at the folder itself.
    QString current = *real;
    while (current != folder.path()) {
        current = current.left(current.lastIndexOf(QLatin1Char('/')));
        if (!folder.contains(current))
            break;
        rmdirPath(current);
    }
    return first ? Removal::Done : Removal::Failed;
}

} // namespace uninstall
