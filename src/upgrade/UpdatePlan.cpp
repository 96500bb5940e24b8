/*
 * Turns the text of Update.dat into a checked list of files to install; it looks at the disk but
 * changes nothing there. The first line gives the program to start, each further non-empty line
 * one staged file, which has to pass a series of checks before it joins the plan. The first check
 * that fails ends the reading with a plan that holds nothing but the refusal, so a caller must
 * look at that before using the rest.
 */
#include "upgrade/UpdatePlan.h"

#include "installation/InstallFolder.h"
#include "upgrade/UpdateJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace upgrade {

namespace {

UpdatePlan refuse(const QString& reason) {
    UpdatePlan plan;
    plan.refusal = reason;
    return plan;
}

// The name is joined to the folder's path and started later, so "bin/app" or ".." would lead
// elsewhere, and a NUL would end the path early in a system call.
bool plainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The nearest folder of `path` that exists, resolved; empty when none does.
QString nearestExisting(QString path) {
    // Drops one name per turn: with only /opt/app there, /opt/app/a/b is tried, then /opt/app/a,
    // then /opt/app.
    while (!path.isEmpty()) {
        const QFileInfo info(path);
        if (info.exists())
            return info.canonicalFilePath();
        path = path.left(path.lastIndexOf(QLatin1Char('/')));
    }
    return {};
}

} // namespace

QString stagingFolder(const installation::InstallFolder& folder) {
    return folder.path() + QStringLiteral("/Update");
}

UpdatePlan readUpdatePlan(const installation::InstallFolder& folder) {
    if (folder.path().isEmpty())
        return refuse(QStringLiteral("the program's folder cannot be found"));
    const QString listPath = folder.path() + QStringLiteral("/Update.dat");
    QFile list(listPath);
    if (!list.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("%1 cannot be read").arg(listPath));
    QStringList lines = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'));
    // This must come before the trimming below, or the last line of a CRLF file would be "\r" and
    // not count as empty.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return refuse(QStringLiteral("%1 is empty").arg(listPath));

    UpdatePlan plan;
    plan.program = lines.takeFirst();
    if (!plainFileName(plan.program))
        return refuse(QStringLiteral("the program to start, \"%1\", is not a file name in the folder")
                          .arg(plan.program));

    const QString staging = stagingFolder(folder);
    const QFileInfo stagingInfo(staging);
    // A list with nothing but the program needs no staging folder. isDir() follows links, hence
    // the separate test for one.
    if (!lines.isEmpty() && (!stagingInfo.isDir() || stagingInfo.isSymLink()))
        return refuse(QStringLiteral("%1 is not a folder").arg(staging));

    QSet<QString> seen;
    for (const QString& line : lines) {
        if (line.isEmpty())
            continue;
        const auto staged = folder.resolve(line);
        // The added slash keeps a sibling such as <folder>/Update2/x from passing as staged.
        if (!staged || !staged->startsWith(staging + QLatin1Char('/')))
            return refuse(QStringLiteral("%1 does not lie in %2").arg(line, staging));
        const QFileInfo stagedInfo(*staged);
        if (!stagedInfo.isFile() || stagedInfo.isSymLink())
            return refuse(QStringLiteral("%1 is not a downloaded file").arg(line));

        StagedFile file;
        file.staged = *staged;
        file.relative = staged->mid(staging.size() + 1);
        file.target = folder.path() + QLatin1Char('/') + file.relative;
        // The staging folder, the two lists, the journal and the work folder are the updater's own and are
        // removed afterwards; nothing may be installed as them.
        if (file.relative == QLatin1String("Update.dat") || file.relative == QLatin1String("Update.sig") ||
            file.relative == QLatin1String("Update") || file.relative.startsWith(QLatin1String("Update/")) ||
            file.relative.startsWith(QLatin1String(JournalName)) ||
            file.relative.startsWith(QLatin1String(WorkFolderPrefix)))
            return refuse(QStringLiteral("%1 would be installed into the staging folder").arg(line));
        const QString parent = file.target.left(file.target.lastIndexOf(QLatin1Char('/')));
        // The parent may not exist yet, so its nearest existing ancestor is judged, with links
        // resolved.
        if (!folder.contains(nearestExisting(parent)))
            return refuse(QStringLiteral("%1 would be installed outside %2").arg(line, folder.path()));
        if (seen.contains(file.relative))
            return refuse(QStringLiteral("%1 is listed twice").arg(file.relative));
        seen.insert(file.relative);
        // size is still -1 and sha256 empty here; both must be filled in before the transaction
        // compares them with the file.
        plan.files.push_back(file);
    }
    return plan;
}

} // namespace upgrade
