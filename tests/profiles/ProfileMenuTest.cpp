/*
 * Drives the profile menu of a real main window and checks what a choice leaves behind in the job
 * records, the bar and the setup ini file. The tests add jobs to the window's tree, select rows,
 * trigger menu entries or send key and mouse events, and then compare the records in memory with
 * the stored keys. The catalogue file and the ini values a window should find at start have to be
 * in place before the TForm1 is built. Groups and requests that the menu handles later need a pass
 * of processEvents() before they can be checked.
 */
#include "profiles/ProfileMenu.h"
#include "../shell/ProgramFolder.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "platform/MessageBox.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using profiles::ProfileMenu;

// Adds a catalogue and a view of the setup file to WindowTest, from which the temporary `dir` and
// the collected `messages` come. The static helpers take the window as an argument because a test
// builds its own, after preparing the settings.
class ProfileChoice : public WindowTest {
protected:
    // Holds a placeholder until SetUp() assigns the real file: this member is constructed before
    // the base class's SetUp() has run.
    settings::IniFile setup{QString()};

    void SetUp() override {
        WindowTest::SetUp();
        // QFile::copy() does not overwrite, so a format.dat already in the directory fails here as
        // well. A fatal failure in SetUp() keeps the test body from running without a catalogue.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath("format.dat")));
        setup = settings::IniFile(settings::setupIniPath());
    }

