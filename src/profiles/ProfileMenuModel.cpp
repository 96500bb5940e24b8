/*
 * Turns catalogue records and Setup.ini keys into the menu's groups, and a choice made in the menu
 * back into keys. Entries and lists in memory hold this run's catalogue indexes while the file
 * holds stored indexes, so profile numbers are converted on reading and on writing. A choice
 * passes through recordChoice, which saves the click and, when the profile changed, the default
 * and the shifted recent list. Item sizes and filter matching are plain calculations that touch no
 * settings.
 */
#include "profiles/ProfileMenuModel.h"

#include "profiles/Catalogue.h"
#include "settings/IniFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace profiles {

namespace {
const QString ProFiles = QStringLiteral("ProFiles");
const QString LastClickSection = QStringLiteral("LastClick");

QString recentKey(int n) {
    return QStringLiteral("Recent_%1").arg(n);
}

// An empty slot stays -1 and is not looked up in the catalogue.
int storedRecent(const Catalogue& catalogue, int index) {
    return index == -1 ? -1 : catalogue.storedIndexOf(index);
}

// The built-in default stands in for a profile the files no longer hold.
int storedDefault(const Catalogue& catalogue, int index) {
    return std::max(catalogue.storedIndexOf(index), 0);
}
} // namespace

QString groupCaption(int group) {
    switch (group) {
    case RecentGroup:
        return QStringLiteral("Recent");
    case BuiltInGroup:
        return QStringLiteral("Quorvel");
    default:
        return QStringLiteral("User Defined");
    }
}

QString groupName(int group) {
    return QStringLiteral("R%1").arg(group);
}

MenuEntry makeEntry(QChar letter, int index) {
    return {index, letter + QString::number(index)};
}

// Undoes makeEntry: "H12" gives 12. A name with no number after its first character, an empty one
// included, gives -1.
int entryIndexFromName(const QString& name) {
    bool ok = false;
    const int index = name.mid(1).toInt(&ok);
    return ok ? index : -1;
}

RecentList readRecentList(const settings::IniFile& setup, const Catalogue& catalogue) {
    RecentList list;
    for (size_t k = 0; k < list.size(); ++k) {
        const int stored = setup.readInteger(ProFiles, recentKey(static_cast<int>(k) + 1), -1);
        const int index = stored == -1 ? -1 : catalogue.indexFromStored(stored);
        // Only the k slots filled so far are searched; the later ones hold no value yet. If the
        // stored numbers map to 5, 7, 5, the list reads 5, 7, -1.
        const bool listed = std::find(list.begin(), list.begin() + static_cast<ptrdiff_t>(k), index) !=
                            list.begin() + static_cast<ptrdiff_t>(k);
        list[k] = listed ? -1 : index;
    }
    return list;
}

void writeRecentList(const settings::IniFile& setup, const Catalogue& catalogue, const RecentList& list) {
    for (int n = 1; n <= RecentSlots; ++n)
        setup.writeInteger(ProFiles, recentKey(n), storedRecent(catalogue, list[static_cast<size_t>(n - 1)]));
}

RecentList shiftRecent(const RecentList& list, int chosen) {
    RecentList shifted;
    shifted[0] = chosen;
    // The slot that held the chosen profile is emptied, not closed up: choosing 2 from 4, 7, 2, 9
    // gives 2, 4, 7, -1, 9. The last slot of the old list is not read, which drops it.
    for (size_t k = 1; k < list.size(); ++k)
        shifted[k] = list[k - 1] == chosen ? -1 : list[k - 1];
    return shifted;
}

// Skipped slots leave no gap, so an entry's position in the group can differ from its slot.
std::vector<MenuEntry> recentEntries(const RecentList& list, const Catalogue& catalogue) {
    std::vector<MenuEntry> entries;
    // A slot can name a user profile of an earlier run that is gone now: it is passed over, not trusted.
    for (int index : list)
        if (index != -1 && catalogue.isValidIndex(index))
            entries.push_back(makeEntry(QLatin1Char('H'), index));
    return entries;
}

