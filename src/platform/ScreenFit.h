#pragma once

#include <QScrollArea>
#include <QSize>

class QWidget;

namespace platform {

// The room a window has on the screen it shows on (the primary screen before it has one): the screen's free
// area less the window's frame and title bar, in logical pixels.
QSize roomOnScreen(const QWidget* window);

// A scroll area that asks for the whole of its page but makes do with less: a window around it opens as
// large as its controls want and can still shrink to a small screen.
class ScrollPage : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollPage(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    // The whole control when the view can hold it, else its top left corner.
    void bringIntoView(QWidget* control);
};

// For a window whose controls sit at fixed places in an area of `size`: where the screen has room, the
// window takes that size, fixed; on a smaller screen its controls move into a scroll area and the window
// takes the room there is. Call it once the controls are made.
void fixSizeOrScroll(QWidget* window, QSize size);

// Resizes a window to `wanted`, or less where the screen has no room for it.
void resizeWithinScreen(QWidget* window, QSize wanted);

} // namespace platform
