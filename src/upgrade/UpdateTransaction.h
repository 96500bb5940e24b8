#pragma once

#include "upgrade/UpdatePlan.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace installation {
class InstallFolder;
}

namespace upgrade {

// Puts the staged files in place. Each file it replaces is first moved into a backup folder inside the
// installation; when one file cannot be put in place, every step so far is undone, so the installation is
// as it was and the staged files are back where the update check left them.
class UpdateTransaction {
public:
    explicit UpdateTransaction(const installation::InstallFolder& folder);

    // Empty when every file is in place; otherwise why not, after the rollback.
    QString apply(const std::vector<StagedFile>& files);

    // After a successful apply: files that did not exist before, and the folders made for them, outermost
    // first.
    const QStringList& newFiles() const { return newFiles_; }
    const QStringList& newFolders() const { return newFolders_; }

private:
    struct Step {
        StagedFile file;
        QString backup; // empty when nothing was there before
    };

    QString install(const StagedFile& file);
    bool makeParents(const QString& target);
    // Empty when all was undone; otherwise what could not be, with the backup folder kept.
    QString rollback();

    const installation::InstallFolder& folder_;
    QString backupFolder_;
    std::vector<Step> done_;
    QStringList newFolders_;
    QStringList newFiles_;
};

} // namespace upgrade
