#include "upgrade/UpdateTransaction.h"

#include "installation/InstallFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace upgrade {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// rename() moves the name itself: a link is moved as a link, and nothing is copied half-way.
bool move(const QString& from, const QString& to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

UpdateTransaction::UpdateTransaction(const installation::InstallFolder& folder) : folder_(folder) {}

QString UpdateTransaction::apply(const std::vector<StagedFile>& files) {
    done_.clear();
    newFolders_.clear();
    newFiles_.clear();
    QByteArray pattern = native(folder_.path() + QStringLiteral("/.upgrade-backup-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QStringLiteral("no backup folder can be made in %1: %2").arg(folder_.path(), lastError());
    backupFolder_ = QFile::decodeName(pattern);

    for (const StagedFile& file : files) {
        const QString failure = install(file);
        if (failure.isEmpty())
            continue;
        const QString undone = rollback();
        return undone.isEmpty() ? failure : failure + QStringLiteral("; ") + undone;
    }
    for (const Step& step : done_)
        if (step.backup.isEmpty())
            newFiles_ << step.file.target;
    QDir(backupFolder_).removeRecursively();
    return {};
}

QString UpdateTransaction::install(const StagedFile& file) {
    if (!makeParents(file.target))
        return QStringLiteral("the folder for %1 cannot be made").arg(file.target);
    Step step{file, {}};
    struct stat old {};
    if (::lstat(native(file.target).constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return QStringLiteral("a folder is in the way of %1").arg(file.target);
        // A download is written with plain file rights; an executable it replaces must stay executable.
        if (S_ISREG(old.st_mode) && ::chmod(native(file.staged).constData(), old.st_mode & 07777) != 0)
            return QStringLiteral("%1 cannot take the rights of %2: %3")
                .arg(file.staged, file.target, lastError());
        step.backup = backupFolder_ + QLatin1Char('/') + QString::number(done_.size());
        if (!move(file.target, step.backup))
            return QStringLiteral("%1 cannot be replaced: %2").arg(file.target, lastError());
    }
    if (!move(file.staged, file.target)) {
        const QString reason = lastError();
        if (!step.backup.isEmpty() && !move(step.backup, file.target))
            return QStringLiteral("%1 cannot be put in place (%2), nor its old version back from %3")
                .arg(file.target, reason, step.backup);
        return QStringLiteral("%1 cannot be put in place: %2").arg(file.target, reason);
    }
    done_.push_back(step);
    return {};
}

bool UpdateTransaction::makeParents(const QString& target) {
    QStringList missing;
    QString parent = target.left(target.lastIndexOf(QLatin1Char('/')));
    while (!QFileInfo(parent).isDir()) {
        // A file or a broken link where a folder should be.
        if (QFileInfo(parent).exists() || QFileInfo(parent).isSymLink() || parent.isEmpty())
            return false;
        missing.prepend(parent);
        parent = parent.left(parent.lastIndexOf(QLatin1Char('/')));
    }
    if (!folder_.contains(QFileInfo(parent).canonicalFilePath()))
        return false;
    for (const QString& folder : missing) {
        if (::mkdir(native(folder).constData(), 0777) != 0)
            return false;
        newFolders_ << folder;
    }
    return true;
}

QString UpdateTransaction::rollback() {
    QStringList failed;
    for (auto step = done_.rbegin(); step != done_.rend(); ++step) {
        if (!move(step->file.target, step->file.staged))
            failed << step->file.target;
        else if (!step->backup.isEmpty() && !move(step->backup, step->file.target))
            failed << step->file.target;
    }
    done_.clear();
    for (auto folder = newFolders_.crbegin(); folder != newFolders_.crend(); ++folder)
        ::rmdir(native(*folder).constData());
    newFolders_.clear();
    if (!failed.isEmpty())
        return QStringLiteral("%1 could not be restored; the old files are in %2")
            .arg(failed.join(QStringLiteral(", ")), backupFolder_);
    ::rmdir(native(backupFolder_).constData());
    return {};
}

} // namespace upgrade
