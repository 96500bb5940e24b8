#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// SIGTERM (the session ends, `kill`) and SIGHUP (the terminal closes) as a Qt signal on the thread that made
// the watcher, so the program can stop as on Exit instead of dying with a half-written file. The handler only
// writes to a pipe that the watcher reads. One watcher at a time; it gives the signals their default
// handling back when it goes.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
