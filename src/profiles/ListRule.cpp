/*
 * Splits a profile's choice lists into items and builds the texts that stand for a job's values. A
 * value is shown as chosen when its text matches a list item through findItem, so the wording and
 * number format here have to agree with the lists. qualityOfItem turns a quality text back into
 * its number.
 */
#include "profiles/ListRule.h"

namespace profiles {

// The text a, "b,c",d gives three items: a, then b,c, then d. Blanks after an unquoted item stay
// part of it.
QStringList splitList(const QString& text) {
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Whatever stands between a closing quote and the next comma is dropped.
            while (i < n && text[i] != QLatin1Char(','))
                ++i;
        } else {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        if (i < n && text[i] == QLatin1Char(',')) {
            ++i;
            // "a," gives a and an empty item, but "a, " gives just a, because the comma is not the
            // last character.
            if (i >= n)
                items << QString();
            skipBlanks();
        }
    }
    return items;
}

int findItem(const QStringList& items, const QString& text) {
    for (int i = 0; i < items.size(); ++i)
        if (items[i].compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString sizeItem(int width, int height) {
    if (width < 0 || height < 0)
        return keepOriginalItem();
    return QStringLiteral("%1*%2").arg(width).arg(height);
}

// Whole kilobits, rounded towards zero: 1500999 gives "1500 kbps". audioBitrateItem keeps the
// fraction, so 127500 gives "127.5 kbps".
QString videoBitrateItem(qint64 bps) {
    return QStringLiteral("%1 kbps").arg(bps / 1000);
}

QString qualityItem(int quality) {
    switch (quality) {
    case 18:
        return QStringLiteral("Quality 18 (near lossless)");
    case 23:
        return QStringLiteral("Quality 23 (balanced)");
    case 30:
        return QStringLiteral("Quality 30 (small)");
    default:
        return QStringLiteral("Quality %1").arg(quality);
    }
}

QList<int> qualityEntries() {
    return {18, 20, 23, 26, 30};
}

int qualityOfItem(const QString& text) {
    static const QLatin1String lead("Quality ");
    if (!text.startsWith(lead, Qt::CaseInsensitive))
        return 0;
    const QString rest = text.mid(lead.size());
    qsizetype n = 0;
    while (n < rest.size() && rest[n].isDigit())
        ++n;
    // With no digits, or too many for an int, toInt gives 0, which falls outside the range below.
    const int quality = rest.left(n).toInt();
    return quality >= 1 && quality <= 51 ? quality : 0;
}

QString frameRateItem(double fps) {
    if (fps < 0)
        return keepOriginalItem();
    // Up to 15 significant digits without trailing zeros, so 25 gives "25 fps" and 29.97 gives
    // "29.97 fps".
    return QString::number(fps, 'g', 15) + QStringLiteral(" fps");
}

QString keepOriginalItem() {
    return QStringLiteral("Keep Original");
}

QString audioBitrateItem(qint64 bps) {
    return QString::number(static_cast<double>(bps) / 1000.0, 'g', 15) + QStringLiteral(" kbps");
}

QString sampleRateItem(qint64 hz) {
    return QStringLiteral("%1 Hz").arg(hz);
}

QString channelsItem(int channels) {
    switch (channels) {
    case 1:
        return QStringLiteral("1 Channel Mono");
    case 2:
        return QStringLiteral("2 Channels Stereo");
    case 6:
        return QStringLiteral("6 Channels");
    default:
        return QString::number(channels);
    }
}

} // namespace profiles
