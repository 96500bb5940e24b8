#pragma once

#include <QByteArray>
#include <QString>

namespace prefs {

// The vendor's public key as Setup.ini's [Vendor] UpdateKey holds it when the setting is missing (base64).
inline constexpr char DefaultUpdateKey[] = "3Qz7vtQ5I7e3e673AVvNnZb7vUFL4TmMJDzm8Q4B18o=";

// The raw 32-byte key from the setting's base64 text; empty when the text is not that.
QByteArray updateKeyFromSetting(const QString& text);

// True when `signature` (64 raw bytes) is a valid Ed25519 signature of `data` under `publicKey` (32 raw
// bytes). Anything malformed is simply not valid.
bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& data, const QByteArray& signature);

} // namespace prefs
