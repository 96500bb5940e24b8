/*
 * Fixes where the updater's files lie beside the executable, turns a manifest pair into a relative
 * path, and writes the lists handed over. It also keeps the day count and the newest offered
 * version in the "Setup" section. File writes report failure as false, while settings writes
 * throw.
 */
#include "prefs/UpdateStaging.h"

#include "prefs/UpdateManifest.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QLocale>
#include <QSaveFile>

namespace prefs {

namespace {
const QString Section = QStringLiteral("Setup");
const QString NewestKey = QStringLiteral("NewestUpdateVersion");
} // namespace

QString updateStagingDir() {
    return settings::exeDir() + QStringLiteral("Update/");
}

QString updateListPath() {
    return settings::exeDir() + QStringLiteral("Update.dat");
}

QString updateJournalPath() {
    return settings::exeDir() + QStringLiteral("Update.journal");
}

QString signedListPath() {
    return settings::exeDir() + QStringLiteral("Update.sig");
}

std::optional<QString> updateTarget(const QString& address, const QString& destinationLine) {
    // Without a "/" lastIndexOf gives -1, so the whole address becomes the name.
    const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return std::nullopt;

    // "12345678\lib\.\sub" becomes "lib/sub" before the name is added; a line of 8 characters or
    // fewer leaves just the name.
    QString folder = destinationLine.mid(8);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
    // A second leading separator would make the path absolute or a network share.
    if (folder.startsWith(QLatin1Char('/')) || folder.contains(QChar(0)))
        return std::nullopt;
    QStringList parts;
    for (const QString& part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    parts << name;
    return parts.join(QLatin1Char('/'));
}

bool writeUpdateList(const QString& path, const QString& exeFileName, const QStringList& files) {
    QByteArray text = exeFileName.toUtf8() + "\r\n";
    for (const QString& file : files)
        text += file.toUtf8() + "\r\n";
    return writeWholeFile(path, text);
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure
    // leaves the previous file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void restartUpdateDays(const settings::IniFile& setup, const QDate& today) {
    setup.writeInteger(Section, QStringLiteral("Date_count"), 0);
    setup.writeString(Section, QStringLiteral("Date"), today.toString(QStringLiteral("yyyy-MM-dd")));
}

double newestOfferedVersion(const settings::IniFile& setup) {
    const QString text = setup.readString(Section, NewestKey, {});
    // versionNumber reads an empty text as 1.0, so a missing key is handled apart to rank below
    // it.
    return text.isEmpty() ? 0.0 : versionNumber(text);
}

void rememberOfferedVersion(const settings::IniFile& setup, double version) {
    // The shortest form reads back as the same double: 3.1 is kept as "3.1", and the same offer
    // again writes nothing.
    if (version > newestOfferedVersion(setup))
        setup.writeString(Section, NewestKey,
                          QLocale::c().toString(version, 'g', QLocale::FloatingPointShortest));
}

} // namespace prefs
