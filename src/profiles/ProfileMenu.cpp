/*
 * Shows the profiles as a top menu of groups, each opening a pane of entries that are measured and
 * painted here. The map items_ ties each group row and entry to its group, position and catalogue
 * index; filling, sizing, drawing and choosing all look actions up in it. Text typed in the top
 * menu or the built-in group goes to that group's filter box, which hides the entries that do not
 * match, while movement keys go from the box back to the pane. The user group adds renaming and
 * deleting, reported by queued signals once the menu is hidden.
 */
#include "profiles/ProfileMenu.h"

#include "profiles/Catalogue.h"
#include "profiles/ProfileIcons.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygon>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QTimer>
#include <QWidgetAction>

namespace profiles {

namespace {
const QColor MenuBackground(248, 248, 248);
const QColor MenuText(40, 61, 81);
// Behind the entry under the pointer or keyboard, and the colour of the menu's border.
const QColor SelectedEntry(199, 211, 216);
// Behind the active group row, and behind the entry chosen last.
const QColor Highlight(40, 118, 212);
const QColor HighlightText(255, 255, 255);

QString withoutAmpersands(QString text) {
    return text.remove(QLatin1Char('&'));
}

// Keys the menu itself handles while the filter box is typed into.
bool isNavigationKey(int key) {
    // Left, Right, Home and End are not listed, so they move the cursor within the filter text.
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return false;
    }
}

bool isTypingKey(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Tested before the text, since these two keys carry no printable character. Shift is let
    // through above, so capitals count as typing, and so does Space.
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return true;
    const QString text = e->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Paints a menu of ours item by item; the application's style sheet styles every other menu and would
// paint over the owner-drawn items.
void paintMenu(QMenu& menu, const ProfileMenu& owner, const QRect& dirty) {
    QPainter p(&menu);
    p.fillRect(menu.rect(), MenuBackground);
    const int scroller = menu.style()->pixelMetric(QStyle::PM_MenuScrollerHeight, nullptr, &menu);
    const int frame = menu.style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, &menu);
    const QRect inside = menu.rect().adjusted(frame, frame, -frame, -frame);
    bool above = false;
    bool below = false;
    for (QAction* a : menu.actions()) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        const QRect r = menu.actionGeometry(a);
        // Rows reaching outside the frame show that the menu is scrolled. This comes before the
        // test against `dirty`, so that a repaint of a single row still learns whether the arrows
        // are needed.
        above = above || r.top() < inside.top();
        below = below || r.bottom() > inside.bottom();
        // A widget action is painted by its own widget, here the filter box.
        if (!r.isValid() || !dirty.intersects(r) || qobject_cast<QWidgetAction*>(a))
            continue;
        if (owner.isOwnerDrawn(a)) {
            owner.draw(a, p, r, a == menu.activeAction());
        } else {
            // Rows without a record in items_, such as the "No profile matches" line, which is
            // disabled and so drawn grey.
            p.setPen(a->isEnabled() ? MenuText : QColor(160, 168, 176));
            p.drawText(r.adjusted(25, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, a->text());
        }
    }
    // A group taller than the screen scrolls; its arrows sit over the first and last rows.
    auto arrow = [&](int y, bool up) {
        const QRect strip(inside.left(), y, inside.width(), scroller);
        p.fillRect(strip, MenuBackground);
        const QPoint c = strip.center();
        // The sign turns the triangle: for up, d is -3, so the base lies 3 below the centre and
        // the tip 3 above it.
        const int d = up ? -3 : 3;
        p.setPen(Qt::NoPen);
        p.setBrush(MenuText);
        p.drawPolygon(
            QPolygon({QPoint(c.x() - 5, c.y() - d), QPoint(c.x() + 5, c.y() - d), QPoint(c.x(), c.y() + d)}));
    };
    if (above)
        arrow(inside.top(), true);
    if (below)
        arrow(inside.bottom() - scroller + 1, false);
    p.setPen(SelectedEntry);
    p.setBrush(Qt::NoBrush);
    // Drawn last, so that neither rows nor arrows cover the border. The -1 is needed because a
    // one-pixel outline reaches one pixel past the rectangle's width and height.
    p.drawRect(menu.rect().adjusted(0, 0, -1, -1));
}

// A group pane or the top menu, remembering which item the menu is about to measure or paint: Qt asks
// for the item's style option right before each, and the style needs the item, not only its text.
class OwnerDrawnMenu : public QMenu {
public:
    OwnerDrawnMenu(ProfileMenu* owner, const QString& title, QWidget* parent)
        : QMenu(title, parent), owner_(owner) {}

