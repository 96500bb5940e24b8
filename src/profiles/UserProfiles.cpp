/*
 * Stores user profiles as numbered sections of an ini file and keeps the catalogue in step with
 * them. A save turns the job into a record, moves the existing sections down, writes the record to
 * slot 1 and then appends it to the catalogue; a delete closes the gap the other way. File writes
 * come before catalogue changes, so an exception from them leaves the catalogue as it was. The
 * default and recent profiles are read before the change and put back after it. The name helpers
 * search built-in and user profiles alike, and OutputValues carries a job's settings for undo and
 * reset.
 */
#include "profiles/UserProfiles.h"

#include "jobs/JobRecords.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileMenuModel.h"
#include "settings/IniFile.h"

#include <QRegularExpression>

namespace profiles {

namespace {

// An Index of -1 reads as an empty section, so a profile based on no built-in record is stored with one
// below it; reading it back starts that profile from an empty record, as it started when saved.
constexpr int NoBase = -2;

// Slots count from 1, and slot 1 holds the newest profile.
QString section(int slot) {
    return QStringLiteral("Save_%1").arg(slot);
}

// Covers the values a job shares with a profile record. The name, group, extension, icon and
// choice lists stay as they are in the record, and the job's aspect ratio and volume have no field
// there.
void copyValues(TFormat& r, const TTree& job) {
    r.Width = job.Width;
    r.Height = job.Height;
    r.Video_Bitrate = job.Video_Bitrate;
    r.Quality = job.Quality;
    r.Frame_Rate = job.Frame_Rate;
    r.Sample_Rate = job.Sample_Rate;
    r.Audio_Bitrate = job.Audio_Bitrate;
    r.Channels = job.Channels;
    r.Interpolation = job.Interpolation;
    r.ResizeStyle = job.ResizeStyle;
    r.Zoom = job.Zoom;
    r.AudioEncoder = job.AudioEncoder;
    r.VideoEncoder = job.VideoEncoder;
    r.Norm = job.Norm;
    r.Formate = job.Formate;
    r.NormalizeLoudness = job.NormalizeLoudness;
}

// Writes every key of section `from` into section `to`, with the defaults of a missing key; with no `from`,
// `to` becomes an empty slot.
void copySection(const settings::IniFile& ini, const QString& from, const QString& to) {
    // The list must hold every key that writeUserSection() writes. A key left out would stay
    // behind when sections move and end up with another profile's values.
    for (const char* key :
         {"Index", "Name", "categoryid", "Width", "Height", "Video_Bitrate", "Frame_Rate", "Sample_Rate",
          "Audio_Bitrate", "Channels", "Interpolation", "ResizeStyle", "Zoom", "AudioEncoder", "VideoEncoder",
          "Norm", "Formate", "Normalize_Loudness", "Quality"}) {
        const QString k = QLatin1String(key);
        // Without a source each key gets its default, and the -1 written to Index is what marks
        // the slot as empty.
        const bool read = !from.isEmpty();
        // Each key is copied by its type. Quality defaults to 0 rather than -1, since 0 means that
        // the bit rate applies.
        if (k == QLatin1String("Name") || k == QLatin1String("AudioEncoder") ||
            k == QLatin1String("VideoEncoder"))
            ini.writeString(to, k, read ? ini.readString(from, k, QString()) : QString());
        else if (k == QLatin1String("Frame_Rate"))
            ini.writeFloat(to, k, read ? ini.readFloat(from, k, -1.0) : -1.0);
        else if (k == QLatin1String("Quality"))
            ini.writeInteger(to, k, read ? ini.readInteger(from, k, 0) : 0);
        else
            ini.writeInteger(to, k, read ? ini.readInteger(from, k, -1) : -1);
    }
}

} // namespace

// Must list the same fields as restore(): one missing here would be put back as its default
// instead of the job's value.
OutputValues OutputValues::of(const TTree& j) {
    OutputValues v;
    v.Width = j.Width;
    v.Height = j.Height;
    v.Video_Bitrate = j.Video_Bitrate;
    v.Quality = j.Quality;
    v.Frame_Rate = j.Frame_Rate;
    v.Sample_Rate = j.Sample_Rate;
    v.Audio_Bitrate = j.Audio_Bitrate;
    v.Channels = j.Channels;
    v.Interpolation = j.Interpolation;
    v.ResizeStyle = j.ResizeStyle;
    v.Zoom = j.Zoom;
    v.AudioEncoder = j.AudioEncoder;
    v.VideoEncoder = j.VideoEncoder;
    v.Norm = j.Norm;
    v.Formate = j.Formate;
    v.AspectRatio = j.AspectRatio;
    v.Volume = j.Volume;
    v.NormalizeLoudness = j.NormalizeLoudness;
    return v;
}

void OutputValues::restore(TTree& j) const {
    j.Width = Width;
    j.Height = Height;
    j.Video_Bitrate = Video_Bitrate;
    j.Quality = Quality;
    j.Frame_Rate = Frame_Rate;
    j.Sample_Rate = Sample_Rate;
    j.Audio_Bitrate = Audio_Bitrate;
    j.Channels = Channels;
    j.Interpolation = Interpolation;
    j.ResizeStyle = ResizeStyle;
    j.Zoom = Zoom;
    j.AudioEncoder = AudioEncoder;
    j.VideoEncoder = VideoEncoder;
    j.Norm = Norm;
    j.Formate = Formate;
    j.AspectRatio = AspectRatio;
    j.Volume = Volume;
    j.NormalizeLoudness = NormalizeLoudness;
    // Comes last because the size is worked out from the job's values, which must all be in place
    // by then.
    j.EstimatedSize = jobs::estimatedSizeOf(j);
}

// Goes through OutputValues so that restore() also brings the estimated size up to date.
void resetToProfile(TTree& job, const TFormat& p) {
    OutputValues v;
    v.Width = p.Width;
    v.Height = p.Height;
    v.Video_Bitrate = p.Video_Bitrate;
    v.Quality = p.Quality;
    v.Frame_Rate = p.Frame_Rate;
    v.Sample_Rate = p.Sample_Rate;
    v.Audio_Bitrate = p.Audio_Bitrate;
    v.Channels = p.Channels;
    v.Interpolation = p.Interpolation;
    v.ResizeStyle = p.ResizeStyle;
    v.Zoom = p.Zoom;
    v.AudioEncoder = p.AudioEncoder;
    v.VideoEncoder = p.VideoEncoder;
    v.Norm = p.Norm;
    v.Formate = p.Formate;
    v.AspectRatio = QStringLiteral("Auto");
    v.Volume = -1;
    v.NormalizeLoudness = p.NormalizeLoudness;
    v.restore(job);
}

bool acceptableProfileName(const QString& name) {
    return !name.trimmed().isEmpty();
}

int profileNamed(const Catalogue& catalogue, const QString& name, int except) {
    const QString wanted = name.trimmed();
    auto same = [&](int index) {
        // Both names are trimmed and letter case is ignored, so " movie " clashes with "Movie".
        return index != except &&
               catalogue.at(index).Name.trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    for (int i = 0; i <= catalogue.lastBuiltIn(); ++i)
        if (same(i))
            return i;
    // User profiles come from their own list rather than from the remaining indexes, because a
    // deleted profile's record stays in the catalogue for the jobs that use it.
    for (const int index : catalogue.userDefined())
        if (same(index))
            return index;
    return -1;
}

QString freeProfileName(const Catalogue& catalogue, const QString& name, int except) {
    // A free name comes back exactly as given, not trimmed.
    if (profileNamed(catalogue, name, except) < 0)
        return name;
    // The \S demands some text before the number, so "(2)" alone is a plain name and becomes "(2)
    // (2)" when taken. Six digits at most keep toInt() and the + 1 within range.
    static const QRegularExpression numbered(QStringLiteral("^(.*\\S)\\s*\\((\\d{1,6})\\)$"));
    QString base = name.trimmed();
    int n = 2;
    if (const QRegularExpressionMatch m = numbered.match(base); m.hasMatch()) {
        base = m.captured(1);
        // "Movie (4)" gives the base "Movie" and n = 5, so the first candidate is "Movie (5)".
        n = m.captured(2).toInt() + 1;
    }
    QString candidate;
    do {
        candidate = QStringLiteral("%1 (%2)").arg(base).arg(n++);
    } while (profileNamed(catalogue, candidate, except) >= 0);
    return candidate;
}

TFormat userRecordFromJob(const Catalogue& catalogue, const TTree& job, const QString& name) {
    // Starting from a copy of the job's profile keeps the lists, extension and icon that a job
    // does not carry itself.
    TFormat r = catalogue.isValidIndex(job.ProfileIndex) ? catalogue.at(job.ProfileIndex) : TFormat{};
    r.Name = name;
    r.categoryid = 2;
    copyValues(r, job);
    return r;
}

void shiftUserSections(const settings::IniFile& ini) {
    // Runs from the top down: 19 goes to 20, then 18 to 19. Going upwards would overwrite each
    // section before it was moved and fill all slots with Save_1.
    for (int n = Catalogue::UserSlots - 1; n >= 1; --n)
        copySection(ini, section(n), section(n + 1));
}

void writeUserSection(const settings::IniFile& ini, int slot, int baseIndex, const TFormat& r) {
    const QString s = section(slot);
    ini.writeInteger(s, QStringLiteral("Index"), baseIndex >= 0 ? baseIndex : NoBase);
    ini.writeString(s, QStringLiteral("Name"), r.Name);
    ini.writeInteger(s, QStringLiteral("categoryid"), 2);
    ini.writeInteger(s, QStringLiteral("Width"), r.Width);
    ini.writeInteger(s, QStringLiteral("Height"), r.Height);
    ini.writeInteger(s, QStringLiteral("Video_Bitrate"), static_cast<int>(r.Video_Bitrate));
    ini.writeFloat(s, QStringLiteral("Frame_Rate"), r.Frame_Rate);
    ini.writeInteger(s, QStringLiteral("Sample_Rate"), static_cast<int>(r.Sample_Rate));
    ini.writeInteger(s, QStringLiteral("Audio_Bitrate"), static_cast<int>(r.Audio_Bitrate));
    ini.writeInteger(s, QStringLiteral("Channels"), r.Channels);
    ini.writeInteger(s, QStringLiteral("Interpolation"), r.Interpolation);
    ini.writeInteger(s, QStringLiteral("ResizeStyle"), r.ResizeStyle);
    ini.writeInteger(s, QStringLiteral("Zoom"), r.Zoom);
    ini.writeString(s, QStringLiteral("AudioEncoder"), r.AudioEncoder);
    ini.writeString(s, QStringLiteral("VideoEncoder"), r.VideoEncoder);
    ini.writeInteger(s, QStringLiteral("Norm"), r.Norm);
    ini.writeInteger(s, QStringLiteral("Formate"), r.Formate);
    ini.writeInteger(s, QStringLiteral("Normalize_Loudness"), r.NormalizeLoudness ? 1 : 0);
    // Files of older versions have no Quality: their profiles read back with a bit rate, as they were made.
    ini.writeInteger(s, QStringLiteral("Quality"), r.Quality);
}

int saveUserProfile(Catalogue& catalogue, const settings::IniFile& ini, const settings::IniFile& setup,
                    const TTree& job, const QString& name) {
    const TFormat record = userRecordFromJob(catalogue, job, name);
    // A profile saved from a user profile is stored against the built-in record that one is based on, so
    // at the next start it gets back the same lists, extension and icon.
    const int base = catalogue.baseOf(job.ProfileIndex);
    // Taken before the slots and the catalogue change, so the choices are still read against the
    // old state.
    const ChosenProfiles chosen = readChosenProfiles(setup, catalogue);
    ini.hold();
    shiftUserSections(ini);
    // Slot 1 may be overwritten only now that its old contents are in slot 2.
    writeUserSection(ini, 1, base, record);
    ini.flush();
    // Reached only when the file writes raised nothing.
    const int index = catalogue.appendUserProfile(record, base);
    keepChosenProfiles(setup, catalogue, chosen);
    return index;
}

// The name is stored as given; checking it with acceptableProfileName() and profileNamed() is up
// to the caller.
void renameUserProfile(Catalogue& catalogue, const settings::IniFile& ini, int index, const QString& name) {
    const int slot = catalogue.userSlotOf(index);
    // Slot 0 means the index has no section in the file, so there is nothing to rename.
    if (slot == 0)
        return;
    ini.writeString(section(slot), QStringLiteral("Name"), name);
    catalogue.at(index).Name = name;
}

void deleteUserProfile(Catalogue& catalogue, const settings::IniFile& ini, const settings::IniFile& setup,
                       int index) {
    const int slot = catalogue.userSlotOf(index);
    if (slot == 0)
        return;
    const ChosenProfiles chosen = readChosenProfiles(setup, catalogue);
    ini.hold();
    // Runs upwards, the reverse of shiftUserSections(): deleting slot 5 copies 6 to 5, then 7 to
    // 6, up to 20 to 19. For slot 20 the loop does nothing.
    for (int n = slot; n < Catalogue::UserSlots; ++n)
        copySection(ini, section(n + 1), section(n));
    // After the loop the last slot still holds what was copied to the one before it, or the
    // deleted profile itself, so it is emptied.
    copySection(ini, QString(), section(Catalogue::UserSlots));
    ini.flush();
    catalogue.removeUserProfile(index);
    keepChosenProfiles(setup, catalogue, chosen);
}

} // namespace profiles