    // Appends a job without a profile, marked by index -1 and the name "---", so that a test can
    // tell whether a choice reached it. The returned node is kept by the tests to read the row's
    // record after the choice.
    static JobNode* addJob(TForm1& w, const QString& name, bool video) {
        TTree rec;
        rec.FileName = QStringLiteral("/media/") + name;
        rec.Caption = name;
        rec.HasVideo = video;
        // In microseconds, so this is one minute.
        rec.Duration = 60'000'000;
        rec.ProfileIndex = -1;
        rec.ProfileName = QStringLiteral("---");
        return w.jobList()->jobTree()->appendJob(rec);
    }
    // Replaces the selection: it is cleared once and the rows are then added one by one with
    // Select. ClearAndSelect inside the loop would leave just the last row selected. An empty list
    // leaves nothing selected.
    static void select(TForm1& w, const std::vector<JobNode*>& rows) {
        w.jobList()->Tree1->selectionModel()->clearSelection();
        for (JobNode* n : rows)
            w.jobList()->Tree1->selectionModel()->select(
                w.jobList()->jobTree()->indexOf(n), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The first built-in record that is (or is not) audio-only, other than `besides`.
    static int profileWhere(const TForm1& w, bool audioOnly, int besides = -1) {
        // lastBuiltIn() is itself a valid index, hence <=. A width of 0 counts as audio-only, and
        // records with a categoryid other than 1 are passed over.
        for (int i = 0; i <= w.catalogue().lastBuiltIn(); ++i)
            if ((w.catalogue().at(i).Width == 0) == audioOnly && w.catalogue().at(i).categoryid == 1 &&
                i != besides)
                return i;
        // No record fits; -1 is no catalogue index, so callers can assert on a result of at least
        // 0.
        return -1;
    }
    // Finds an entry by its catalogue index, not by its place in the group. The group has to be
    // given because one profile can be listed under both the built-in and the recent group. The
    // result is null when the group lacks it.
    static QAction* entryFor(const ProfileMenu& menu, int group, int index) {
        for (QAction* a : menu.entries(group))
            if (menu.entryIndex(a) == index)
                return a;
        return nullptr;
    }
    // Lists catalogue indexes in menu order. Entries hidden by the filter stay in the group, so
    // visibleOnly separates what is shown from what is there.
    static std::vector<int> indexes(const ProfileMenu& menu, int group, bool visibleOnly = false) {
        std::vector<int> v;
        for (QAction* a : menu.entries(group))
            if (!visibleOnly || a->isVisible())
                v.push_back(menu.entryIndex(a));
        return v;
    }
    // The fallback -99 tells a key that was never written from the -1 that is stored for an empty
    // recent slot.
    int stored(const char* section, const char* key) const {
        return setup.readInteger(QLatin1String(section), QLatin1String(key), -99);
    }
    // Delivers the key press straight to the widget and returns once it is handled, so the result
    // does not depend on focus or on the event queue. No release follows.
    static void key(QWidget* target, int k, const QString& text = QString()) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QCoreApplication::sendEvent(target, &press);
    }
    // The character travels in the event's text while letters share one key code, so the receiver
    // has to read the text. Space gets its real code because QMenu can take that key as a choice.
    static void type(QWidget* target, const QString& text) {
        for (QChar c : text)
            key(target, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A, QString(c));
    }
};

// Makes four choices in a row and follows the recent list through them: empty, then {a}, {b, a},
// {a, b}, and unchanged when a is chosen again while it is already the default.
TEST_F(ProfileChoice, ChoosingAppliesRemembersAndFillsTheRecentGroup) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    ProfileMenu& menu = *w.profilePane()->PROMenu;
    EXPECT_TRUE(menu.entries(profiles::RecentGroup).empty());
    // Index 0 is what the window starts with, so a is kept away from it to make the change
    // visible. b merely has to differ from a and may be 0.
    const int a = profileWhere(w, false, 0);
    const int b = profileWhere(w, false, a);
    ASSERT_GE(b, 0);
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});

    QAction* entry = entryFor(menu, profiles::BuiltInGroup, a);
    ASSERT_NE(entry, nullptr);
    // Object names join a letter for the group with the catalogue index: C for built-in, H for
    // recent and U for user entries.
    EXPECT_EQ(entry->objectName(), QStringLiteral("C%1").arg(a));
    const std::vector<QAction*> builtIn = menu.entries(profiles::BuiltInGroup);
    // LastClick stores the place inside the group, whereas the ProFiles keys store the catalogue
    // index, so the place is worked out separately here.
    const int position = static_cast<int>(std::find(builtIn.begin(), builtIn.end(), entry) - builtIn.begin());
    entry->trigger();
    EXPECT_EQ(job->rec.ProfileIndex, a);
    EXPECT_EQ(job->rec.ProfileName, w.catalogue().at(a).Name);
    EXPECT_EQ(job->rec.State, QStringLiteral("Ready"));
    EXPECT_EQ(w.profilePane()->profile_bar->profileName(), w.catalogue().at(a).Name);
    EXPECT_EQ(w.profilePane()->currentProfileIndex(), a);
    EXPECT_EQ(stored("ProFiles", "Default"), a);
    EXPECT_EQ(stored("ProFiles", "Recent_1"), a);
    // -1 rather than -99: the unused slot is written as empty, not left out of the file.
    EXPECT_EQ(stored("ProFiles", "Recent_2"), -1);
    EXPECT_EQ(setup.readString(QStringLiteral("LastClick"), QStringLiteral("Root"), QString()),
              QStringLiteral("R1"));
    EXPECT_EQ(stored("LastClick", "Subitem"), position);
    EXPECT_EQ(menu.lastClick().subitem, position);
    EXPECT_FALSE(w.jobList()->SuppressTreeChange);
    EXPECT_TRUE(w.jobList()->Button_set->isEnabled());
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("ProfileSettings1"))->isEnabled());
    EXPECT_EQ(indexes(menu, profiles::RecentGroup), std::vector<int>{a});
    EXPECT_EQ(menu.entries(profiles::RecentGroup)[0]->objectName(), QStringLiteral("H%1").arg(a));

    entryFor(menu, profiles::BuiltInGroup, b)->trigger();
    EXPECT_EQ(indexes(menu, profiles::RecentGroup), (std::vector<int>{b, a}));
    // Chosen from the recent group: it moves to the top and its old slot empties.
    entryFor(menu, profiles::RecentGroup, a)->trigger();
    EXPECT_EQ(job->rec.ProfileIndex, a);
    EXPECT_EQ(setup.readString(QStringLiteral("LastClick"), QStringLiteral("Root"), QString()),
              QStringLiteral("R0"));
    // The entry stood second in {b, a} when it was clicked, and that place is what is stored, not
    // the top place it moves to afterwards.
    EXPECT_EQ(stored("LastClick", "Subitem"), 1);
    // Putting a on top of (b, a) would give (a, b, a). The old slot, now the third, is emptied so
    // that the profile is not listed twice.
    EXPECT_EQ(stored("ProFiles", "Recent_3"), -1);
    EXPECT_EQ(indexes(menu, profiles::RecentGroup), (std::vector<int>{a, b}));

    // The default chosen again changes the jobs and the click, not the list.
    job->rec.Width = 1;
    // The width of 1 set above is not the profile's own, so its disappearance proves that the
    // profile was applied again although the index stays the same.
    entryFor(menu, profiles::RecentGroup, a)->trigger();
    EXPECT_NE(job->rec.Width, 1);
    EXPECT_EQ(stored("LastClick", "Subitem"), 0);
    EXPECT_EQ(stored("ProFiles", "Recent_2"), b);
    EXPECT_EQ(stored("ProFiles", "Recent_3"), -1);
}

