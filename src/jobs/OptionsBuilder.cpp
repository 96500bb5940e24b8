/*
 * Turns a job record and the settings of a run into the options for reading the source and for
 * writing the output. BuildOutputOptions copies the record's plain values first, maps the encoder
 * names, lets the container rules override both, and then works out crop, padding, path, clip and
 * tracks. Later steps overwrite earlier ones, so their order is part of the result. The clip's
 * start is split between the two builders, which therefore need the same accuracy setting for one
 * job. outputContainer repeats the order of the container rules and has to change together with
 * them.
 */
#include "jobs/OptionsBuilder.h"

#include "jobs/TrackRules.h"
#include "media/OutputFiles.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace jobs {

namespace {

std::string s(const QString& q) {
    return settings::fileNameStd(q);
}

// Nearest integer, halves to the even neighbour.
int roundEven(double v) {
    // Halves go to the even neighbour under the default floating-point rounding mode: 2.5 gives 2
    // and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

// Fifteen significant digits with a point whatever the locale, and no trailing zeros: 25 gives
// "25", 16/9 gives "1.77777777777778".
QString decimalText(double v) {
    return QString::number(v, 'g', 15);
}

// Names without a rule pass through in lower case. "default" and an empty name both leave the
// result empty, so no encoder is named.
MappedEncoders mapEncoderNames(const QString& videoEncoder, const QString& audioEncoder) {
    MappedEncoders m;
    const QString v = videoEncoder.toLower();
    if (v == QLatin1String("divx")) {
        m.video = QStringLiteral("mpeg4");
        m.fourcc = QStringLiteral("DIVX");
    } else if (v == QLatin1String("xvid")) {
        m.video = QStringLiteral("libxvid");
    } else if (v == QLatin1String("wmv3")) {
        m.video = QStringLiteral("wmv2");
    } else if (v == QLatin1String("x264") || v == QLatin1String("h264")) {
        m.video = QStringLiteral("libx264");
        m.preset = QStringLiteral("libx264-default");
    } else if (v != QLatin1String("default")) {
        m.video = v;
    }
    const QString a = audioEncoder.toLower();
    if (a == QLatin1String("aac"))
        m.audio = QStringLiteral("libfaac");
    else if (a == QLatin1String("mp3"))
        m.audio = QStringLiteral("libmp3lame");
    else if (a == QLatin1String("mp2a"))
        m.audio = QStringLiteral("mp2");
    else if (a == QLatin1String("wma7"))
        m.audio = QStringLiteral("wmav2");
    else if (a != QLatin1String("default"))
        m.audio = a;
    return m;
}

// An empty name means that the profile leaves the choice open; the container rules test for just
// that. The comparison with "Default" is exact and comes before the lower-casing.
EncoderNames normalisedEncoderNames(const TTree& job) {
    auto normalised = [](const QString& name) {
        return name == QLatin1String("Default") ? QString() : name.toLower();
    };
    return {normalised(job.VideoEncoder), normalised(job.AudioEncoder)};
}

// The clip's start is set either here or in BuildOutputOptions, under exactly opposite conditions;
// set in both, it would be skipped twice.
media::TInputOptions BuildInputOptions(const TTree& job, bool clipAccuracy) {
    media::TInputOptions in;
    in.InputPath = s(job.FileName);
    // The suffix comes without its dot. The test for an empty one below is needed because every
    // string contains the empty string, and a file without an extension would lose its video.
    const QString ext = QFileInfo(job.FileName).suffix().toLower();
    // Audio files may carry a cover picture that must not become a video stream.
    if (!ext.isEmpty() && QStringLiteral("aac ac3 mp2 mp3 wav wma mka au aiff flac").contains(ext))
        in.ExtraOptionsText = "vn=1";
    // Subtitles drawn into the picture need the source's own time line: such a clip is cut on the output.
    if (job.ClipOn && !clipAccuracy && effectiveTracks(job).burn < 0)
        in.SeekStart = job.ClipStart;
    return in;
}

OutputContainer outputContainer(const TTree& job) {
    const QString ext = job.Extension.toLower();
    // Unless a rule says otherwise the format stays empty and the extension is the job's own in
    // lower case.
    OutputContainer c{{}, ext};
    // The first rule that matches applies, in the order of the container rules of BuildOutputOptions.
    if (ext == QLatin1String(".flv") || ext == QLatin1String(".swf") || ext == QLatin1String(".ogg"))
        return c;
    if (job.ProfileName.contains(QLatin1String("PSP")) || job.ProfileName.contains(QLatin1String("PS3"))) {
        c.format = "psp";
    } else if (ext == QLatin1String(".mp4") && normalisedEncoderNames(job).video.isEmpty()) {
        // The tag has four characters, the last a blank, and must match exactly.
        if (job.FormatTag == QLatin1String("PS3 "))
            c.format = "psp";
    } else if (ext == QLatin1String(".rm10")) {
        // This text is appended whole after the base name, so "Movie" becomes
        // "Movie_(new)_rv10.rm".
        c.extension = QStringLiteral("_rv10.rm");
    } else if (ext == QLatin1String(".rm20")) {
        c.extension = QStringLiteral("_rv20.rm");
    }
    return c;
}

// The sum is zero only when both sizes are, as long as neither is negative. These are the two
// cases for which BuildOutputOptions sets NoVideo.
bool soundOnlyOutput(const TTree& job) {
    return job.Width + job.Height == 0 || job.Extension.toLower() == QLatin1String(".wma");
}

QString freeOutputPath(const QString& folder, const QString& base, const QString& ext) {
    // Tries "Movie_(new).avi", then "Movie_(new_1).avi", "Movie_(new_2).avi" and so on. The number
    // is filled in before the base name is joined on, so a "%1" in a file name stays as it is.
    QString path = folder + base + QStringLiteral("_(new)") + ext;
    // Names of queued outputs are taken too, though nothing is written under them yet.
    for (int n = 1; media::outputNameTaken(s(path)); ++n)
        path = folder + base + QStringLiteral("_(new_%1)").arg(n) + ext;
    return path;
}

std::optional<OutputRecord> BuildOutputOptions(const TTree& job, const BuildSettings& settings) {
    // Callers must test the result: a job with the profile name "---" or the state "Done" yields
    // no options.
    if (job.ProfileName == QLatin1String("---") || job.State == QLatin1String("Done"))
        return std::nullopt;

    OutputRecord record;
    media::TOutputOptions& out = record.options;
    out.JoinInputs = settings.joinInputs;
    out.JobTag = job.JobID;
    const OutputContainer container = outputContainer(job);
    out.ContainerFormat = container.format;
    const QString ext = job.Extension.toLower();

    // A value outside its range leaves the option at its default. Volume is different: only -1
    // means unset, and 0 is passed on.
    if (job.Norm >= 0 && job.Norm <= 2)
        out.TvNorm = job.Norm;
    if (job.Channels > 0)
        out.AudioChannelCount = job.Channels;
    if (job.Volume != -1)
        out.AudioVolume = job.Volume;
    if (job.Sample_Rate > 0)
        out.AudioSampleRate = static_cast<int32_t>(job.Sample_Rate);
    if (job.Width > 0 && job.Height > 0)
        out.FrameSizeText = s(QStringLiteral("%1x%2").arg(job.Width).arg(job.Height));
    if (job.Frame_Rate > 0)
        out.FrameRateText = s(decimalText(job.Frame_Rate));
    // A negative rate asks for the source's own frame timing; zero sets neither a rate nor this
    // flag.
    out.KeepFrameTiming = job.Frame_Rate < 0;
    if (!job.AspectRatio.isEmpty() && job.AspectRatio != QLatin1String("Auto"))
        out.AspectText = s(job.AspectRatio);
    // A size limit sets the bit rate from the size instead.
    if (job.Quality > 0 && job.SizeLimit <= 0)
        out.VideoQuality = job.Quality;
    else if (job.Video_Bitrate > 0)
        out.VideoBitRate = static_cast<int32_t>(job.Video_Bitrate);
    if (job.Audio_Bitrate > 0)
        out.AudioBitRate = static_cast<int32_t>(job.Audio_Bitrate);
    out.SizeLimit = std::max<int64_t>(0, job.SizeLimit);
    out.NormalizeLoudness = job.NormalizeLoudness;

    record.encoders = normalisedEncoderNames(job);
    const QString& videoEncoder = record.encoders.video;
    const QString& audioEncoder = record.encoders.audio;

    // Mapping comes before the container rules because they replace some of the mapped names. They
    // test the normalised names, which still show whether the profile chose an encoder.
    const MappedEncoders m = mapEncoderNames(videoEncoder, audioEncoder);
    out.VideoEncoderName = s(m.video);
    out.VideoPresetName = s(m.preset);
    out.VideoFourCC = s(m.fourcc);
    out.AudioEncoderName = s(m.audio);

    // Container rules: the first that matches applies.
    if (ext == QLatin1String(".flv") || ext == QLatin1String(".swf")) {
        // Any other rate is replaced: 48000 becomes 22050, while 44100 stays.
        if (out.AudioSampleRate != 11025 && out.AudioSampleRate != 22050 && out.AudioSampleRate != 44100)
            out.AudioSampleRate = 22050;
    } else if (ext == QLatin1String(".ogg")) {
    } else if (job.ProfileName.contains(QLatin1String("PSP")) ||
               job.ProfileName.contains(QLatin1String("PS3"))) {
        // The "psp" muxer (outputContainer) picks the codecs.
    } else if (ext == QLatin1String(".mp4") && videoEncoder.isEmpty()) {
        // PS3 profiles get the "psp" muxer (outputContainer).
    } else if (ext == QLatin1String(".rm10")) {
        out.VideoEncoderName = "rv10";
    } else if (ext == QLatin1String(".rm20")) {
        out.VideoEncoderName = "rv20";
    } else if (ext == QLatin1String(".mp4") && audioEncoder.isEmpty()) {
        // Reached only when a video encoder is named, as the earlier .mp4 rule has taken the jobs
        // without one.
        out.AudioEncoderName = "libfaac";
    } else if (ext == QLatin1String(".wmv")) {
        out.VideoEncoderName = videoEncoder.isEmpty() ? "wmv2" : s(videoEncoder);
        out.AudioEncoderName = audioEncoder.isEmpty() ? "wmav2" : s(audioEncoder);
    } else if (ext == QLatin1String(".mkv")) {
        // The picture is H.264 whatever encoder the profile names; the audio encoder stays as
        // mapped.
        out.VideoEncoderName = "libx264";
        out.VideoPresetName = "libx264-default";
    } else if (ext == QLatin1String(".wma")) {
        out.NoVideo = true;
        out.AudioEncoderName = "wmav2";
    } else if (ext == QLatin1String(".asf")) {
    } else if (ext == QLatin1String(".3gp") || ext == QLatin1String(".3g2")) {
        // H.263 allows only these picture sizes; anything else goes to MPEG-4 with AAC.
        static const char* const h263Sizes[] = {"128x96", "176x144", "352x288", "704x576", "1408x1152"};
        bool h263Size = false;
        // FrameSizeText still holds the profile's frame here; the fit further down may shrink it
        // later without changing this choice.
        for (const char* size : h263Sizes)
            h263Size = h263Size || out.FrameSizeText == size;
        // A 320x240 job is switched to MPEG-4 here, and the next test then passes it over. A
        // 176x144 job with another encoder keeps it and gets the mono sound at 8000 Hz below.
        if (out.VideoEncoderName != "mpeg4" && !h263Size) {
            out.VideoEncoderName = "mpeg4";
            out.AudioEncoderName = "libfaac";
            out.AudioBitRate = 128000;
            out.AudioSampleRate = 44100;
        }
        if (out.VideoEncoderName != "mpeg4") {
            out.AudioChannelCount = 1;
            out.AudioSampleRate = 8000;
            if (out.AudioBitRate > 12200)
                out.AudioBitRate = 12200;
        }
    } else if (ext == QLatin1String(".mpg")) {
        if (job.FormatTag.compare(QLatin1String("mpg1"), Qt::CaseInsensitive) == 0)
            out.VideoEncoderName = "mpeg1video";
        else if (job.FormatTag.compare(QLatin1String("mpg2"), Qt::CaseInsensitive) == 0)
            out.VideoEncoderName = "mpeg2video";
    }

    // The crop removes rows and columns at each edge; the fit below sees the cropped picture.
    int32_t sourceWidth = job.SourceWidth;
    int32_t sourceHeight = job.SourceHeight;
    if (job.CropOn) {
        // The record holds the crop as edge positions, while these options want the width of each
        // strip removed. For a 1080 line source with CropTop 140 and CropBottom 940, both croptop
        // and cropbottom are 140 and 800 lines remain.
        out.ExtraOptionsText =
            s(QStringLiteral("croptop=%1\r\ncropbottom=%2\r\ncropleft=%3\r\ncropright=%4\r\n")
                  .arg(job.CropTop)
                  .arg(job.SourceHeight - job.CropBottom)
                  .arg(job.CropLeft)
                  .arg(job.SourceWidth - job.CropRight));
        sourceWidth = job.CropRight - job.CropLeft;
        sourceHeight = job.CropBottom - job.CropTop;
    }

    if (job.Width + job.Height == 0) {
        out.NoVideo = true;
    } else if (job.AspectRatio.isEmpty() || job.AspectRatio == QLatin1String("Auto")) {
        // W and H start as the whole frame and shrink to the picture inside the bars. The aspect
        // text is taken before that, from the whole frame.
        int W = job.Width;
        int H = job.Height;
        if (H > 0)
            out.AspectText = s(decimalText(static_cast<double>(W) / H));
        // Without a known source shape there is nothing to fit: the picture fills the frame.
        if (sourceWidth > 0 && sourceHeight > 0 && W > 0 && H > 0) {
            const double r = static_cast<double>(sourceWidth) / sourceHeight;
            auto letterbox = [&](int h) {
                // Halving twice and doubling makes each bar even, rounded down. A 1920x800 source
                // in 640x480 needs 267 lines: 213 spare lines give bars of 106, and the picture
                // gets the remaining 268.
                const int p = 2 * ((H - h) / 2 / 2);
                out.PadTop = out.PadBottom = p;
                out.PadLeft = out.PadRight = 0;
                H -= 2 * p;
            };
            auto pillarbox = [&](int w) {
                const int p = 2 * ((W - w) / 2 / 2);
                out.PadLeft = out.PadRight = p;
                out.PadTop = out.PadBottom = 0;
                W -= 2 * p;
            };
            if (sourceWidth > sourceHeight) {
                // A wide source is tried at full width first. 1920x1080 in 640x480 needs 360 lines
                // and gets bars of 60 above and below. 640x480 in 1280x720 would need 960 lines,
                // too many, so it becomes 960 wide with bars of 160 at the sides.
                const int h = roundEven(W / r);
                if (h > H)
                    pillarbox(roundEven(H * r));
                else
                    letterbox(h);
            } else {
                // A square or upright source is tried at full height first: 1080x1920 in 1280x720
                // is 405 wide, which gives side bars of 436 and a picture of 408.
                const int w = roundEven(H * r);
                if (w > W)
                    letterbox(roundEven(W / r));
                else
                    pillarbox(w);
            }
        }
        out.PadColour = 0;
        // The size now means the picture without its bars: 640x360 and two bars of 60 make up the
        // 640x480 frame again.
        if (W > 0 && H > 0)
            out.FrameSizeText = s(QStringLiteral("%1x%2").arg(W).arg(H));
    }

    out.OutputExtension = s(container.extension);
    QString folder;
    QString base;
    if (job.Merged) {
        // A merged job writes under this fixed name in the merge folder, not in the user's output
        // folder.
        base = QStringLiteral("Merge_Temp");
        folder = settings::mergeFolder(settings.exeDir);
    } else {
        // A source's name loses its extension; a merged item's name is kept whole ("My.Trip").
        base = settings.mergeStage ? QFileInfo(job.OutputBaseName).fileName()
                                   : QFileInfo(job.OutputBaseName).completeBaseName();
        folder = settings.outputFolder;
        // freeOutputPath joins its parts without a separator, so the folder has to end in one.
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
    }
    out.OutputPath = s(freeOutputPath(folder, base, container.extension));

    const TrackChoice tracks = effectiveTracks(job);
    if (job.ClipOn) {
        if (settings.clipAccuracy || tracks.burn >= 0)
            out.SeekStart = job.ClipStart;
        // This is a length, not an end position, and it is needed whichever builder sets the
        // start: a clip from 10 s to 25 s gives 15 s.
        out.MaxDuration = job.ClipEnd - job.ClipStart;
    }
    // Subtitles are off unless a branch below turns them on. A job that neither joins pieces nor
    // lists source tracks leaves the other track options at their defaults.
    out.NoSubtitles = true;
    if (settings.joinInputs) {
        // The pieces carry the tracks chosen for each input already.
        out.AllTracks = true;
        out.NoSubtitles = false;
        out.KeepChapters = !job.NoChapters;
        out.KeepTags = !job.NoTags;
        // Cover art is kept only where the joined output has no picture of its own.
        out.KeepCoverArt = soundOnlyOutput(job);
    } else if (!job.SourceTracks.empty()) {
        // A source with one audio track at most keeps the converter's own pick, as before the choice existed.
        const auto audio =
            std::count_if(job.SourceTracks.begin(), job.SourceTracks.end(),
                          [](const media::TrackInfo& t) { return t.Kind == media::TrackKind::Audio; });
        // One track that is kept sets nothing. One track that is dropped passes an empty list,
        // since 0 differs from 1, and with two or more the list is always passed.
        if (audio > 1 || std::ssize(tracks.audio) != audio)
            out.AudioStreams = tracks.audio;
        if (!tracks.subtitles.empty()) {
            out.SubtitleStreams = tracks.subtitles;
            out.NoSubtitles = false;
        }
        out.BurnSubtitleStream = tracks.burn;
        out.KeepChapters = tracks.chapters;
        out.KeepTags = tracks.tags;
        out.KeepCoverArt = tracks.coverArt;
    }

    // Joined pieces are encoded already; the container rules above may have named encoders of their own.
    if (settings.joinInputs) {
        // This must stay after the container rules, which would otherwise put an encoder back in
        // place of "copy". The preset goes too, as nothing is encoded.
        out.VideoEncoderName = out.AudioEncoderName = "copy";
        out.VideoPresetName.clear();
    }

    if (settings.mergeStage) {
        // In the merge stage the aspect follows the frame size even when the record names a ratio,
        // and the frame hook stays off whatever EffectOn says.
        if (job.Width > 0 && job.Height > 0)
            out.AspectText = s(decimalText(static_cast<double>(job.Width) / job.Height));
        out.FrameHookOn = false;
    } else {
        out.FrameHookOn = job.EffectOn;
    }
    return record;
}

} // namespace jobs
