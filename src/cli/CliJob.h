#pragma once

#include "cli/CliOptions.h"
#include "jobs/OptionsBuilder.h"
#include "jobs/TTree.h"
#include "profiles/TFormat.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace media {
class Converter;
}

namespace cli {

// Options of the request that make no sense with the profile (picture options with an audio-only
// profile); empty when everything fits.
QString checkRequestAgainstProfile(const ConvertRequest& request, const TFormat& profile);

// Gives a job that already carries its profile the request's own values. False with the reason when they
// do not fit this source: a crop that leaves nothing, a clip that starts after the end.
bool applyRequest(TTree& job, const ConvertRequest& request, QString* error);

// Gives a job that carries its profile the request's track options the way the window's "Tracks" row does:
// its own choice (TracksOn) starting from the defaults of a new job. False with the reason, and the job
// untouched, for a number that is no track of that kind in the file. `notes` gets what was asked and cannot
// be had: a language no track is in (that option keeps its default), a track the output cannot hold.
bool applyTrackRequest(TTree& job, const ConvertRequest& request, QString* error, QStringList* notes);

// The same for one input of a merge, checked against the piece it becomes (the merged job's profile, the
// input's tracks) and kept on the input, which its piece takes it from.
bool applyTrackRequestToInput(TTree& input, const TTree& merged, const ConvertRequest& request,
                              QString* error, QStringList* notes);

// One file of a convert request, queued as the window queues a job: probed into a job record, given the
// profile and the request's values, then its task with its output file.
struct FileQueued {
    // The output path, or empty when the file was not queued.
    QString output;
    // Why the file was not queued, for the user.
    QString complaint;
    // What the file was asked for and does not get, for the user, whether or not it was queued.
    QStringList notes;
};
// The encoders and the streams are checked before the output file is made, so that a file that cannot be
// converted is said at once rather than after the files before it.
FileQueued queueFile(media::Converter& converter, const QString& file, const TFormat& profile,
                     int profileIndex, const ConvertRequest& request, const jobs::BuildSettings& settings,
                     int32_t jobId);

} // namespace cli
