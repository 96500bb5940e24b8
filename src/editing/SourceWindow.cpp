/*
 * Runs a dialog that opens a video after it shows and plays it by timer. showEvent queues
 * openSource, which opens the file and hands over to sourceOpened or rejects the dialog; from then
 * on each tick that gets a frame puts it in the left view and calls refresh. While opened_ is
 * false, ticks return at once and the preview check cannot start the timer.
 */
#include "editing/SourceWindow.h"

#include "editing/CropRules.h"
#include "editing/PictureViews.h"
#include "editing/SourceFrames.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace editing {

SourceWindow::SourceWindow(QWidget* parent) : QDialog(parent), source_(std::make_unique<SourceFrames>()) {}

SourceWindow::~SourceWindow() = default;

void SourceWindow::makeWindow(const char* name, const QString& title, int height) {
    setObjectName(QLatin1String(name));
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    setFixedSize(615, height);
    Image32 = new SelectionView(this);
    Image32->setObjectName(QStringLiteral("Image32"));
    Image32->setGeometry(7, 8, CropViewWidth, CropViewHeight);
    Image32->onUserChange = [this] {
        // With the timer running, the next shown frame refreshes anyway.
        if (!Timer1->isActive())
            refresh();
    };
    Image = new PictureView(this);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(327, 8, CropViewWidth, CropViewHeight);
}

void SourceWindow::makePreviewControls(int x, int y) {
    PREVIEW_CHECK = new QCheckBox(QStringLiteral("Preview"), this);
    PREVIEW_CHECK->setObjectName(QStringLiteral("PREVIEW_CHECK"));
    PREVIEW_CHECK->setChecked(true);
    PREVIEW_CHECK->setGeometry(x, y, 120, 22);
    // setChecked does not emit clicked, so code that uses it has to start or stop Timer1 itself.
    connect(PREVIEW_CHECK, &QCheckBox::clicked, this, &SourceWindow::PREVIEW_CHECKClick);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Twenty ticks a second at two frames each pass through at most about 40 source frames a
    // second, whatever the source's own rate.
    Timer1->setInterval(50);
    connect(Timer1, &QTimer::timeout, this, &SourceWindow::Timer1Timer);
}

void SourceWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    opened_ = false;
    // Once the window is up, as its activation would.
    QMetaObject::invokeMethod(this, &SourceWindow::openSource, Qt::QueuedConnection);
}

void SourceWindow::openSource() {
    if (opened_ || opening_ || !isVisible())
        return;
    // Set before processEvents, which can deliver a second queued openSource or close the window;
    // hence the visibility check after it.
    opening_ = true;
    QCoreApplication::processEvents();
    if (!isVisible()) {
        opening_ = false;
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = source_->open(SourceFile);
    // Restored before reject(), as the override covers the whole application.
    QApplication::restoreOverrideCursor();
    opening_ = false;
    // The job stays as it was.
    if (!ok) {
        reject();
        return;
    }
    sourceOpened();
}

void SourceWindow::PREVIEW_CHECKClick() {
    if (PREVIEW_CHECK->isChecked() && opened_)
        Timer1->start();
    else
        Timer1->stop();
}

void SourceWindow::Timer1Timer() {
    if (busy_ || !opened_)
        return;
    busy_ = true;
    const bool shown = source_->tick();
    if (shown)
        Image32->setImage(source_->frame());
    busy_ = false;
    // After a failed tick the old picture stays, and there is nothing new to refresh.
    if (shown)
        refresh();
}

QPushButton* pushButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

} // namespace editing