// Whether a job takes a profile is decided job by job: a video profile needs a job with video,
// while an audio profile suits both kinds. When no selected job takes the profile, the default,
// the recent list and the bar stay as they were.
TEST_F(ProfileChoice, ProfilesGoOnlyToJobsThatCanTakeThem) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    const int video = profileWhere(w, false, 0);
    const int audio = profileWhere(w, true);
    ASSERT_GE(audio, 0);
    JobNode* film = addJob(w, QStringLiteral("film.mp4"), true);
    JobNode* song = addJob(w, QStringLiteral("song.mp3"), false);

    select(w, {song});
    entryFor(*w.profilePane()->PROMenu, profiles::BuiltInGroup, video)->trigger();
    EXPECT_EQ(song->rec.ProfileIndex, -1) << "a sound file takes no video profile";
    EXPECT_EQ(w.profilePane()->currentProfileIndex(), 0);
    // -99 means that the key was not written at all, so a refused choice leaves no trace in the
    // file.
    EXPECT_EQ(stored("ProFiles", "Default"), -99);
    EXPECT_EQ(stored("ProFiles", "Recent_1"), -99);
    EXPECT_EQ(w.profilePane()->profile_bar->profileName(), w.catalogue().at(0).Name);
    EXPECT_TRUE(w.jobList()->Button_set->isEnabled()) << "still enabled, as before";
    EXPECT_FALSE(w.jobList()->SuppressTreeChange);

    select(w, {film, song});
    // The result is the number of jobs that took the profile: the film does and the song does not,
    // which makes 1.
    EXPECT_EQ(w.ApplyProfile(video), 1);
    EXPECT_EQ(film->rec.ProfileIndex, video);
    EXPECT_EQ(song->rec.ProfileIndex, -1);
    // ApplyProfile() was called directly here, without a menu choice around it, so the flag is put
    // down by hand before the next choice is checked.
    w.jobList()->SuppressTreeChange = false;
    entryFor(*w.profilePane()->PROMenu, profiles::BuiltInGroup, audio)->trigger();
    EXPECT_EQ(film->rec.ProfileIndex, audio);
    EXPECT_EQ(song->rec.ProfileIndex, audio);
    EXPECT_EQ(song->rec.Width, 0);
    EXPECT_EQ(stored("ProFiles", "Default"), audio);

    // With nothing selected a choice does nothing at all.
    w.jobList()->Tree1->selectionModel()->clearSelection();
    entryFor(*w.profilePane()->PROMenu, profiles::BuiltInGroup, video)->trigger();
    EXPECT_EQ(stored("ProFiles", "Default"), audio);
    EXPECT_FALSE(w.jobList()->SuppressTreeChange);
}

