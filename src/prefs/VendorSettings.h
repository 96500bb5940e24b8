#pragma once

#include <QByteArray>
#include <QString>

namespace prefs {

// The vendor's addresses and the key that signs its updates. They live in Setup.ini, section "Vendor", so
// a packager or a test can point them elsewhere; a missing key reads as the vendor's own value.
struct VendorSettings {
    QString homePage;    // "Home Page" and the About window's link
    QString productPage; // "Product Page"
    QString email;       // "Email" and the About window's address, without "mailto:"
    QString updateHost;  // host, or host:port, of the update server (plain HTTP)
    QByteArray
        updateKey; // raw 32-byte Ed25519 public key; empty when the setting is not valid base64 of 32 bytes
};

VendorSettings readVendorSettings();

// "http://<host>/update/quorvel/up.txt"
QString manifestUrl(const VendorSettings& vendor);

} // namespace prefs
