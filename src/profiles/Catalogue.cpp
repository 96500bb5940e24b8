/*
 * Holds the profile records in one growing vector, and the position in that vector is the
 * profile's index. Built-in records are sorted and renumbered first and fill 0 to lastBuiltIn_;
 * user profiles follow. userSlots_ maps the sections Save_1 to Save_20 to record indexes, and
 * userBase_ remembers which built-in record a user profile came from. setBuiltIn resets both, so
 * joinUserProfiles has to run after it.
 */
#include "profiles/Catalogue.h"

#include "profiles/FormatDatReader.h"
#include "settings/IniFile.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace profiles {

void Catalogue::loadBuiltIn(const QString& formatDatPath) {
    QFile f(formatDatPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(formatDatPath, f.errorString()).toStdString());
    setBuiltIn(readFormatDat(f.readAll()));
}

void Catalogue::setBuiltIn(std::vector<TFormat> records) {
    sortByCategory(records);
    renumberCategories(records);
    records_ = std::move(records);
    // With no records this becomes -1, so each "index <= lastBuiltIn_" test for a non-negative
    // index fails.
    lastBuiltIn_ = size() - 1;
    userSlots_ = filledSlots();
    userBase_.clear();
}

void Catalogue::sortByCategory(std::vector<TFormat>& records) {
    const size_t n = records.size();
    for (size_t pass = 1; pass < n; ++pass)
        for (size_t i = 0; i + 1 < n; ++i)
            if (records[i].categoryid > records[i + 1].categoryid)
                std::swap(records[i], records[i + 1]);
}

// Expects sorted input. Categories 1, 1, 4, 4, 9 become 1, 1, 2, 2, 3.
void Catalogue::renumberCategories(std::vector<TFormat>& records) {
    int32_t current = 0;
    int32_t counter = 1;
    for (size_t i = 1; i < records.size(); ++i) {
        const int32_t loaded = records[i].categoryid;
        // The previous record may already carry its new number, so the loaded value is also
        // compared with current. Without that, the second 4 in 1, 4, 4 would start another
        // category.
        if (loaded != records[i - 1].categoryid && loaded != current) {
            current = loaded;
            ++counter;
        }
        if (loaded == current)
            records[i].categoryid = counter;
    }
}

void Catalogue::joinUserProfiles(const settings::IniFile& userIni) {
    for (int n = 1; n <= UserSlots; ++n) {
        const QString s = QStringLiteral("Save_%1").arg(n);
        const int index = userIni.readInteger(s, QStringLiteral("Index"), -1);
        if (index == -1)
            continue;
        const bool based = index >= 0 && index <= lastBuiltIn_;
        // The base supplies just the fields not read below, such as the choice lists. A key
        // missing from the section gives -1, 0 or an empty text, not the base's value.
        TFormat r = based ? records_[static_cast<size_t>(index)] : TFormat{};
        r.Name = userIni.readString(s, QStringLiteral("Name"), QString());
        r.categoryid = userIni.readInteger(s, QStringLiteral("categoryid"), -1);
        r.Width = userIni.readInteger(s, QStringLiteral("Width"), -1);
        r.Height = userIni.readInteger(s, QStringLiteral("Height"), -1);
        r.Video_Bitrate = userIni.readInteger(s, QStringLiteral("Video_Bitrate"), -1);
        const int quality = userIni.readInteger(s, QStringLiteral("Quality"), 0);
        r.Quality = quality >= 1 && quality <= 51 ? quality : 0;
        r.Frame_Rate = userIni.readFloat(s, QStringLiteral("Frame_Rate"), -1.0);
        r.Sample_Rate = userIni.readInteger(s, QStringLiteral("Sample_Rate"), -1);
        r.Audio_Bitrate = userIni.readInteger(s, QStringLiteral("Audio_Bitrate"), -1);
        r.Channels = userIni.readInteger(s, QStringLiteral("Channels"), -1);
        r.Interpolation = userIni.readInteger(s, QStringLiteral("Interpolation"), -1);
        r.ResizeStyle = userIni.readInteger(s, QStringLiteral("ResizeStyle"), -1);
        r.Zoom = userIni.readInteger(s, QStringLiteral("Zoom"), -1);
        r.AudioEncoder = userIni.readString(s, QStringLiteral("AudioEncoder"), QString());
        r.VideoEncoder = userIni.readString(s, QStringLiteral("VideoEncoder"), QString());
        r.Norm = userIni.readInteger(s, QStringLiteral("Norm"), -1);
        r.Formate = userIni.readInteger(s, QStringLiteral("Formate"), -1);
        r.NormalizeLoudness = userIni.readInteger(s, QStringLiteral("Normalize_Loudness"), 0) > 0;
        records_.push_back(std::move(r));
        userSlots_[static_cast<size_t>(n - 1)] = size() - 1;
        userBase_[size() - 1] = based ? index : -1;
    }
}

// Growing the vector can move the records, so a reference obtained from at() must not be kept
// across this call.
int Catalogue::append(const TFormat& record) {
    records_.push_back(record);
    return size() - 1;
}

int Catalogue::appendUserProfile(const TFormat& record, int baseIndex) {
    const int index = append(record);
    // Shifts the sections down by one, working from the back because the ranges overlap. Slots 7,
    // 5, -1 with new record 9 become 9, 7, 5.
    std::copy_backward(userSlots_.begin(), userSlots_.end() - 1, userSlots_.end());
    userSlots_[0] = index;
    userBase_[index] = baseIndex >= 0 && baseIndex <= lastBuiltIn_ ? baseIndex : -1;
    return index;
}

std::vector<int> Catalogue::userDefined() const {
    std::vector<int> out;
    for (const int index : userSlots_)
        if (index >= 0)
            out.push_back(index);
    return out;
}

int Catalogue::baseOf(int index) const {
    if (index >= 0 && index <= lastBuiltIn_)
        return index;
    const auto it = userBase_.find(index);
    return it == userBase_.end() ? -1 : it->second;
}

int Catalogue::userSlotOf(int index) const {
    // Empty slots hold -1, so searching for -1 would report an empty section as a match.
    if (index < 0)
        return 0;
    const auto it = std::find(userSlots_.begin(), userSlots_.end(), index);
    return it == userSlots_.end() ? 0 : static_cast<int>(it - userSlots_.begin()) + 1;
}

void Catalogue::removeUserProfile(int index) {
    const int slot = userSlotOf(index);
    if (slot == 0)
        return;
    // slot counts from 1, so begin() + slot is the entry after the removed one. For slot 20 the
    // range is empty and just the last entry is cleared.
    std::copy(userSlots_.begin() + slot, userSlots_.end(), userSlots_.begin() + slot - 1);
    userSlots_.back() = -1;
}

// With lastBuiltIn_ 99 and slots 105, -1, 102, record 105 is stored as 100 and record 102 as 101.
// indexFromStored walks the slots the same way, so the two must change together.
int Catalogue::storedIndexOf(int index) const {
    if (index >= 0 && index <= lastBuiltIn_)
        return index;
    // Loading skips empty sections, so a profile's index counts the filled ones before it.
    int stored = lastBuiltIn_;
    for (const int record : userSlots_) {
        if (record < 0)
            continue;
        ++stored;
        if (record == index)
            return stored;
    }
    return -1;
}

int Catalogue::indexFromStored(int stored) const {
    if (stored >= 0 && stored <= lastBuiltIn_)
        return stored;
    int next = lastBuiltIn_;
    for (const int record : userSlots_) {
        if (record < 0)
            continue;
        if (++next == stored)
            return record;
    }
    return -1;
}

} // namespace profiles
