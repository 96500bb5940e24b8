#pragma once

#include <QString>
#include <QStringList>

namespace profiles {

// A profile's choice list: items separated by commas; blanks and control characters before an item are
// skipped; an item may be enclosed in double quotes (a doubled quote stands for one); a comma at the very
// end adds an empty item.
QStringList splitList(const QString& text);

// Position of the item equal to `text` regardless of letter case, or -1.
int findItem(const QStringList& items, const QString& text);

// The texts the panel offers for a job's values. A negative size or rate is "Keep Original".
QString sizeItem(int width, int height);
QString videoBitrateItem(qint64 bitsPerSecond);
QString frameRateItem(double fps);
QString keepOriginalItem();
// "Quality 23 (balanced)" and its kin, in the video bit-rate lists of encoders with a constant quality mode.
QString qualityItem(int quality);
// The qualities the lists offer, best first.
QList<int> qualityEntries();
// The quality of such an item (1 to 51), or 0 for any other text.
int qualityOfItem(const QString& text);
QString audioBitrateItem(qint64 bitsPerSecond);
QString sampleRateItem(qint64 hz);
QString channelsItem(int channels);

} // namespace profiles
