#pragma once

#include "jobs/TTree.h"
#include "profiles/TFormat.h"

#include <QString>

#include <cstdint>
#include <string>

namespace media {
class Probe;
}

class JobTree;
struct JobNode;

namespace jobs {

// A job row's record from an open probe: names, the duration and size texts cut from the probe's
// information text, stream facts, no profile yet.
TTree makeJobRecord(const media::Probe& probe, int32_t jobId);
// Why an open file cannot become a job, in words for the user; empty when it can.
QString sourceRefusal(const media::Probe& probe);

// The 8 characters of HH:MM:SS and the 12 of HH:MM:SS.mmm that follow "Duration: ".
QString durationTextFromInfo(const std::string& info, int length);
// The size after "File Size: ", upper-cased: "512 BYTE", "3.50 MB".
QString sizeTextFromInfo(const std::string& info);

// Estimated output size in MB from a duration in microseconds and bit rates in bits per second,
// as "12.21 MB".
QString estimatedSizeText(int64_t durationUs, int64_t audioBitrate, int64_t videoBitrate);
// The length the job converts, in microseconds: its clip's while the clip is on, else the whole file's.
int64_t convertedLength(const TTree& job);
// The job's estimated output size over the length it converts: every audio track it keeps at its audio bit
// rate, and its video bit rate; with a size limit, the limit, which the output fills.
QString estimatedSizeOf(const TTree& job);
// "25.00 MB", as the Estimated Size column counts (1 MB = 1,000,000 bytes).
QString megabytesText(int64_t bytes);
// The caption of a job's size limit row, "Size limit = 25.00 MB", and whether a row is one.
QString sizeLimitCaption(int64_t bytes);
bool isSizeLimitRow(const TTree& row);
// The smallest size limit under which the job's sound, at its audio bit rate (128 kbit/s when the encoder
// chooses), and its container leave the picture room; 0 when its length is unknown.
int64_t smallestSizeLimit(const TTree& job);
// rate, and its video bit rate. A job at a constant quality gets a rough guess marked "~" ("~12.21 MB") until
// short sample encodes measure it (QualityEstimates).
QString estimatedSizeOf(const TTree& job);
// The job makes video at a constant quality, so its size is known only from sample encodes.
bool qualityEstimated(const TTree& job);
// The video bit rate guessed from the picture size, the rate and the quality, before any sample is encoded.
int64_t guessedQualityBitrate(const TTree& job);
// The size with a measured video bit rate, as "12.21 MB".
QString qualityEstimateText(const TTree& job, int64_t videoBitrate);
// What a row's Duration column shows: while its clip is on, the clip's length as HH:MM:SS (hours not
// wrapped, fractions of a second cut); else its DurationText.
QString durationColumnText(const TTree& row);

// Gives the job the profile when it can take it (it has video, or the profile is audio-only).
bool applyProfileToJob(TTree& job, const TFormat& profile, int32_t profileIndex);

// Add Folder keeps a file only when its lower-cased extension occurs in the list of media masks.
bool folderEntryQualifies(const QString& fileName);

// The open dialog's filter list, the last one preselected.
QStringList addFilesFilters();

// What the commands of the main window may do after a paint of the job list.
struct CommandState {
    bool listCommands = false; // Clear, Select All, Check All, Uncheck All
    bool selection = false;    // Remove, Information, Save profile as, Add Profile, Merge
    bool effect = false;
    bool clip = false;
    bool crop = false;
    // The job's source has audio or subtitle tracks to choose from.
    bool tracks = false;
    bool run = false;
};
CommandState commandState(const JobTree& tree, const JobNode* firstSelected, bool anySelected);

// Forgets the job's own track choice: its output gets the defaults again.
void clearTrackChoice(TTree& job);
// Gives `to` the track choice of `from` (the Tracks row's fields), leaving its source's facts alone.
void copyTrackChoice(const TTree& from, TTree& to);
// Gives `to` the clip, the crop and the effect of `from` that are on, each with all its values; what is off
// in `from` leaves `to`'s own. A merged job's input keeps so what it carried as a job.
void takeEdits(const TTree& from, TTree& to);
// The clip, crop or effect is on, or a size limit is set.
bool carriesEdits(const TTree& job);
// The estimated size again after the job's tracks or clip changed; a job without a profile keeps "---".
void refreshEstimatedSize(TTree& job);

// Remove's walk over the selected rows. False when nothing may be removed (a merged job keeps at least
// two pieces); otherwise the feature flags of the jobs are cleared and `removable` holds the rows to delete.
bool prepareRemove(const std::vector<JobNode*>& selected, std::vector<JobNode*>* removable);

// Whether the run converts this top-level job.
bool convertible(const JobNode& job);
// Why a checked top-level job is left out of the run, in words for the user; empty when the run takes it or
// it is not checked.
QString skipReason(const JobNode& job);
// The status line naming what was left out, a few names and how many more: "Not added (see Log): a.avi".
QString skippedSummary(const QString& lead, const QStringList& names);

// What a run did, for a notification: "3 files converted", "1 file converted", "2 converted, 1 failed".
QString runEndSummary(int converted, int failed);

} // namespace jobs
