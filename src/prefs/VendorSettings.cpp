#include "prefs/VendorSettings.h"

#include "settings/AppPaths.h"
#include "settings/IniFile.h"

namespace prefs {

namespace {
const QString Section = QStringLiteral("Vendor");
}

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
    const QByteArray key =
        QByteArray::fromBase64(setup
                                   .readString(Section, QStringLiteral("UpdateKey"),
                                               QStringLiteral("3Qz7vtQ5I7e3e673AVvNnZb7vUFL4TmMJDzm8Q4B18o="))
                                   .trimmed()
                                   .toLatin1(),
                               QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() == 32)
        v.updateKey = key;
    return v;
}

QString manifestUrl(const VendorSettings& vendor) {
    return QStringLiteral("http://%1/update/quorvel/up.txt").arg(vendor.updateHost);
}

} // namespace prefs
