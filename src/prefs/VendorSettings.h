#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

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

// What the Help menu and the About window hand to the desktop for a page or mail setting. The desktop opens
// whatever it is given with whatever handles it, so an edited Setup.ini must not name a file or a program:
// only a web page (http or https; "www.example.org" counts as one) or a plain mail address is taken. Anything
// else gives an empty address, noted on standard error as a failed open is.
QUrl webPageAddress(const QString& setting);
QUrl mailAddress(const QString& setting);

// "http://<host>/update/quorvel/up.txt"
QString manifestUrl(const VendorSettings& vendor);

} // namespace prefs
