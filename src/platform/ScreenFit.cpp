#include "platform/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

// A title bar and the frame round a window, which its size leaves out.
constexpr QSize FrameAllowance{12, 48};

QRect freeArea(const QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

} // namespace

QSize roomOnScreen(const QWidget* window) {
    return (freeArea(window).size() - FrameAllowance).expandedTo(QSize(1, 1));
}

ScrollPage::ScrollPage(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    // The controls inside take the keyboard; the area itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);
    // The control that gets the keyboard comes into view, also when Tab comes from outside the area, which
    // Qt's own scrolling misses. Not on a click: the page must not jump under the pointer.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && widget() && widget()->isAncestorOf(now) && QApplication::mouseButtons() == Qt::NoButton)
            ensureWidgetVisible(now);
    });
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

    const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    QSize shown = size;
    if (shown.height() > room.height())
        shown = QSize(shown.width() + bar, room.height());
    if (shown.width() > room.width())
        shown = QSize(room.width(), std::min(shown.height() + bar, room.height()));
    window->setMinimumSize(std::min(shown.width(), 200), std::min(shown.height(), 150));
    window->setMaximumSize(size.width() + bar, size.height() + bar);
    window->resize(shown);
}

void fitAndCentre(QWidget* window, QSize wanted) {
    const QRect area = freeArea(window);
    const QSize size = wanted.boundedTo(roomOnScreen(window)).expandedTo(window->minimumSize());
    window->resize(size);
    const QSize framed = size + FrameAllowance;
    window->move(area.x() + std::max(0, (area.width() - framed.width()) / 2),
                 area.y() + std::max(0, (area.height() - framed.height()) / 2));
}

} // namespace platform
