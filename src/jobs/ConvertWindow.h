#pragma once

#include <QDialog>
#include <QImage>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace media {
class Converter;
}

namespace jobs {
class ConversionRun;
}

// The modal window of a run: a line and a bar for each file being converted (more than one when files are
// converted at once), the total bar, elapsed and remaining time, a live preview and the Start / Pause /
// Resume / Finish button.
class TForm_Convert : public QDialog {
    Q_OBJECT
public:
    TForm_Convert(media::Converter& converter, jobs::ConversionRun& run, QWidget* parent = nullptr);

    // Prepares the window for a new run (the bars empty, "Start"), with a line for each file the converter
    // will convert at once, four at most.
    void resetForRun();
    // Lines shown for files converted at once, the first being Label1 and Gauge.
    int fileLines() const { return lines_; }
    // The clip line and bar of line `k`; line 0 is Label1 and Gauge.
    QLabel* clipLine(int k) const { return rows_[std::size_t(k)].clip; }
    QProgressBar* fileBar(int k) const { return rows_[std::size_t(k)].bar; }
    // Shows the window modally and returns once the run's window is closed. Hiding it to the tray or
    // showing it again does not end it.
    void runModal();
    // Between runModal and the close of the run's window, shown or not.
    bool openForRun() const { return open_; }
    // Every way the window closes ends runModal.
    void done(int result) override;

    // The look of a finished run: both bars full, "Finish", nothing left to cancel. No after-done action.
    void showFinished();

    // Called when the queue has ended and the window shows "Finish".
    std::function<void()> onQueueFinished;
    // "Background": hide the program to the tray; returns false when there is no tray.
    std::function<bool()> onBackground;
    // Tray "Pause"/"Resume" item follows the button.
    std::function<void(const QString& caption, bool enabled)> onPauseCaption;
    // Tray picture and hint follow the progress.
    std::function<void(int image, const QString& hint)> onTray;

    // The button's action by its caption: "Start", "Pause", "Resume" or "Finish".
    void Button_SPClick();
    bool backgrounded = false;

    QLabel* Image_preview = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QProgressBar *Gauge = nullptr, *Main_Gauge = nullptr;
    QPushButton *Button_SP = nullptr, *Button_cancel = nullptr, *Button2 = nullptr;
    QTimer* Timer1 = nullptr;

    qint64 ElapsedTime = 0;
    qint64 RemainingTime = -1;
    int DotPhase = 1;

protected:
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;
    void reject() override;

signals:
    void runClosed();

private:
    void Timer1Timer();
    void onProgress(int task, qint64 current, qint64 total, const QString& pass);
    void onTaskEnded(int task, bool finished, bool failed, const QString& error);
    void onQueueEnded();
    void onPreview(int task, const QImage& picture);
    // The line that shows the task, taking a free one for a task not shown yet; -1 when every line is busy.
    int rowFor(int task);
    void updateTotal();
    void clearPreview();
    void setBar(QProgressBar* bar, int value, const QString& text);
    QString clipLabel(int task) const;

    media::Converter& converter_;
    jobs::ConversionRun& run_;
    struct Row {
        QLabel* clip = nullptr;
        QProgressBar* bar = nullptr;
        int task = -1;
        // Its task has ended: the line shows the next task to start.
        bool free = true;
    };
    std::vector<Row> rows_;
    int lines_ = 1;
    // The task whose pictures the preview shows.
    int previewTask_ = -1;
    QImage blank_;
    bool open_ = false;
    // The run starts at the first show only; showing the window again from the tray changes nothing.
    bool activated_ = false;
};
