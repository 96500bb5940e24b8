/*
 * Fills job records from probed files and profiles, and derives the texts, sizes and command
 * states shown for them. A record starts in makeJobRecord with "---" for profile, size and state;
 * applyProfileToJob replaces these, and convertible and skipReason later read the same strings to
 * decide what can be converted. estimatedSizeOf works from the record's current fields, so after a
 * change to the clip, the tracks or the size limit the stored text is stale until
 * refreshEstimatedSize runs. prepareRemove recognises feature rows by their captions, which ties
 * it to those exact texts.
 */
#include "jobs/JobRecords.h"

#include "jobs/JobTree.h"
#include "jobs/OptionsBuilder.h"
#include "jobs/TrackRules.h"
#include "media/Probe.h"
#include "media/SizeFit.h"
#include "settings/FileNames.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace jobs {

// The 10 skips the label's 9 characters and the blank after it. With length 8, "Duration:
// 00:03:25.40" gives "00:03:25".
QString durationTextFromInfo(const std::string& info, int length) {
    const size_t p = info.find("Duration:");
    if (p == std::string::npos)
        return {};
    // substr throws when its start lies past the end, so the start is capped for text that stops
    // right after the label.
    std::string text = info.substr(std::min(info.size(), p + 10), static_cast<size_t>(length));
    // "N/A" is shorter than a time: the line ends before the width does.
    text = text.substr(0, text.find('\r'));
    return QString::fromStdString(text);
}

QString sizeTextFromInfo(const std::string& info) {
    const size_t q = info.find("File Size:");
    if (q == std::string::npos)
        return {};
    // Label and blank take 11 of the 51 characters, which leaves 40 for the size. "File Size:
    // 12.50 mb" and a carriage return put end at 19 and give "12.50 MB".
    const std::string window = info.substr(q, 51);
    const size_t cr = window.find('\r');
    const size_t end = cr == std::string::npos ? window.size() : cr;
    if (end <= 11)
        return {};
    return QString::fromStdString(window.substr(11, end - 11)).toUpper();
}

namespace {

// Tags a muxer writes of its own accord; they say nothing about the content.
bool bookkeepingTag(const std::string& name) {
    static const QStringList names = {QStringLiteral("encoder"), QStringLiteral("major_brand"),
                                      QStringLiteral("minor_version"), QStringLiteral("compatible_brands")};
    return names.contains(QString::fromStdString(name), Qt::CaseInsensitive);
}

} // namespace

TTree makeJobRecord(const media::Probe& probe, int32_t jobId) {
    TTree r;
    r.JobID = jobId;
    r.FileName = settings::fileNameFromBytes(probe.FileName());
    r.Caption = QFileInfo(r.FileName).fileName();
    r.DurationText = durationTextFromInfo(probe.InfoText(), 8);
    r.SizeText = sizeTextFromInfo(probe.InfoText());
    r.Duration = probe.Duration();
    r.HasAudio = probe.AudioStreamCount() > 0;
    r.HasVideo = probe.VideoStreamCount() > 0;
    r.SourceWidth = std::max(0, probe.VideoWidth());
    r.SourceHeight = std::max(0, probe.VideoHeight());
    // Both parts must be positive, or the division could be by zero. Otherwise the field keeps its
    // initial value, and guessedQualityBitrate has its own fallback for a rate that is not above
    // zero.
    if (probe.VideoFrameRateNum() > 0 && probe.VideoFrameRateDen() > 0)
        r.SourceFrameRate = double(probe.VideoFrameRateNum()) / probe.VideoFrameRateDen();
    // "---" in ProfileName stands for no profile; refreshEstimatedSize, convertible and skipReason
    // compare with this exact text.
    r.ProfileName = r.EstimatedSize = r.State = QStringLiteral("---");
    r.ProfileIndex = -1;
    r.Volume = -1;
    r.OutputBaseName = r.FileName;
    r.SourceTracks = probe.Tracks();
    r.SourceChapters = probe.Chapters();
    // A file whose tags are all bookkeeping ones counts as having none.
    r.SourceHasTags = std::any_of(probe.Tags().begin(), probe.Tags().end(),
                                  [](const auto& tag) { return !bookkeepingTag(tag.first); });
    return r;
}

// An empty answer means that the file is accepted.
QString sourceRefusal(const media::Probe& probe) {
    if (probe.IsStillPicture())
        return QStringLiteral("\"%1\" is a still picture, not a video or sound file")
            .arg(QString::fromStdString(probe.FileName()));
    return {};
}

