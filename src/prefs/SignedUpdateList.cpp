/*
 * Turns the text of a signed update list into a SignedUpdateList, or into nothing at the first
 * thing that does not fit. readSignedUpdateList limits the size, splits off the last line as the
 * signature and verifies it over the bytes before it; only then are the lines parsed. The small
 * readers above it each accept one strict form and report failure through an empty optional, so no
 * partly read list gets out.
 */
#include "prefs/SignedUpdateList.h"

#include "prefs/UpdateSignature.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace prefs {

namespace {

// Compared as a whole line, so a list with any other version number is refused.
const QByteArray FormatLine = "quorvel-update-list 1";

// The digits are checked here because QByteArray::fromHex skips characters that are not hex
// instead of failing. The result is 32 raw bytes.
std::optional<QByteArray> hexHash(const QByteArray& text) {
    if (text.size() != 64)
        return std::nullopt;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    return QByteArray::fromHex(text);
}

std::optional<qint64> byteCount(const QByteArray& text) {
    // Digits only: no sign, no spaces, nothing a lenient number reader would let through. Below a petabyte,
    // so the sizes of a whole list add up without overflow.
    if (text.isEmpty() || text.size() > 15)
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    return text.toLongLong();
}

std::optional<QDateTime> utcTime(const QByteArray& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    const QString s = QString::fromLatin1(text);
    if (!form.match(s).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape. A date such as 2025-02-30 passes it and is caught by
    // isValid.
    const QDateTime t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid())
        return std::nullopt;
    return t.toUTC();
}

std::optional<QByteArray> field(const QByteArray& line, const QByteArray& name) {
    if (!line.startsWith(name + ' '))
        return std::nullopt;
    return line.mid(name.size() + 1);
}

std::optional<SignedFile> fileLine(const QByteArray& line) {
    const std::optional<QByteArray> rest = field(line, "file");
    if (!rest)
        return std::nullopt;
    const QList<QByteArray> parts = rest->split(' ');
    if (parts.size() < 3)
        return std::nullopt;
    const std::optional<qint64> size = byteCount(parts.at(0));
    const std::optional<QByteArray> hash = hexHash(parts.at(1));
    // The path is the rest of the line: a folder name may hold spaces.
    const QByteArray target = rest->mid(parts.at(0).size() + parts.at(1).size() + 2);
    if (!size || !hash || target.isEmpty() || target.contains('\r') || target.contains('\0'))
        return std::nullopt;
    return SignedFile{QString::fromUtf8(target), *size, *hash};
}

} // namespace

bool SignedUpdateList::covers(const QByteArray& manifest) const {
    return QCryptographicHash::hash(manifest, QCryptographicHash::Sha256) == manifestSha256;
}

std::optional<SignedUpdateList> readSignedUpdateList(const QByteArray& text, const QByteArray& publicKey) {
    if (text.size() > MaxSignedListSize)
        return std::nullopt;
    QByteArray last = text;
    if (last.endsWith('\n'))
        last.chop(1);
    // Without a line end lastIndexOf gives -1, so lineStart is 0: there is nothing before the
    // signature to sign.
    const qsizetype lineStart = last.lastIndexOf('\n') + 1;
    if (lineStart == 0)
        return std::nullopt;
    const std::optional<QByteArray> signature = field(last.mid(lineStart), "signature");
    if (!signature)
        return std::nullopt;
    const QByteArray::FromBase64Result sig =
        QByteArray::fromBase64Encoding(*signature, QByteArray::AbortOnBase64DecodingErrors);
    // Keeps the line end before the signature line, which belongs to the signed bytes.
    const QByteArray body = text.left(lineStart);
    if (!sig || !verifyUpdateSignature(publicKey, body, *sig))
        return std::nullopt;

    QList<QByteArray> lines = body.split('\n');
    lines.removeLast(); // after the last line end
    if (lines.size() < 3 || lines.at(0) != FormatLine)
        return std::nullopt;
    SignedUpdateList list;
    const auto manifest = field(lines.at(1), "manifest");
    const auto manifestHash = manifest ? hexHash(*manifest) : std::nullopt;
    const auto expires = field(lines.at(2), "expires");
    const auto expiry = expires ? utcTime(*expires) : std::nullopt;
    if (!manifestHash || !expiry)
        return std::nullopt;
    list.manifestSha256 = *manifestHash;
    list.expires = *expiry;
    QSet<QString> targets;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const std::optional<SignedFile> file = fileLine(lines.at(i));
        // A path listed twice would leave two sizes and hashes for one file, so the whole list is
        // refused.
        if (!file || targets.contains(file->target))
            return std::nullopt;
        targets.insert(file->target);
        list.files.append(*file);
    }
    return list;
}

} // namespace prefs
