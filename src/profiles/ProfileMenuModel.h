#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace settings {
class IniFile;
}

namespace profiles {

class Catalogue;

// What the profile menu holds and the settings it keeps: the groups and their entries, the recent list,
// the default profile and the entry chosen last.

constexpr int RecentSlots = 10;
// "Recent_1" .. "Recent_10" as stored; -1 is an empty slot.
using RecentList = std::array<int, RecentSlots>;

// One entry of a group: the catalogue record it applies, and its item name (a letter and the index).
struct MenuEntry {
    int index = -1;
    QString name;
};

struct MenuGroup {
    QString caption;
    QString name; // "R0", "R1", "R2"
    std::vector<MenuEntry> entries;
};

enum Group { RecentGroup = 0, BuiltInGroup = 1, UserGroup = 2, GroupCount = 3 };

QString groupCaption(int group);
QString groupName(int group);

MenuEntry makeEntry(QChar letter, int index);
// The catalogue index an item name carries: the number after its first character; -1 when there is none.
int entryIndexFromName(const QString& name);

// Setup.ini names profiles by their stored index (Catalogue::storedIndexOf); these read and write them as
// this run's records. A stored index that names no record reads as an empty slot, and so does a profile
// listed twice after its first place.
RecentList readRecentList(const settings::IniFile& setup, const Catalogue& catalogue);
void writeRecentList(const settings::IniFile& setup, const Catalogue& catalogue, const RecentList& list);
// The chosen profile goes first; older slots move down one, a slot holding the chosen profile becomes
// empty, and the tenth is dropped.
RecentList shiftRecent(const RecentList& list, int chosen);

// Entries "H" + index for the stored recent slots, skipping empty slots and indexes outside the catalogue.
std::vector<MenuEntry> recentEntries(const RecentList& list, const Catalogue& catalogue);
// Entries "C" + index for every record of a category, in catalogue order.
std::vector<MenuEntry> categoryEntries(const Catalogue& catalogue, int categoryid);
// The three groups as built at start-up; records of category 0 join the recent ones.
std::vector<MenuGroup> buildMenuGroups(const Catalogue& catalogue, const RecentList& recent);

// "ProFiles"/"Default"; an index that names no record falls back to 0, the built-in default.
int readDefaultProfile(const settings::IniFile& setup, const Catalogue& catalogue);

// The entry chosen last, by its group's name and its position in the group.
struct LastClick {
    QString root;
    int subitem = -1;
};
LastClick readLastClick(const settings::IniFile& setup);
void writeLastClick(const settings::IniFile& setup, const LastClick& last);

// Writes what a choice that reached at least one job changes in the settings file: the entry chosen last
// and, when the profile is not the current default, the default and the recent list. Returns the recent
// list after the choice.
RecentList recordChoice(const settings::IniFile& setup, const Catalogue& catalogue, const LastClick& clicked,
                        int chosen, int currentDefault);

// The default and the recent list as this run's records. Read before User.ini changes and kept after it,
// they go on naming the same profiles while those move between sections; a profile that left User.ini
// leaves the list, and as the default gives way to the built-in default.
struct ChosenProfiles {
    int defaultIndex = 0;
    RecentList recent{};
};
ChosenProfiles readChosenProfiles(const settings::IniFile& setup, const Catalogue& catalogue);
// Writes only the keys whose stored index changed.
void keepChosenProfiles(const settings::IniFile& setup, const Catalogue& catalogue,
                        const ChosenProfiles& chosen);

// Item sizes: a group item is 130 by 25; an entry grows by one text line for every 63 characters of its
// description.
QSize groupItemSize();
QSize entryItemSize(int descriptionLength);

// The menu's filter: every blank-separated word of `typed` must occur, ignoring case, in the name or in the
// description. Nothing typed keeps every entry.
QStringList filterWords(const QString& typed);
bool matchesFilter(const QStringList& words, const QString& name, const QString& description);

} // namespace profiles
