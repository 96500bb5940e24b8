/*
 * Turns the base64 setting into a raw Ed25519 key and checks a signature over a whole byte array
 * with OpenSSL; each failed step ends as an empty key or false.
 */
#include "prefs/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>

namespace prefs {

namespace {
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
} // namespace

QByteArray updateKeyFromSetting(const QString& text) {
    // Strict decoding: a stray character fails the whole key instead of being skipped. 44
    // characters ending in one "=" give the 32 bytes wanted.
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return key && key.decoded.size() == 32 ? key.decoded : QByteArray();
}

bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature) {
    // The calls below are told 32 and 64 as fixed lengths, so a shorter array would be read past
    // its end.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()), 32));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> ctx(EVP_MD_CTX_new());
    if (!key || !ctx)
        return false;
    // Ed25519 hashes internally: no digest is named, and the whole message goes in one call.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means valid; errors can be negative, which would count as true without the
    // comparison.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            static_cast<size_t>(data.size())) == 1;
}

} // namespace prefs
