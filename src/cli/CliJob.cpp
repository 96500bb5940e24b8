/*
 * Turns the options of a command line conversion into a job record and puts it in the converter's
 * queue. queueFile is the whole path for one file: it probes the source, builds the record,
 * applies the profile, then the track options, then the remaining options, and queues the result.
 * The first step that fails ends the path and leaves its reason in the complaint. Because the
 * request is laid over a record the profile has already been applied to, whatever the request
 * leaves unset keeps the value found there.
 */
#include "cli/CliJob.h"

#include "jobs/JobQueue.h"
#include "jobs/JobRecords.h"
#include "jobs/TrackRules.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "merge/MergeStage.h"
#include "settings/FileNames.h"

#include <QStringList>

#include <algorithm>

namespace cli {

// An empty answer means the request fits the profile. Clashing picture options are gathered first
// so that one message names them together: a width and a crop give "--size, --crop cannot apply".
QString checkRequestAgainstProfile(const ConvertRequest& request, const TFormat& profile) {
    if (!profile.isAudioOnly())
        return {};
    QStringList pictureOptions;
    if (request.width > 0 || request.originalSize)
        pictureOptions << QStringLiteral("--size");
    if (request.videoBitrate > 0)
        pictureOptions << QStringLiteral("--vbitrate");
    if (request.quality > 0)
        pictureOptions << QStringLiteral("--quality");
    if (request.frameRate > 0 || request.originalRate)
        pictureOptions << QStringLiteral("--fps");
    if (!request.aspect.isEmpty())
        pictureOptions << QStringLiteral("--aspect");
    if (request.crop)
        pictureOptions << QStringLiteral("--crop");
    // Asking for no subtitles is in keeping with a sound-only output, so it is not a clash.
    if (request.subtitles && request.subtitles->kind != TrackPick::Kind::None)
        pictureOptions << QStringLiteral("--subtitles");
    if (request.burn)
        pictureOptions << QStringLiteral("--burn");
    // This answer comes before the gathered picture options and replaces them, since without sound
    // such a profile has nothing to write.
    if (request.audio && request.audio->kind == TrackPick::Kind::None)
        return QStringLiteral("--audio none leaves nothing to convert: the profile '%1' writes sound only")
            .arg(profile.Name);
    if (pictureOptions.isEmpty())
        return {};
    return QStringLiteral("%1 cannot apply: the profile '%2' writes sound only")
        .arg(pictureOptions.join(QStringLiteral(", ")), profile.Name);
}

// Zero, false or empty text in the request means not asked for and leaves the record's value
// alone; volume differs, as zero is a real volume and only a negative one is unset. Several later
// steps override earlier ones, so their order decides what happens when options are combined. The
// reason is set on false and cleared on true.
bool applyRequest(TTree& job, const ConvertRequest& request, QString* error) {
    // Everything is checked before anything changes, so a refused job stays as it was.
    if (request.crop) {
        const CropMargins& c = *request.crop;
        // Without this check a file with no picture would fall into the next one and be told that
        // its crop is too large.
        if (job.SourceWidth <= 0 || job.SourceHeight <= 0) {
            *error = QStringLiteral("cannot crop: the file has no picture");
            return false;
        }
        // At least 2 pixels must remain each way. For a width of 640, margins of 320 and 318 leave
        // 2 and pass, while 320 and 319 leave 1 and are refused.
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
    // A duration of zero or less skips the check, as there is no end to compare with. A start
    // exactly at the end is refused too.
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
        // With a source width of 1920 and a right margin of 100, the right edge becomes 1820.
        job.CropRight = job.SourceWidth - request.crop->right;
        job.CropBottom = job.SourceHeight - request.crop->bottom;
    }
    if (request.clip) {
        job.ClipOn = true;
        job.ClipStart = request.clip->start;
        job.ClipEnd = request.clip->end;
    }
    // A size is taken only when both sides are given; one side alone changes nothing.
    if (request.width > 0 && request.height > 0) {
        job.Width = request.width;
        job.Height = request.height;
    }
    // Runs after the explicit size, so the original size wins if both are asked for.
    if (request.originalSize)
        job.Width = job.Height = KeepOriginalSize;
    // A bit rate resets the quality already in the record. The quality step comes after it, so a
    // request with both ends up with both set.
    if (request.videoBitrate > 0) {
        job.Video_Bitrate = request.videoBitrate;
        job.Quality = 0;
    }
    if (request.quality > 0)
        job.Quality = request.quality;
    if (request.originalRate)
        job.Frame_Rate = KeepOriginalRate;
    if (request.audioBitrate > 0)
        job.Audio_Bitrate = request.audioBitrate;
    // Runs after the original-rate step, so an explicit frame rate wins if both are asked for, the
    // reverse of how sizes are settled.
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
    if (request.maxSize > 0)
        job.SizeLimit = request.maxSize;
    // Has to follow the volume step, because normalizing replaces any volume set there.
    if (request.normalize) {
        job.NormalizeLoudness = true;
        job.Volume = -1;
    }
    error->clear();
    return true;
}

namespace {

using media::TrackInfo;
using media::TrackKind;

QString kindName(TrackKind kind) {
    return kind == TrackKind::Audio ? QStringLiteral("audio") : QStringLiteral("subtitle");
}

QString numberList(const std::vector<int>& numbers) {
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(QStringLiteral(", "));
}

// Gives the tracks' Index values, which are the stream numbers a user names, not positions among
// tracks of this kind. They keep the order of SourceTracks.
std::vector<int> tracksOfKind(const TTree& job, TrackKind kind) {
    std::vector<int> indexes;
    for (const TrackInfo& t : job.SourceTracks)
        if (t.Kind == kind)
            indexes.push_back(t.Index);
    return indexes;
}

bool contains(const std::vector<int>& list, int n) {
    return std::find(list.begin(), list.end(), n) != list.end();
}

// The stream numbers `pick` names among the file's tracks of `kind`; `fallback` for a language no track is
// in. False with the reason for a number that is no such track.
bool resolvePick(const TTree& job, const TrackPick& pick, TrackKind kind, const QString& option,
                 const std::vector<int>& all, const std::vector<int>& fallback, std::vector<int>* chosen,
                 QString* error, QStringList* notes) {
    // Numbers are checked against this list rather than `all`, whose order the caller may have
    // changed.
    const std::vector<int> ofKind = tracksOfKind(job, kind);
    // The caller passes in its defaults, so they are dropped first. None then succeeds with an
    // empty list.
    chosen->clear();
    switch (pick.kind) {
    case TrackPick::Kind::All:
        *chosen = all;
        return true;
    case TrackPick::Kind::None:
        return true;
    case TrackPick::Kind::Numbers:
        // The order of the request is kept, and one wrong number refuses the whole pick.
        for (int n : pick.numbers) {
            if (!contains(ofKind, n)) {
                *error = QStringLiteral("%1 %2: stream %2 is not %3 %4 track of the file; %5")
                             .arg(option)
                             .arg(n)
                             .arg(kind == TrackKind::Audio ? QStringLiteral("an") : QStringLiteral("a"),
                                  kindName(kind),
                                  ofKind.empty() ? QStringLiteral("it has no %1 track").arg(kindName(kind))
                                                 : QStringLiteral("its %1 tracks are %2")
                                                       .arg(kindName(kind), numberList(ofKind)));
                return false;
            }
            chosen->push_back(n);
        }
        return true;
    case TrackPick::Kind::Languages: {
        QStringList missing;
        // The codes lead and the tracks follow, so the result is in the order of the request:
        // codes deu and eng over tracks 1 (eng) and 2 (deu) give 2, 1. A track without a language
        // matches und. Track languages are lowered before comparing but the codes are not, so the
        // codes must arrive in lower case.
        for (const QString& code : pick.languages) {
            bool found = false;
            for (const TrackInfo& t : job.SourceTracks) {
                const QString language =
                    t.Language.empty() ? QStringLiteral("und") : QString::fromStdString(t.Language).toLower();
                if (t.Kind != kind || language != code)
                    continue;
                found = true;
                // A code given twice would otherwise add its tracks again.
                if (!contains(*chosen, t.Index))
                    chosen->push_back(t.Index);
            }
            if (!found)
                missing << QLatin1Char('\'') + code + QLatin1Char('\'');
        }
        // A missing language is a note, not an error. The fallback is used only if no code
        // matched: with deu found and fra missing, the deu tracks stay and the note names fra.
        if (!missing.isEmpty()) {
            QString note =
                QStringLiteral("no %1 track in %2 %3")
                    .arg(kindName(kind),
                         missing.size() > 1 ? QStringLiteral("the languages") : QStringLiteral("language"),
                         missing.join(QStringLiteral(", ")));
            if (chosen->empty()) {
                *chosen = fallback;
                // For burning, the caller's fallback is an empty list, so the note must not
                // promise default tracks.
                note += option == QLatin1String("--burn")
                            ? QStringLiteral("; none is burned in")
                            : QStringLiteral("; keeping the default %1 tracks").arg(kindName(kind));
            }
            *notes << note;
        }
        return true;
    }
    }
    return true;
}

} // namespace

// With no track option at all the record is left untouched, so TracksOn is not switched on here.
// Otherwise the picks are resolved into local lists, and the record and the notes change only
// after all of them have succeeded.
bool applyTrackRequest(TTree& job, const ConvertRequest& request, QString* error, QStringList* notes) {
    if (!request.audio && !request.subtitles && !request.burn && !request.noChapters && !request.noTags)
        return true;
    const jobs::TrackChoice defaults = jobs::defaultTracks(job);
    // "all" puts the track players start with today first, as the defaults do.
    std::vector<int> allAudio = tracksOfKind(job, TrackKind::Audio);
    // With audio tracks 1, 2, 3 and a default of 2, "all" gives 2, 1, 3.
    if (!defaults.audio.empty()) {
        std::erase(allAudio, defaults.audio.front());
        allAudio.insert(allAudio.begin(), defaults.audio.front());
    }
    const std::vector<int> allSubtitles = tracksOfKind(job, TrackKind::Subtitle);

    QStringList found;
    // Both lists start from the defaults because the record receives both, even when the request
    // speaks of only one kind.
    std::vector<int> audio = defaults.audio;
    std::vector<int> subtitles = defaults.subtitles;
    std::vector<int> burn;
    if (request.audio && !resolvePick(job, *request.audio, TrackKind::Audio, QStringLiteral("--audio"),
                                      allAudio, defaults.audio, &audio, error, &found))
        return false;
    if (request.subtitles &&
        !resolvePick(job, *request.subtitles, TrackKind::Subtitle, QStringLiteral("--subtitles"),
                     allSubtitles, defaults.subtitles, &subtitles, error, &found))
        return false;
    if (request.burn && !resolvePick(job, *request.burn, TrackKind::Subtitle, QStringLiteral("--burn"),
                                     allSubtitles, {}, &burn, error, &found))
        return false;
    // Only the first picked track is burned in, so "all" burns the first subtitle track. With -1
    // nothing is burned.
    const int burned = burn.empty() ? -1 : burn.front();
    // A track drawn into the picture is not kept beside it as well, unless asked for by name.
    if (!request.subtitles)
        std::erase(subtitles, burned);

    job.TracksOn = true;
    job.AudioTracks = QList<int32_t>(audio.begin(), audio.end());
    job.SubtitleTracks = QList<int32_t>(subtitles.begin(), subtitles.end());
    job.BurnSubtitle = burned;
    job.NoChapters = request.noChapters;
    job.NoTags = request.noTags;

    // What the output cannot hold of what was asked for.
    const jobs::TrackChoice kept = jobs::effectiveTracks(job);
    // effectiveTracks works from the record, so it can run only after the choice is stored. Notes
    // are made just for kinds the user asked about; a default track that is dropped passes in
    // silence.
    if (request.audio && kept.audio.size() < audio.size())
        found << QStringLiteral("the profile's output holds one audio track: stream %1 only")
                     .arg(kept.audio.front());
    // Subtitles are compared one by one, so each one left out is named.
    if (request.subtitles)
        for (int n : subtitles)
            if (!contains(kept.subtitles, n))
                found << QStringLiteral("the profile's output cannot hold subtitle stream %1; it is left out")
                             .arg(n);
    *notes << found;
    error->clear();
    return true;
}

// For one input of a merged job, the request is resolved on a temporary record built from the
// merged job and the input, and only the track choice is copied back. On false the input is
// unchanged.
bool applyTrackRequestToInput(TTree& input, const TTree& merged, const ConvertRequest& request,
                              QString* error, QStringList* notes) {
    TTree piece = merge::pieceRecord(merged, input);
    if (!applyTrackRequest(piece, request, error, notes))
        return false;
    jobs::copyTrackChoice(piece, input);
    return true;
}

// On failure the result carries a complaint; on success it carries the output path. Notes are
// filled before queueing, so they can accompany either outcome.
FileQueued queueFile(media::Converter& converter, const QString& file, const TFormat& profile,
                     int profileIndex, const ConvertRequest& request, const jobs::BuildSettings& settings,
                     int32_t jobId) {
    FileQueued result;
    media::Probe probe;
    if (!probe.Open(settings::fileNameStd(file))) {
        result.complaint = QString::fromStdString(probe.LastErrorMessage());
        return result;
    }
    if (const QString refusal = jobs::sourceRefusal(probe); !refusal.isEmpty()) {
        result.complaint = refusal;
        return result;
    }
    TTree job = jobs::makeJobRecord(probe, jobId);
    // The steps after this work from the record, so the probe need not hold the file open while
    // the job is queued.
    probe.Close();
    if (!jobs::applyProfileToJob(job, profile, profileIndex)) {
        result.complaint =
            QStringLiteral("%1: the profile '%2' needs a video source, and the file has no picture")
                .arg(file, profile.Name);
        return result;
    }
    QString error;
    QStringList notes;
    // The track options go first and a failure there skips the rest, so the error text belongs to
    // the step that failed. If the second call refuses, the track choice is already in the job,
    // but the job is local and is dropped.
    if (!applyTrackRequest(job, request, &error, &notes) || !applyRequest(job, request, &error)) {
        result.complaint = QStringLiteral("%1: %2").arg(file, error);
        return result;
    }
    for (const QString& note : notes)
        result.notes << QStringLiteral("%1: %2").arg(file, note);
    const jobs::QueuedJob queued = jobs::queueJob(converter, job, settings, {}, true);
    switch (queued.step) {
    case jobs::QueueStep::Queued:
        result.output = settings::fileNameFromBytes(queued.output.OutputPath);
        break;
    case jobs::QueueStep::InputFailed:
    // Both cases pass the queue's own text on as it is, while a failed output gets the file name
    // and a lead-in added.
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
