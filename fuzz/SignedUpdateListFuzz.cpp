#include "FuzzFiles.h"
#include "prefs/SignedUpdateList.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// A key of the fuzzer's own: each input is signed with it, so the reader's checks after the signature are
// reached too, not only the search for the signature line.
struct Signer {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    QByteArray publicKey;

    Signer() {
        static const unsigned char seed[32] = {7,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                               11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                               22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        key.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed));
        fuzzfiles::require(key != nullptr, "the fuzzer's key");
        std::size_t length = 32;
        publicKey.resize(32);
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &length);
    }

    QByteArray sign(const QByteArray& body) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        std::size_t length = 64;
        EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get());
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(body.constData()), std::size_t(body.size()));
        return signature;
    }
};

void checkList(const std::optional<prefs::SignedUpdateList>& list) {
    if (!list)
        return;
    fuzzfiles::require(list->manifestSha256.size() == 32, "a manifest hash of 32 bytes");
    fuzzfiles::require(list->expires.isValid(), "an expiry");
    for (const prefs::SignedFile& f : list->files) {
        fuzzfiles::require(f.size >= 0, "no negative size");
        fuzzfiles::require(f.sha256.size() == 32, "a file hash of 32 bytes");
        fuzzfiles::require(!f.target.isEmpty(), "a place for each file");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Signer signer;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // As it came: unsigned or signed by nobody we know, it is never taken.
    fuzzfiles::require(!prefs::readSignedUpdateList(input, signer.publicKey), "an unsigned list is refused");
    // Signed as the vendor would: whatever it holds, it is read without a fault.
    const QByteArray signedText = input + "signature " + signer.sign(input).toBase64() + "\n";
    checkList(prefs::readSignedUpdateList(signedText, signer.publicKey));
    return 0;
}
