/*
 * Turns a job's track choice into rows of the job tree and writes a choice into the job record.
 * applyTracks compares the choice with the job's defaults, clears or stores it, and rebuilds the
 * checked "Tracks" row, whose children come from choiceRowTexts. refreshTracksRow rebuilds only
 * those children from the stored choice, and fittedChoice adapts a choice to a job before it is
 * applied there. The row is found by its caption, so the text applyTracks writes and the one
 * tracksRow looks for must stay equal.
 */
#include "tracks/TrackRows.h"

#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/OptionsBuilder.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace tracks {

namespace {

// Matches the stored Index, which need not be the position in SourceTracks. The pointer leads into
// the job's own list and holds only while that list is unchanged.
const media::TrackInfo* findTrack(const TTree& job, int index) {
    for (const media::TrackInfo& t : job.SourceTracks)
        if (t.Index == index)
            return &t;
    return nullptr;
}

bool hasKind(const TTree& job, media::TrackKind kind) {
    for (const media::TrackInfo& t : job.SourceTracks)
        if (t.Kind == kind)
            return true;
    return false;
}

// "Audio 1: aac, eng, English"; a track the source no longer lists shows its number alone.
QString indexedText(const char* label, const TTree& job, int index) {
    const QString head = QStringLiteral("%1 %2").arg(QLatin1String(label)).arg(index);
    const media::TrackInfo* t = findTrack(job, index);
    return t ? head + QStringLiteral(": ") + trackText(*t) : head;
}

TTree row(const QString& caption) {
    TTree r;
    r.Caption = caption;
    return r;
}

} // namespace

QString trackText(const media::TrackInfo& track) {
    QStringList parts{QString::fromStdString(track.Codec)};
    if (!track.Language.empty())
        parts << QString::fromStdString(track.Language);
    if (!track.Title.empty())
        parts << QString::fromStdString(track.Title);
    return parts.join(QStringLiteral(", "));
}

bool hasTagsToKeep(const TTree& job) {
    return job.SourceHasTags ||
           std::any_of(job.SourceTracks.begin(), job.SourceTracks.end(), [](const media::TrackInfo& t) {
               return (t.Kind == media::TrackKind::Audio || t.Kind == media::TrackKind::Subtitle) &&
                      (!t.Language.empty() || !t.Title.empty());
           });
}

QStringList choiceRowTexts(const TTree& job, const jobs::TrackChoice& choice) {
    QStringList out;
    for (int index : choice.audio)
        out << indexedText("Audio", job, index);
    if (choice.audio.empty() && hasKind(job, media::TrackKind::Audio))
        out << QStringLiteral("No audio");
    for (int index : choice.subtitles)
        out << indexedText("Subtitle", job, index);
    // The value is a track index and -1 means none, so 0 counts as a real track.
    if (choice.burn >= 0)
        out << indexedText("Burn in", job, choice.burn);
    if (!choice.chapters && !job.SourceChapters.empty())
        out << QStringLiteral("No chapters");
    if (!choice.tags && hasTagsToKeep(job))
        out << QStringLiteral("No tags");
    return out;
}

bool sameTrackLayout(const TTree& a, const TTree& b) {
    using Place = std::tuple<int, media::TrackKind, bool>;
    // Lists are compared in order, so audio at index 1 in one source and at 2 in the other is a
    // mismatch. For audio the text flag is forced to false and cannot cause a difference.
    auto layout = [](const TTree& job) {
        std::vector<Place> places;
        for (const media::TrackInfo& t : job.SourceTracks)
            if (t.Kind == media::TrackKind::Audio || t.Kind == media::TrackKind::Subtitle)
                places.emplace_back(t.Index, t.Kind, t.Kind == media::TrackKind::Subtitle && t.TextSubtitle);
        return places;
    };
    return layout(a) == layout(b);
}

jobs::TrackChoice fittedChoice(const TTree& job, jobs::TrackChoice choice) {
    const jobs::TrackChoice defaults = jobs::defaultTracks(job);
    // The first in output order stays: {3, 1} becomes {3}. An empty list stays empty.
    if (choice.audio.size() > 1 && !jobs::holdsSeveralAudioTracks(job))
        choice.audio.resize(1);
    // The defaults hold every subtitle the output can carry.
    std::erase_if(choice.subtitles, [&](int index) {
        return std::find(defaults.subtitles.begin(), defaults.subtitles.end(), index) ==
               defaults.subtitles.end();
    });
    if (!job.HasVideo || jobs::soundOnlyOutput(job))
        choice.burn = -1;
    // A flag the source has no use for takes the default value, so that it cannot make applyTracks
    // see a choice of the job's own.
    if (job.SourceChapters.empty())
        choice.chapters = defaults.chapters;
    if (!hasTagsToKeep(job))
        choice.tags = defaults.tags;
    choice.coverArt = defaults.coverArt;
    return choice;
}

void refreshTracksRow(JobTree& tree, JobNode* job) {
    JobNode* feature = tracksRow(job);
    if (!feature)
        return;
    // What the choice gives, whether its row is checked or not.
    TTree chosen = job->rec;
    // Switched on in the copy only; an unchecked row leaves the job's record as it is.
    chosen.TracksOn = true;
    // Each removal shortens the list being read, so the last child is taken until none is left.
    while (!feature->children.empty())
        tree.removeNode(feature->children.back().get());
    for (const QString& text : choiceRowTexts(chosen, jobs::effectiveTracks(chosen)))
        tree.appendChild(feature, row(text), false);
}

JobNode* tracksRow(JobNode* job) {
    for (const auto& child : job->children)
        if (child->isFeatureRow() && child->rec.Caption == QLatin1String("Tracks"))
            return child.get();
    return nullptr;
}

JobNode* applyTracks(JobTree& tree, JobNode* job, const jobs::TrackChoice& choice) {
    TTree& rec = job->rec;
    // The old row goes before either branch: a default choice then ends without a row, and a
    // repeated one does not add a second.
    if (JobNode* old = tracksRow(job))
        tree.removeNode(old);
    JobNode* feature = nullptr;
    if (choice == jobs::defaultTracks(rec)) {
        jobs::clearTrackChoice(rec);
    } else {
        rec.AudioTracks = QList<int32_t>(choice.audio.begin(), choice.audio.end());
        rec.SubtitleTracks = QList<int32_t>(choice.subtitles.begin(), choice.subtitles.end());
        rec.BurnSubtitle = choice.burn;
        // The record holds these two the other way round: chapters kept is stored as NoChapters
        // false.
        rec.NoChapters = !choice.chapters;
        rec.NoTags = !choice.tags;
        rec.TracksOn = true;
        feature = tree.appendChild(job, row(QStringLiteral("Tracks")), true);
        tree.setChecked(feature, true);
        for (const QString& text : choiceRowTexts(rec, choice))
            tree.appendChild(feature, row(text), false);
    }
    // The size is worked out from the changed record, and before the row is reported as changed.
    jobs::refreshEstimatedSize(rec);
    tree.rowChanged(job);
    return feature;
}

} // namespace tracks
