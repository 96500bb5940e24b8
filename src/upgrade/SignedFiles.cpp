/*
 * Holds a planned update against the signed list in the installation folder and copies the signed
 * size and SHA-256 into each planned file. The key comes from Setup.ini, the list is read with a
 * size limit, and the two sides are compared by number and then by name. The plan is filled in
 * during the comparison, so after a non-empty result it may be partly changed and must not be
 * used.
 */
#include "upgrade/SignedFiles.h"

#include "installation/InstallFolder.h"
#include "prefs/SignedUpdateList.h"
#include "prefs/UpdateSignature.h"
#include "settings/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace upgrade {

namespace {

std::optional<QByteArray> readSmallFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink() || info.size() > prefs::MaxSignedListSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The size was checked earlier, by path; the cap keeps a file that has grown since then from
    // being read without limit.
    return file.read(prefs::MaxSignedListSize + 1);
}

} // namespace

QString signedListPath(const installation::InstallFolder& folder) {
    return folder.path() + QStringLiteral("/Update.sig");
}

QString checkSignedList(const installation::InstallFolder& folder, UpdatePlan& plan) {
    // A plan without files needs no list, so a missing one is no error here.
    if (plan.files.empty())
        return {};
    const QString path = signedListPath(folder);
    const QByteArray key =
        prefs::updateKeyFromSetting(settings::IniFile(folder.path() + QStringLiteral("/Setup.ini"))
                                        .readString(QStringLiteral("Vendor"), QStringLiteral("UpdateKey"),
                                                    QString::fromLatin1(prefs::DefaultUpdateKey)));
    const std::optional<QByteArray> text = readSmallFile(path);
    const std::optional<prefs::SignedUpdateList> list =
        text ? prefs::readSignedUpdateList(*text, key) : std::nullopt;
    if (!list)
        return QStringLiteral("%1 is missing or not signed by the vendor").arg(path);

    // Keyed by target, so a path listed twice counts once. A plan of 3 files against 4 signed
    // targets is refused by the count, before a name is looked up.
    QHash<QString, prefs::SignedFile> signedFiles;
    for (const prefs::SignedFile& file : list->files)
        signedFiles.insert(file.target, file);
    if (static_cast<qsizetype>(plan.files.size()) != signedFiles.size())
        return QStringLiteral("the downloaded files are not those of %1").arg(path);
    for (StagedFile& file : plan.files) {
        const auto expected = signedFiles.constFind(file.relative);
        if (expected == signedFiles.constEnd())
            return QStringLiteral("%1 is not in %2").arg(file.relative, path);
        file.size = expected->size;
        file.sha256 = expected->sha256;
    }
    return {};
}

} // namespace upgrade
