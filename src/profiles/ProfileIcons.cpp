/*
 * Loads icons from the Qt resources by name or number; a missing picture gives a null pixmap.
 */
#include "profiles/ProfileIcons.h"

namespace profiles {

QPixmap profileIcon(const QString& iconName) {
    if (iconName.isEmpty())
        return {};
    return QPixmap(QStringLiteral(":/icons/%1.png").arg(iconName));
}

QPixmap categoryIcon(int categoryid) {
    return QPixmap(QStringLiteral(":/images/category_%1.png").arg(categoryid));
}

} // namespace profiles
