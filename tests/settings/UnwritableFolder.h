#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QTemporaryFile>

// A folder this process cannot write into: a read-only one, or, for a user whom permissions do not stop,
// a system folder that takes no files. Empty when there is none.
inline QString unwritableFolder(const QTemporaryDir& dir) {
    const QString ro = dir.filePath(QStringLiteral("read-only"));
    QDir().mkpath(ro);
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (const QString& candidate : {ro, QStringLiteral("/sys"), QStringLiteral("/proc")}) {
        QTemporaryFile probe(candidate + QStringLiteral("/.probe-XXXXXX"));
        if (QFileInfo(candidate).isDir() && !probe.open())
            return candidate;
    }
    return {};
}
