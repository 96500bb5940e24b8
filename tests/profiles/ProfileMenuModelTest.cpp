/*
 * Covers how the profile menu remembers choices and lays out its entries. A choice is recorded in
 * an INI file as last click, default profile and recent list, and read back against the catalogue,
 * because stored indexes may no longer fit it. The recent list and the catalogue's categories then
 * become the menu groups. The last tests cover the pure helpers for item heights and for filtering
 * by typed words.
 */
#include "profiles/ProfileMenuModel.h"
#include "profiles/Catalogue.h"
#include "settings/IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using profiles::RecentList;

// The chosen index is first blanked to -1 wherever it stands; then the slots move back by one, the
// last drops out and the choice goes to the front. In the second row 9 stands fourth, so its gap
// ends up fifth and 10 falls off the end. Gaps are not closed.
TEST(RecentList, ShiftsAsEachChoiceIsMade) {
    struct Case {
        const char* what;
        RecentList before;
        int chosen;
        RecentList after;
    } cases[] = {
        {"first choice",
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
         7,
         {7, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"a repeat at position 4 leaves a gap where it was",
         {1, 2, 3, 9, 4, 5, 6, 7, 8, 10},
         9,
         {9, 1, 2, 3, -1, 4, 5, 6, 7, 8}},
        {"the eleventh drops the oldest",
         {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
         11,
         {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}},
        {"a repeat in the last slot is dropped with it",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         10,
         {10, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profiles::shiftRecent(c.before, c.chosen), c.after) << c.what;
}

class Settings : public ::testing::Test {
protected:
    // Must be declared before setup, whose initializer asks it for the path. GoogleTest builds a
    // new fixture for each test, so each starts with its own directory and no stored values.
    QTemporaryDir dir;
    settings::IniFile setup{dir.filePath(QStringLiteral("Setup.ini"))};
    profiles::Catalogue catalogue;

    void SetUp() override {
        // Valid indexes are 0 to 5: the first four records are in category 1, the last two in
        // category 2.
        std::vector<TFormat> records(6);
        for (int i = 0; i < 6; ++i) {
            records[static_cast<size_t>(i)].Name = QStringLiteral("P%1").arg(i);
            records[static_cast<size_t>(i)].categoryid = i < 4 ? 1 : 2;
        }
        catalogue.setBuiltIn(records);
    }
    // The fallback -99 differs from the -1 of an empty slot, so a key that was not written cannot
    // pass for an empty slot.
    int stored(const char* key, int def = -99) const {
        return setup.readInteger(QStringLiteral("ProFiles"), QLatin1String(key), def);
    }
};

// The last two arguments of recordChoice are the chosen profile and the current default. Only when
// they differ are the default and the recent list updated; the clicked position is stored either
// way.
TEST_F(Settings, ChoiceWritesLastClickAndOnlyANewDefaultShiftsTheRecentList) {
    RecentList recent = profiles::recordChoice(setup, catalogue, {QStringLiteral("R1"), 3}, 3, 0);
    EXPECT_EQ(stored("Default"), 3);
    EXPECT_EQ(recent, (RecentList{3, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(profiles::readRecentList(setup, catalogue), recent);
    EXPECT_EQ(stored("Recent_10"), -1) << "every slot is written";

    // The current default chosen again: the click is remembered, the default and the list stay.
    recent = profiles::recordChoice(setup, catalogue, {QStringLiteral("R0"), 0}, 3, 3);
    EXPECT_EQ(recent, (RecentList{3, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    const profiles::LastClick last = profiles::readLastClick(setup);
    EXPECT_EQ(last.root, QStringLiteral("R0"));
    EXPECT_EQ(last.subitem, 0);

    // 5 differs from the default 3, so it goes to the front and 3 moves to the second slot.
    recent = profiles::recordChoice(setup, catalogue, {QStringLiteral("R2"), 1}, 5, 3);
    EXPECT_EQ(stored("Default"), 5);
    EXPECT_EQ(stored("Recent_1"), 5);
    EXPECT_EQ(stored("Recent_2"), 3);
}

TEST_F(Settings, StoredIndexesOutsideTheCatalogueAreNotTrusted) {
    EXPECT_EQ(profiles::readDefaultProfile(setup, catalogue), 0) << "nothing stored";
    // 6 is the first index past the six records; each of these values must fall back to profile 0.
    for (int bad : {6, 99, -1, -7}) {
        setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), bad);
        EXPECT_EQ(profiles::readDefaultProfile(setup, catalogue), 0) << bad;
    }
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 5);
    EXPECT_EQ(profiles::readDefaultProfile(setup, catalogue), 5);

    // 6, 99 and -3 lie outside the catalogue, -1 is an empty slot and the second 4 is a repeat,
    // which leaves 4 and 1 in their stored order.
    const RecentList stored{4, 6, -1, 99, -3, 1, 4, -1, -1, -1};
    // The keys count from Recent_1 and the array from 0, hence the n - 1.
    for (int n = 1; n <= profiles::RecentSlots; ++n)
        setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Recent_%1").arg(n),
                           stored[static_cast<size_t>(n - 1)]);
    std::vector<int> indexes;
    std::vector<QString> names;
    for (const profiles::MenuEntry& e :
         profiles::recentEntries(profiles::readRecentList(setup, catalogue), catalogue)) {
        indexes.push_back(e.index);
        names.push_back(e.name);
    }
    EXPECT_EQ(indexes, (std::vector<int>{4, 1}));
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("H4"), QStringLiteral("H1")}));
}

// A profile's index is its place in the whole catalogue, not in its group. The appended record
// gets index 5 after the five built-in ones, and with category 2 it joins record 3 in the last
// group.
TEST_F(Settings, GroupsHoldTheirCategoriesInCatalogueOrder) {
    std::vector<TFormat> records(5);
    const int categories[] = {1, 1, 1, 2, 3};
    for (int i = 0; i < 5; ++i)
        records[static_cast<size_t>(i)].categoryid = categories[i];
    profiles::Catalogue c;
    c.setBuiltIn(records);
    TFormat user;
    user.categoryid = 2;
    c.append(user);
    const auto groups = profiles::buildMenuGroups(c, {2, -1, -1, -1, -1, -1, -1, -1, -1, -1});
    ASSERT_EQ(groups.size(), 3u);
    auto indexes = [](const profiles::MenuGroup& g) {
        std::vector<int> v;
        for (const auto& e : g.entries)
            v.push_back(e.index);
        return v;
    };
    EXPECT_EQ(groups[0].caption, QStringLiteral("Recent"));
    EXPECT_EQ(groups[1].caption, QStringLiteral("Quorvel"));
    EXPECT_EQ(groups[2].caption, QStringLiteral("User Defined"));
    EXPECT_EQ(groups[2].name, QStringLiteral("R2"));
    EXPECT_EQ(indexes(groups[0]), (std::vector<int>{2}));
    EXPECT_EQ(indexes(groups[1]), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(indexes(groups[2]), (std::vector<int>{3, 5})) << "category 3 has no group";
    // Entry names are a letter followed by the catalogue index: C in this group, H in the recent
    // list. entryIndexFromName gets the index back by skipping the first character, and gives -1
    // when no number follows.
    EXPECT_EQ(groups[2].entries[1].name, QStringLiteral("C5"));
    EXPECT_EQ(profiles::entryIndexFromName(QStringLiteral("U12")), 12);
    EXPECT_EQ(profiles::entryIndexFromName(QStringLiteral("R")), -1);
}

// The base height is 27, plus 17 for each started run of 63 characters: 63 characters need one
// line and give 44, 64 need two and give 61, 127 need three and give 78.
TEST(MenuItems, EntryHeightGrowsWithTheDescription) {
    const std::pair<int, int> heights[] = {{0, 27}, {1, 44}, {63, 44}, {64, 61}, {126, 61}, {127, 78}};
    for (auto [length, height] : heights)
        EXPECT_EQ(profiles::entryItemSize(length), QSize(380, height)) << length;
    EXPECT_EQ(profiles::groupItemSize(), QSize(130, 25));
}

// Case and extra spaces do not matter, and the words may be spread over both texts: 720*576 is
// found in the description and PAL in the name. The asterisk is matched literally. Without any
// words everything is kept, while one unmatched word, such as ntsc, is enough to drop the entry.
TEST(MenuFilter, EveryTypedWordMustOccurInNameOrDescription) {
    const QString name = QStringLiteral("DVD VOB PAL Video");
    const QString description = QStringLiteral("MPEG-2 at 720*576 with AC3 audio");
    struct Case {
        const char* typed;
        bool kept;
    } cases[] = {{"", true},           {"   ", true},          {"dvd", true},
                 {"pal mpeg-2", true}, {"  Vob   ac3 ", true}, {"dvd ntsc", false},
                 {"iphone", false},    {"720*576 PAL", true}};
    for (const Case& c : cases)
        EXPECT_EQ(profiles::matchesFilter(profiles::filterWords(QLatin1String(c.typed)), name, description),
                  c.kept)
            << c.typed;
}

} // namespace