// Three recent slots hold 5000, 3 and -4. The first is past the end of the catalogue and the last
// is below its start, so the group closes up to the single entry 3. The default of 5000 falls back
// to record 0 in the same way.
TEST_F(ProfileChoice, StoredIndexesOutsideTheCatalogueAreIgnored) {
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 5000);
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Recent_1"), 5000);
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Recent_2"), 3);
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Recent_3"), -4);
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_EQ(w.profilePane()->currentProfileIndex(), 0);
    EXPECT_EQ(w.profilePane()->profile_bar->profileName(), w.catalogue().at(0).Name);
    EXPECT_EQ(indexes(*w.profilePane()->PROMenu, profiles::RecentGroup), std::vector<int>{3});
}

TEST_F(ProfileChoice, UserEntriesApplyTheProfileTheyName) {
    settings::IniFile user(settings::userIniPath());
    const QString names[] = {QStringLiteral("Phone small"), QStringLiteral("Phone big")};
    // Save_1 becomes 160 x 120 and Save_2 becomes 320 x 240, so a record applied under the wrong
    // name gives itself away by its width.
    for (int n = 1; n <= 2; ++n) {
        const QString s = QStringLiteral("Save_%1").arg(n);
        user.writeInteger(s, QStringLiteral("Index"), n);
        user.writeString(s, QStringLiteral("Name"), names[n - 1]);
        user.writeInteger(s, QStringLiteral("categoryid"), 2);
        user.writeInteger(s, QStringLiteral("Width"), 160 * n);
        user.writeInteger(s, QStringLiteral("Height"), 120 * n);
    }
    TForm1 w;
    ASSERT_TRUE(w.created());
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});
    // Triggers the user entries in turn and compares the job, the bar and the entry's caption with
    // the catalogue record behind the entry's index. It is run again after each kind of rebuild.
    // The ASSERT leaves just this lambda, not the whole test.
    auto check = [&](const char* what) {
        const std::vector<QAction*> entries = w.profilePane()->PROMenu->entries(profiles::UserGroup);
        ASSERT_EQ(entries.size(), 2u) << what;
        for (QAction* e : entries) {
            e->trigger();
            const int index = w.profilePane()->PROMenu->entryIndex(e);
            // User records are placed after the built-in ones in the catalogue, so an index up to
            // lastBuiltIn() would mean that an entry points at the wrong kind of record.
            EXPECT_GT(index, w.catalogue().lastBuiltIn()) << what;
            EXPECT_EQ(job->rec.ProfileIndex, index) << what;
            EXPECT_EQ(job->rec.ProfileName, e->text()) << what;
            EXPECT_EQ(job->rec.Width, w.catalogue().at(index).Width) << what;
            EXPECT_EQ(w.profilePane()->profile_bar->profileName(), e->text()) << what;
        }
    };
    check("at start");
    EXPECT_EQ(w.profilePane()->PROMenu->entries(profiles::UserGroup)[0]->text(), names[0]);

    // Rebuilt with the newest first, as after a save: entries follow their records, not their places.
    const int last = w.catalogue().size() - 1;
    w.profilePane()->rebuildUserGroup({last, last - 1});
    EXPECT_EQ(w.profilePane()->PROMenu->entries(profiles::UserGroup)[0]->objectName(),
              QStringLiteral("U%1").arg(last));
    EXPECT_EQ(w.profilePane()->PROMenu->entries(profiles::UserGroup)[0]->text(), names[1]);
    check("after rebuilding");
    w.profilePane()->rebuildProfileMenu();
    check("after rebuilding all groups");
    // A save lists the group from the saved sections, newest first.
    emit w.profilePane()->userProfilesChanged();
    // The expected index comes from the catalogue's own list, because the order handed to
    // rebuildUserGroup() earlier no longer counts after this signal.
    EXPECT_EQ(w.profilePane()->PROMenu->entries(profiles::UserGroup)[0]->objectName(),
              QStringLiteral("U%1").arg(w.catalogue().userDefined().front()));
    check("after a save");
}

