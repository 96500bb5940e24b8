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
    int32_t Quality = 0;
    double Frame_Rate = 0;
    int64_t Sample_Rate = 0, Audio_Bitrate = 0;
    int32_t Channels = 0, Interpolation = 0, ResizeStyle = 0, Zoom = 0;
    QString AudioEncoder, VideoEncoder;
    int32_t Norm = 0, Formate = 0;
    QString AspectRatio;
    int32_t Volume = -1;
    bool NormalizeLoudness = false;

    static OutputValues of(const TTree& job);
    // Writes the values back and recomputes the estimated size.
    void restore(TTree& job) const;
};

// Puts the job's output values back to the profile's; the aspect ratio and volume return to "Auto" and
// the original volume, which no profile changes, and the loudness is normalized as the profile says.
void resetToProfile(TTree& job, const TFormat& profile);

// A name the user may save a profile under: not empty and not only blanks.
bool acceptableProfileName(const QString& name);

// A profile is known by its name in the menu, the job list and the profile bar, so no two profiles share
// one, whatever the letter case and the blanks around it. The built-in or User.ini profile other than
// `except` that has the name; -1 when none.
int profileNamed(const Catalogue& catalogue, const QString& name, int except = -1);
// The name itself when no other profile has it, else the first free "Name (2)", "Name (3)" ...; a name
// that ends in such a number counts on from it.
QString freeProfileName(const Catalogue& catalogue, const QString& name, int except = -1);

// The record a profile saved from the job becomes: a copy of the job's profile with the job's values and the
// typed name, in the "User Defined" group. A job without a profile starts from an empty record.
TFormat userRecordFromJob(const Catalogue& catalogue, const TTree& job, const QString& name);

// Moves Save_1 .. Save_19 one section down (the old Save_20 is lost), writing every key with the defaults of
// a missing section. Raises settings::IniWriteError when the file cannot be written.
void shiftUserSections(const settings::IniFile& userIni);

// Writes one section from a catalogue record; `baseIndex` is the built-in record it is based on.
void writeUserSection(const settings::IniFile& userIni, int slot, int baseIndex, const TFormat& record);

// Saves the job's values as the newest user profile: shifts the sections, writes Save_1, appends the record
// to the catalogue and puts it first in the "User Defined" group; the default and recent profiles in
// `setup` go on naming the profiles they named. Returns its catalogue index. Raises settings::IniWriteError
// when a file cannot be written; when it is User.ini, the catalogue is unchanged.
int saveUserProfile(Catalogue& catalogue, const settings::IniFile& userIni, const settings::IniFile& setup,
                    const TTree& job, const QString& name);

// Gives a user profile a new name in its section and its record. Raises settings::IniWriteError when
// User.ini cannot be written; the record keeps its name then.
void renameUserProfile(Catalogue& catalogue, const settings::IniFile& userIni, int index,
                       const QString& name);

// Takes a user profile out of User.ini: the sections after its own move up one and Save_20 becomes empty.
// Its record stays for the jobs that use it; the recent list drops it, and when it was the default the
// built-in default takes its place. Raises settings::IniWriteError as saveUserProfile does.
void deleteUserProfile(Catalogue& catalogue, const settings::IniFile& userIni, const settings::IniFile& setup,
                       int index);

} // namespace profiles
