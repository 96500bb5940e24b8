/*
 * Turns the progress of running tasks into a bar redrawn in place, log lines or JSON events.
 * progress() passes the figures to queue_, drops a percent already reported, then picks the form;
 * drawBar() rebuilds the whole line from percents_ and names_ through the text functions above it.
 * ended() takes a task out of both maps, so they hold just the tasks now running. One mutex guards
 * the maps, the queue, the clock and the bar's state. The private methods expect it to be held
 * already, and since it is not recursive they must not lock it again.
 */
#include "cli/ProgressReport.h"

#include "jobs/ConversionRun.h"

#include <QJsonDocument>
#include <QStringList>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>

namespace cli {

namespace {

// Atomic because write() sets it under a report's mutex while standardOutputError() reads it
// without one.
std::atomic<int> stdoutError{0};

constexpr int NameLimit = 28;

int terminalColumns(std::FILE* out) {
    winsize size{};
    if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Long names keep their end, where the differences usually are.
QString shortName(const QString& name) {
    if (name.size() <= NameLimit)
        return name;
    // Three dots and the last 25 characters make exactly 28.
    return QStringLiteral("...") + name.right(NameLimit - 3);
}

} // namespace

QString barText(int percent, int width) {
    // Rounds down: 45 percent of width 10 fills 4. An unknown, negative percent is clamped to an
    // empty bar.
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('-'));
}

QString progressText(int task, int taskCount, const QString& name, int percent, int64_t remainingUs,
                     int barWidth) {
    QString text = QStringLiteral("[%1/%2] %3  ").arg(task + 1).arg(taskCount).arg(shortName(name));
    if (barWidth > 0)
        text += QLatin1Char('[') + barText(percent, barWidth) + QStringLiteral("] ");
    // Both forms are at least four characters wide, so the text after them does not shift as the
    // percent grows from 5 to 100.
    text += percent < 0 ? QStringLiteral("  ?%") : QStringLiteral("%1%").arg(percent, 3);
    text += QStringLiteral("  ");
    text += remainingUs < 0 ? QStringLiteral("--:--:--") : jobs::clockText(remainingUs);
    text += QStringLiteral(" left");
    return text;
}

QString runningText(const std::vector<RunningFile>& files, int taskCount, int percent, int64_t remainingUs,
                    int barWidth, bool names) {
    QStringList parts;
    for (const RunningFile& f : files) {
        QString part = QStringLiteral("[%1/%2] ").arg(f.task + 1).arg(taskCount);
        if (names)
            part += shortName(f.name) + QLatin1Char(' ');
        part += f.percent < 0 ? QStringLiteral("?%") : QStringLiteral("%1%").arg(f.percent);
        parts << part;
    }
    QString text = parts.join(QStringLiteral("  ")) + QStringLiteral("  total ");
    if (barWidth > 0)
        text += QLatin1Char('[') + barText(percent, barWidth) + QStringLiteral("] ");
    text += QStringLiteral("%1%").arg(percent);
    text += QStringLiteral("  ");
    text += remainingUs < 0 ? QStringLiteral("--:--:--") : jobs::clockText(remainingUs);
    text += QStringLiteral(" left");
    return text;
}

int standardOutputError() {
    return stdoutError;
}

ProgressReport::ProgressReport(std::FILE* out, bool terminal, int taskCount, Output output)
    : out_(out), terminal_(terminal), taskCount_(taskCount), output_(output) {
    // Lengths of zero stand until setLengths() is called. The max keeps a negative count from
    // becoming a huge unsigned size.
    queue_.reset(std::vector<qint64>(std::size_t(std::max(0, taskCount)), 0));
    clock_.start();
}

void ProgressReport::setLengths(const std::vector<int64_t>& lengths) {
    std::lock_guard lock(mutex_);
    std::vector<qint64> all(std::size_t(std::max(0, taskCount_)), 0);
    // Surplus lengths are ignored and tasks without one keep 0, so the queue still has one entry
    // per task.
    for (std::size_t i = 0; i < lengths.size() && i < all.size(); ++i)
        all[i] = lengths[i];
    queue_.reset(all);
}

void ProgressReport::ended(int task) {
    std::lock_guard lock(mutex_);
    queue_.finish(task);
    percents_.erase(task);
    names_.erase(task);
}

void ProgressReport::start() {
    std::lock_guard lock(mutex_);
    clock_.restart();
}

void ProgressReport::progress(int task, const QString& name, int64_t current, int64_t total,
                              const QString& input) {
    if (output_ == Output::Quiet)
        return;
    std::lock_guard lock(mutex_);
    // A report arriving after ended() would put the task back into the maps, and nothing would
    // take it out again.
    if (queue_.ended(task))
        return;
    // Comes before the check for a repeated percent, so the total and the remaining time use the
    // latest figures even when nothing is printed.
    queue_.update(task, current, total);
    const int percent = std::min(jobs::taskPercent(current, total), 100);
    const auto seen = percents_.find(task);
    const bool newTask = seen == percents_.end();
    if (!newTask && seen->second == percent)
        return;
    // From 39 to 40 the tenth goes from 3 to 4 and counts as new; from 41 to 42 it does not. An
    // unknown -1 divides to 0, so going from -1 to 5 is no new tenth.
    const bool newTenth = newTask || percent / 10 != seen->second / 10 || percent == 100;
    percents_[task] = percent;
    names_[task] = name;
    if (output_ == Output::Json) {
        const QString file = input.isEmpty() ? name : input;
        // Only a task's first report gets here with newTask set, so "started" comes once, ahead of
        // its first "progress".
        if (newTask)
            write(stdout,
                  QJsonDocument(QJsonObject{{"event", "started"}, {"task", task + 1}, {"input", file}})
                      .toJson(QJsonDocument::Compact));
        write(stdout, QJsonDocument(QJsonObject{{"event", "progress"},
                                                {"task", task + 1},
                                                {"input", file},
                                                {"percent", std::max(percent, 0)}})
                          .toJson(QJsonDocument::Compact));
        return;
    }
    if (!terminal_) {
        // A log, not a display: a line every tenth of each file is enough to follow it.
        if (!newTenth)
            return;
        const int64_t remaining = queue_.remaining(clock_.nsecsElapsed() / 1000);
        std::fprintf(out_, "%s\n", qPrintable(progressText(task, taskCount_, name, percent, remaining, 0)));
        std::fflush(out_);
        return;
    }
    drawBar();
}

void ProgressReport::drawBar() {
    const int64_t remaining = queue_.remaining(clock_.nsecsElapsed() / 1000);
    // One column stays free, so the cursor does not reach the edge.
    const int columns = terminalColumns(out_) - 1;
    // The bar takes what the line leaves of the terminal's width, so the line never wraps.
    auto fit = [columns](const std::function<QString(int)>& text) {
        // text(0) measures the line without a bar, and 3 is for the brackets and the space after
        // them. With 79 columns and 40 characters of text the bar gets 36; below 5 it is left out,
        // and 50 is the most.
        const int room = columns - int(text(0).size()) - 3;
        const int barWidth = room >= 5 ? std::min(room, 50) : 0;
        return text(barWidth);
    };
    QString line;
    if (percents_.size() == 1) {
        const auto& [task, percent] = *percents_.begin();
        line = fit([&](int bar) {
            return progressText(task, taskCount_, names_[task], percent, remaining, bar);
        });
    } else {
        std::vector<RunningFile> files;
        for (const auto& [task, percent] : percents_)
            files.push_back({task, names_[task], percent});
        const int total = queue_.percent();
        line = fit([&](int bar) { return runningText(files, taskCount_, total, remaining, bar, true); });
        // With several files the names go first, and only a line still too long is cut. A wrapped
        // line could not be erased, since the next redraw clears one row.
        if (line.size() > columns)
            line = fit([&](int bar) { return runningText(files, taskCount_, total, remaining, bar, false); });
        if (line.size() > columns)
            line.truncate(std::max(0, columns));
    }
    // Goes back to the first column and erases the old text, so a shorter line leaves no remains.
    // With no newline, the flush is what makes it appear.
    std::fprintf(out_, "\r\033[K%s", qPrintable(line));
    std::fflush(out_);
    barShown_ = true;
}

void ProgressReport::message(std::FILE* stream, const QString& line) {
    std::lock_guard lock(mutex_);
    clearBar();
    // Sends the erasure out before the line, which may go to another stream on the same terminal.
    // The bar returns with the next change of percent.
    std::fflush(out_);
    write(stream, line.toLocal8Bit());
}

void ProgressReport::say(std::FILE* stream, const QString& line) {
    // Takes no lock here, because message() does.
    if (output_ == Output::Normal || output_ == Output::Verbose)
        message(stream, line);
}

void ProgressReport::event(const QJsonObject& object) {
    if (output_ != Output::Json)
        return;
    std::lock_guard lock(mutex_);
    write(stdout, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ProgressReport::write(std::FILE* stream, const QByteArray& line) {
    // Cleared first, so an errno left by some earlier call is not recorded as this write's error.
    errno = 0;
    const bool written = std::fprintf(stream, "%s\n", line.constData()) >= 0 && std::fflush(stream) == 0;
    if (!written && stream == stdout && errno != 0) {
        int none = 0;
        // Stores the error only while the value is still 0, so later failures do not replace the
        // first.
        stdoutError.compare_exchange_strong(none, errno);
    }
}

void ProgressReport::clearBar() {
    // Only drawBar() sets barShown_, so the escape codes stay out of a log.
    if (barShown_)
        std::fputs("\r\033[K", out_);
    barShown_ = false;
}

} // namespace cli
