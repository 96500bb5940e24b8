/*
 * Turns an open media probe into the display strings of an information window. infoFields cuts
 * some values out of the probe's information text with cutField and streamCodec, formats the
 * numeric ones with the small text functions and takes the date from the file system; infoLists
 * builds its rows from the probe's own lists of tracks, chapters and tags. The functions keep no
 * state between calls, and a missing label, stream line or date comes out as an empty string, not
 * as an error.
 */
#include "preview/InfoFields.h"

#include "media/Probe.h"
#include "media/TrackText.h"

#include <QFileInfo>

#include <algorithm>

namespace preview {

namespace {

// The fields of the audio stream show nothing for a value the probe marks as missing (-1).
QString unlessNegative(const QString& text) {
    // The test is for a minus sign anywhere, so this fits only text in which nothing but the
    // number's sign can be a '-': "-1 Hz" becomes empty, "48000 Hz" stays.
    return text.contains(QLatin1Char('-')) ? QString() : text;
}

QString shown(const std::string& fromFile) {
    return QString::fromStdString(media::PlainText(fromFile));
}

} // namespace

QString cutField(const QString& text, const QString& label, QChar end, int range) {
    const qsizetype at = text.indexOf(label);
    if (at < 0)
        return {};
    // The range counts the label too: with the default 51 and "Duration: " (10 characters), at
    // most 41 characters of the value are looked at. A value whose end character lies beyond them
    // is returned cut off at that point.
    const QString inspected = range < 0 ? text.mid(at) : text.mid(at, range);
    const qsizetype stop = inspected.indexOf(end, label.size());
    return stop < 0 ? inspected.mid(label.size()) : inspected.mid(label.size(), stop - label.size());
}

QString streamCodec(const QString& info, int streams, const QString& kind, int stream) {
    static const QString lineEnd = QStringLiteral("\r\n");
    QStringList lines = info.split(lineEnd);
    // The text ends with a line end, so the last piece is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const qsizetype first = std::max<qsizetype>(0, lines.size() - streams);
    for (qsizetype i = first; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (stream != AnyStream && i - first != stream)
            continue;
        // The label holds the line's own index as well as the kind, so a line counts only when its
        // printed number agrees with its position.
        const QString label = QStringLiteral("Stream #0:%1: %2: ").arg(i - first).arg(kind);
        if (!line.startsWith(label))
            continue;
        const qsizetype comma = line.indexOf(QLatin1Char(','), label.size());
        return comma < 0 ? line.mid(label.size()) : line.mid(label.size(), comma - label.size());
    }
    return {};
}

QString bitRateText(const QString& value) {
    static const QString probeUnit = QStringLiteral(" kb/s");
    if (value.isEmpty() || value == QLatin1String("N/A"))
        return value;
    // The probe writes its own unit; the window shows the value once, with its own.
    const QString number = value.endsWith(probeUnit) ? value.chopped(probeUnit.size()) : value;
    return number + QStringLiteral(" kbps");
}

QString pictureSizeText(int width, int height) {
    return QStringLiteral("%1 X %2 pixels").arg(width).arg(height);
}

QString frameRateText(int numerator, int denominator) {
    if (denominator == 0)
        return {};
    // QString::number writes a decimal point whatever the locale.
    QString text = QString::number(double(numerator) / denominator, 'f', 2);
    // Two decimals are present here, so the loop stops at the point at the latest and zeros of the
    // whole part survive: 30/1 goes from "30.00" to "30." and then "30", while 30000/1001 stays
    // "29.97".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text + QStringLiteral(" fps");
}

QString audioBitRateText(qint64 bitsPerSecond) {
    if (bitsPerSecond == 0)
        return QStringLiteral("unknown");
    // Whole kilobits and the thousandths, so 64005 is 64.005 exactly and 128000 is 128.
    const qint64 magnitude = qAbs(bitsPerSecond);
    QString text = QString::number(magnitude / 1000);
    // The sign is set by hand because the whole part of a small negative rate is 0 and would lose
    // it: -1 becomes "-0.001 kbps", which unlessNegative then empties.
    if (bitsPerSecond < 0)
        text.prepend(QLatin1Char('-'));
    if (magnitude % 1000 != 0) {
        // Padding to three digits keeps each digit in its place: a remainder of 5 must read "005".
        // A remainder of 500 shrinks to "5", and as the remainder is not 0 the loop stops at a
        // digit.
        QString decimals = QStringLiteral("%1").arg(magnitude % 1000, 3, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return unlessNegative(text + QStringLiteral(" kbps"));
}

QString sampleRateText(int hertz) {
    return unlessNegative(QString::number(hertz) + QStringLiteral(" Hz"));
}

QString channelsText(int channels) {
    return unlessNegative(QString::number(channels));
}

QString creationTimeText(const QDateTime& time) {
    if (!time.isValid())
        return {};
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd,hh:mm:ss"));
}

QDateTime fileCreationTime(const QString& path) {
    const QFileInfo info(path);
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.lastModified();
}

InfoFields infoFields(const media::Probe& probe, int audioTrack) {
    const QString info = QString::fromStdString(probe.InfoText());
    const QChar cr(QLatin1Char('\r'));
    InfoFields f;
    // The whole line: a long path cut short would name another file and folder.
    const QString path = cutField(info, QStringLiteral("File Name: "), cr, -1);
    // Without a slash this is -1, which makes the whole text the file name and the folder empty.
    // Otherwise the folder keeps its closing slash.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    f.fileName = path.mid(slash + 1);
    f.folder = path.left(slash + 1);
    f.duration = cutField(info, QStringLiteral("Duration: "), cr);
    f.bitRate = bitRateText(cutField(info, QStringLiteral("Bit Rate: "), cr));
    f.fileSize = cutField(info, QStringLiteral("File Size: "), cr);
    f.created = creationTimeText(fileCreationTime(QString::fromStdString(probe.FileName())));
    const int streams = probe.StreamCount();
    f.videoCodec = streamCodec(info, streams, QStringLiteral("Video"));
    f.pictureSize = pictureSizeText(probe.VideoWidth(), probe.VideoHeight());
    f.frameRate = frameRateText(probe.VideoFrameRateNum(), probe.VideoFrameRateDen());
    // FirstAudioTrack is a marker and not a stream index, so it is answered from the probe's own
    // audio values and returns before the search below. That search compares real indexes and
    // leaves the four audio fields untouched when none fits.
    if (audioTrack == FirstAudioTrack) {
        f.audioCodec = streamCodec(info, streams, QStringLiteral("Audio"));
        f.audioBitRate = audioBitRateText(probe.AudioBitRate());
        f.sampleRate = sampleRateText(probe.AudioSampleRate());
        f.channels = channelsText(probe.AudioChannels());
        return f;
    }
    for (const media::TrackInfo& t : probe.Tracks()) {
        if (t.Index != audioTrack || t.Kind != media::TrackKind::Audio)
            continue;
        // The same words as for the first track: that stream's line of the information text.
        f.audioCodec = streamCodec(info, streams, QStringLiteral("Audio"), t.Index);
        f.audioBitRate = audioBitRateText(t.BitRate);
        f.sampleRate = sampleRateText(t.SampleRate);
        f.channels = channelsText(t.Channels);
    }
    return f;
}

InfoLists infoLists(const media::Probe& probe) {
    InfoLists lists;
    for (const media::TrackInfo& t : probe.Tracks()) {
        QString details = QString::fromStdString(media::TrackDetails(t));
        // The flags join the details column, with a comma only when something stands before them:
        // "2 channels" and "default" give "2 channels, default", while a track without details
        // shows just "default".
        const QString flags = QString::fromStdString(media::TrackFlags(t));
        if (!flags.isEmpty())
            details += (details.isEmpty() ? QString() : QStringLiteral(", ")) + flags;
        lists.tracks.push_back({QString::number(t.Index), QString::fromLatin1(media::TrackKindName(t.Kind)),
                                QString::fromStdString(t.Codec), shown(t.Language), shown(t.Title), details});
    }
    int number = 0;
    for (const media::ChapterInfo& c : probe.Chapters())
        lists.chapters.push_back({QString::number(++number),
                                  QString::fromStdString(media::FormatTimeText(c.Start)),
                                  QString::fromStdString(media::FormatTimeText(c.End)), shown(c.Title)});
    for (const auto& [name, value] : probe.Tags())
        lists.tags.push_back({shown(name), shown(value)});
    return lists;
}

} // namespace preview
