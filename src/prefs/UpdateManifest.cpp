#include "prefs/UpdateManifest.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace prefs {

namespace {

const QString DownloadMark = QStringLiteral("<download>");
const QString LinkMark = QStringLiteral("<link>");
const QString EndMark = QStringLiteral("<end>");

std::optional<double> strictNumber(QLocale locale, const QString& text) {
    // "3,100" must not read as three thousand one hundred.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Lines as a text editor shows them: a final line end does not start another line, and a carriage
// return before the line feed is not part of the line.
QStringList manifestLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

UpdateManifest malformed(double version) {
    UpdateManifest m;
    m.version = version;
    m.verdict = UpdateManifest::Verdict::Malformed;
    return m;
}

} // namespace

double versionNumber(const QString& line) {
    // Manifests are written once for every user, so "3.1" must mean the same on a decimal-comma desktop.
    if (const auto v = strictNumber(QLocale::c(), line))
        return *v;
    if (const auto v = strictNumber(QLocale(), line))
        return *v;
    return 1.0;
}

bool isUpdateAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

UpdateManifest readUpdateManifest(const QString& text, const QString& ownVersion) {
    UpdateManifest m;
    const qsizetype firstEnd = text.indexOf(QLatin1Char('\n'));
    const QString offered = firstEnd < 0 ? text : text.left(firstEnd);
    m.version = versionNumber(offered);
    if (!(m.version > versionNumber(ownVersion)))
        return m;
    const QString rest = firstEnd < 0 ? QString() : text.mid(firstEnd + 1);
    const qsizetype download = rest.indexOf(DownloadMark);
    if (download < 0) {
        m.verdict = UpdateManifest::Verdict::NoDownload;
        return m;
    }

    m.notes = rest.left(download);
    const qsizetype link = m.notes.indexOf(LinkMark);
    if (link >= 0) {
        // The address runs up to the character before "<download>", which is the notes' last line end.
        const qsizetype from = link + LinkMark.size();
        const qsizetype to = std::max(from, m.notes.size() - 1);
        m.hasLink = true;
        m.link = m.notes.mid(from, to - from);
        m.notes = m.notes.left(link) + m.notes.mid(to);
        m.verdict = UpdateManifest::Verdict::Offer;
        return m;
    }

    QString list = rest.mid(download + DownloadMark.size());
    if (list.startsWith(QLatin1String("\r\n")))
        list.remove(0, 2);
    else if (list.startsWith(QLatin1Char('\n')))
        list.remove(0, 1);
    const QStringList lines = manifestLines(list);
    for (qsizetype i = 0; i < lines.size() && lines.at(i) != EndMark; i += 2) {
        // An address without its destination line: the list was cut short or written wrongly.
        // Nothing of a half-read list leaves here, so no caller can fetch part of it.
        if (i + 1 >= lines.size() || lines.at(i + 1) == EndMark)
            return malformed(m.version);
        m.files.append({lines.at(i), lines.at(i + 1)});
    }
    if (m.files.isEmpty())
        return malformed(m.version);
    m.verdict = UpdateManifest::Verdict::Offer;
    return m;
}

} // namespace prefs
