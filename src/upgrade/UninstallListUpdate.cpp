/*
 * Puts the files and folders of an update into Uninstall.txt, directly below its header. The list
 * is read whole and its first line checked; the lines it holds go into a set, and the paths not
 * found there are written ahead of the existing entries.
 */
#include "upgrade/UninstallListUpdate.h"

#include "installation/InstallFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace upgrade {

QString listNewFiles(const installation::InstallFolder& folder, const QStringList& files,
                     const QStringList& foldersOutermostFirst) {
    if (files.isEmpty() && foldersOutermostFirst.isEmpty())
        return {};
    const QString path = folder.path() + QStringLiteral("/Uninstall.txt");
    // Saving would write through a link to wherever it points.
    if (QFileInfo(path).isSymLink())
        return {};
    QFile list(path);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = list.readAll();
    list.close();
    const QByteArray header = "Brastide Uninstall";
    // Without a line break `end` is -1: the whole text is then the first line, and there are no
    // older entries to carry over.
    const qsizetype end = text.indexOf('\n');
    const QByteArray first = text.left(end < 0 ? text.size() : end);
    if (first != header && first != header + '\r')
        return {};
    const QByteArray eol = first.endsWith('\r') ? "\r\n" : "\n";

    // A run that completes an update cut off may come here a second time: what is listed stays listed once.
    QSet<QByteArray> listed;
    for (QByteArray line : text.split('\n')) {
        // Without the CR, lines of a CRLF list compare equal to the bare paths given to add().
        if (line.endsWith('\r'))
            line.chop(1);
        listed.insert(line);
    }
    QByteArray added;
    const auto add = [&](const QByteArray& line) {
        if (!listed.contains(line))
            added += line + eol;
    };
    for (const QString& file : files)
        add(file.toUtf8());
    // Walked backwards because a folder is removed only when empty: from "/q/a", "/q/a/b" come
    // "<DIR>/q/a/b" and then "<DIR>/q/a".
    for (auto folderPath = foldersOutermostFirst.crbegin(); folderPath != foldersOutermostFirst.crend();
         ++folderPath)
        add("<DIR>" + folderPath->toUtf8());
    if (added.isEmpty())
        return {};

    // QSaveFile writes to a temporary file and replaces the list in commit(), so a failed write
    // leaves the old list as it was.
    QSaveFile out(path);
    const QByteArray rest = end < 0 ? QByteArray() : text.mid(end + 1);
    if (!out.open(QIODevice::WriteOnly) || out.write(first + eol + added + rest) < 0 || !out.commit())
        return QStringLiteral("%1 cannot be updated with the new files").arg(path);
    return {};
}

} // namespace upgrade
