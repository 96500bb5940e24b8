#pragma once

#include <QString>

namespace installation {
class InstallFolder;
}

namespace uninstall {

enum class Removal {
    Done,
    Failed,  // missing, in use, not empty or not allowed: the next entry follows
    Outside, // not inside the installation folder: left alone
};

// Deletes a file or a symbolic link, never a folder and never what a link points to.
Removal removeFile(const installation::InstallFolder& folder, const QString& path);
// Removes a folder when it is empty.
Removal removeFolder(const installation::InstallFolder& folder, const QString& path);
// Removes a folder when it is empty, then each parent left empty, upwards as far as the installation folder
// itself and never beyond it. Done when the first folder went.
Removal removeFolderTree(const installation::InstallFolder& folder, const QString& path);

} // namespace uninstall
