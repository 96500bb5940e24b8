#pragma once

#include <QByteArray>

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

private:
    EVP_PKEY* key_;
};
