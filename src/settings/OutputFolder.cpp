/*
 * Finds out whether a folder can take output and puts the answer into words. checkOutputFolder()
 * tries the causes in order and stops at the first that holds, ending with a real attempt to
 * create a file; prepareOutputFolder() may make the default folder first and then runs the same
 * check.
 */
#include "settings/OutputFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace settings {

QString OutputFolderCheck::sentence() const {
    const QString text = describe();
    return text.isEmpty() ? text : text.front().toUpper() + text.mid(1) + QLatin1Char('.');
}

QString OutputFolderCheck::describe() const {
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NotSet:
        return QStringLiteral("no output folder is set");
    case Problem::Missing:
        return QStringLiteral("the output folder %1 does not exist").arg(folder);
    case Problem::NotAFolder:
        return QStringLiteral("the output folder %1 is not a folder").arg(folder);
    case Problem::NotWritable:
        // Both arguments go into one arg() call, so a "%2" inside the folder name is left as it
        // is.
        return QStringLiteral("cannot write into the output folder %1: %2").arg(folder, reason);
    }
    return {};
}

OutputFolderCheck checkOutputFolder(const QString& folder) {
    OutputFolderCheck check;
    if (folder.trimmed().isEmpty()) {
        check.problem = OutputFolderCheck::Problem::NotSet;
        return check;
    }
    const QFileInfo info(folder);
    check.folder = QDir::cleanPath(info.absoluteFilePath());
    // A missing path also fails isDir(), so this test has to come first.
    if (!info.exists()) {
        check.problem = OutputFolderCheck::Problem::Missing;
    } else if (!info.isDir()) {
        check.problem = OutputFolderCheck::Problem::NotAFolder;
    } else {
        // Permission bits do not tell about read-only mounts, ACLs or a full disk: try a file.
        QTemporaryFile probe(check.folder + QStringLiteral("/.quorvel-XXXXXX"));
        if (!probe.open()) {
            check.problem = OutputFolderCheck::Problem::NotWritable;
            check.reason = probe.errorString();
        }
    }
    return check;
}

OutputFolderCheck prepareOutputFolder(const QString& folder) {
    const QString own = QDir::cleanPath(defaultOutputFolder());
    // Cleaned paths are compared, so "/a/b/" and "/a/./b" match. The result of mkpath() is not
    // needed: the check below reports a folder that could not be made.
    if (!folder.trimmed().isEmpty() && QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) == own &&
        !QFileInfo::exists(own))
        QDir().mkpath(own);
    return checkOutputFolder(folder);
}

} // namespace settings