// Bits per second become kilobytes per second, and times the seconds over 1000 decimal megabytes:
// 60 s at 128000 and 1000000 give 60 * (16 + 125) / 1000, shown as "8.46 MB".
QString estimatedSizeText(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate) {
    const double seconds = static_cast<double>(durationUs) / 1000000.0;
    const double mb = seconds * (audioBitrate / 1000.0 / 8.0 + videoBitrate / 1000.0 / 8.0) / 1000.0;
    // The "0.00" pattern: a point and no digit grouping, beside the size column that the probe writes so.
    return QString::number(mb, 'f', 2) + QStringLiteral(" MB");
}

// A clip that ends before it starts counts as length 0, so no negative length reaches the size and
// duration texts.
int64_t convertedLength(const TTree& job) {
    return job.ClipOn ? std::max<int64_t>(0, job.ClipEnd - job.ClipStart) : job.Duration;
}

QString megabytesText(int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 2) + QStringLiteral(" MB");
}

QString sizeLimitCaption(int64_t bytes) {
    return QStringLiteral("Size limit = ") + megabytesText(bytes);
}

// The prefix must stay the same as in sizeLimitCaption. If they differed, prepareRemove would take
// the row for a crop row and switch cropping off instead.
bool isSizeLimitRow(const TTree& row) {
    return row.Caption.startsWith(QLatin1String("Size limit = "));
}

// Returns 0 for a job without length, before any budget is computed. A job with sound counts at
// least one track, at 128000 bits per second when it has no audio rate yet.
int64_t smallestSizeLimit(const TTree& job) {
    media::SizeBudgetInput in;
    in.duration = convertedLength(job);
    if (in.duration <= 0)
        return 0;
    const int tracks = job.HasAudio ? std::max(1, estimatedAudioTracks(job)) : 0;
    in.audioBitRate = tracks * (job.Audio_Bitrate > 0 ? job.Audio_Bitrate : 128000);
    // 44100 / 1024 is about 43 packets a second for each track, so two tracks give about 86.
    in.audioPackets = tracks * 44100.0 / 1024;
    in.video = !soundOnlyOutput(job);
    if (job.Frame_Rate > 0)
        in.frameRate = job.Frame_Rate;
    const QString ext = job.Extension.toLower();
    // The listed extensions are mapped to a container name; others pass without their dot, so
    // ".mp4" becomes "mp4".
    in.container = ext == QLatin1String(".mkv")    ? "matroska"
                   : ext == QLatin1String(".ts")   ? "mpegts"
                   : ext == QLatin1String(".mpg")  ? "mpeg"
                   : ext == QLatin1String(".wmv")  ? "asf"
                   : ext == QLatin1String(".webm") ? "webm"
                                                   : ext.mid(1).toStdString();
    return media::sizeBudget(in).smallest;
}

bool qualityEstimated(const TTree& job) {
    // A size limit sets the bit rate itself.
    return job.Quality > 0 && job.Width + job.Height != 0 && job.SizeLimit <= 0;
}

int64_t guessedQualityBitrate(const TTree& job) {
    int64_t width = job.Width, height = job.Height;
    if (width <= 0 || height <= 0) {
        width = job.CropOn ? job.CropRight - job.CropLeft : job.SourceWidth;
        height = job.CropOn ? job.CropBottom - job.CropTop : job.SourceHeight;
    }
    const double fps = job.Frame_Rate > 0        ? job.Frame_Rate
                       : job.SourceFrameRate > 0 ? job.SourceFrameRate
                                                 : 25.0;
    // About a tenth of a bit per pixel at 23 for everyday video, doubling every 6 steps towards 18.
    const double bitsPerPixel = 0.1 * std::exp2((23.0 - job.Quality) / 6.0);
    return static_cast<int64_t>(static_cast<double>(std::max<int64_t>(0, width * height)) * fps *
                                bitsPerPixel);
}

QString qualityEstimateText(const TTree& job, int64_t videoBitrate) {
    return estimatedSizeText(convertedLength(job), job.Audio_Bitrate * estimatedAudioTracks(job),
                             videoBitrate);
}

// The order matters: a size limit is the size itself, a quality gives only a guess, marked "~",
// and the set bit rates are used last. The audio rate is per track, so two tracks at 128000 count
// as 256000.
QString estimatedSizeOf(const TTree& job) {
    if (job.SizeLimit > 0)
        return megabytesText(job.SizeLimit);
    if (qualityEstimated(job))
        return QStringLiteral("~") + qualityEstimateText(job, guessedQualityBitrate(job));
    return estimatedSizeText(convertedLength(job), job.Audio_Bitrate * estimatedAudioTracks(job),
                             job.Video_Bitrate);
}

