#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QString>

#include <openssl/evp.h>

// An Ed25519 key pair made for one test, standing in for the vendor's.
class TestKey {
public:
    TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~TestKey() { EVP_PKEY_free(key_); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t size = 32;
        if (!key_ ||
            EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char*>(raw.data()), &size) != 1)
            return {};
        return raw;
    }

    QByteArray sign(const QByteArray& data) const {
        QByteArray sig(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        const bool ok = key_ && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
                        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size,
                                       reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<size_t>(data.size())) == 1;
        EVP_MD_CTX_free(ctx);
        return ok && size == 64 ? sig : QByteArray();
    }

    // A file of a release as the vendor's signed list names it: its place below the installation and its
    // bytes; `size` stands in for the bytes' own when it is set.
    struct ListedFile {
        QString target;
        QByteArray content;
        qint64 size = -1;
    };

    // The signed list of a release, written here as the signing script writes it, without the program's code.
    QByteArray signList(const QByteArray& manifest, const QDateTime& expires,
                        const QList<ListedFile>& files) const {
        QByteArray body = "quorvel-update-list 1\nmanifest " + sha256Hex(manifest) + "\nexpires " +
                          expires.toUTC().toString(Qt::ISODate).toLatin1() + '\n';
        for (const ListedFile& f : files)
            body += "file " + QByteArray::number(f.size < 0 ? f.content.size() : f.size) + ' ' +
                    sha256Hex(f.content) + ' ' + f.target.toUtf8() + '\n';
        return signBody(body);
    }
    // `body` and its signature line.
    QByteArray signBody(const QByteArray& body) const {
        return body + "signature " + sign(body).toBase64() + '\n';
    }

    static QByteArray sha256Hex(const QByteArray& data) {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }

private:
    EVP_PKEY* key_;
};
