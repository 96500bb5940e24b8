#pragma once

#include "jobs/TrackRules.h"
#include "media/Tracks.h"

#include <QString>
#include <QStringList>

class JobTree;
struct JobNode;
struct TTree;

namespace tracks {

// "aac, eng, English": the codec, then the language and the title where the track has them.
QString trackText(const media::TrackInfo& track);

// The source has tags to keep: its own, or a language or title on an audio or subtitle track.
bool hasTagsToKeep(const TTree& job);

// The detail rows of a job's "Tracks" row: "Audio 1: aac, eng, English" for each kept audio track in output
// order ("No audio" when the source has some and none is kept), "Subtitle 3: subrip, eng" for each kept
// subtitle track, "Burn in 3: subrip, eng", "No chapters" and "No tags" where the source has them.
QStringList choiceRowTexts(const TTree& job, const jobs::TrackChoice& choice);

// Whether one choice suits both jobs: their sources have audio and subtitle tracks at the same stream
// indexes, of the same kinds, with subtitles alike text or pictures. Codecs, languages and titles may
// differ, as between the episodes of a series.
bool sameTrackLayout(const TTree& a, const TTree& b);

// A choice made on a job of the same layout, fitted to this one's output: only the first audio track where
// it takes one, only subtitles it can carry, no burned subtitle without a picture, and the cover picture,
// and chapters and tags its source lacks, as its defaults have them.
jobs::TrackChoice fittedChoice(const TTree& job, jobs::TrackChoice choice);

// Stores the choice in the job. A choice equal to the job's defaults switches its own choice off and
// removes the "Tracks" row; any other is stored, switched on and shown as a checked "Tracks" row with its
// detail rows, in place of any earlier one. The estimated size follows. Returns the "Tracks" row, or null.
JobNode* applyTracks(JobTree& tree, JobNode* job, const jobs::TrackChoice& choice);

// After the job's output changed (another profile): its "Tracks" row's detail rows show what its own choice
// gives this output. The stored choice stays, for an output that takes more.
void refreshTracksRow(JobTree& tree, JobNode* job);

// The job's "Tracks" row, or null.
JobNode* tracksRow(JobNode* job);

} // namespace tracks
