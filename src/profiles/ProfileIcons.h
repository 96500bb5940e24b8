#pragma once

#include <QPixmap>
#include <QString>

namespace profiles {

// The picture drawn beside a profile in the profile menu, by the profile's IconName;
// a null pixmap for an unknown name.
QPixmap profileIcon(const QString& iconName);

// The small icon of a menu group on the profile bar (categoryid 1, 2, ...).
QPixmap categoryIcon(int categoryid);

} // namespace profiles
