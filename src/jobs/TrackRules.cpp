#include "jobs/TrackRules.h"

#include "jobs/OptionsBuilder.h"
#include "media/Tracks.h"

#include <QRegularExpression>

#include <algorithm>

namespace jobs {

namespace {

using media::TrackInfo;
using media::TrackKind;

// What the muxer queries need to know of the job's output.
struct Output {
    std::string format;
    // A file name with the output's ending; the queries look at nothing else of it.
    std::string path;
    bool picture = false;
    bool severalAudio = false;
};

// Profiles for a player, a phone or a console, whose players may take a second audio track for the first or
// refuse the file. A user profile is known by the name it was given.
bool deviceProfile(const TTree& job) {
    static const QRegularExpression devices(
        QStringLiteral(
            "\\b(iPod|iPhone|iPad|Apple TV|PSP|PS3|Xbox|Zune|Android|HTC|T-Mobile|myTouch|Motorola|Droid|"
            "Nexus|Galaxy|Dell Streak|TouchPad|BlackBerry|Nokia|Phone|Tablet|Archos|iRiver|Walkman|"
            "Creative Zen|NDS|Palm|Pocket PC|YouTube)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return devices.match(job.ProfileName).hasMatch() || job.FormatTag == QLatin1String("PS3 ");
}

Output outputOf(const TTree& job) {
    const OutputContainer c = outputContainer(job);
    Output o;
    o.format = c.format;
    o.path = "output" + c.extension.toStdString();
    o.picture = job.HasVideo && !soundOnlyOutput(job);
    o.severalAudio = holdsSeveralAudioTracks(job);
    return o;
}

const TrackInfo* findTrack(const TTree& job, int index, TrackKind kind) {
    for (const TrackInfo& t : job.SourceTracks)
        if (t.Index == index && t.Kind == kind)
            return &t;
    return nullptr;
}

// Subtitles go with a picture; sound-only outputs carry none.
bool carriesSubtitle(const Output& o, const TrackInfo& t) {
    return o.picture && !media::SubtitleTarget(o.format, o.path, t.Codec, t.TextSubtitle).empty();
}

bool keepsCoverArt(const TTree& job, const Output& o) {
    if (!soundOnlyOutput(job))
        return false;
    for (const TrackInfo& t : job.SourceTracks)
        if (t.Kind == TrackKind::CoverArt && media::ContainerTakesCoverArt(o.format, o.path, t.Codec))
            return true;
    return false;
}

// The file's own tags, or a language or title on a track the output keeps.
bool hasTagsToKeep(const TTree& job, const TrackChoice& c) {
    if (job.SourceHasTags)
        return true;
    auto labelled = [&](const std::vector<int>& indexes, TrackKind kind) {
        return std::any_of(indexes.begin(), indexes.end(), [&](int index) {
            const TrackInfo* t = findTrack(job, index, kind);
            return t && (!t->Language.empty() || !t->Title.empty());
        });
    };
    return labelled(c.audio, TrackKind::Audio) || labelled(c.subtitles, TrackKind::Subtitle);
}

// Nothing is known of the source: the output is made as before tracks could be chosen.
TrackChoice unknownSource() {
    TrackChoice c;
    c.chapters = c.tags = false;
    return c;
}

} // namespace

bool holdsSeveralAudioTracks(const TTree& job) {
    if (soundOnlyOutput(job))
        return false;
    const OutputContainer c = outputContainer(job);
    // A muxer of its own is a device's (PSP).
    if (!c.format.empty())
        return false;
    static const QStringList several = {QStringLiteral(".mkv"),  QStringLiteral(".mp4"),
                                        QStringLiteral(".mov"),  QStringLiteral(".m4v"),
                                        QStringLiteral(".webm"), QStringLiteral(".ts")};
    return several.contains(c.extension) && !deviceProfile(job);
}

TrackChoice defaultTracks(const TTree& job) {
    if (job.SourceTracks.empty())
        return unknownSource();
    const Output o = outputOf(job);
    TrackChoice c;
    // Players start with the first track: the source's default-flagged one, else its first.
    std::vector<int> audio;
    int lead = -1;
    for (const TrackInfo& t : job.SourceTracks) {
        if (t.Kind != TrackKind::Audio)
            continue;
        audio.push_back(t.Index);
        if (lead < 0 && t.Default)
            lead = t.Index;
    }
    if (!audio.empty()) {
        if (lead < 0)
            lead = audio.front();
        c.audio.push_back(lead);
        if (o.severalAudio)
            for (int index : audio)
                if (index != lead)
                    c.audio.push_back(index);
    }
    for (const TrackInfo& t : job.SourceTracks)
        if (t.Kind == TrackKind::Subtitle && carriesSubtitle(o, t))
            c.subtitles.push_back(t.Index);
    c.chapters = !job.SourceChapters.empty();
    c.tags = hasTagsToKeep(job, c);
    c.coverArt = keepsCoverArt(job, o);
    return c;
}

TrackChoice effectiveTracks(const TTree& job) {
    if (!job.TracksOn || job.SourceTracks.empty())
        return defaultTracks(job);
    const Output o = outputOf(job);
    TrackChoice c;
    auto listed = [](const std::vector<int>& list, int index) {
        return std::find(list.begin(), list.end(), index) != list.end();
    };
    for (int32_t index : job.AudioTracks)
        if (findTrack(job, index, TrackKind::Audio) && !listed(c.audio, index))
            c.audio.push_back(index);
    if (!o.severalAudio && c.audio.size() > 1)
        c.audio.resize(1);
    for (int32_t index : job.SubtitleTracks) {
        const TrackInfo* t = findTrack(job, index, TrackKind::Subtitle);
        if (t && carriesSubtitle(o, *t) && !listed(c.subtitles, index))
            c.subtitles.push_back(index);
    }
    if (o.picture && findTrack(job, job.BurnSubtitle, TrackKind::Subtitle))
        c.burn = job.BurnSubtitle;
    c.chapters = !job.NoChapters && !job.SourceChapters.empty();
    c.tags = !job.NoTags && hasTagsToKeep(job, c);
    c.coverArt = keepsCoverArt(job, o);
    return c;
}

int estimatedAudioTracks(const TTree& job) {
    if (job.SourceTracks.empty())
        return 1;
    return static_cast<int>(effectiveTracks(job).audio.size());
}

} // namespace jobs
