#pragma once

#include <QString>
#include <QStringList>

namespace installation {
class InstallFolder;
}

namespace uninstall {

enum class Removal {
    Done,
    Missing, // nothing of that name: as good as removed
    Kept,    // a folder that still holds something, the user's files or what could not be removed
    Failed,  // not allowed, in use, or not what the entry says it is: it stays
    Outside, // not inside the installation folder: left alone
};

// Deletes a file or a symbolic link, never a folder and never what a link points to.
Removal removeFile(const installation::InstallFolder& folder, const QString& path);
// Removes a folder when it is empty.
Removal removeFolder(const installation::InstallFolder& folder, const QString& path);
// Removes a folder when it is empty, then each parent left empty, upwards as far as the installation folder
// itself and never beyond it. The result is the first folder's.
Removal removeFolderTree(const installation::InstallFolder& folder, const QString& path);

// What the user is told when entries stayed: how many, then each path on a line of its own. `folders` of
// the paths are folders.
QString notRemovedMessage(const QStringList& paths, qsizetype folders);

} // namespace uninstall
