#include "cli/ProgressReport.h"

#include "jobs/ConversionRun.h"

#include <QJsonDocument>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace cli {

namespace {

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
    return QStringLiteral("...") + name.right(NameLimit - 3);
}

} // namespace

QString barText(int percent, int width) {
    const int filled = std::clamp(percent, 0, 100) * width / 100;
    return QString(filled, QLatin1Char('#')) + QString(width - filled, QLatin1Char('-'));
}

QString progressText(int task, int taskCount, const QString& name, int percent, int64_t remainingUs,
                     int barWidth) {
    QString text = QStringLiteral("[%1/%2] %3  ").arg(task + 1).arg(taskCount).arg(shortName(name));
    if (barWidth > 0)
        text += QLatin1Char('[') + barText(percent, barWidth) + QStringLiteral("] ");
    text += percent < 0 ? QStringLiteral("  ?%") : QStringLiteral("%1%").arg(percent, 3);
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
    clock_.start();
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
    const int percent = std::min(jobs::taskPercent(current, total), 100);
    if (task == lastTask_ && percent == lastPercent_)
        return;
    const bool newTask = task != lastTask_;
    const bool newTenth = newTask || percent / 10 != lastPercent_ / 10 || percent == 100;
    lastTask_ = task;
    lastPercent_ = percent;
    if (output_ == Output::Json) {
        const QString file = input.isEmpty() ? name : input;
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
    const int overall = jobs::queuePercent(std::max(percent, 0), task, taskCount_);
    const int64_t remaining = jobs::remainingTime(overall, clock_.nsecsElapsed() / 1000);
    if (!terminal_) {
        // A log, not a display: a line every tenth is enough to follow it.
        if (!newTenth)
            return;
        std::fprintf(out_, "%s\n", qPrintable(progressText(task, taskCount_, name, percent, remaining, 0)));
        std::fflush(out_);
        return;
    }
    // The bar takes what the line leaves of the terminal's width, so the line never wraps.
    const int plain = static_cast<int>(progressText(task, taskCount_, name, percent, remaining, 0).size());
    const int room = terminalColumns(out_) - 1 - plain - 3;
    const int barWidth = room >= 5 ? std::min(room, 50) : 0;
    std::fprintf(out_, "\r\033[K%s",
                 qPrintable(progressText(task, taskCount_, name, percent, remaining, barWidth)));
    std::fflush(out_);
    barShown_ = true;
}

void ProgressReport::message(std::FILE* stream, const QString& line) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fflush(out_);
    write(stream, line.toLocal8Bit());
}

void ProgressReport::say(std::FILE* stream, const QString& line) {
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
    errno = 0;
    const bool written = std::fprintf(stream, "%s\n", line.constData()) >= 0 && std::fflush(stream) == 0;
    if (!written && stream == stdout && errno != 0) {
        int none = 0;
        stdoutError.compare_exchange_strong(none, errno);
    }
}

void ProgressReport::clearBar() {
    if (barShown_)
        std::fputs("\r\033[K", out_);
    barShown_ = false;
}

} // namespace cli
