#pragma once

#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace cli {

// "#####-----" for the percentage, `width` characters.
QString barText(int percent, int width);

// "[2/3] name  45%  00:00:12 left" with a bar of `barWidth` characters before the percentage when it is
// positive. A negative percentage or remaining time shows as unknown.
QString progressText(int task, int taskCount, const QString& name, int percent, int64_t remainingUs,
                     int barWidth);

// The errno of the first write to standard output that failed, 0 when none did. Kept because a later flush of
// the emptied buffer succeeds again.
int standardOutputError();

// The run's progress on one stream: a bar redrawn in place on a terminal, one line per new percentage
// otherwise. Safe to call from any thread.
class ProgressReport {
public:
    ProgressReport(std::FILE* out, bool terminal, int taskCount);

    // Restarts the clock of the remaining time.
    void start();
    void progress(int task, const QString& name, int64_t current, int64_t total);
    // Writes a line of its own to `stream`, after taking the bar away.
    void message(std::FILE* stream, const QString& line);

private:
    void clearBar();

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    int taskCount_;
    QElapsedTimer clock_;
    int lastTask_ = -1;
    int lastPercent_ = -1;
    bool barShown_ = false;
};

} // namespace cli
