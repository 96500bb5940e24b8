#include "uninstall/ProductPage.h"

#include <QFile>
#include <QUrl>

namespace uninstall {

namespace {

const QString DefaultPage = QStringLiteral("https://www.quorvel.org/converter/");

// Sections and keys are found regardless of letter case, and a value may stand in quotes, as the program
// writes and reads its settings.
QString iniValue(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inSection = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            inSection =
                close > 0 && line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0 || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')) ||
            line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

QString productPage(const QString& folder) {
    const QString page = iniValue(folder + QStringLiteral("/Setup.ini"), QStringLiteral("Vendor"),
                                  QStringLiteral("ProductPage"));
    const QUrl url(page, QUrl::StrictMode);
    // The browser opens it; a file or another scheme from an edited settings file would be opened by
    // whatever handles it.
    if (url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        return page;
    return DefaultPage;
}

} // namespace uninstall
