#pragma once

#include "jobs/TTree.h"

#include <vector>

namespace jobs {

// The tracks a job's output gets, by stream index of its source.
struct TrackChoice {
    // In output order; the first is the one players start with.
    std::vector<int> audio;
    // Kept as tracks.
    std::vector<int> subtitles;
    // Drawn into the picture; -1 for none.
    int burn = -1;
    bool chapters = true;
    bool tags = true;
    bool coverArt = false;

    bool operator==(const TrackChoice&) const = default;
};

// Whether the job's output (its profile's container, and the device it is for) takes more than one audio
// track.
bool holdsSeveralAudioTracks(const TTree& job);

// The choice a new job gets with its current profile: every audio track and every subtitle track the
// container can carry (or the source's default-flagged audio track, else its first, where it takes one),
// chapters and tags, and the cover picture for sound outputs that store one.
TrackChoice defaultTracks(const TTree& job);

// What the job's output gets: its own choice while TracksOn, else the defaults; tracks the container cannot
// hold are left out.
TrackChoice effectiveTracks(const TTree& job);

// How many audio tracks the job's output gets, as its estimated size counts them: 1 while its source's tracks
// are unknown.
int estimatedAudioTracks(const TTree& job);

} // namespace jobs
