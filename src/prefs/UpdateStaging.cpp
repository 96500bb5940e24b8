#include "prefs/UpdateStaging.h"

#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QSaveFile>

namespace prefs {

QString updateStagingDir() {
    return settings::exeDir() + QStringLiteral("Update/");
}

QString updateListPath() {
    return settings::exeDir() + QStringLiteral("Update.dat");
}

std::optional<QString> updateTarget(const QString& address, const QString& destinationLine) {
    const QString name = address.mid(address.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return std::nullopt;

    QString folder = destinationLine.mid(8);
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (folder.startsWith(QLatin1Char('/')))
        folder.remove(0, 1);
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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = exeFileName.toUtf8() + "\r\n";
    for (const QString& file : files)
        text += file.toUtf8() + "\r\n";
    if (out.write(text) != text.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

void restartUpdateDays(const settings::IniFile& setup, const QDate& today) {
    const QString section = QStringLiteral("Setup");
    setup.writeInteger(section, QStringLiteral("Date_count"), 0);
    setup.writeString(section, QStringLiteral("Date"), today.toString(QStringLiteral("yyyy-MM-dd")));
}

} // namespace prefs
