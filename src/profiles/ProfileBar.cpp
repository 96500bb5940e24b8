#include "profiles/ProfileBar.h"

#include "profiles/ProfileIcons.h"

#include <QKeyEvent>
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
    // Tab stops here; a click leaves the keyboard where it was, as the job list's selection matters more.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("Output Profile"));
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
    // The keyboard is here: a frame in the text's colour, inside the strip's border.
    if (hasFocus()) {
        p.setPen(QPen(QColor(248, 248, 248), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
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

// The keys that open a combo box's list open the menu.
void ProfileBar::keyPressEvent(QKeyEvent* e) {
    const bool plain = e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        if (plain && !e->isAutoRepeat()) {
            setLook(Look::Pressed);
            emit pressed();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(e);
}

void ProfileBar::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    update();
}

void ProfileBar::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

} // namespace profiles
