#include "preview/Snapshot.h"

#include "media/RgbImage.h"
#include "media/SnapshotWriter.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace preview {

namespace {

const QString Section = QStringLiteral("Setup");

bool validFormat(int format) {
    return format >= int(media::SnapshotFormat::Jpeg) && format <= int(media::SnapshotFormat::Png);
}

} // namespace

QString snapshotFolder() {
    return settings::IniFile(settings::setupIniPath())
        .readString(Section, QStringLiteral("Snapshot"), settings::defaultSnapshotFolder());
}

SnapshotSettings readSnapshotSettings() {
    const settings::IniFile setup(settings::setupIniPath());
    SnapshotSettings s;
    s.folder = snapshotFolder();
    s.format = setup.readInteger(Section, QStringLiteral("Snapshot_format"), 0);
    if (!validFormat(s.format))
        s.format = 0;
    // A negative count of snapshots means nothing; numbering starts again at 1.
    s.counter = std::max(0, setup.readInteger(Section, QStringLiteral("Snapshot_count"), 0));
    return s;
}

QString snapshotExtension(int format) {
    static const char* const extensions[] = {".JPG", ".BMP", ".TGA", ".TIFF", ".GIF", ".PNG"};
    return QString::fromLatin1(extensions[validFormat(format) ? format : 0]);
}

QString snapshotPath(const QString& folder, const QString& sourcePath, qint64 number, int format) {
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + QFileInfo(sourcePath).completeBaseName() + QLatin1Char('_') + QString::number(number) +
           snapshotExtension(format);
}

SnapshotResult takeSnapshot(const media::RgbImage& picture, const QString& sourcePath) {
    SnapshotResult result;
    if (picture.empty()) {
        result.outcome = SnapshotResult::Outcome::NoPicture;
        return result;
    }
    const SnapshotSettings s = readSnapshotSettings();
    // The program's own folder is part of its layout, made when missing; a folder the user chose is not.
    if (QDir::cleanPath(s.folder) == QDir::cleanPath(settings::defaultSnapshotFolder()))
        QDir().mkpath(s.folder);
    // An empty setting would put the picture into the root folder.
    if (s.folder.trimmed().isEmpty() || !QFileInfo(s.folder).isDir()) {
        result.reason = QStringLiteral("the snapshot folder \"%1\" does not exist").arg(s.folder);
        return result;
    }
    qint64 number = qint64(s.counter) + 1;
    QString path = snapshotPath(s.folder, sourcePath, number, s.format);
    // An earlier snapshot keeps its file, e.g. after the counter was set back to zero.
    while (QFileInfo::exists(path))
        path = snapshotPath(s.folder, sourcePath, ++number, s.format);

    media::SnapshotWriter writer;
    if (!writer.Write(picture, media::SnapshotFormat(s.format), settings::fileNameStd(path))) {
        result.reason = QString::fromStdString(writer.LastErrorMessage());
        return result;
    }
    result.outcome = SnapshotResult::Outcome::Saved;
    result.path = path;
    settings::IniFile(settings::setupIniPath())
        .writeInteger(Section, QStringLiteral("Snapshot_count"), int(std::min<qint64>(number, INT_MAX)));
    return result;
}

} // namespace preview
