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

// The texts the panel offers for a job's values.
QString sizeItem(int width, int height);
QString videoBitrateItem(qint64 bitsPerSecond);
QString frameRateItem(double fps);
QString audioBitrateItem(qint64 bitsPerSecond);
QString sampleRateItem(qint64 hz);
QString channelsItem(int channels);

} // namespace profiles
