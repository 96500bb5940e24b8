#pragma once

#include "cli/CliOptions.h"
#include "jobs/TTree.h"
#include "profiles/TFormat.h"

#include <QString>

namespace cli {

// Options of the request that make no sense with the profile (picture options with an audio-only
// profile); empty when everything fits.
QString checkRequestAgainstProfile(const ConvertRequest& request, const TFormat& profile);

// Gives a job that already carries its profile the request's own values. False with the reason when they
// do not fit this source: a crop that leaves nothing, a clip that starts after the end.
bool applyRequest(TTree& job, const ConvertRequest& request, QString* error);

} // namespace cli
