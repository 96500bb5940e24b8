/*
 * Finds the user's desktop-menu entry, works out which program it starts, and deletes entry and
 * icon once that program is gone. removeDesktopEntry takes the Exec value, reduces it to a program
 * path and lets the folder resolve it before looking at the disk. It has to run after the
 * program's removal, as a program still present keeps the entry.
 */
#include "uninstall/DesktopEntry.h"

#include "installation/InstallFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace uninstall {

namespace {

QString dataHome() {
    // An unset variable is empty and fails the test below as well.
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (xdg.startsWith(QLatin1Char('/')))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// A string value with its escapes \s \n \t \r \\ undone.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default:
            out += next;
        }
    }
    return out;
}

// The value of Exec in the group [Desktop Entry]; keys are case-sensitive.
QString execValue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as those for actions, can have an Exec of their own, so each
            // header sets the flag anew.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Only the first '=' divides the line, so the value may hold more. "#Exec=x" has the key
        // "#Exec" and does not match.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0 && line.left(eq).trimmed() == QLatin1String("Exec"))
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

QString desktopEntryPath() {
    return dataHome() + QStringLiteral("/applications/quorvel.desktop");
}

QString desktopIconPath() {
    return dataHome() + QStringLiteral("/icons/hicolor/128x128/apps/quorvel.png");
}

QString execProgram(const QString& exec) {
    // String escapes come off before the quoting: four backslashes inside quotes become two here
    // and one in the loop below.
    const QString command = unescapeValue(exec).trimmed();
    QString program;
    if (command.startsWith(QLatin1Char('"'))) {
        // Inside quotes a backslash takes the next character as it is.
        for (qsizetype i = 1; i < command.size(); ++i) {
            const QChar c = command[i];
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && i + 1 < command.size())
                program += command[++i];
            else
                program += c;
        }
    } else {
        qsizetype end = 0;
        while (end < command.size() && command[end] != QLatin1Char(' ') && command[end] != QLatin1Char('\t'))
            ++end;
        program = command.left(end);
    }
    // Exec writes a literal percent sign twice: "50%%" becomes "50%".
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

bool removeDesktopEntry(const installation::InstallFolder& folder) {
    const QString entry = desktopEntryPath();
    const auto program = folder.resolve(execProgram(execValue(entry)));
    if (!program || *program == folder.path())
        return false;
    // exists() follows a link and is false for one whose target is gone, so a link left behind is
    // tested for separately.
    const QFileInfo left(*program);
    if (left.exists() || left.isSymLink())
        return false;
    if (!QFile::remove(entry))
        return false;
    // The icon goes only after the entry, so a failed removal leaves both. Its own result does not
    // change the answer.
    QFile::remove(desktopIconPath());
    return true;
}

} // namespace uninstall
