#pragma once

#include <QDateTime>
#include <QString>

namespace media {
class Probe;
}

namespace preview {

// The thirteen values of the information window, in its order.
struct InfoFields {
    QString fileName, duration, bitRate, folder, fileSize, created;
    QString videoCodec, pictureSize, frameRate;
    QString audioCodec, audioBitRate, sampleRate, channels;
};

// Fills the fields from an open probe: most are cut out of its information text, the rest come from its
// first video and audio streams and from the file itself.
InfoFields infoFields(const media::Probe& probe);

// The value after the first `label` in `text`, up to `end` or to the end of the `range` characters that
// start at the label; empty when the label is missing. A negative range looks to the end of the text.
QString cutField(const QString& text, const QString& label, QChar end, int range = 51);

// "1411 kb/s" → "1411 kbps"; "N/A" and the empty text stay as they are.
QString bitRateText(const QString& value);
// "<width> X <height> pixels".
QString pictureSizeText(int width, int height);
// Numerator / denominator with at most two decimals and no trailing zeros, then " fps".
QString frameRateText(int numerator, int denominator);
// Bits per second / 1000 in the shortest decimal form, then " kbps"; empty for a negative rate.
QString audioBitRateText(qint64 bitsPerSecond);
// "<rate> Hz"; empty for a negative rate.
QString sampleRateText(int hertz);
// The count; empty for a negative count.
QString channelsText(int channels);
// Local time as "yyyy-MM-dd,hh:mm:ss" on the 24-hour clock; empty for an invalid time.
QString creationTimeText(const QDateTime& time);
// When the file was made, where the file system records it, else when it was last changed.
QDateTime fileCreationTime(const QString& path);

} // namespace preview
