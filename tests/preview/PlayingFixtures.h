#pragma once

// What the tests of windows that play a file share: a clip whose seconds tell themselves apart, and a wait
// that lets the player's events arrive.

#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace fixtures {

// 3 s: a red, a green and a blue second, a key picture every second, with a tone.
inline QString colourClip() {
    return QString::fromStdString(make(
        "colours.mp4", "-f lavfi -i color=red:s=160x120:r=25:d=1 -f lavfi -i color=lime:s=160x120:r=25:d=1 "
                       "-f lavfi -i color=blue:s=160x120:r=25:d=1 -f lavfi -i sine=frequency=440:duration=3 "
                       "-filter_complex \"[0:v][1:v][2:v]concat=n=3:v=1:a=0[v]\" -map \"[v]\" -map 3:a "
                       "-c:v libx264 -pix_fmt yuv420p -g 25 -c:a aac -shortest"));
}

// Runs the event loop until `done` or `ms` have passed; false on the timeout.
inline bool waitFor(const std::function<bool()>& done, int ms = 8000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace fixtures
