/*
 * Checks the pieces an update is made of on disk: the plain list of paths, a signature over raw
 * bytes, and the signed list that ties a manifest and its files to hashes, sizes and an expiry
 * time. The bodies and payloads are signed with keys from TestKey, so a refusal can be pinned to
 * one cause. The last test runs the signing script on a release folder and compares its list with
 * what the manifest reader and the target rule give for the same folder, so script and program
 * have to change together.
 */
#include "TestKey.h"
#include "prefs/SignedUpdateList.h"
#include "prefs/UpdateManifest.h"
#include "prefs/UpdateSignature.h"
#include "prefs/UpdateStaging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, so a missing file shows up as a failed comparison in
// the caller.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(UpdateList, ExecutableNameThenPathsWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Update.dat"));
    ASSERT_TRUE(
        prefs::writeUpdateList(path, QStringLiteral("quorvel"),
                               {QStringLiteral("/opt/q/Update/a.dll"), QStringLiteral("/opt/q/Update/L/b")}));
    // The last path is ended by CR LF too; the pair is a line end, not a separator.
    EXPECT_EQ(readAll(path), QByteArray("quorvel\r\n/opt/q/Update/a.dll\r\n/opt/q/Update/L/b\r\n"));
    // A folder in the way: nothing is written and the caller hears of it.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QDir().mkpath(blocked);
    EXPECT_FALSE(prefs::writeUpdateList(blocked, QStringLiteral("quorvel"), {}));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(UpdateSignature, AcceptsOnlyTheKeysSignatureOfTheseBytes) {
    const TestKey vendor, other;
    // 15 + 3000 bytes, so index 100 below lies in the run of 'x' and writing 'y' there really
    // changes the data.
    const QByteArray data = QByteArray("update payload ") + QByteArray(3000, 'x');
    const QByteArray sig = vendor.sign(data);
    // An Ed25519 signature is 64 bytes. The altered byte and the 63 and 65 byte variants below
    // rest on that, so the test stops here otherwise.
    ASSERT_EQ(sig.size(), 64);
    EXPECT_TRUE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig));

    QByteArray changed = data;
    changed[100] = 'y';
    QByteArray badSig = sig;
    // Flipping a bit gives a different byte whatever was there; a fixed value could equal the old
    // one and leave the signature valid.
    badSig[5] = static_cast<char>(badSig[5] ^ 1);
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), changed, sig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, badSig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(other.publicKey(), data, sig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig.left(63)));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig + 'x'));
    EXPECT_FALSE(prefs::verifyUpdateSignature({}, data, sig));
    // Empty data is not a fault in itself: with a matching signature it passes.
    EXPECT_TRUE(prefs::verifyUpdateSignature(vendor.publicKey(), {}, vendor.sign({})));
}

// The signed list is taken only whole, in its own form and signed; each fault below is signed as well, so
// only the form refuses it.
TEST(SignedUpdateList, TakesOnlyItsOwnFormSigned) {
    const TestKey vendor;
    const QByteArray manifest = "3.1\nNotes\n<download>\n<end>\n";
    // The target comes last on its line because it may hold spaces, as "my codecs" does. The size
    // 5 is the length of "hello".
    const QByteArray good = "quorvel-update-list 1\nmanifest " + TestKey::sha256Hex(manifest) +
                            "\nexpires 2031-02-03T04:05:06Z\nfile 5 " + TestKey::sha256Hex("hello") +
                            " LibAV/my codecs/a.so\n";
    const std::optional<prefs::SignedUpdateList> list =
        prefs::readSignedUpdateList(vendor.signBody(good), vendor.publicKey());
    // ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->covers(manifest));
    EXPECT_FALSE(list->covers(manifest + ' '));
    EXPECT_EQ(list->expires, QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6), Qt::UTC));
    ASSERT_EQ(list->files.size(), 1);
    EXPECT_EQ(list->files[0].target, QStringLiteral("LibAV/my codecs/a.so"));
    EXPECT_EQ(list->files[0].size, 5);
    EXPECT_EQ(list->files[0].sha256.toHex(), TestKey::sha256Hex("hello"));

    // Works on a copy, since replace() edits in place. If the text to replace were not found, the
    // body would stay valid, be accepted and fail the loop below, so a stale row can't pass
    // unnoticed.
    const auto changed = [&](const char* from, const char* to) { return QByteArray(good).replace(from, to); };
    // One deviation per row. "+5" and "0x5" could both be read as 5 by a lenient number parser,
    // and upper-case hex names the same hash, yet one spelling alone is allowed.
    const QByteArray faults[] = {
        changed("list 1", "list 2"), // a later format
        changed("expires 2031-02-03T04:05:06Z", "expires 2031-02-03"),
        changed("file 5 ", "file +5 "),
        changed("file 5 ", "file 0x5 "),
        QByteArray(good).replace(TestKey::sha256Hex("hello"), TestKey::sha256Hex("hello").toUpper()),
        good + "file 5 " + TestKey::sha256Hex("hello") + " LibAV/my codecs/a.so\n", // listed twice
        good + "remark\n",
        good.left(good.size() - 1), // no line end before the signature
    };
    for (const QByteArray& fault : faults)
        EXPECT_FALSE(prefs::readSignedUpdateList(vendor.signBody(fault), vendor.publicKey()))
            << fault.constData();
    // Nothing after the signature line, and the signature is the vendor's.
    EXPECT_FALSE(prefs::readSignedUpdateList(vendor.signBody(good) + "file 1 x y\n", vendor.publicKey()));
    // The body is the valid one and its signature is genuine, but made with another key, so the
    // key alone decides.
    EXPECT_FALSE(prefs::readSignedUpdateList(TestKey().signBody(good), vendor.publicKey()));
}

