/*
 * Reads the vendor's addresses and update key from Setup.ini and turns single settings into the
 * URLs that are opened or fetched. Reading takes the address settings as they stand; a page or
 * mail setting is checked only when webPageAddress or mailAddress turns it into a URL, and an
 * empty QUrl from refused is the sign that it was not taken. Nothing is cached, so each
 * readVendorSettings call reads the settings again.
 */
#include "prefs/VendorSettings.h"

#include "prefs/UpdateSignature.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <cstdio>

namespace prefs {

namespace {
const QString Section = QStringLiteral("Vendor");

QUrl refused(const QString& setting) {
    std::fprintf(stderr, "quorvel: not a web or mail address, not opened: %s\n", qPrintable(setting));
    return {};
}
} // namespace

VendorSettings readVendorSettings() {
    const settings::IniFile setup(settings::setupIniPath());
    VendorSettings v;
    v.homePage =
        setup.readString(Section, QStringLiteral("HomePage"), QStringLiteral("https://www.quorvel.org/"));
    v.productPage = setup.readString(Section, QStringLiteral("ProductPage"),
                                     QStringLiteral("https://www.quorvel.org/converter/"));
    v.email = setup.readString(Section, QStringLiteral("Email"), QStringLiteral("support@quorvel.org"));
    v.updateHost =
        setup.readString(Section, QStringLiteral("UpdateHost"), QStringLiteral("update.quorvel.org"));
    v.updateKey = updateKeyFromSetting(
        setup.readString(Section, QStringLiteral("UpdateKey"), QString::fromLatin1(DefaultUpdateKey)));
    return v;
}

QUrl webPageAddress(const QString& setting) {
    const QUrl url = QUrl::fromUserInput(setting.trimmed());
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return url;
    return refused(setting);
}

QUrl mailAddress(const QString& setting) {
    const QString address = setting.trimmed();
    // One address and nothing more: a query could ask the mail program to attach a file.
    const QUrl url(QStringLiteral("mailto:") + address, QUrl::StrictMode);
    if (url.isValid() && address.contains(QLatin1Char('@')) && !url.hasQuery() && !url.hasFragment() &&
        url.path() == address && !address.contains(QLatin1Char('/')) && !address.contains(QLatin1Char(' ')))
        return url;
    return refused(setting);
}

QString manifestUrl(const VendorSettings& vendor) {
    return QStringLiteral("http://%1/update/quorvel/up.txt").arg(vendor.updateHost);
}

} // namespace prefs