    ProfileMenu* owner() const { return owner_; }
    const QAction* styledAction() const { return styled_; }

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        // The function is const in QMenu, hence the mutable field. The style uses the pointer only
        // as a key into the owner's items_ and does not follow it.
        styled_ = action;
    }
    void paintEvent(QPaintEvent* e) override { paintMenu(*this, *owner_, e->rect()); }

private:
    ProfileMenu* owner_;
    mutable const QAction* styled_ = nullptr;
};

} // namespace

// Sizes the menu's own items; scrolls a group taller than the screen instead of adding columns.
class MenuItemStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // OwnerDrawnMenu has no Q_OBJECT, so qobject_cast could not tell it from a plain QMenu. For
    // other widgets both pointers are null and the base style decides.
    static std::pair<const ProfileMenu*, const QAction*> itemOf(const QWidget* w) {
        if (const auto* pane = dynamic_cast<const OwnerDrawnMenu*>(w))
            return {pane->owner(), pane->styledAction()};
        if (const auto* top = qobject_cast<const ProfileMenu*>(w))
            return {top, top->styledAction()};
        return {nullptr, nullptr};
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        // The size Qt worked out from the item's text is dropped for our own items: their height
        // also depends on the description, which the action does not carry.
        if (type == CT_MenuItem)
            if (auto [menu, action] = itemOf(widget); menu && menu->isOwnerDrawn(action))
                return menu->measure(action);
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
};

ProfileMenu::ProfileMenu(const Catalogue& catalogue, QWidget* parent)
    : QMenu(parent), catalogue_(catalogue), style_(new MenuItemStyle) {
    setObjectName(QStringLiteral("PROMenu"));
    // A widget does not take ownership of its style; the destructor deletes this one, which the
    // top menu and all panes share.
    setStyle(style_);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    for (int g = 0; g < GroupCount; ++g) {
        auto* pane = new OwnerDrawnMenu(this, groupCaption(g), this);
        pane->setObjectName(groupName(g));
        pane->setStyle(style_);
        pane->setFont(f);
        pane->installEventFilter(this);
        QAction* item = addMenu(pane);
        item->setObjectName(groupName(g));
        // Position -1 marks a group's row in the top menu; entries have positions from 0.
        // entries(), measure() and draw() tell the two apart by it.
        items_[item] = {g, -1, -1};
        groups_.push_back(pane);
    }

    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("ProfileFilter"));
    filter_->setPlaceholderText(QStringLiteral("Type to find a profile"));
    filter_->installEventFilter(this);
    filterAction_ = new QWidgetAction(this);
    // The action takes ownership of the filter box, which was created without a parent.
    filterAction_->setDefaultWidget(filter_);
    groupMenu(BuiltInGroup)->addAction(filterAction_);
    noMatch_ = new QAction(QStringLiteral("No profile matches"), this);
    noMatch_->setEnabled(false);
    noMatch_->setVisible(false);
    // The filter row is first and this message last; setGroupEntries() inserts the entries between
    // them. Neither is recorded in items_, so entries() skips both.
    groupMenu(BuiltInGroup)->addAction(noMatch_);
    connect(filter_, &QLineEdit::textChanged, this, &ProfileMenu::applyFilter);
    // The clear button's icon is looked up in the icon theme, which costs start-up time: it is added when
    // the group first opens.
    connect(groupMenu(BuiltInGroup), &QMenu::aboutToShow, filter_,
            [this] { filter_->setClearButtonEnabled(true); });
    // The next opening shows the whole group again.
    connect(this, &QMenu::aboutToHide, filter_, &QLineEdit::clear);
}

