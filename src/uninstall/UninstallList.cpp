/*
 * Reads the uninstall list into lines and turns a single line into a typed entry. The header stays
 * at index 0 of the result, so a caller takes the entries from index 1 on and hands each to
 * parseEntry.
 */
#include "uninstall/UninstallList.h"

#include <QFile>

namespace uninstall {

std::optional<QStringList> readUninstallList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Has to come before the header check: in a list with CRLF endings the first line would still
    // end in CR and not match.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (lines.isEmpty() || lines.first() != QLatin1String(ListHeader))
        return std::nullopt;
    return lines;
}

Entry parseEntry(const QString& line) {
    static const QString tree = QStringLiteral("<SDIR>");
    static const QString folder = QStringLiteral("<DIR>");
    if (line.startsWith(tree))
        return {Entry::Kind::FolderTree, line.mid(tree.size())};
    if (line.startsWith(folder))
        return {Entry::Kind::Folder, line.mid(folder.size())};
    // An empty line also ends up here, as a file entry with an empty path.
    return {Entry::Kind::File, line};
}

} // namespace uninstall
