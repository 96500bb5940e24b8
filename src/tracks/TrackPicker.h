#pragma once

#include "jobs/TrackRules.h"
#include "media/Tracks.h"

#include <vector>

struct TTree;

namespace tracks {

// One row of the tracks window: a source track and whether the output keeps it.
struct PickedTrack {
    media::TrackInfo track;
    bool kept = false;
    // The output can carry it as a track (a subtitle the container cannot hold may still be burned in).
    bool available = true;

    bool operator==(const PickedTrack&) const = default;
};

// What the tracks window edits for one job: its audio and subtitle tracks in a list (the audio block first),
// where each block's kept rows, top to bottom, are that kind's output order; which subtitle is burned in; and
// whether chapters and tags stay.
class TrackPicker {
public:
    TrackPicker() = default;
    // The job's source tracks with the choice: each block lists the kept tracks in output order, then the
    // others in stream order.
    TrackPicker(const TTree& job, const jobs::TrackChoice& choice);

    const std::vector<PickedTrack>& rows() const { return rows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // Rows of the audio block: 0 up to this.
    int audioRows() const { return audioRows_; }
    bool isAudio(int row) const { return row >= 0 && row < audioRows_; }

    // The output takes more than one audio track. While not, keeping an audio track drops the one kept.
    bool severalAudio() const { return severalAudio_; }
    // The output carries a picture, so a subtitle can be burned into it. Without one it is sound alone, and
    // the last kept audio track of the source stays.
    bool picture() const { return picture_; }
    // Some subtitle of the source cannot be a track of the output.
    bool unavailableSubtitles() const;
    bool hasChapters() const { return hasChapters_; }
    // The source has tags of its own, or a language or title on a track.
    bool hasTags() const { return hasTags_; }

    // Keeps or drops a row's track; false when the rules above refuse, or the track is not available, and
    // nothing changed.
    bool setKept(int row, bool kept);
    // A row moves within its own block only.
    bool canMove(int row, bool up) const;
    // Moves the row one place up or down within its block; returns its new row (the same when it cannot).
    int move(int row, bool up);

    // The stream index of the subtitle drawn into the picture, or -1; any other index counts as -1.
    int burn() const { return burn_; }
    void setBurn(int streamIndex);
    bool chapters() const { return chapters_; }
    void setChapters(bool keep) { chapters_ = keep; }
    bool tags() const { return tags_; }
    void setTags(bool keep) { tags_ = keep; }

    // The choice as it stands; the cover picture as the choice the picker was made from had it.
    jobs::TrackChoice choice() const;

private:
    std::vector<PickedTrack> rows_;
    int audioRows_ = 0;
    bool severalAudio_ = true;
    bool picture_ = true;
    bool hasChapters_ = false;
    bool hasTags_ = false;
    int burn_ = -1;
    bool chapters_ = true;
    bool tags_ = true;
    bool coverArt_ = false;
};

} // namespace tracks
