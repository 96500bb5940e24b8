#include "cli/CliJob.h"

#include "jobs/JobQueue.h"
#include "jobs/JobRecords.h"
#include "media/Converter.h"
#include "media/Probe.h"

#include <QStringList>

namespace cli {

QString checkRequestAgainstProfile(const ConvertRequest& request, const TFormat& profile) {
    if (!profile.isAudioOnly())
        return {};
    QStringList pictureOptions;
    if (request.width > 0)
        pictureOptions << QStringLiteral("--size");
    if (request.videoBitrate > 0)
        pictureOptions << QStringLiteral("--vbitrate");
    if (request.frameRate > 0)
        pictureOptions << QStringLiteral("--fps");
    if (!request.aspect.isEmpty())
        pictureOptions << QStringLiteral("--aspect");
    if (request.crop)
        pictureOptions << QStringLiteral("--crop");
    if (pictureOptions.isEmpty())
        return {};
    return QStringLiteral("%1 cannot apply: the profile '%2' writes sound only")
        .arg(pictureOptions.join(QStringLiteral(", ")), profile.Name);
}

bool applyRequest(TTree& job, const ConvertRequest& request, QString* error) {
    // Everything is checked before anything changes, so a refused job stays as it was.
    if (request.crop) {
        const CropMargins& c = *request.crop;
        if (job.SourceWidth <= 0 || job.SourceHeight <= 0) {
            *error = QStringLiteral("cannot crop: the file has no picture");
            return false;
        }
        if (job.SourceWidth - c.left - c.right < 2 || job.SourceHeight - c.top - c.bottom < 2) {
            *error = QStringLiteral("the crop %1,%2,%3,%4 leaves nothing of the %5x%6 picture")
                         .arg(c.left)
                         .arg(c.top)
                         .arg(c.right)
                         .arg(c.bottom)
                         .arg(job.SourceWidth)
                         .arg(job.SourceHeight);
            return false;
        }
    }
    if (request.clip && job.Duration > 0 && request.clip->start >= job.Duration) {
        *error = QStringLiteral("the clip starts at %1, after the end of the file (%2)")
                     .arg(QString::fromStdString(media::FormatTimeText(request.clip->start)),
                          QString::fromStdString(media::FormatTimeText(job.Duration)));
        return false;
    }

    if (request.crop) {
        // The job keeps the crop as the kept rectangle's edges, not as margins.
        job.CropOn = true;
        job.CropLeft = request.crop->left;
        job.CropTop = request.crop->top;
        job.CropRight = job.SourceWidth - request.crop->right;
        job.CropBottom = job.SourceHeight - request.crop->bottom;
    }
    if (request.clip) {
        job.ClipOn = true;
        job.ClipStart = request.clip->start;
        job.ClipEnd = request.clip->end;
    }
    if (request.width > 0 && request.height > 0) {
        job.Width = request.width;
        job.Height = request.height;
    }
    if (request.videoBitrate > 0)
        job.Video_Bitrate = request.videoBitrate;
    if (request.audioBitrate > 0)
        job.Audio_Bitrate = request.audioBitrate;
    if (request.frameRate > 0)
        job.Frame_Rate = request.frameRate;
    if (!request.aspect.isEmpty())
        job.AspectRatio = request.aspect;
    if (request.channels > 0)
        job.Channels = request.channels;
    if (request.sampleRate > 0)
        job.Sample_Rate = request.sampleRate;
    if (request.volume >= 0)
        job.Volume = request.volume;
    error->clear();
    return true;
}

FileQueued queueFile(media::Converter& converter, const QString& file, const TFormat& profile,
                     int profileIndex, const ConvertRequest& request, const jobs::BuildSettings& settings,
                     int32_t jobId) {
    FileQueued result;
    media::Probe probe;
    if (!probe.Open(file.toStdString())) {
        result.complaint = QString::fromStdString(probe.LastErrorMessage());
        return result;
    }
    TTree job = jobs::makeJobRecord(probe, jobId);
    probe.Close();
    if (!jobs::applyProfileToJob(job, profile, profileIndex)) {
        result.complaint =
            QStringLiteral("%1: the profile '%2' needs a video source, and the file has no picture")
                .arg(file, profile.Name);
        return result;
    }
    QString error;
    if (!applyRequest(job, request, &error)) {
        result.complaint = QStringLiteral("%1: %2").arg(file, error);
        return result;
    }
    const jobs::QueuedJob queued = jobs::queueJob(converter, job, settings, {}, true);
    switch (queued.step) {
    case jobs::QueueStep::Queued:
        result.output = QString::fromStdString(queued.output.OutputPath);
        break;
    case jobs::QueueStep::InputFailed:
    case jobs::QueueStep::OutputUnsupported:
        result.complaint = QString::fromStdString(queued.error);
        break;
    case jobs::QueueStep::OutputFailed:
        result.complaint =
            QStringLiteral("%1: cannot write the output: %2").arg(file, QString::fromStdString(queued.error));
        break;
    }
    return result;
}

} // namespace cli