ProfileMenu::~ProfileMenu() {
    // The panes use the style while they are destroyed; they go first.
    for (QMenu* pane : groups_)
        delete pane;
    // The base class destructor still runs after this one, so the menu must let go of the style
    // before it is deleted.
    setStyle(nullptr);
    delete style_;
}

void ProfileMenu::setGroups(const std::vector<MenuGroup>& groups) {
    // Groups beyond the existing panes are ignored, and panes beyond the given groups keep their
    // entries.
    for (size_t g = 0; g < groups.size() && g < groups_.size(); ++g)
        setGroupEntries(static_cast<int>(g), groups[g].entries);
}

void ProfileMenu::setGroupEntries(int group, const std::vector<MenuEntry>& entries) {
    QMenu* pane = groupMenu(group);
    // entries() returns its own list, so actions can be removed from the pane during the loop. The
    // record is erased along with the action, so that items_ keeps no key to a deleted one.
    for (QAction* old : this->entries(group)) {
        items_.erase(old);
        pane->removeAction(old);
        delete old;
    }
    for (size_t k = 0; k < entries.size(); ++k) {
        const MenuEntry& e = entries[k];
        // An index the catalogue does not hold still gets an entry, with empty text, so the
        // positions of those after it stay as given.
        auto* a =
            new QAction(catalogue_.isValidIndex(e.index) ? catalogue_.at(e.index).Name : QString(), pane);
        a->setObjectName(e.name);
        // The position is the place in `entries`, and as the actions are inserted in that order it
        // is also the place in the list entries() returns. markedIndex() and the highlight in
        // draw() depend on the two agreeing.
        items_[a] = {group, static_cast<int>(k), e.index};
        // Inserting before null appends, while in the built-in group the message line stays last.
        pane->insertAction(group == BuiltInGroup ? noMatch_ : nullptr, a);
        connect(a, &QAction::triggered, this, [this, a] {
            const Item& item = items_.at(a);
            emit chosen(item.index, withoutAmpersands(a->text()), {groupName(item.group), item.position});
        });
    }
    // New actions start out visible, so the text now in the filter box has to be applied to them.
    if (group == BuiltInGroup)
        applyFilter();
}

std::vector<QAction*> ProfileMenu::entries(int group) const {
    std::vector<QAction*> list;
    // Entries hidden by the filter are included, so positions do not shift while text is being
    // typed.
    for (QAction* a : groupMenu(group)->actions())
        if (auto it = items_.find(a); it != items_.end() && it->second.position >= 0)
            list.push_back(a);
    return list;
}

int ProfileMenu::entryIndex(const QAction* entry) const {
    const auto it = items_.find(entry);
    // Gives -1 for a null or unknown action, and for a group row, whose stored index is -1.
    return it == items_.end() ? -1 : it->second.index;
}

int ProfileMenu::markedIndex() const {
    for (int g = 0; g < GroupCount; ++g) {
        if (groupName(g) != lastClick_.root)
            continue;
        const std::vector<QAction*> list = entries(g);
        // lastClick_ keeps a place, not a profile: with subitem 2 this is whatever the group's
        // third entry now stands for. A place past the end, after the group has shrunk, gives -1.
        if (lastClick_.subitem >= 0 && lastClick_.subitem < static_cast<int>(list.size()))
            return entryIndex(list[static_cast<size_t>(lastClick_.subitem)]);
    }
    return -1;
}

int ProfileMenu::positionOf(int group, int index) const {
    const std::vector<QAction*> list = entries(group);
    // If a profile is listed twice in the group, the first place wins.
    for (size_t k = 0; k < list.size(); ++k)
        if (entryIndex(list[k]) == index)
            return static_cast<int>(k);
    return -1;
}