TEST_F(ProfileChoice, TypingNarrowsTheBuiltInGroupAndReturnChooses) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});
    ProfileMenu& menu = *w.profilePane()->PROMenu;
    QMenu* group = menu.groupMenu(profiles::BuiltInGroup);
    // Taken before anything is typed, as the reference for what the filter hides and what a
    // cleared filter has to bring back.
    const std::vector<int> all = indexes(menu, profiles::BuiltInGroup);
    ASSERT_GT(all.size(), 100u);

    // With false the menu comes up without opening a group, so the test opens one itself.
    // QMenu::setActiveAction() opens the submenu at once, without the delay that hovering has.
    menu.popupAt(QPoint(100, 100), false);
    menu.setActiveAction(menu.groupAction(profiles::BuiltInGroup));
    ASSERT_TRUE(group->isVisible());
    EXPECT_TRUE(menu.filterBox()->isClearButtonEnabled()) << "the open group's filter box can be cleared";

    type(group, QStringLiteral("dvd Video"));
    EXPECT_EQ(menu.filterBox()->text(), QStringLiteral("dvd Video"));
    const std::vector<int> left = indexes(menu, profiles::BuiltInGroup, true);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), all.size());
    // Checked in both directions, so a wrongly hidden entry fails as well as a wrongly shown one.
    // The typed words may be in any letter case and need not stand together: "dvd" in the name and
    // "video" in the description is a match.
    for (int i : all) {
        const TFormat& r = w.catalogue().at(i);
        auto has = [&](const char* word) {
            return r.Name.contains(QLatin1String(word), Qt::CaseInsensitive) ||
                   r.Description.contains(QLatin1String(word), Qt::CaseInsensitive);
        };
        const bool fits = has("dvd") && has("video");
        const bool shown = std::find(left.begin(), left.end(), i) != left.end();
        EXPECT_EQ(shown, fits) << r.Name.toStdString();
    }
    EXPECT_FALSE(menu.noMatchAction()->isVisible());

    // Nothing matches: nothing is shown and Return chooses nothing.
    type(group, QStringLiteral("zzqx"));
    EXPECT_TRUE(indexes(menu, profiles::BuiltInGroup, true).empty());
    EXPECT_TRUE(menu.noMatchAction()->isVisible());
    // The box now reads "dvd Videozzqx". Return must neither choose a hidden entry nor close the
    // group.
    key(group, Qt::Key_Return);
    EXPECT_EQ(job->rec.ProfileIndex, -1);
    EXPECT_TRUE(group->isVisible());

    for (int k = 0; k < 4; ++k)
        key(group, Qt::Key_Backspace);
    EXPECT_EQ(menu.filterBox()->text(), QStringLiteral("dvd Video"));
    // Down from the filter box goes to the first match, once more to the second; Return chooses it.
    ASSERT_GE(left.size(), 2u);
    // Sent to the filter box itself, unlike the keys before, to check that Down passes from the
    // box to the entries.
    key(menu.filterBox(), Qt::Key_Down);
    EXPECT_EQ(menu.entryIndex(group->activeAction()), left[0]);
    // The first Down made left[0] active, so this one moves to left[1], which Return then chooses.
    key(group, Qt::Key_Down);
    key(group, Qt::Key_Return);
    EXPECT_EQ(job->rec.ProfileIndex, left[1]);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(menu.filterBox()->text().isEmpty()) << "the next opening shows the whole group";
    EXPECT_EQ(indexes(menu, profiles::BuiltInGroup, true), all);

    // Return straight after typing takes the first match.
    menu.popupAt(QPoint(100, 100), false);
    menu.setActiveAction(menu.groupAction(profiles::BuiltInGroup));
    // Other capitals than before, yet the same matches are expected, which is why `left` from the
    // first opening still serves below.
    type(group, QStringLiteral("DVD video"));
    key(group, Qt::Key_Return);
    EXPECT_EQ(job->rec.ProfileIndex, left[0]);
}

