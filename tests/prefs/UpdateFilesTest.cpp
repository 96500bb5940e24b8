#include "TestKey.h"
#include "prefs/UpdateSignature.h"
#include "prefs/UpdateStaging.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    EXPECT_EQ(readAll(path), QByteArray("quorvel\r\n/opt/q/Update/a.dll\r\n/opt/q/Update/L/b\r\n"));
    // A folder in the way: nothing is written and the caller hears of it.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    QDir().mkpath(blocked);
    EXPECT_FALSE(prefs::writeUpdateList(blocked, QStringLiteral("quorvel"), {}));
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

TEST(UpdateSignature, AcceptsOnlyTheKeysSignatureOfTheseBytes) {
    const TestKey vendor, other;
    const QByteArray data = QByteArray("update payload ") + QByteArray(3000, 'x');
    const QByteArray sig = vendor.sign(data);
    ASSERT_EQ(sig.size(), 64);
    EXPECT_TRUE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig));

    QByteArray changed = data;
    changed[100] = 'y';
    QByteArray badSig = sig;
    badSig[5] = static_cast<char>(badSig[5] ^ 1);
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), changed, sig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, badSig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(other.publicKey(), data, sig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig.left(63)));
    EXPECT_FALSE(prefs::verifyUpdateSignature(vendor.publicKey(), data, sig + 'x'));
    EXPECT_FALSE(prefs::verifyUpdateSignature({}, data, sig));
    EXPECT_TRUE(prefs::verifyUpdateSignature(vendor.publicKey(), {}, vendor.sign({})));
}

// What the vendor's signing script writes is what the program accepts.
TEST(UpdateSignature, SigningScriptMatchesTheCheck) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("vendor.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), {"genpkey", "-algorithm", "ed25519", "-out", key});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    ASSERT_EQ(openssl.exitCode(), 0);
    const QString file = dir.filePath(QStringLiteral("b.dll"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const QByteArray content = QByteArray(5000, '\x7f') + "end";
    out.write(content);
    out.close();

    const QString script = QStringLiteral(QUORVEL_SOURCE_DIR "/scripts/sign-update.sh");
    QProcess sign;
    sign.start(QStringLiteral("bash"), {script, key, file});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    QProcess pub;
    pub.start(QStringLiteral("bash"), {script, QStringLiteral("--public-key"), key});
    ASSERT_TRUE(pub.waitForFinished(30000));
    const QByteArray publicKey = QByteArray::fromBase64(pub.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);

    const QByteArray sig = readAll(file + QStringLiteral(".sig"));
    EXPECT_EQ(sig.size(), 64);
    EXPECT_TRUE(prefs::verifyUpdateSignature(publicKey, content, sig));
    EXPECT_FALSE(prefs::verifyUpdateSignature(publicKey, content + "!", sig));
}

} // namespace