bool ProfileMenu::isUserEntry(const QAction* action) const {
    const auto it = items_.find(action);
    // This test guards renaming and deleting: the action must be an entry of the user group and
    // its index must be a user profile in the catalogue. Null and deleted actions are looked up
    // only as keys, so they simply fail.
    return it != items_.end() && it->second.group == UserGroup && it->second.position >= 0 &&
           catalogue_.isUserProfile(it->second.index);
}

// Returns true when the event is used up here, and false to let the pane handle it as usual.
bool ProfileMenu::userGroupEvent(QEvent* event) {
    QMenu* pane = groupMenu(UserGroup);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A menu chooses with any button; here the right one opens the entry's own menu instead, through
        // the context menu event that follows the press.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu: {
        const auto* e = static_cast<QContextMenuEvent*>(event);
        const bool mouse = e->reason() == QContextMenuEvent::Mouse;
        // With the mouse the entry under the pointer counts; from the keyboard it is the active
        // one, as the event's position says nothing about the selection.
        QAction* entry = mouse ? pane->actionAt(e->pos()) : pane->activeAction();
        if (isUserEntry(entry))
            openEntryMenu(entry, mouse ? std::optional<QPoint>(e->globalPos()) : std::nullopt);
        // Used up even when no entry menu was opened.
        return true;
    }
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(event);
        const bool menuKey =
            k->key() == Qt::Key_Menu || (k->key() == Qt::Key_F10 && k->modifiers() == Qt::ShiftModifier);
        if (!menuKey && k->key() != Qt::Key_F2 && k->key() != Qt::Key_Delete)
            return false;
        QAction* entry = pane->activeAction();
        // On anything but a user entry the key keeps its normal meaning in the menu.
        if (!isUserEntry(entry))
            return false;
        if (menuKey)
            openEntryMenu(entry, std::nullopt);
        else
            request(entry, k->key() == Qt::Key_F2);
        return true;
    }
    default:
        return false;
    }
}

void ProfileMenu::openEntryMenu(QAction* entry, std::optional<QPoint> mousePos) {
    QMenu* pane = groupMenu(UserGroup);
    pane->setActiveAction(entry);
    // Lives on the stack, since exec() returns only when it has closed. The timer below names it
    // as context, so its call is dropped if the menu is already gone.
    QMenu menu(pane);
    menu.setObjectName(QStringLiteral("UserProfileMenu"));
    // The keys are shown beside the commands; the group itself takes them.
    QAction* rename = menu.addAction(QStringLiteral("Rename...\tF2"));
    rename->setObjectName(QStringLiteral("RenameProfile"));
    QAction* remove = menu.addAction(QStringLiteral("Delete\tDel"));
    remove->setObjectName(QStringLiteral("DeleteProfile"));
    // Opened from the keyboard it stands under the entry's name with its first command ready for Return.
    if (!mousePos)
        QTimer::singleShot(0, &menu, [&menu, rename] { menu.setActiveAction(rename); });
    // The offset of 43 is where draw() starts an entry's text, so the menu lines up with the name
    // rather than the icon.
    const QAction* picked = menu.exec(
        mousePos ? *mousePos : pane->mapToGlobal(pane->actionGeometry(entry).bottomLeft() + QPoint(43, 0)));
    // exec() runs its own event loop, in which the group may have been refilled, so the entry is
    // looked up again before use. `picked` is null when the menu was dismissed.
    if (picked && isUserEntry(entry))
        request(entry, picked == rename);
}

void ProfileMenu::request(const QAction* entry, bool rename) {
    // Read now and passed on by value, because the action may be deleted before the queued call
    // runs.
    const int index = entryIndex(entry);
    // The window that asks next is modal; the menu must not stay open under it.
    groupMenu(UserGroup)->hide();
    hide();
    // Queued, so that the key or mouse handling that led here has returned before a receiver opens
    // its window. The call is dropped if this menu is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, index, rename] {
            if (rename)
                emit renameRequested(index);
            else
                emit deleteRequested(index);
        },
        Qt::QueuedConnection);
}

