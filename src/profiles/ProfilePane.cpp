#include "profiles/ProfilePane.h"

#include "platform/MessageBox.h"
#include "profiles/Catalogue.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfileMenuModel.h"
#include "profiles/SaveProfileWindow.h"
#include "profiles/UserProfiles.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace profiles {

ProfilePane::ProfilePane(Catalogue& catalogue, QWidget* parent)
    : QObject(parent), catalogue_(catalogue), parent_(parent) {
    setObjectName(QStringLiteral("ProfilePane"));
    Label_profile = new QLabel(QStringLiteral("Output Profile:"), parent);
    Label_profile->setObjectName(QStringLiteral("Label_profile"));
    profile_bar = new ProfileBar(parent);
    connect(profile_bar, &ProfileBar::pressed, this, &ProfilePane::barPressed);
    PROMenu = new ProfileMenu(catalogue_, parent);
    connect(PROMenu, &ProfileMenu::chosen, this, &ProfilePane::chosen);
    connect(this, &ProfilePane::userProfilesChanged, this, &ProfilePane::relistUserProfiles);
    connect(PROMenu, &ProfileMenu::renameRequested, this, &ProfilePane::renameUserProfile);
    connect(PROMenu, &ProfileMenu::deleteRequested, this, &ProfilePane::deleteUserProfile);
    // The menu takes the mouse, so the bar never sees the button come up.
    connect(PROMenu, &QMenu::aboutToHide, profile_bar,
            [this] { profile_bar->setLook(ProfileBar::Look::Normal); });
    Form_SavePro = new TForm_SavePro(catalogue_, parent);
}

void ProfilePane::setCurrent(int index) {
    currentProfileIndex_ = index;
    emit currentProfileChanged(index);
}

void ProfilePane::selectDefaultProfile() {
    // A stored index can point past the catalogue after user profiles were removed by hand.
    const int index = readDefaultProfile(settings::IniFile(settings::setupIniPath()), catalogue_);
    setCurrent(index);
    if (catalogue_.isValidIndex(index)) {
        const TFormat& r = catalogue_.at(index);
        profile_bar->setProfile(r.Name, r.categoryid);
    }
}

void ProfilePane::popupProfileMenu(int above, bool openLastGroup) {
    PROMenu->popupAt(profile_bar->mapToGlobal(QPoint(200, -above)), openLastGroup);
}

void ProfilePane::rebuildProfileMenu() {
    const settings::IniFile setup(settings::setupIniPath());
    PROMenu->setGroups(buildMenuGroups(catalogue_, readRecentList(setup, catalogue_)));
    PROMenu->setLastClick(readLastClick(setup));
}

void ProfilePane::rebuildUserGroup(const std::vector<int>& indexes) {
    std::vector<MenuEntry> entries;
    for (int index : indexes)
        if (catalogue_.isValidIndex(index))
            entries.push_back(makeEntry(QLatin1Char('U'), index));
    PROMenu->setGroupEntries(UserGroup, entries);
}

void ProfilePane::relistUserProfiles() {
    const int marked = PROMenu->markedIndex();
    // The group lists the saved profiles newest first, each by the record it was saved as.
    rebuildUserGroup(catalogue_.userDefined());
    const settings::IniFile setup(settings::setupIniPath());
    PROMenu->setGroupEntries(RecentGroup, recentEntries(readRecentList(setup, catalogue_), catalogue_));
    // The mark stays on the entry chosen last where it moved to, and goes when the entry went.
    const LastClick last = PROMenu->lastClick();
    for (const int group : {RecentGroup, UserGroup}) {
        if (last.root != groupName(group))
            continue;
        const LastClick moved{last.root, marked < 0 ? -1 : PROMenu->positionOf(group, marked)};
        if (moved.subitem == last.subitem)
            continue;
        PROMenu->setLastClick(moved);
        try {
            writeLastClick(setup, moved);
        } catch (const settings::IniWriteError& e) {
            QuorvelApplication::showError(e);
        }
    }
}

void ProfilePane::renameUserProfile(int index) {
    if (!catalogue_.isUserProfile(index))
        return;
    if (Form_SavePro->askName(QStringLiteral("Rename Profile"), catalogue_.at(index).Name, index) !=
        QDialog::Accepted)
        return;
    const QString name = Form_SavePro->Edit1->text();
    try {
        profiles::renameUserProfile(catalogue_, settings::IniFile(settings::userIniPath()), index, name);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
        return;
    }
    // Jobs show the profile by name; the settings files name it by index, which a rename leaves alone.
    emit profileRenamed(index, name);
    if (currentProfileIndex_ == index)
        profile_bar->setProfile(name, catalogue_.at(index).categoryid);
    emit userProfilesChanged();
}

void ProfilePane::deleteUserProfile(int index) {
    if (!catalogue_.isUserProfile(index))
        return;
    const QString text = QStringLiteral("Delete the profile \"%1\"?\nJobs that use it keep its settings.")
                             .arg(catalogue_.at(index).Name);
    if (platform::showMessage(platform::MsgKind::Confirmation, platform::MsgButtons::YesNo, text, parent_) !=
        platform::MsgResult::Yes)
        return;
    try {
        profiles::deleteUserProfile(catalogue_, settings::IniFile(settings::userIniPath()),
                                    settings::IniFile(settings::setupIniPath()), index);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
    }
    // New jobs take the built-in default instead of a profile the menu no longer offers.
    if (currentProfileIndex_ == index)
        selectDefaultProfile();
    emit userProfilesChanged();
}

void ProfilePane::saveProfileAs(const TTree& job) {
    // The job's profile name is taken by that profile; a free one built from it is offered.
    if (Form_SavePro->askName(QStringLiteral("Save Profile As"), freeProfileName(catalogue_, job.ProfileName),
                              -1) != QDialog::Accepted)
        return;
    const QString name = Form_SavePro->Edit1->text();
    if (!acceptableProfileName(name))
        return;
    try {
        saveUserProfile(catalogue_, settings::IniFile(settings::userIniPath()),
                        settings::IniFile(settings::setupIniPath()), job, name);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
    }
    emit userProfilesChanged();
}

void ProfilePane::confirmChoice(int index, const QString& caption, const LastClick& clicked) {
    profile_bar->setLook(ProfileBar::Look::Normal);
    profile_bar->setProfile(caption, catalogue_.at(index).categoryid);
    QCoreApplication::processEvents();
    try {
        const settings::IniFile setup(settings::setupIniPath());
        const RecentList recent = recordChoice(setup, catalogue_, clicked, index, currentProfileIndex_);
        PROMenu->setLastClick(clicked);
        if (index != currentProfileIndex_) {
            setCurrent(index);
            PROMenu->setGroupEntries(RecentGroup, recentEntries(recent, catalogue_));
        }
    } catch (const settings::IniWriteError& e) {
        // The jobs have the profile; only remembering it failed. The list must not stay frozen.
        QuorvelApplication::showError(e);
    }
}

} // namespace profiles