// What the vendor's signing script makes of a release folder is what the program accepts.
TEST(SignedUpdateList, SigningScriptMatchesTheCheck) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("vendor.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key});
    // Also false when the program can't be started, so openssl has to be on the PATH.
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    const QString release = dir.filePath(QStringLiteral("release"));
    // The second pair ends its lines with CR LF and names a folder with backslashes and a space,
    // so the script has to normalise these just as the program does.
    const QByteArray manifest = "3.1\nBetter.\n<download>\nhttp://h/u/a.dll\n12345678\n"
                                "http://h/u/b.dll\r\n12345678\\LibAV\\my codecs\r\n<end>\n";
    const QByteArray a = "first", b = QByteArray(5000, '\x7f') + "end";
    // Files lie where they will be installed, not where their address points: b.dll has the
    // address /u/b.dll but sits in LibAV/my codecs.
    for (const auto& [path, bytes] :
         {std::pair{QStringLiteral("up.txt"), manifest}, std::pair{QStringLiteral("a.dll"), a},
          std::pair{QStringLiteral("LibAV/my codecs/b.dll"), b}}) {
        // QFile doesn't create missing folders, so the parent has to exist before open().
        QDir().mkpath(QFileInfo(release + QLatin1Char('/') + path).absolutePath());
        QFile out(release + QLatin1Char('/') + path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The destructor of out flushes and closes the file at the end of each pass, before the
        // script reads it.
        out.write(bytes);
    }

    const QString script = QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/sign-update.sh");
    QProcess sign;
    sign.start(QStringLiteral("bash"),
               {script, QStringLiteral("--days"), QStringLiteral("10"), key, release});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    QProcess pub;
    pub.start(QStringLiteral("bash"), {script, QStringLiteral("--public-key"), key});
    ASSERT_TRUE(pub.waitForFinished(30000));
    // The script prints the key as base64; decoded it has to be the 32 raw bytes of an Ed25519
    // public key.
    const QByteArray publicKey = QByteArray::fromBase64(pub.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);

    const auto list =
        prefs::readSignedUpdateList(readAll(release + QStringLiteral("/up.txt.sig")), publicKey);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->covers(manifest));
    // daysTo counts the midnights between the two times, so a run that passes midnight after
    // signing sees 9 instead of 10.
    const qint64 days = QDateTime::currentDateTimeUtc().daysTo(list->expires);
    EXPECT_TRUE(days >= 9 && days <= 10) << days;
    // Read as version 3, so that 3.1 is an offer; a manifest that is not newer yields no files to
    // compare.
    const prefs::UpdateManifest m =
        prefs::readUpdateManifest(QString::fromUtf8(manifest), QStringLiteral("3"));
    ASSERT_EQ(m.files.size(), 2);
    ASSERT_EQ(list->files.size(), 2);
    // In manifest order, which the signed list has to keep, as the loop pairs the entries by
    // index.
    const QByteArray contents[] = {a, b};
    for (int i = 0; i < 2; ++i) {
        // updateTarget returns an optional; a refused target compares unequal to any string and
        // fails here.
        EXPECT_EQ(list->files[i].target, prefs::updateTarget(m.files[i].address, m.files[i].destination));
        EXPECT_EQ(list->files[i].size, contents[i].size());
        EXPECT_EQ(list->files[i].sha256.toHex(), TestKey::sha256Hex(contents[i]));
    }
}

} // namespace