void ProfileMenu::popupAt(const QPoint& pos, bool openLastGroup) {
    popup(pos);
    if (!openLastGroup)
        return;
    // Before any entry was chosen the filter box's group opens, so that typing finds a profile at once.
    int open = BuiltInGroup;
    // If no group has the remembered name, the built-in group stays the choice.
    for (int g = 0; g < GroupCount; ++g)
        if (groupName(g) == lastClick_.root)
            open = g;
    // Once the menu is up and the pressing mouse event has been dealt with.
    QTimer::singleShot(0, this, [this, open] {
        // The menu may have been closed before the timer fired. Making a group's row active opens
        // its pane.
        if (isVisible())
            setActiveAction(groupAction(open));
    });
}

QAction* ProfileMenu::firstVisibleEntry(int group) const {
    for (QAction* a : entries(group))
        if (a->isVisible())
            return a;
    return nullptr;
}

void ProfileMenu::applyFilter() {
    const QStringList words = filterWords(filter_->text());
    bool any = false;
    for (QAction* a : entries(BuiltInGroup)) {
        const int index = items_.at(a).index;
        // An entry without a valid profile is hidden whatever the filter says.
        const bool keep = catalogue_.isValidIndex(index) &&
                          matchesFilter(words, catalogue_.at(index).Name, catalogue_.at(index).Description);
        a->setVisible(keep);
        any = any || keep;
    }
    // Also shown when the group has no entries at all.
    noMatch_->setVisible(!any);
    QMenu* pane = groupMenu(BuiltInGroup);
    // An entry under the keyboard that is filtered away hands the keys back to the filter box.
    if (pane->isVisible() && pane->activeAction() && !pane->activeAction()->isVisible())
        pane->setActiveAction(filterAction_);
}

void ProfileMenu::chooseFirstVisible() {
    QMenu* pane = groupMenu(BuiltInGroup);
    const QAction* active = pane->activeAction();
    // An active entry is left as it is. The filter row is not in items_, so when the keyboard is
    // in the box this goes on to the first entry left.
    if (active && active->isVisible() && items_.count(active))
        return;
    if (QAction* first = firstVisibleEntry(BuiltInGroup))
        pane->setActiveAction(first);
}

bool ProfileMenu::eventFilter(QObject* watched, QEvent* event) {
    // The panes are watched from the moment they are made, before groups_ is full; the size test
    // keeps the user group from being looked up too early.
    if (groups_.size() == GroupCount && watched == groupMenu(UserGroup) && userGroupEvent(event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return QMenu::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QMenu* pane = groupMenu(BuiltInGroup);
    if (watched == filter_) {
        // The filter box keeps the typing; moving and choosing belong to the group.
        if (!isNavigationKey(key->key()))
            return false;
        // The copy passes through this filter again with the pane as its target, so Return pressed
        // in the box reaches the Return handling below.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
        QCoreApplication::sendEvent(pane, &copy);
        return true;
    }
    if (watched != pane)
        return QMenu::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Return takes the entry under the keyboard, else the first that is left; with none left, nothing.
        chooseFirstVisible();
        const QAction* active = pane->activeAction();
        // False lets the pane trigger the active entry; true swallows the key when only the filter
        // row and the message are left.
        return !(active && active->isVisible() && items_.count(active));
    }
    // Runs when the keyboard is on an entry: the character goes to the filter box instead of
    // acting as a shortcut letter.
    if (isTypingKey(key)) {
        typeIntoFilter(key);
        return true;
    }
    return false;
}

void ProfileMenu::keyPressEvent(QKeyEvent* event) {
    if (!isTypingKey(event)) {
        QMenu::keyPressEvent(event);
        return;
    }
    // Typing in the top menu opens the built-in group first, so the filter box is on screen when
    // it receives the character.
    if (!groupMenu(BuiltInGroup)->isVisible())
        setActiveAction(groupAction(BuiltInGroup));
    typeIntoFilter(event);
}

void ProfileMenu::typeIntoFilter(const QKeyEvent* key) {
    // Typing puts the keyboard in the filter box, so Down then goes to the first entry left.
    QMenu* pane = groupMenu(BuiltInGroup);
    if (pane->isVisible() && pane->activeAction() != filterAction_)
        pane->setActiveAction(filterAction_);
    // This passes through eventFilter() too, which leaves it to the filter box because no typing
    // key is a navigation key; the event therefore does not bounce back to the pane.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
    QCoreApplication::sendEvent(filter_, &copy);
}

void ProfileMenu::paintEvent(QPaintEvent* e) {
    paintMenu(*this, *this, e->rect());
}

void ProfileMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // Notes the item for MenuItemStyle, as OwnerDrawnMenu does for the panes.
    styled_ = action;
}

