#include "profiles/ProfileMenuModel.h"

#include "profiles/Catalogue.h"
#include "settings/IniFile.h"

#include <QRegularExpression>

namespace profiles {

namespace {
const QString ProFiles = QStringLiteral("ProFiles");
const QString LastClickSection = QStringLiteral("LastClick");

QString recentKey(int n) {
    return QStringLiteral("Recent_%1").arg(n);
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

int entryIndexFromName(const QString& name) {
    bool ok = false;
    const int index = name.mid(1).toInt(&ok);
    return ok ? index : -1;
}

RecentList readRecentList(const settings::IniFile& setup) {
    RecentList list;
    for (int n = 1; n <= RecentSlots; ++n)
        list[static_cast<size_t>(n - 1)] = setup.readInteger(ProFiles, recentKey(n), -1);
    return list;
}

void writeRecentList(const settings::IniFile& setup, const RecentList& list) {
    for (int n = 1; n <= RecentSlots; ++n)
        setup.writeInteger(ProFiles, recentKey(n), list[static_cast<size_t>(n - 1)]);
}

RecentList shiftRecent(const RecentList& list, int chosen) {
    RecentList shifted;
    shifted[0] = chosen;
    for (size_t k = 1; k < list.size(); ++k)
        shifted[k] = list[k - 1] == chosen ? -1 : list[k - 1];
    return shifted;
}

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
            group.entries = categoryEntries(catalogue, g);
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

int readDefaultProfile(const settings::IniFile& setup, const Catalogue& catalogue) {
    const int index = setup.readInteger(ProFiles, QStringLiteral("Default"), 0);
    return catalogue.isValidIndex(index) ? index : 0;
}

LastClick readLastClick(const settings::IniFile& setup) {
    return {setup.readString(LastClickSection, QStringLiteral("Root"), QString()),
            setup.readInteger(LastClickSection, QStringLiteral("Subitem"), -1)};
}

RecentList recordChoice(const settings::IniFile& setup, const LastClick& clicked, int chosen,
                        int currentDefault) {
    setup.writeString(LastClickSection, QStringLiteral("Root"), clicked.root);
    setup.writeInteger(LastClickSection, QStringLiteral("Subitem"), clicked.subitem);
    RecentList recent = readRecentList(setup);
    if (chosen == currentDefault)
        return recent;
    setup.writeInteger(ProFiles, QStringLiteral("Default"), chosen);
    recent = shiftRecent(recent, chosen);
    writeRecentList(setup, recent);
    return recent;
}

QSize groupItemSize() {
    return {130, 25};
}

QSize entryItemSize(int descriptionLength) {
    const int lines = (descriptionLength + 62) / 63;
    return {380, 27 + 17 * lines};
}

QStringList filterWords(const QString& typed) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return typed.split(blanks, Qt::SkipEmptyParts);
}

bool matchesFilter(const QStringList& words, const QString& name, const QString& description) {
    for (const QString& w : words)
        if (!name.contains(w, Qt::CaseInsensitive) && !description.contains(w, Qt::CaseInsensitive))
            return false;
    return true;
}

} // namespace profiles