// Covers the ways of opening the menu: the bar, which also opens the group used last, and two
// commands. R2 names the user group, as R0 and R1 name the recent and the built-in one.
TEST_F(ProfileChoice, TheBarOpensTheMenuWithTheGroupUsedLast) {
    setup.writeString(QStringLiteral("LastClick"), QStringLiteral("Root"), QStringLiteral("R2"));
    setup.writeInteger(QStringLiteral("LastClick"), QStringLiteral("Subitem"), 0);
    TForm1 w;
    ASSERT_TRUE(w.created());
    // The window is really shown because the menu's place is worked out from the bar's position on
    // the screen.
    w.show();
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});
    w.updateGeometry();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10),
                      w.profilePane()->profile_bar->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.profilePane()->profile_bar, &press);
    EXPECT_EQ(w.profilePane()->profile_bar->look(), profiles::ProfileBar::Look::Pressed);
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_TRUE(w.profilePane()->PROMenu->isVisible());
    // The menu's corner lies 200 to the right of the bar's top left corner and 55 above it.
    EXPECT_EQ(w.profilePane()->PROMenu->geometry().topLeft(),
              w.profilePane()->profile_bar->mapToGlobal(QPoint(200, -55)));
    // The group opens from the event loop, after the menu itself, so the loop has to run before
    // the group can be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.profilePane()->PROMenu->groupMenu(profiles::UserGroup)->isVisible())
        << "the group used last opens";
    w.profilePane()->PROMenu->groupMenu(profiles::UserGroup)->hide();
    w.profilePane()->PROMenu->hide();
    // The bar looks pressed for as long as the menu is open, and closing the menu is what sets it
    // back.
    EXPECT_EQ(w.profilePane()->profile_bar->look(), profiles::ProfileBar::Look::Normal);

    // The menu commands open it higher up, with no group open.
    QAction* add = w.findChild<QAction*>(QStringLiteral("casdf1"));
    EXPECT_TRUE(add->isEnabled()) << "a job is selected";
    add->trigger();
    ASSERT_TRUE(w.profilePane()->PROMenu->isVisible());
    QCoreApplication::processEvents();
    // The loop has run by now, so a group due to open later would have been caught here.
    EXPECT_FALSE(w.profilePane()->PROMenu->groupMenu(profiles::UserGroup)->isVisible());
    w.profilePane()->PROMenu->hide();
    // The job list's pop-up offers "Change Profile" on a selected row.
    QAction* change = w.findChild<QAction*>(QStringLiteral("ChangeProfile1"));
    emit w.jobList()->Tree1->customContextMenuRequested(QPoint(-5, -5));
    EXPECT_FALSE(change->isEnabled()) << "not on a row";
    w.TreePopupMenu->hide();
    // The command is enabled according to the position the pop-up was asked for, so the centre of
    // the job's row is used here where (-5, -5) missed the rows.
    emit w.jobList()->Tree1->customContextMenuRequested(
        w.jobList()->Tree1->visualRect(w.jobList()->jobTree()->indexOf(job)).center());
    ASSERT_TRUE(change->isEnabled());
    w.TreePopupMenu->hide();
    change->trigger();
    EXPECT_TRUE(w.profilePane()->PROMenu->isVisible());
    w.profilePane()->PROMenu->hide();
}

// Before any entry was chosen there is no group used last: the bar opens the one with the filter box,
// and typing while only the group list shows goes there too.
TEST_F(ProfileChoice, TheFirstOpeningFindsAProfileByTyping) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});
    ProfileMenu& menu = *w.profilePane()->PROMenu;
    QMenu* group = menu.groupMenu(profiles::BuiltInGroup);
    // An empty root is the state before the first choice, and the case tested here depends on it.
    ASSERT_TRUE(menu.lastClick().root.isEmpty());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10),
                      w.profilePane()->profile_bar->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.profilePane()->profile_bar, &press);
    ASSERT_TRUE(menu.isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(group->isVisible()) << "the \"Quorvel\" group opens";
    group->hide();
    menu.hide();

    menu.popupAt(QPoint(100, 100), false);
    QCoreApplication::processEvents();
    ASSERT_FALSE(group->isVisible());
    // The keys go to the group list, not to the group. The first one has to open the group and
    // still reach the filter box, or the text compared below would lack its first letter.
    type(&menu, QStringLiteral("dvd video"));
    EXPECT_TRUE(group->isVisible());
    EXPECT_EQ(menu.filterBox()->text(), QStringLiteral("dvd video"));
    const std::vector<int> left = indexes(menu, profiles::BuiltInGroup, true);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), indexes(menu, profiles::BuiltInGroup).size());
    key(group, Qt::Key_Return);
    EXPECT_EQ(job->rec.ProfileIndex, left[0]);
    EXPECT_FALSE(menu.isVisible());
}

