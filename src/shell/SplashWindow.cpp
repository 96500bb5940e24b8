/*
 * Shows the start-up picture and holds its caller until the picture has closed. Showing the window
 * starts the fader, whose steps come from two timers and from the mouse; apply() turns each step
 * into window opacity, timer state and, at the end, a close. The close handler emits closed(),
 * which ends the local event loop in showModal().
 */
#include "shell/SplashWindow.h"

#include "shell/QuorvelApplication.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

TLOGO_FLASH::TLOGO_FLASH(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("LOGO_FLASH"));
    setWindowTitle(QStringLiteral("LOGO"));
    setFixedSize(450, 227);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/splash.png")));
    Image1->setGeometry(0, 0, 450, 227);
    // Clicks on the picture reach the window's handlers.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);

    Timer1 = new QTimer(this);
    Timer1->setInterval(shell::SplashFader::FadeIntervalMs);
    Timer2 = new QTimer(this);
    Timer2->setInterval(shell::SplashFader::HoldIntervalMs);
    connect(Timer1, &QTimer::timeout, this, [this] { apply(fader_.fadeTick()); });
    connect(Timer2, &QTimer::timeout, this, [this] { apply(fader_.holdTick()); });
    setWindowOpacity(0.0);
}

void TLOGO_FLASH::showModal() {
    if (QuorvelApplication::terminateRequested())
        return;
    QEventLoop loop;
    connect(this, &TLOGO_FLASH::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void TLOGO_FLASH::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Override cursors stack and closeEvent() restores one, so a repeated show event must not push
    // a second.
    if (!cursorOverridden_) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        cursorOverridden_ = true;
    }
    QCoreApplication::processEvents();
    fader_.start();
    syncTimers();
}

void TLOGO_FLASH::closeEvent(QCloseEvent* e) {
    Timer1->stop();
    Timer2->stop();
    if (cursorOverridden_) {
        QGuiApplication::restoreOverrideCursor();
        cursorOverridden_ = false;
    }
    e->accept();
    emit closed();
}

void TLOGO_FLASH::mousePressEvent(QMouseEvent*) {
    apply(fader_.press());
}

void TLOGO_FLASH::mouseReleaseEvent(QMouseEvent*) {
    // A click during the fade in therefore counts twice: the press jumps to full opacity and the
    // hold, the release starts the fade out.
    apply(fader_.press());
}

void TLOGO_FLASH::apply(const shell::SplashFader::Step& step) {
    if (step.opacity)
        setWindowOpacity(*step.opacity / 255.0);
    syncTimers();
    if (step.close)
        close();
}

void TLOGO_FLASH::syncTimers() {
    // Calling start() on an active QTimer restarts its interval, so a timer is touched only when
    // its state differs from the fader's flag.
    if (fader_.fadeTimerRunning() != Timer1->isActive())
        fader_.fadeTimerRunning() ? Timer1->start() : Timer1->stop();
    if (fader_.holdTimerRunning() != Timer2->isActive())
        fader_.holdTimerRunning() ? Timer2->start() : Timer2->stop();
}
