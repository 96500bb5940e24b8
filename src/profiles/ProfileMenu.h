#pragma once

#include "profiles/ProfileMenuModel.h"

#include <QMenu>

#include <map>
#include <optional>
#include <vector>

class QLineEdit;
class QWidgetAction;

namespace profiles {

class Catalogue;
class MenuItemStyle;

// The owner-drawn profile menu: the groups "Recent", "Quorvel" and "User Defined", each a submenu of
// entries with icon, bold underlined name and wrapped description. The "Quorvel" group starts with a
// filter box: typing narrows the entries, the arrow keys move through what is left and Return chooses.
// A user profile's entry has a menu of its own (right button, the Menu key or Shift+F10) to rename it
// (also F2) or delete it (also Delete).
class ProfileMenu : public QMenu {
    Q_OBJECT
public:
    ProfileMenu(const Catalogue& catalogue, QWidget* parent = nullptr);
    ~ProfileMenu() override;

    void setGroups(const std::vector<MenuGroup>& groups);
    // Replaces the entries of one group.
    void setGroupEntries(int group, const std::vector<MenuEntry>& entries);
    // The entry drawn highlighted as the one chosen last.
    void setLastClick(const LastClick& last) { lastClick_ = last; }
    const LastClick& lastClick() const { return lastClick_; }

    // Pops the menu up at a screen point; with `openLastGroup` the group used last opens with it, or the
    // "Quorvel" group before any was used.
    void popupAt(const QPoint& pos, bool openLastGroup);

    QMenu* groupMenu(int group) const { return groups_[static_cast<size_t>(group)]; }
    QAction* groupAction(int group) const { return groupMenu(group)->menuAction(); }
    // The entries of a group in menu order, hidden ones included.
    std::vector<QAction*> entries(int group) const;
    int entryIndex(const QAction* entry) const;
    // The catalogue record of the entry the last click names; -1 when it names none.
    int markedIndex() const;
    // Where a record's entry stands in a group; -1 when the group does not list it.
    int positionOf(int group, int index) const;
    // An entry of the "User Defined" group for a profile kept in User.ini, which can be renamed and deleted.
    bool isUserEntry(const QAction* action) const;

    QLineEdit* filterBox() const { return filter_; }
    QAction* noMatchAction() const { return noMatch_; }

    // Measure and draw for the owner-drawn items; other items are left to the style.
    bool isOwnerDrawn(const QAction* action) const;
    QSize measure(const QAction* action) const;
    void draw(const QAction* action, QPainter& p, const QRect& r, bool selected) const;
    // The item the menu last prepared a style option for: Qt asks for it right before measuring or painting.
    const QAction* styledAction() const { return styled_; }

signals:
    // An entry was chosen: its catalogue index, its caption, and where it stands in the menu.
    void chosen(int index, const QString& caption, const profiles::LastClick& clicked);
    // A user profile's entry asked to be renamed or deleted; sent once the menu has closed.
    void renameRequested(int index);
    void deleteRequested(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Typing on the group list opens the "Quorvel" group and goes to its filter box.
    void keyPressEvent(QKeyEvent* event) override;
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
    void paintEvent(QPaintEvent* e) override;

private:
    struct Item {
        int group = -1;    // the group of an entry, or the group a group item opens
        int position = -1; // position within the group; -1 for a group item
        int index = -1;    // catalogue index of an entry
    };

    // The right button, the context menu and the keys of the "User Defined" group; true when taken.
    bool userGroupEvent(QEvent* event);
    // At the pointer, or without one (the keyboard) under the entry.
    void openEntryMenu(QAction* entry, std::optional<QPoint> mousePos);
    // Closes the menu and then asks for the entry's profile to be renamed (or deleted).
    void request(const QAction* entry, bool rename);
    void applyFilter();
    void chooseFirstVisible();
    // Passes a typed key to the filter box with the keyboard there.
    void typeIntoFilter(const QKeyEvent* key);
    QAction* firstVisibleEntry(int group) const;

    const Catalogue& catalogue_;
    MenuItemStyle* style_ = nullptr;
    std::vector<QMenu*> groups_;
    std::map<const QAction*, Item> items_;
    QLineEdit* filter_ = nullptr;
    QWidgetAction* filterAction_ = nullptr;
    QAction* noMatch_ = nullptr;
    LastClick lastClick_;
    mutable const QAction* styled_ = nullptr;
};

} // namespace profiles
