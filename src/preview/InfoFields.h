#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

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

// Which audio track the Audio fields describe, by stream index: the file's first, as the probe reports it,
// unless told otherwise. An index that names no audio track of the file (a job that keeps no sound can
// pass NoAudioTrack) leaves them empty.
constexpr int FirstAudioTrack = -1;
constexpr int NoAudioTrack = -2;

// Fills the fields from an open probe: most are cut out of its information text, the rest come from its
// first video stream, the audio track `audioTrack` and the file itself.
InfoFields infoFields(const media::Probe& probe, int audioTrack = FirstAudioTrack);

// The rows of the window's lists, one QStringList of cells each. Values from the file that hold control
// characters are shown escaped.
struct InfoLists {
    // Number (stream index), kind, codec, language, title, details ("2 channels, 48000 Hz, default").
    std::vector<QStringList> tracks;
    // Number from 1, start, end (HH:MM:SS.mmm), title.
    std::vector<QStringList> chapters;
    // Name, value.
    std::vector<QStringList> tags;
};
InfoLists infoLists(const media::Probe& probe);

// The value after the first `label` in `text`, up to `end` or to the end of the `range` characters that
// start at the label; empty when the label is missing. A negative range looks to the end of the text.
QString cutField(const QString& text, const QString& label, QChar end, int range = 51);

// The codec of a stream line of the probe's information text ("Stream #0:<n>: Video: h264, ..."): the first
// line of `kind` ("Video", "Audio"), or the line of stream `stream` when that is not AnyStream; empty when
// there is none. Only the last `streams` lines count: the path above them may read like a stream line.
constexpr int AnyStream = -1;
QString streamCodec(const QString& info, int streams, const QString& kind, int stream = AnyStream);

// "1411 kb/s" → "1411 kbps"; "N/A" and the empty text stay as they are.
QString bitRateText(const QString& value);
// "<width> X <height> pixels".
QString pictureSizeText(int width, int height);
// Numerator / denominator with at most two decimals and no trailing zeros, then " fps".
QString frameRateText(int numerator, int denominator);
// Bits per second / 1000 in the shortest decimal form, then " kbps"; "unknown" for 0 (the file does not
// say); empty for a negative rate (no audio).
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