QString durationColumnText(const TTree& row) {
    if (!row.ClipOn)
        return row.DurationText;
    // The divisions drop fractions of a second: 3723500000 microseconds give 1 hour, 62 % 60 = 2
    // minutes and 3723 % 60 = 3 seconds, shown as "01:02:03".
    const int64_t us = convertedLength(row);
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(us / 3600000000),
                             static_cast<long long>(us / 60000000 % 60),
                             static_cast<long long>(us / 1000000 % 60));
}

bool applyProfileToJob(TTree& job, const TFormat& p, int32_t profileIndex) {
    // A profile with a width makes video, which a job without a picture cannot supply. The refusal
    // comes before the first assignment, so the job keeps the profile it had.
    if (!job.HasVideo && p.Width != 0)
        return false;
    job.ProfileIndex = profileIndex;
    job.ProfileName = p.Name;
    job.FormatTag = p.FormatTag;
    job.Extension = p.Extension;
    job.Width = p.Width;
    job.Height = p.Height;
    job.Video_Bitrate = p.Video_Bitrate;
    job.Quality = p.Quality;
    job.Frame_Rate = p.Frame_Rate;
    job.Sample_Rate = p.Sample_Rate;
    job.Audio_Bitrate = p.Audio_Bitrate;
    job.Channels = p.Channels;
    job.Interpolation = p.Interpolation;
    job.ResizeStyle = p.ResizeStyle;
    job.Zoom = p.Zoom;
    job.AudioEncoder = p.AudioEncoder;
    job.VideoEncoder = p.VideoEncoder;
    job.Norm = p.Norm;
    job.Formate = p.Formate;
    // A profile saved with normalized loudness brings it along; the others leave the job's choice.
    if (p.NormalizeLoudness) {
        job.NormalizeLoudness = true;
        // Back to the value makeJobRecord starts with, so a volume chosen earlier does not stay
        // beside normalized loudness.
        job.Volume = -1;
    }
    // Has to follow the copies above, because the size is computed from the new rates, dimensions
    // and quality. The job's own size limit is not part of the profile and still takes precedence.
    job.EstimatedSize = estimatedSizeOf(job);
    // This also replaces "Done", so a converted job that is given a profile again can be converted
    // again.
    job.State = QStringLiteral("Ready");
    return true;
}

// The masks are searched as one string for the extension with its dot. They are lower case, hence
// toLower(): "Movie.MKV" is looked up as ".mkv". Only the last dot counts, so "a.mkv.txt" is
// looked up as ".txt" and refused.
bool folderEntryQualifies(const QString& fileName) {
    static const QString masks = QStringLiteral(
        "*.avi*.avm*.avs|*.mpg*.mpeg*.m1v*.mp2*.dat|*.wmv*.wm*.asf|*.vob|*.dvr-ms|*.rm*.rmvb|*.flv|*.mov|"
        "*.mp4*.3gp*.mkv*.ogm*.ts*.tp*.ifo*.nsv*.mp3*.aac*.wav*.wma*.cda*.flac*.m4a*.mid*.mka*.mp2*.mpa*.mpc*"
        ".ape*.ofr*.ogg*.ra*.wv*.tta*.ac3*.dts");
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return masks.contains(fileName.mid(dot).toLower());
}

QStringList addFilesFilters() {
    const char* const filters[][2] = {
        {"AVI", "*.avi *.avm *.avs"},
        {"MPEG", "*.mpg *.mpeg *.m1v *.mp2 *.DAT"},
        {"Windows Media", "*.wmv *.wm *.asf"},
        {"DVD", "*.vob"},
        {"MicroSoft TV", "*.dvr-ms"},
        {"RealMedia", "*.rm *.rmvb"},
        {"Flash Video", "*.flv *.swf"},
        {"QuickTime", "*.mov"},
        {"Other Video Media", "*.mp4 *.3gp *.mkv *.ogm *.ts *.tp *.ifo *.nsv"},
        {"All Video Media ", "*.AVI *.AVM *.ASF *.WMV *.AVS *.FLV *.SWF *.MKV *.MOV *.3GP *.MP4 *.MPG *.MPEG "
                             "*.DAT *.OGM *.VOB *.RM "
                             "*.RMVB *.TS *.TP *.IFO *.NSV"},
    };
    QStringList out;
    // The patterns appear twice: once as readable text and once in parentheses, where Qt's file
    // dialogs read them. Passing both arguments to one arg() call fills both places of %2.
    for (const auto& f : filters)
        out << QStringLiteral("%1 %2 (%2)").arg(QLatin1String(f[0]), QLatin1String(f[1]));
    return out;
}

