#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace prefs {

// What the vendor signs for one release. It is served beside the manifest as "up.txt.sig", so up.txt itself
// keeps its plain form, and the updater checks the staged files against the same text ("Update.sig").
// Text, one item a line, every line ended by LF:
//
//   quorvel-update-list 1
//   manifest <SHA-256 of the exact bytes of up.txt>
//   expires <YYYY-MM-DDTHH:MM:SSZ, UTC>
//   file <size in bytes> <SHA-256 of the file> <path below the installation folder, "/" between folders>
//   ... one "file" line for each pair of the manifest, in its order ...
//   signature <base64 of the Ed25519 signature of every byte before this line>
//
// Hashes are 64 lower-case hex digits. The first line names the format's version; the signature line is the
// last. scripts/sign-update.sh writes it.
struct SignedFile {
    QString target; // as prefs::updateTarget gives it for the pair
    qint64 size = 0;
    QByteArray sha256; // raw 32 bytes
};

struct SignedUpdateList {
    QByteArray manifestSha256; // raw 32 bytes
    QDateTime expires;         // UTC
    QList<SignedFile> files;

    // True when `manifest` is the very up.txt the list was signed with.
    bool covers(const QByteArray& manifest) const;
};

// Longer than any real list: what comes from the network before its signature is checked stays small.
constexpr qint64 MaxSignedListSize = 64 * 1024;

// The list when `text` has the form above and its signature is valid under `publicKey`; nothing otherwise.
// Nothing of an unsigned text is read beyond finding its signature line.
std::optional<SignedUpdateList> readSignedUpdateList(const QByteArray& text, const QByteArray& publicKey);

} // namespace prefs