// Uses a bar on its own, without a window, so the looks and the signal come from the bar alone.
// The signal belongs to the press, not the release, and the count stays at 1 after the release.
TEST_F(ProfileChoice, BarLooksFollowThePointerAndButtons) {
    profiles::ProfileBar bar;
    int pressed = 0;
    QObject::connect(&bar, &profiles::ProfileBar::pressed, [&] { ++pressed; });
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&bar, &enter);
    EXPECT_EQ(bar.look(), profiles::ProfileBar::Look::Hover);
    // Qt reports the buttons still held after the event, so a press carries its button there and a
    // release carries none.
    auto mouse = [&](QEvent::Type t, Qt::MouseButton b) {
        QMouseEvent e(t, QPointF(5, 5), QPointF(5, 5), b, t == QEvent::MouseButtonPress ? b : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(bar.look(), profiles::ProfileBar::Look::Hover) << "the right button does nothing";
    EXPECT_EQ(pressed, 0);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(bar.look(), profiles::ProfileBar::Look::Pressed);
    EXPECT_EQ(pressed, 1);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    // The release ends in Normal even though no leave event has come yet; Hover needs a new enter
    // event.
    EXPECT_EQ(bar.look(), profiles::ProfileBar::Look::Normal);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&bar, &leave);
    EXPECT_EQ(bar.look(), profiles::ProfileBar::Look::Normal);
}

// An entry's size follows from the length of its description, whereas the row of a group has the
// fixed size 130 x 25.
TEST_F(ProfileChoice, EntriesAreMeasuredFromTheirDescriptions) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    const ProfileMenu& menu = *w.profilePane()->PROMenu;
    for (QAction* e : menu.entries(profiles::BuiltInGroup)) {
        const TFormat& r = w.catalogue().at(menu.entryIndex(e));
        EXPECT_EQ(menu.measure(e), profiles::entryItemSize(static_cast<int>(r.Description.size())));
    }
    EXPECT_EQ(menu.measure(menu.groupAction(profiles::RecentGroup)), QSize(130, 25));
}

