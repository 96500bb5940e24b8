#include "platform/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// A title bar and the frame round a window, which its size leaves out.
constexpr QSize FrameAllowance{12, 48};

} // namespace

QSize roomOnScreen(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QSize free = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return (free - FrameAllowance).expandedTo(QSize(1, 1));
}

ScrollPage::ScrollPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The controls inside take the keyboard; the area itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // The control that gets the keyboard comes into view, also when Tab comes from outside the area. Not on
    // a click: the page must not jump under the pointer.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now) && QApplication::mouseButtons() == Qt::NoButton)
            bringIntoView(now);
    });
}

// Qt's own scrolling on Tab centres a control larger than the view, which hides what lies above it; the
// focus change brings it into view instead.
bool ScrollPage::focusNextPrevChild(bool next) {
    return QWidget::focusNextPrevChild(next);
}

void ScrollPage::bringIntoView(QWidget* control) {
    const QRect r(control->mapTo(widget(), QPoint(0, 0)), control->size());
    const QRect shown(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                      viewport()->size());
    const QRect seen = r.intersected(shown);
    // A large control (the job list) that already fills half the view stays where it is: taking the keyboard
    // back when the window is activated must not scroll the command buttons above it out of sight.
    const bool large = r.height() * 2 > shown.height() || r.width() * 2 > shown.width();
    if (large) {
        if (seen.height() * 2 < std::min(r.height(), shown.height()) ||
            seen.width() * 2 < std::min(r.width(), shown.width()))
            ensureVisible(r.x(), r.y(), 8, 8);
        return;
    }
    if (seen != r)
        ensureWidgetVisible(control, 8, 8);
}

QSize ScrollPage::sizeHint() const {
    const QWidget* page = widget();
    if (!page)
        return QScrollArea::sizeHint();
    const int frame = 2 * frameWidth();
    return page->minimumSize().expandedTo(page->minimumSizeHint()) + QSize(frame, frame);
}

void fixSizeOrScroll(QWidget* window, QSize size) {
    const QSize room = roomOnScreen(window);
    if (size.width() <= room.width() && size.height() <= room.height()) {
        window->setFixedSize(size);
        return;
    }
    auto* scroll = new ScrollPage(window);
    scroll->setWidgetResizable(false);
    auto* page = new QWidget(scroll);
    page->setObjectName(window->objectName() + QStringLiteral("_page"));
    // The controls keep their places and their order for Tab: the window stays their top-level widget.
    const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : controls)
        if (control != scroll && !control->isWindow())
            control->setParent(page);
    page->setFixedSize(size);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Only a direction that lacks room scrolls; the window stays fixed, at the room there is.
    const int bar = std::max(scroll->verticalScrollBar()->sizeHint().width(),
                             scroll->horizontalScrollBar()->sizeHint().height());
    const bool tall = size.height() > room.height();
    const bool wide = size.width() + (tall ? bar : 0) > room.width();
    const bool scrollsDown = tall || size.height() + (wide ? bar : 0) > room.height();
    scroll->setHorizontalScrollBarPolicy(wide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(scrollsDown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    window->setFixedSize(std::min(size.width() + (scrollsDown ? bar : 0), room.width()),
                         std::min(size.height() + (wide ? bar : 0), room.height()));
}

void resizeWithinScreen(QWidget* window, QSize wanted) {
    window->resize(wanted.boundedTo(roomOnScreen(window)).expandedTo(window->minimumSize()));
}

} // namespace platform
