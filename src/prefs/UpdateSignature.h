#pragma once

#include <QByteArray>

namespace prefs {

// True when `signature` (64 raw bytes) is a valid Ed25519 signature of `data` under `publicKey` (32 raw
// bytes). Anything malformed is simply not valid.
bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);

} // namespace prefs
