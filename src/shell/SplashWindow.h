#pragma once

#include "shell/SplashFader.h"

#include <QWidget>

class QLabel;
class QTimer;

// The borderless start-up picture that fades in, stays two seconds and fades out; a click shortens it.
class TLOGO_FLASH : public QWidget {
    Q_OBJECT
public:
    explicit TLOGO_FLASH(QWidget* parent = nullptr);

    // Shows the window and returns when it has closed. Returns at once, without fading, when start-up
    // has failed.
    void showModal();

    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QLabel* Image1 = nullptr;

signals:
    void closed();

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void apply(const shell::SplashFader::Step& step);
    void syncTimers();

    shell::SplashFader fader_;
    bool cursorOverridden_ = false;
};