TEST_F(ProfileChoice, UserEntriesOfferRenameAndDeleteByMouseAndKeyboard) {
    settings::IniFile user(settings::userIniPath());
    user.writeInteger(QStringLiteral("Save_1"), QStringLiteral("Index"), 1);
    user.writeString(QStringLiteral("Save_1"), QStringLiteral("Name"), QStringLiteral("Phone"));
    user.writeInteger(QStringLiteral("Save_1"), QStringLiteral("categoryid"), 2);
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    JobNode* job = addJob(w, QStringLiteral("a.mp4"), true);
    select(w, {job});
    ProfileMenu& menu = *w.profilePane()->PROMenu;
    // Only what the menu asks for is looked at here.
    QObject::disconnect(&menu, &ProfileMenu::renameRequested, w.profilePane(), nullptr);
    // With the pane still connected, its own handlers would act on the requests as well; here they
    // should just be recorded, in the order in which they come.
    QObject::disconnect(&menu, &ProfileMenu::deleteRequested, w.profilePane(), nullptr);
    std::vector<std::pair<QString, int>> asked;
    QObject::connect(&menu, &ProfileMenu::renameRequested, [&](int i) { asked.emplace_back("rename", i); });
    QObject::connect(&menu, &ProfileMenu::deleteRequested, [&](int i) { asked.emplace_back("delete", i); });
    QMenu* group = menu.groupMenu(profiles::UserGroup);
    auto open = [&] {
        menu.popupAt(QPoint(100, 100), false);
        menu.setActiveAction(menu.groupAction(profiles::UserGroup));
        QCoreApplication::processEvents();
    };
    // Presses Return on the entry's menu once it is up, on the named command or on the one it offers.
    QStringList offered;
    auto pickLater = [&](const QString& name) {
        // The entry's menu holds up the caller until it closes, so the answer must be queued
        // before the menu is opened. The second timer is started from inside the first, which puts
        // the answer a further turn of the loop later, when the menu is up.
        QTimer::singleShot(0, [&offered, name] {
            QTimer::singleShot(0, [&offered, name] {
                // The group is a pop-up too. The entry's menu opened last, so it is the one
                // returned here.
                auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                ASSERT_TRUE(m);
                offered.clear();
                for (QAction* a : m->actions())
                    offered << a->text();
                if (!name.isEmpty())
                    m->setActiveAction(m->findChild<QAction*>(name));
                // With an empty name no action was made active above, so Return takes whichever
                // command the menu offers by itself.
                key(m, Qt::Key_Return);
                // A Return that picked nothing must not leave the test waiting.
                m->hide();
            });
        });
    };
    open();
    ASSERT_TRUE(group->isVisible());
    QAction* entry = menu.entries(profiles::UserGroup).at(0);
    const int index = menu.entryIndex(entry);
    ASSERT_GT(index, w.catalogue().lastBuiltIn());

    // The right button chooses nothing; the context menu that follows it offers the two commands.
    const QPoint at = group->actionGeometry(entry).center();
    auto mouse = [&](QEvent::Type type) {
        QMouseEvent e(type, at, group->mapToGlobal(at), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(group, &e);
    };
    // Keeps the order of a real right click with the menu in between: press, context menu,
    // release. The release reaches the group after a command was picked and must not choose the
    // entry.
    mouse(QEvent::MouseButtonPress);
    pickLater(QStringLiteral("RenameProfile"));
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, group->mapToGlobal(at));
    QCoreApplication::sendEvent(group, &context);
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Rename...\tF2"), QStringLiteral("Delete\tDel")}));
    EXPECT_EQ(job->rec.ProfileIndex, -1) << "nothing was chosen";
    EXPECT_FALSE(menu.isVisible()) << "the menu closes before the profile is renamed";
    EXPECT_TRUE(asked.empty()) << "asked once the menu has closed";
    QCoreApplication::processEvents();

    // From the keyboard: F2, Delete, and the Menu key for the entry's menu.
    open();
    // F2, Delete and the menu keys act on the active entry, so it has to be made active again
    // after each opening.
    group->setActiveAction(entry);
    key(group, Qt::Key_F2);
    QCoreApplication::processEvents();
    open();
    group->setActiveAction(entry);
    key(group, Qt::Key_Delete);
    QCoreApplication::processEvents();
    open();
    group->setActiveAction(entry);
    pickLater(QStringLiteral("DeleteProfile"));
    key(group, Qt::Key_Menu);
    QCoreApplication::processEvents();
    open();
    group->setActiveAction(entry);
    pickLater(QString());
    // Built by hand because key() sends its events without modifiers.
    QKeyEvent shiftF10(QEvent::KeyPress, Qt::Key_F10, Qt::ShiftModifier);
    QCoreApplication::sendEvent(group, &shiftF10);
    QCoreApplication::processEvents();
    // In order: Rename by mouse, F2, Delete, Delete picked from the Menu key's menu, and Return on
    // the command that Shift+F10's menu offers by itself, which is Rename.
    const std::vector<std::pair<QString, int>> expected = {
        {"rename", index}, {"rename", index}, {"delete", index}, {"delete", index}, {"rename", index}};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(job->rec.ProfileIndex, -1);
}

} // namespace
