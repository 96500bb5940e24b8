#pragma once

#include "jobs/TTree.h"
#include "profiles/TFormat.h"

#include <QString>

namespace settings {
class IniFile;
}

namespace profiles {

class Catalogue;

// The output values a job takes from its profile, and the two the panel adds, kept while the profile
// settings window is open so Cancel can put them back.
struct OutputValues {
    int32_t Width = 0, Height = 0;
    int64_t Video_Bitrate = 0;
    double Frame_Rate = 0;
    int64_t Sample_Rate = 0, Audio_Bitrate = 0;
    int32_t Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
    QString AudioEncoder, VideoEncoder;
    int32_t Norm = 0, Formate = 0;
    QString AspectRatio;
    int32_t Volume = -1;

    static OutputValues of(const TTree& job);
    // Writes the values back and recomputes the estimated size.
    void restore(TTree& job) const;
};

// Puts the job's output values back to the profile's; the aspect ratio and volume return to "Auto" and
// the original volume, which no profile changes.
void resetToProfile(TTree& job, const TFormat& profile);

// A name the user may save a profile under: not empty and not only blanks.
bool acceptableProfileName(const QString& name);

// The record a profile saved from the job becomes: a copy of the job's profile with the job's values and the
// typed name, in the "User Defined" group. A job without a profile starts from an empty record.
TFormat userRecordFromJob(const Catalogue& catalogue, const TTree& job, const QString& name);

// Moves Save_1 .. Save_19 one section down (the old Save_20 is lost), writing every key with the defaults of
// a missing section. Raises settings::IniWriteError when the file cannot be written.
void shiftUserSections(const settings::IniFile& userIni);

// Writes one section from a catalogue record; `baseIndex` is the built-in record it is based on.
void writeUserSection(const settings::IniFile& userIni, int slot, int baseIndex, const TFormat& record);

// Saves the job's values as the newest user profile: shifts the sections, writes Save_1, appends the record
// to the catalogue and puts it first in the "User Defined" group. Returns its catalogue index. Raises
// settings::IniWriteError when the file cannot be written; the catalogue is unchanged then.
int saveUserProfile(Catalogue& catalogue, const settings::IniFile& userIni, const TTree& job,
                    const QString& name);

} // namespace profiles
