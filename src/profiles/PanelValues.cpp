#include "profiles/PanelValues.h"

#include "jobs/JobRecords.h"

#include <cmath>

namespace profiles {

namespace {

// The leading run of digits and points, or nothing.
QString leadingNumber(const QString& text) {
    qsizetype n = 0;
    while (n < text.size() && (text[n].isDigit() || text[n] == QLatin1Char('.')))
        ++n;
    return text.left(n);
}

QString beforeFirstBlank(const QString& text) {
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}

} // namespace

void applyPanelTexts(TTree& job, const QString& sender, const PanelTexts& t) {
    if (sender == QLatin1String("Video_size")) {
        if (t.size.contains(QLatin1String("Keep Original"))) {
            job.Width = job.SourceWidth;
            job.Height = job.SourceHeight;
        }
        const qsizetype star = t.size.indexOf(QLatin1Char('*'));
        if (star >= 0) {
            bool ok = false;
            const int w = t.size.left(star).trimmed().toInt(&ok);
            if (ok)
                job.Width = w;
            const int h = t.size.mid(star + 1).trimmed().toInt(&ok);
            if (ok)
                job.Height = h;
        }
    } else if (sender == QLatin1String("video_quality")) {
        if (!t.videoBitrate.isEmpty()) {
            bool ok = false;
            const qint64 kbps = beforeFirstBlank(t.videoBitrate).toLongLong(&ok);
            job.Video_Bitrate = (ok ? kbps : job.Video_Bitrate / 1000) * 1000;
        }
    } else if (sender == QLatin1String("audio_quality")) {
        if (!t.audioBitrate.isEmpty()) {
            bool ok = false;
            double kbps = beforeFirstBlank(t.audioBitrate).toDouble(&ok);
            if (!ok)
                kbps = job.Audio_Bitrate / 1000.0;
            job.Audio_Bitrate = static_cast<qint64>(std::nearbyint(kbps * 1000.0));
        }
    }

    job.VideoEncoder = t.videoEncoder;
    bool ok = false;
    const double fps = leadingNumber(t.frameRate).toDouble(&ok);
    if (ok)
        job.Frame_Rate = fps;
    job.AspectRatio = t.aspect;
    const int norm = t.norm.trimmed().toInt(&ok);
    if (ok)
        job.Norm = norm;
    job.AudioEncoder = t.audioEncoder;
    const double rate = leadingNumber(t.sampleRate).toDouble(&ok);
    if (ok)
        job.Sample_Rate = static_cast<qint64>(rate);
    if (!t.channels.isEmpty() && t.channels[0].isDigit())
        job.Channels = t.channels[0].digitValue();
    const int volume = t.volume.trimmed().toInt(&ok);
    job.Volume = ok ? volume : -1;

    job.State = QStringLiteral("Ready");
    job.EstimatedSize = jobs::estimatedSizeText(job.Duration, job.Audio_Bitrate, job.Video_Bitrate);
}

} // namespace profiles