std::vector<MenuEntry> categoryEntries(const Catalogue& catalogue, int categoryid) {
    std::vector<MenuEntry> entries;
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue.at(i).categoryid == categoryid)
            entries.push_back(makeEntry(QLatin1Char('C'), i));
    return entries;
}

std::vector<MenuGroup> buildMenuGroups(const Catalogue& catalogue, const RecentList& recent) {
    std::vector<MenuGroup> groups;
    for (int g = 0; g < GroupCount; ++g) {
        MenuGroup group{groupCaption(g), groupName(g), {}};
        if (g == RecentGroup) {
            group.entries = recentEntries(recent, catalogue);
            // Records without a category have no group of their own; record 0 is left out, as it always was.
            for (int i = 1; i < catalogue.size(); ++i)
                if (catalogue.at(i).categoryid == 0)
                    group.entries.push_back(makeEntry(QLatin1Char('C'), i));
        } else {
            // The group number doubles as the category id, so groups 1 and 2 list categories 1 and
            // 2.
            group.entries = categoryEntries(catalogue, g);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

int readDefaultProfile(const settings::IniFile& setup, const Catalogue& catalogue) {
    const int index = catalogue.indexFromStored(setup.readInteger(ProFiles, QStringLiteral("Default"), 0));
    return index >= 0 ? index : 0;
}

LastClick readLastClick(const settings::IniFile& setup) {
    return {setup.readString(LastClickSection, QStringLiteral("Root"), QString()),
            setup.readInteger(LastClickSection, QStringLiteral("Subitem"), -1)};
}

void writeLastClick(const settings::IniFile& setup, const LastClick& last) {
    setup.writeString(LastClickSection, QStringLiteral("Root"), last.root);
    setup.writeInteger(LastClickSection, QStringLiteral("Subitem"), last.subitem);
}

RecentList recordChoice(const settings::IniFile& setup, const Catalogue& catalogue, const LastClick& clicked,
                        int chosen, int currentDefault) {
    // The click is saved even when the profile stays the same, since one profile can be listed in
    // more than one group. The default and the recent order then stay as they are.
    writeLastClick(setup, clicked);
    RecentList recent = readRecentList(setup, catalogue);
    if (chosen == currentDefault)
        return recent;
    setup.writeInteger(ProFiles, QStringLiteral("Default"), storedDefault(catalogue, chosen));
    recent = shiftRecent(recent, chosen);
    writeRecentList(setup, catalogue, recent);
    return recent;
}

ChosenProfiles readChosenProfiles(const settings::IniFile& setup, const Catalogue& catalogue) {
    return {readDefaultProfile(setup, catalogue), readRecentList(setup, catalogue)};
}

void keepChosenProfiles(const settings::IniFile& setup, const Catalogue& catalogue,
                        const ChosenProfiles& chosen) {
    // The fallback equals the one the readers use, so a key that is absent and would only hold its
    // fallback is not created: an empty slot 4 leaves "Recent_4" missing.
    auto keep = [&](const QString& key, int def, int stored) {
        if (setup.readInteger(ProFiles, key, def) != stored)
            setup.writeInteger(ProFiles, key, stored);
    };
    keep(QStringLiteral("Default"), 0, storedDefault(catalogue, chosen.defaultIndex));
    for (int n = 1; n <= RecentSlots; ++n)
        keep(recentKey(n), -1, storedRecent(catalogue, chosen.recent[static_cast<size_t>(n - 1)]));
}

QSize groupItemSize() {
    return {130, 25};
}

QSize entryItemSize(int descriptionLength) {
    // Rounds up: no description takes 0 lines and a height of 27, 63 characters take 1 line and
    // 44, 64 take 2 lines and 61.
    const int lines = (descriptionLength + 62) / 63;
    return {380, 27 + 17 * lines};
}

QStringList filterWords(const QString& typed) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return typed.split(blanks, Qt::SkipEmptyParts);
}

bool matchesFilter(const QStringList& words, const QString& name, const QString& description) {
    // The words may be spread over both texts and come in any order; one word missing from both
    // rejects the entry. An empty list rejects nothing.
    for (const QString& w : words)
        if (!name.contains(w, Qt::CaseInsensitive) && !description.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace profiles
