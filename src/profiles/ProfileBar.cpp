#include "profiles/ProfileBar.h"

#include "profiles/ProfileIcons.h"

#include <QMouseEvent>
#include <QPainter>

namespace profiles {

namespace {
constexpr int StripHeight = 21;
}

ProfileBar::ProfileBar(QWidget* parent)
    : QWidget(parent), strips_(QStringLiteral(":/images/profile_bak.png")) {
    setObjectName(QStringLiteral("profile_bar"));
    setFixedSize(488, StripHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void ProfileBar::setProfile(const QString& name, int categoryid) {
    name_ = name;
    category_ = categoryid;
    setToolTip(name);
    update();
}

void ProfileBar::setLook(Look look) {
    if (look_ == look)
        return;
    look_ = look;
    update();
}

void ProfileBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int strip = look_ == Look::Normal ? 0 : look_ == Look::Hover ? 1 : 2;
    if (!strips_.isNull())
        p.drawPixmap(0, 0, strips_, 0, strip * StripHeight, width(), StripHeight);
    else
        p.fillRect(rect(), QColor(40, 118, 212));
    p.setPen(QColor(248, 248, 248));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    const QRect textRect(25, 3, width() - 50, StripHeight - 3);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
               p.fontMetrics().elidedText(name_, Qt::ElideRight, textRect.width()));
    const QPixmap icon = categoryIcon(category_);
    if (!icon.isNull())
        p.drawPixmap(5, 2, icon);
}

void ProfileBar::enterEvent(QEnterEvent*) {
    setLook(Look::Hover);
}

void ProfileBar::leaveEvent(QEvent*) {
    setLook(Look::Normal);
}

void ProfileBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton)
        return;
    setLook(Look::Pressed);
    emit pressed();
}

// The bar returns to its normal look as soon as the button is released.
void ProfileBar::mouseReleaseEvent(QMouseEvent*) {
    setLook(Look::Normal);
}

} // namespace profiles
