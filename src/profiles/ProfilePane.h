#pragma once

#include <QObject>

#include <vector>

class QLabel;
class QWidget;
class TForm_SavePro;
struct TTree;

namespace profiles {

class Catalogue;
class ProfileBar;
class ProfileMenu;
struct LastClick;

// The output profile: the bar that names the current profile, its menu, and the user profiles saved,
// renamed and deleted through it. The window places the label and the bar.
class ProfilePane : public QObject {
    Q_OBJECT
public:
    ProfilePane(Catalogue& catalogue, QWidget* parent);

    // The profile new jobs take, as the bar names it.
    int currentProfileIndex() const { return currentProfileIndex_; }
    // The default profile of Setup.ini, or the built-in one.
    void selectDefaultProfile();
    // Rebuilds the menu's groups from the catalogue and the recent list, e.g. after a profile was saved.
    void rebuildProfileMenu();
    // Lists the given catalogue records under "User Defined".
    void rebuildUserGroup(const std::vector<int>& indexes);
    // Lists the user profiles and the recent ones again after User.ini changed.
    void relistUserProfiles();
    // Renames a user profile, asking for its new name.
    void renameUserProfile(int index);
    // Deletes a user profile once the user confirms; the jobs that use it keep their settings.
    void deleteUserProfile(int index);
    // Saves a job's output values as a new user profile, asking for its name.
    void saveProfileAs(const TTree& job);
    // Pops the menu up `above` pixels over the bar.
    void popupProfileMenu(int above, bool openLastGroup);
    // A choice from the menu reached jobs: the bar names it, and the recent list and the menu remember it.
    void confirmChoice(int index, const QString& caption, const LastClick& clicked);

    QLabel* Label_profile = nullptr;
    ProfileBar* profile_bar = nullptr;
    ProfileMenu* PROMenu = nullptr;
    TForm_SavePro* Form_SavePro = nullptr;

signals:
    // The menu's choice of an entry.
    void chosen(int index, const QString& caption, const profiles::LastClick& clicked);
    // The bar was pressed, or opened by the keyboard.
    void barPressed();
    // A profile was saved, renamed or deleted: the "User Defined" and "Recent" groups are listed again.
    void userProfilesChanged();
    // Jobs that show the profile by name take the new one.
    void profileRenamed(int index, const QString& name);
    void currentProfileChanged(int index);

private:
    void setCurrent(int index);

    Catalogue& catalogue_;
    QWidget* parent_;
    int currentProfileIndex_ = 0;
};

} // namespace profiles
