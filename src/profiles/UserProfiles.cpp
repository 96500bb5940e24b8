#include "profiles/UserProfiles.h"

#include "jobs/JobRecords.h"
#include "profiles/Catalogue.h"
#include "settings/IniFile.h"

namespace profiles {

namespace {

// An Index of -1 reads as an empty section, so a profile based on no built-in record is stored with one
// below it; reading it back starts that profile from an empty record, as it started when saved.
constexpr int NoBase = -2;

QString section(int slot) {
    return QStringLiteral("Save_%1").arg(slot);
}

void copyValues(TFormat& r, const TTree& job) {
    r.Width = job.Width;
    r.Height = job.Height;
    r.Video_Bitrate = job.Video_Bitrate;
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
}

} // namespace

OutputValues OutputValues::of(const TTree& j) {
    OutputValues v;
    v.Width = j.Width;
    v.Height = j.Height;
    v.Video_Bitrate = j.Video_Bitrate;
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
    return v;
}

void OutputValues::restore(TTree& j) const {
    j.Width = Width;
    j.Height = Height;
    j.Video_Bitrate = Video_Bitrate;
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
    j.EstimatedSize = jobs::estimatedSizeOf(j);
}

void resetToProfile(TTree& job, const TFormat& p) {
    OutputValues v;
    v.Width = p.Width;
    v.Height = p.Height;
    v.Video_Bitrate = p.Video_Bitrate;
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
    v.restore(job);
}

bool acceptableProfileName(const QString& name) {
    return !name.trimmed().isEmpty();
}

TFormat userRecordFromJob(const Catalogue& catalogue, const TTree& job, const QString& name) {
    TFormat r = catalogue.isValidIndex(job.ProfileIndex) ? catalogue.at(job.ProfileIndex) : TFormat{};
    r.Name = name;
    r.categoryid = 2;
    copyValues(r, job);
    return r;
}

void shiftUserSections(const settings::IniFile& ini) {
    for (int n = Catalogue::UserSlots - 1; n >= 1; --n) {
        const QString from = section(n);
        const QString to = section(n + 1);
        for (const char* key : {"Index", "Name", "categoryid", "Width", "Height", "Video_Bitrate",
                                "Frame_Rate", "Sample_Rate", "Audio_Bitrate", "Channels", "Interpolation",
                                "ResizeStyle", "Zoom", "AudioEncoder", "VideoEncoder", "Norm", "Formate"}) {
            const QString k = QLatin1String(key);
            if (k == QLatin1String("Name") || k == QLatin1String("AudioEncoder") ||
                k == QLatin1String("VideoEncoder"))
                ini.writeString(to, k, ini.readString(from, k, QString()));
            else if (k == QLatin1String("Frame_Rate"))
                ini.writeFloat(to, k, ini.readFloat(from, k, -1.0));
            else
                ini.writeInteger(to, k, ini.readInteger(from, k, -1));
        }
    }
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
}

int saveUserProfile(Catalogue& catalogue, const settings::IniFile& ini, const TTree& job,
                    const QString& name) {
    const TFormat record = userRecordFromJob(catalogue, job, name);
    // A profile saved from a user profile is stored against the built-in record that one is based on, so
    // at the next start it gets back the same lists, extension and icon.
    const int base = catalogue.baseOf(job.ProfileIndex);
    ini.hold();
    shiftUserSections(ini);
    writeUserSection(ini, 1, base, record);
    ini.flush();
    return catalogue.appendUserProfile(record, base);
}

} // namespace profiles