bool ProfileMenu::isOwnerDrawn(const QAction* action) const {
    // Call this before measure() or draw(): both use items_.at(), which throws for an action
    // without a record.
    return action && items_.count(action) > 0;
}

QSize ProfileMenu::measure(const QAction* action) const {
    const Item& item = items_.at(action);
    if (item.position < 0)
        return groupItemSize();
    // The height is chosen from the number of characters in the description, not from its laid-out
    // width; an invalid index counts as 0.
    return entryItemSize(catalogue_.isValidIndex(item.index)
                             ? static_cast<int>(catalogue_.at(item.index).Description.size())
                             : 0);
}

void ProfileMenu::draw(const QAction* action, QPainter& p, const QRect& r, bool selected) const {
    const Item& item = items_.at(action);
    p.save();
    // Keeps a long description from running into the next row.
    p.setClipRect(r);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    p.setFont(f);
    if (item.position < 0) {
        const QColor back = selected ? Highlight : MenuBackground;
        p.fillRect(r, back);
        p.setPen(selected ? HighlightText : MenuText);
        p.drawText(QRect(r.left() + 25, r.top() + 6, r.width() - 25, r.height() - 6),
                   Qt::AlignLeft | Qt::AlignTop, withoutAmpersands(action->text()));
        // Painted over the highlight, so the colour begins 22 pixels in and the icon stays on the
        // plain background. The text starts at 25 and is not touched.
        p.fillRect(QRect(r.left(), r.top(), 22, r.height()), MenuBackground);
        p.drawPixmap(r.left() + 4, r.top() + 4,
                     QPixmap(QStringLiteral(":/images/rootpro_%1.png").arg(item.group)));
        p.restore();
        return;
    }
    QColor back = selected ? SelectedEntry : MenuBackground;
    QColor text = MenuText;
    // The entry chosen last stands out while nothing else is under the pointer on it.
    if (!selected && lastClick_.root == groupName(item.group) && lastClick_.subitem == item.position) {
        back = Highlight;
        text = HighlightText;
    }
    p.fillRect(r, back);
    p.setPen(text);
    QFont caption = f;
    caption.setBold(true);
    caption.setUnderline(true);
    p.setFont(caption);
    // The caption takes the top 15 pixels and the description the rest. Both start at 43 and are
    // 48 narrower than the row, which leaves 5 free on the right: in a row 300 wide the text runs
    // from 43 to 295.
    p.drawText(QRect(r.left() + 43, r.top() + 1, r.width() - 48, 14), Qt::AlignLeft | Qt::AlignTop,
               withoutAmpersands(action->text()));
    p.setFont(f);
    // Clears the icon column after the highlight, as for the groups; it ends at 40, short of the
    // text at 43.
    p.fillRect(QRect(r.left(), r.top(), 40, r.height()), MenuBackground);
    if (catalogue_.isValidIndex(item.index)) {
        const TFormat& record = catalogue_.at(item.index);
        const QPixmap icon = profileIcon(record.IconName);
        if (!icon.isNull())
            p.drawPixmap(r.left() + 4, r.top(), icon);
        p.drawText(QRect(r.left() + 43, r.top() + 15, r.width() - 48, r.height() - 15),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, withoutAmpersands(record.Description));
    }
    p.restore();
}

} // namespace profiles