CommandState commandState(const JobTree& tree, const JobNode* firstSelected, bool anySelected) {
    CommandState s;
    s.listCommands = tree.topLevelCount() > 0;
    if (anySelected && firstSelected) {
        s.selection = true;
        // The cast is needed because job() is called on a const node; the record is only read. A
        // selected feature row is judged by the job it belongs to.
        const TTree& job = const_cast<JobNode*>(firstSelected)->job()->rec;
        s.effect = job.HasVideo && !job.Merged;
        s.crop = job.HasVideo && !job.Merged;
        s.clip = !job.Merged;
        s.tracks =
            !job.Merged && std::any_of(job.SourceTracks.begin(), job.SourceTracks.end(), [](const auto& t) {
                return t.Kind == media::TrackKind::Audio || t.Kind == media::TrackKind::Subtitle;
            });
    }
    // One checked row is enough, even one that convertible() would turn down; skipReason can then
    // say why it is left out.
    for (int i = 0; i < tree.topLevelCount(); ++i)
        if (tree.topLevel(i)->check == Qt::Checked)
            s.run = true;
    return s;
}

void clearTrackChoice(TTree& job) {
    job.TracksOn = false;
    job.AudioTracks.clear();
    job.SubtitleTracks.clear();
    job.BurnSubtitle = -1;
    job.NoChapters = false;
    job.NoTags = false;
}

// The off state is copied too, so `to` loses its own choice when `from` has none. takeEdits
// behaves differently there.
void copyTrackChoice(const TTree& from, TTree& to) {
    to.TracksOn = from.TracksOn;
    to.AudioTracks = from.AudioTracks;
    to.SubtitleTracks = from.SubtitleTracks;
    to.BurnSubtitle = from.BurnSubtitle;
    to.NoChapters = from.NoChapters;
    to.NoTags = from.NoTags;
}

// Each edit moves as a whole block and only when it is on in `from`; one that is off there leaves
// the edit in `to` alone. The size limit, the track choice and EstimatedSize are not touched,
// although a taken clip changes the length the estimate is computed from.
void takeEdits(const TTree& from, TTree& to) {
    if (from.ClipOn) {
        to.ClipOn = true;
        to.ClipStart = from.ClipStart;
        to.ClipEnd = from.ClipEnd;
    }
    if (from.CropOn) {
        to.CropOn = true;
        to.CropPrevLeft = from.CropPrevLeft;
        to.CropPrevRight = from.CropPrevRight;
        to.CropPrevTop = from.CropPrevTop;
        to.CropPrevBottom = from.CropPrevBottom;
        to.CropViewLeft = from.CropViewLeft;
        to.CropViewRight = from.CropViewRight;
        to.CropViewTop = from.CropViewTop;
        to.CropViewBottom = from.CropViewBottom;
        to.CropScaleX = from.CropScaleX;
        to.CropScaleY = from.CropScaleY;
        to.CropLeft = from.CropLeft;
        to.CropRight = from.CropRight;
        to.CropTop = from.CropTop;
        to.CropBottom = from.CropBottom;
    }
    if (from.EffectOn) {
        to.EffectOn = true;
        to.EffectWholeFrame = from.EffectWholeFrame;
        to.EffectScaleX = from.EffectScaleX;
        to.EffectScaleY = from.EffectScaleY;
        to.EffectLeft = from.EffectLeft;
        to.EffectTop = from.EffectTop;
        to.EffectRight = from.EffectRight;
        to.EffectBottom = from.EffectBottom;
        to.EffectViewLeft = from.EffectViewLeft;
        to.EffectViewTop = from.EffectViewTop;
        to.EffectViewRight = from.EffectViewRight;
        to.EffectViewBottom = from.EffectViewBottom;
        to.Brightness = from.Brightness;
        to.Mosaic = from.Mosaic;
        to.Contrast = from.Contrast;
        to.Saturation = from.Saturation;
        to.Blur = from.Blur;
        to.Sharpen = from.Sharpen;
        to.Emboss = from.Emboss;
        to.Noise = from.Noise;
        to.OldFilm = from.OldFilm;
        to.Red = from.Red;
        to.Green = from.Green;
        to.Blue = from.Blue;
    }
}

