#pragma once

#include <QString>
#include <QStringList>

namespace installation {
class InstallFolder;
}

namespace upgrade {

// Adds files and folders an update brought to "Uninstall.txt", so an uninstall removes them too: right
// after the header, files first, then the folders innermost first, all before the folders that hold them.
// Lines the list holds already are not added again. A folder without a list of ours is left as it is. Empty
// on success; otherwise why not.
QString listNewFiles(const installation::InstallFolder& folder, const QStringList& files,
                     const QStringList& foldersOutermostFirst);

} // namespace upgrade
