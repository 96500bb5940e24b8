#pragma once

#include "profiles/TFormat.h"

#include <QString>

#include <array>
#include <map>
#include <vector>

namespace settings {
class IniFile;
}

namespace profiles {

// The profile catalogue: built-in records 0 .. LastBuiltIn from format.dat, then user profiles.
// Indexes never change while the program runs; the catalogue only grows.
class Catalogue {
public:
    // Reads format.dat, sorts and renumbers the categories. Raises FormatDatError on a malformed file
    // and std::runtime_error when the file cannot be read; the catalogue is left untouched then.
    void loadBuiltIn(const QString& formatDatPath);
    void setBuiltIn(std::vector<TFormat> records);
    // Appends the profiles of sections Save_1 .. Save_20 that carry an Index. An Index outside the built-in
    // records is not trusted: that profile starts from an empty record.
    void joinUserProfiles(const settings::IniFile& userIni);

    int append(const TFormat& record);
    // Appends a profile saved in this run and lists it first in the "User Defined" group, pushing the
    // oldest out of the group (its record stays). `baseIndex` is the built-in record it is based on, or -1.
    int appendUserProfile(const TFormat& record, int baseIndex);

    // The records of the "User Defined" group, newest first: the one each User.ini section came from.
    std::vector<int> userDefined() const;
    // The built-in record a record is based on: itself when built in, -1 when it is based on none.
    int baseOf(int index) const;
    // The section Save_1 .. Save_20 a user profile is kept in, or 0 for a record User.ini does not hold.
    int userSlotOf(int index) const;
    bool isUserProfile(int index) const { return userSlotOf(index) > 0; }
    // The profile's section left User.ini and the ones after it moved up. Its record stays, so jobs that
    // use it keep working.
    void removeUserProfile(int index);

    // Setup.ini names a profile by the index it gets when the catalogue is next loaded from the files: a
    // user profile counts from its section, not from when it was saved in this run. -1 for a record the
    // files no longer hold.
    int storedIndexOf(int index) const;
    // This run's record for such a stored index; -1 when there is none.
    int indexFromStored(int stored) const;

    int size() const { return static_cast<int>(records_.size()); }
    bool isValidIndex(int index) const { return index >= 0 && index < size(); }
    const TFormat& at(int index) const { return records_.at(static_cast<size_t>(index)); }
    TFormat& at(int index) { return records_.at(static_cast<size_t>(index)); }
    const std::vector<TFormat>& records() const { return records_; }
    int lastBuiltIn() const { return lastBuiltIn_; }

    // Stable by categoryid: a bubble sort that swaps only when the left value is greater.
    static void sortByCategory(std::vector<TFormat>& records);
    // Maps the sorted categories onto 1, 2, 3 ... counting from the second record.
    static void renumberCategories(std::vector<TFormat>& records);

    static constexpr int UserSlots = 20;

private:
    std::vector<TFormat> records_;
    int lastBuiltIn_ = -1;
    // The record each section Save_1 .. Save_20 came from, or -1 for an empty section.
    std::array<int, UserSlots> userSlots_ = filledSlots();
    std::map<int, int> userBase_;

    static std::array<int, UserSlots> filledSlots() {
        std::array<int, UserSlots> a;
        a.fill(-1);
        return a;
    }
};

} // namespace profiles
