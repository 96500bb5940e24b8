/*
 * Holds the editable track list of one job and turns it back into a track choice. The constructor
 * lays out one vector with the audio rows first and the subtitle rows after them, and audioRows_
 * marks the border that the other methods rely on. Edits go through setKept(), move() and
 * setBurn(), which refuse or ignore what the output cannot take. choice() then reads the kept rows
 * from top to bottom.
 */
#include "tracks/TrackPicker.h"

#include "jobs/OptionsBuilder.h"
#include "jobs/TTree.h"
#include "tracks/TrackRows.h"

#include <algorithm>

namespace tracks {

namespace {

// The block of one kind: the kept tracks in the choice's order, then the others in stream order.
std::vector<PickedTrack> block(const std::vector<media::TrackInfo>& source, media::TrackKind kind,
                               const std::vector<int>& kept) {
    std::vector<PickedTrack> rows;
    // An index that is repeated, of another kind or not in the source adds no row. With audio
    // streams 1, 2 and 3 and a choice of 3, 1, 3 the rows become 3, 1, 2, the last one not kept.
    for (int index : kept)
        for (const media::TrackInfo& t : source)
            if (t.Index == index && t.Kind == kind &&
                std::none_of(rows.begin(), rows.end(),
                             [&](const PickedTrack& r) { return r.track.Index == index; }))
                rows.push_back({t, true});
    for (const media::TrackInfo& t : source)
        if (t.Kind == kind && std::none_of(rows.begin(), rows.end(),
                                           [&](const PickedTrack& r) { return r.track.Index == t.Index; }))
            rows.push_back({t, false});
    return rows;
}

} // namespace

TrackPicker::TrackPicker(const TTree& job, const jobs::TrackChoice& choice) {
    rows_ = block(job.SourceTracks, media::TrackKind::Audio, choice.audio);
    audioRows_ = static_cast<int>(rows_.size());
    std::vector<PickedTrack> subtitles =
        block(job.SourceTracks, media::TrackKind::Subtitle, choice.subtitles);
    // The defaults hold every subtitle the output can carry.
    const std::vector<int> carried = jobs::defaultTracks(job).subtitles;
    for (PickedTrack& row : subtitles) {
        row.available = std::find(carried.begin(), carried.end(), row.track.Index) != carried.end();
        // A subtitle the output cannot carry loses its mark even if the choice had it, so choice()
        // will not list it as a track.
        row.kept = row.kept && row.available;
    }
    rows_.insert(rows_.end(), subtitles.begin(), subtitles.end());
    severalAudio_ = jobs::holdsSeveralAudioTracks(job);
    picture_ = job.HasVideo && !jobs::soundOnlyOutput(job);
    hasChapters_ = !job.SourceChapters.empty();
    hasTags_ = hasTagsToKeep(job);
    chapters_ = choice.chapters;
    tags_ = choice.tags;
    coverArt_ = choice.coverArt;
    // Comes last because setBurn() reads picture_, audioRows_ and the finished rows.
    setBurn(choice.burn);
}

bool TrackPicker::setKept(int row, bool kept) {
    if (row < 0 || row >= rowCount())
        return false;
    // Asking for the state a row already has succeeds before the refusals below are tried.
    if (rows_[size_t(row)].kept == kept)
        return true;
    if (kept && !rows_[size_t(row)].available)
        return false;
    if (isAudio(row) && !kept && !picture_) {
        // The row being dropped is itself still counted, so a count of 1 means it is the last one.
        const auto keptAudio = std::count_if(rows_.begin(), rows_.begin() + audioRows_,
                                             [](const PickedTrack& r) { return r.kept; });
        if (keptAudio <= 1)
            return false;
    }
    // Clearing the whole audio block first leaves just the row set below: with row 0 kept, keeping
    // row 2 drops row 0.
    if (isAudio(row) && kept && !severalAudio_)
        for (int i = 0; i < audioRows_; ++i)
            rows_[size_t(i)].kept = false;
    rows_[size_t(row)].kept = kept;
    return true;
}

bool TrackPicker::unavailableSubtitles() const {
    return std::any_of(rows_.begin() + audioRows_, rows_.end(),
                       [](const PickedTrack& r) { return !r.available; });
}

bool TrackPicker::canMove(int row, bool up) const {
    const int other = up ? row - 1 : row + 1;
    if (row < 0 || row >= rowCount() || other < 0 || other >= rowCount())
        return false;
    // Both rows are in range here, so differing answers mean the move would cross from one block
    // into the other.
    return isAudio(row) == isAudio(other);
}

int TrackPicker::move(int row, bool up) {
    if (!canMove(row, up))
        return row;
    const int other = up ? row - 1 : row + 1;
    std::swap(rows_[size_t(row)], rows_[size_t(other)]);
    return other;
}

void TrackPicker::setBurn(int streamIndex) {
    burn_ = -1;
    if (!picture_)
        return;
    // Availability is not asked for: a subtitle that cannot be a track may still be drawn into the
    // picture.
    for (int i = audioRows_; i < rowCount(); ++i)
        if (rows_[size_t(i)].track.Index == streamIndex)
            burn_ = streamIndex;
}

jobs::TrackChoice TrackPicker::choice() const {
    jobs::TrackChoice c;
    for (int i = 0; i < rowCount(); ++i)
        if (rows_[size_t(i)].kept)
            (isAudio(i) ? c.audio : c.subtitles).push_back(rows_[size_t(i)].track.Index);
    c.burn = burn_;
    c.chapters = chapters_;
    c.tags = tags_;
    c.coverArt = coverArt_;
    return c;
}

} // namespace tracks
