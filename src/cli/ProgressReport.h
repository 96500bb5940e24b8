#pragma once

#include "cli/CliOptions.h"
#include "jobs/QueueProgress.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace cli {

// "#####-----" for the percentage, `width` characters.
QString barText(int percent, int width);

// "[2/3] name  45%  00:00:12 left" with a bar of `barWidth` characters before the percentage when it is
// positive. A negative percentage or remaining time shows as unknown.
QString progressText(int task, int taskCount, const QString& name, int percent, int64_t remainingUs,
                     int barWidth);

// One file being converted, for the line of several at once.
struct RunningFile {
    int task = 0;
    QString name;
    int percent = -1;
};

// "[2/9] a.mp3 45%  [3/9] b.mp3 12%  total 38%  00:00:40 left", with a bar of `barWidth` characters before
// the total when it is positive, and without the names when `names` is false.
QString runningText(const std::vector<RunningFile>& files, int taskCount, int percent, int64_t remainingUs,
                    int barWidth, bool names);

// The errno of the first write to standard output that failed, 0 when none did. Kept because a later flush of
// the emptied buffer succeeds again.
int standardOutputError();

// The run's progress on one stream: a bar redrawn in place on a terminal, a line every tenth otherwise;
// nothing when quiet; "started" and "progress" events on standard output for JSON. Safe to call from any
// thread.
class ProgressReport {
public:
    ProgressReport(std::FILE* out, bool terminal, int taskCount, Output output = Output::Normal);

    Output output() const { return output_; }
    // Restarts the clock of the remaining time.
    void start();
    // The expected length of each task, microseconds, so that a long file weighs more in the total; all
    // count alike until then.
    void setLengths(const std::vector<int64_t>& lengths);
    // The task has ended, whatever its outcome.
    void ended(int task);
    // `input`: the file as given, for JSON events; `name` is shown.
    void progress(int task, const QString& name, int64_t current, int64_t total, const QString& input = {});
    // Writes a line of its own to `stream`, after taking the bar away.
    void message(std::FILE* stream, const QString& line);
    // A line of the normal report: not printed when quiet or for JSON.
    void say(std::FILE* stream, const QString& line);
    // One JSON object as a line on standard output, for JSON only.
    void event(const QJsonObject& object);

private:
    void clearBar();
    void drawBar();
    void write(std::FILE* stream, const QByteArray& line);

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    int taskCount_;
    Output output_;
    QElapsedTimer clock_;
    jobs::QueueProgress queue_;
    // Last percent reported of each task that has begun, and its name.
    std::map<int, int> percents_;
    std::map<int, QString> names_;
    bool barShown_ = false;
};

} // namespace cli