// The size limit counts here even though takeEdits does not copy it; a track choice does not
// count.
bool carriesEdits(const TTree& job) {
    return job.ClipOn || job.CropOn || job.EffectOn || job.SizeLimit > 0;
}

// Without a profile there are no output settings to compute from, so the size stays "---".
void refreshEstimatedSize(TTree& job) {
    if (job.ProfileName == QLatin1String("---"))
        return;
    job.EstimatedSize = estimatedSizeOf(job);
}

// The first pass only checks, so a refusal leaves both the records and `removable` unchanged. The
// second switches off the features whose rows go, and the last picks the rows to take out of the
// tree, which is left to the caller.
bool prepareRemove(const std::vector<JobNode*>& selected, std::vector<JobNode*>* removable) {
    std::vector<JobNode*> keep;
    for (JobNode* n : selected) {
        const int level = n->level();
        if (level >= 2)
            continue;
        // Such a row may go only while its parent has at least 3 children; with 2, a single one
        // would remain. One refused row refuses the whole removal.
        if (level == 1 && !n->isFeatureRow() && n->parent->children.size() < 3)
            return false;
        keep.push_back(n);
    }
    for (JobNode* n : keep) {
        // The row only displays a feature, so the setting in its job's record must be cleared as
        // well. The captions tell which one; whatever matches none of them is treated as the crop
        // row.
        if (n->isFeatureRow()) {
            TTree& job = n->job()->rec;
            if (n->rec.Caption == QLatin1String("Effect"))
                job.EffectOn = false;
            else if (n->rec.Caption == QLatin1String("Clip"))
                job.ClipOn = false;
            else if (n->rec.Caption == QLatin1String("Tracks"))
                clearTrackChoice(job);
            else if (isSizeLimitRow(n->rec))
                job.SizeLimit = 0;
            else
                job.CropOn = false;
            // The kept audio tracks, the clip and the size limit count in the size.
            refreshEstimatedSize(job);
        }
    }
    // A row whose job is removed too goes with it.
    removable->clear();
    // If a job and its "Clip" row are both selected, only the job is returned. Listing the row as
    // well would leave the caller with a node that may be gone once its job is removed.
    for (JobNode* n : keep) {
        bool ancestorRemoved = false;
        for (JobNode* a = n->parent; a; a = a->parent)
            ancestorRemoved = ancestorRemoved || std::find(keep.begin(), keep.end(), a) != keep.end();
        if (!ancestorRemoved)
            removable->push_back(n);
    }
    return true;
}

// Compares the check mark, the profile name and the state; skipReason tests the same three, so a
// job that passes here gets an empty reason there.
bool convertible(const JobNode& job) {
    return job.check == Qt::Checked && job.rec.ProfileName != QLatin1String("---") &&
           job.rec.State != QLatin1String("Done");
}

QString skipReason(const JobNode& job) {
    if (job.check != Qt::Checked)
        return {};
    // Tested before the profile, since a finished job still has its profile name and would
    // otherwise get no reason.
    if (job.rec.State == QLatin1String("Done"))
        return QStringLiteral("converted already");
    if (job.rec.ProfileName != QLatin1String("---"))
        return {};
    // applyProfileToJob refuses video profiles for such a job, which leaves it at "---"; the text
    // names that cause rather than a missing choice.
    if (!job.rec.Merged && !job.rec.HasVideo)
        return QStringLiteral(
            "it has sound only and the profile makes video; choose an audio profile for it");
    return QStringLiteral("no output profile chosen for it");
}

// Keeps the line short: five names give the first three, then " and 2 more"; three or fewer are
// listed in full.
QString skippedSummary(const QString& lead, const QStringList& names) {
    constexpr qsizetype shown = 3;
    QString text = lead + QStringLiteral(" (see Log): ") + names.mid(0, shown).join(QStringLiteral(", "));
    if (names.size() > shown)
        text += QStringLiteral(" and %1 more").arg(names.size() - shown);
    return text;
}

// With a failure both counts are given, even when nothing was converted. Only exactly 1 takes the
// singular, so 0 reads "0 files converted".
QString runEndSummary(int converted, int failed) {
    if (failed > 0)
        return QStringLiteral("%1 converted, %2 failed").arg(converted).arg(failed);
    return converted == 1 ? QStringLiteral("1 file converted")
                          : QStringLiteral("%1 files converted").arg(converted);
}

} // namespace jobs
