/*
 * Shows a conversion run in a modal window and lets the user pause, resume or stop it. A run goes
 * through resetForRun, which sizes the window to the queue, then runModal, whose first show starts
 * the converter from showEvent. Signals of ConversionRun then update a line per file, the total
 * bar and the preview, while a one-second timer keeps the clock. The caption of Button_SP is the
 * state of the run: the button's action and the question asked on closing both depend on it.
 * Closing sets the run's Tag to 0 and ends the loop in runModal.
 */
#include "jobs/ConvertWindow.h"

#include "jobs/ConversionRun.h"
#include "media/Converter.h"
#include "media/TaskPlanner.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStringList>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Asked by closeEvent before a run that is converting or paused is stopped; Cancel leaves the run
// as it was.
const QString StopQuestion = QStringLiteral("Are you sure to stop converting?\rUnfinished-conversion file in "
                                            "some formats cannot be played properly.");
const QString TaskFailedMessage = QStringLiteral(
    "Current file can not be conversion! Please modify its profile settings.\rTip: If your video "
    "does not contain sound, so the video can not be conversion.");
// Size of the preview label and of blank_. onPreview also scales pictures against these two
// numbers, so label, blank image and drawing must keep to the same values.
constexpr int PreviewWidth = 278;
constexpr int PreviewHeight = 210;
// Files shown one line each; more converted at once count in the total only.
constexpr int MaxLines = 4;
} // namespace

// Builds the widgets first, then connects them, and fixes the window's size last, when the layout
// can give its final size hint.
TForm_Convert::TForm_Convert(media::Converter& converter, jobs::ConversionRun& run, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      converter_(converter), run_(run) {
    setObjectName(QStringLiteral("Form_Convert"));
    setWindowTitle(QStringLiteral("Converting"));
    setModal(true);

    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(14);
    auto* left = new QVBoxLayout;
    Image_preview = new QLabel(this);
    Image_preview->setObjectName(QStringLiteral("Image_preview"));
    Image_preview->setFixedSize(PreviewWidth, PreviewHeight);
    blank_ = QImage(PreviewWidth, PreviewHeight, QImage::Format_RGB32);
    blank_.fill(Qt::black);
    left->addWidget(Image_preview);
    PREVIEW_CHECK = new QCheckBox(QStringLiteral("Show Preview"), this);
    PREVIEW_CHECK->setObjectName(QStringLiteral("PREVIEW_CHECK"));
    PREVIEW_CHECK->setChecked(true);
    left->addWidget(PREVIEW_CHECK);
    left->addStretch(1);
    outer->addLayout(left);

    auto* right = new QVBoxLayout;
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    Label1 = label("Label1", QStringLiteral("Current Clip [1/1]:"));
    // Room for the 65 characters of a shortened clip label.
    Label1->setMinimumWidth(Label1->fontMetrics().horizontalAdvance(QString(66, QLatin1Char('x'))));
    Label1->setWordWrap(false);
    right->addWidget(Label1);
    right->addSpacing(8);
    Label2 = label("Label2", QStringLiteral("Current Progress:"));
    right->addWidget(Label2);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    right->addWidget(Gauge);
    rows_.push_back({Label1, Gauge});
    // Lines for the files converted beside the first; shown as the run needs them.
    for (int k = 1; k < MaxLines; ++k) {
        Row row;
        row.clip = new QLabel(this);
        row.clip->setObjectName(QStringLiteral("Label_clip%1").arg(k + 1));
        row.clip->setWordWrap(false);
        row.bar = new QProgressBar(this);
        row.bar->setObjectName(QStringLiteral("Gauge%1").arg(k + 1));
        right->addWidget(row.clip);
        right->addWidget(row.bar);
        // Hidden widgets take no room in a layout, so the window is sized for one file until
        // resetForRun shows more lines.
        row.clip->hide();
        row.bar->hide();
        rows_.push_back(row);
    }
    Label3 = label("Label3", QStringLiteral("Total Progress:"));
    right->addWidget(Label3);
    Main_Gauge = new QProgressBar(this);
    Main_Gauge->setObjectName(QStringLiteral("Main_Gauge"));
    right->addWidget(Main_Gauge);
    std::vector<QProgressBar*> bars{Main_Gauge};
    for (const Row& row : rows_)
        bars.push_back(row.bar);
    for (QProgressBar* bar : bars) {
        bar->setRange(0, 100);
        bar->setTextVisible(true);
        bar->setAlignment(Qt::AlignCenter);
    }

    auto* times = new QGridLayout;
    Label4 = label("Label4", QStringLiteral("Elapsed time:"));
    Label5 = label("Label5", QStringLiteral("00:00:00"));
    Label6 = label("Label6", QStringLiteral("Remaining time:"));
    Label7 = label("Label7", QStringLiteral("00:00:00"));
    Label8 = label("Label8", QStringLiteral("/"));
    Label8->setVisible(false);
    times->addWidget(Label4, 0, 0);
    times->addWidget(Label5, 0, 1);
    times->addWidget(Label6, 1, 0);
    times->addWidget(Label7, 1, 1);
    times->setColumnStretch(2, 1);
    right->addSpacing(6);
    right->addLayout(times);
    right->addStretch(1);

    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("Background"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button_SP = new QPushButton(QStringLiteral("Start"), this);
    Button_SP->setObjectName(QStringLiteral("Button_SP"));
    Button_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    for (QPushButton* b : {Button2, Button_SP, Button_cancel}) {
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // press one of them in the middle of a run.
        b->setAutoDefault(false);
        b->setMinimumWidth(90);
    }
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button_SP);
    buttons->addWidget(Button_cancel);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm_Convert::Timer1Timer);
    connect(Button_SP, &QPushButton::clicked, this, &TForm_Convert::Button_SPClick);
    // Cancel closes the window rather than calling reject or done directly, so it passes through
    // the question in closeEvent.
    connect(Button_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(Button2, &QPushButton::clicked, this, [this] {
        if (onBackground && onBackground())
            backgrounded = true;
    });
    // Connected after the box was checked above, so that first change does not arrive here; the
    // constructor turns the converter's preview on itself further down.
    connect(PREVIEW_CHECK, &QCheckBox::toggled, this, [this](bool on) {
        Image_preview->setVisible(on);
        converter_.SetPreviewBitmap(on);
    });
    connect(&run_, &jobs::ConversionRun::progress, this, &TForm_Convert::onProgress);
    connect(&run_, &jobs::ConversionRun::taskEnded, this, &TForm_Convert::onTaskEnded);
    connect(&run_, &jobs::ConversionRun::queueEnded, this, &TForm_Convert::onQueueEnded);
    connect(&run_, &jobs::ConversionRun::preview, this, &TForm_Convert::onPreview);

    clearPreview();
    converter_.SetPreviewBitmap(true);
    setFixedSize(sizeHint());
}

// Call it once the queue is built and before the window is shown: the number of lines comes from
// the queue, and showEvent relies on the "Start" caption set here.
void TForm_Convert::resetForRun() {
    const int wanted = converter_.SimultaneousTasks();
    const int atOnce = wanted == media::Converter::Automatic ? media::usableCores() : wanted;
    // The smallest of files at once, files queued and MaxLines, but at least 1. With 8 at once and
    // 3 queued it gives 3 lines; with 8 and 20 it gives 4; an empty queue still gives 1.
    const int lines = std::clamp(std::min(atOnce, converter_.QueuedTaskCount()), 1, MaxLines);
    for (int k = 0; k < MaxLines; ++k) {
        Row& row = rows_[std::size_t(k)];
        row.task = -1;
        row.free = true;
        // The empty text matters: Timer1Timer takes it to mean that no percentage has arrived yet
        // and animates the bar.
        setBar(row.bar, 0, QString());
        if (k > 0) {
            row.clip->setText(QString());
            row.clip->setVisible(k < lines);
            row.bar->setVisible(k < lines);
        }
    }
    if (lines != lines_) {
        lines_ = lines;
        // setFixedSize pinned both the minimum and the maximum size. They are released first, and
        // the layout is activated so that the size hint counts the lines just shown or hidden.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        layout()->activate();
        setFixedSize(sizeHint());
    }
    Label3->setText(QStringLiteral("Total Progress:"));
    setBar(Main_Gauge, 0, QString());
    Label2->setText(QStringLiteral("Current Progress:"));
    Button_SP->setText(QStringLiteral("Start"));
    // Enter must not pause or stop a run by accident: only "Finish" is the default button.
    Button_SP->setDefault(false);
    // Lets the next show start a run again; without it showEvent would return early and nothing
    // would be converted.
    activated_ = false;
}

// Runs its own event loop because QDialog::exec returns as soon as the dialog is hidden, which
// would end the run when the window goes to the tray. Here only runClosed, sent by done, quits the
// loop.
void TForm_Convert::runModal() {
    QEventLoop loop;
    const QMetaObject::Connection closed = connect(this, &TForm_Convert::runClosed, &loop, &QEventLoop::quit);
    // Set before show, since showing already starts the conversion and the window may be closed
    // before show returns. In that case runClosed has been sent too early for the loop, and the
    // test of open_ below keeps it from waiting forever.
    open_ = true;
    setWindowModality(Qt::ApplicationModal);
    show();
    if (open_)
        loop.exec(QEventLoop::DialogExec);
    disconnect(closed);
}

// open_ is cleared before the signal, so runClosed goes out once per run even if done is called
// again.
void TForm_Convert::done(int result) {
    QDialog::done(result);
    if (open_) {
        open_ = false;
        emit runClosed();
    }
}

void TForm_Convert::setBar(QProgressBar* bar, int value, const QString& text) {
    bar->setValue(value);
    bar->setFormat(text);
}

void TForm_Convert::clearPreview() {
    Image_preview->setPixmap(QPixmap::fromImage(blank_));
}

// Tasks count from 0 and the label from 1: task 0 of 3 reads "Current Clip [1/3]: " and the output
// path. The prefix is shortened together with the path, so it uses up part of the allowed length.
QString TForm_Convert::clipLabel(int task) const {
    return jobs::shortenLabel(
        QStringLiteral("Current Clip [%1/%2]: ").arg(task + 1).arg(converter_.QueuedTaskCount()) +
        QString::fromStdString(converter_.ReadOutputOptions(task).OutputPath));
}

// Starts the run at the first show after resetForRun. Spontaneous events come from the window
// system, for instance when a minimized window is restored, and must not start anything.
void TForm_Convert::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (e->spontaneous() || activated_)
        return;
    activated_ = true;
    backgrounded = false;
    if (parentWidget())
        parentWidget()->setEnabled(false);
    // Disabling the parent also disables its child widgets, this dialog among them, so the dialog
    // has to be enabled again afterwards.
    setEnabled(true);
    Label1->setText(clipLabel(0));
    // The first line is reserved for task 0 before any event arrives, so rowFor finds it there
    // instead of handing the line to another task.
    rows_[0].task = 0;
    rows_[0].free = false;
    // A fixed number of files start together: each line keeps to the order of the list. Automatic starts them
    // one by one, and a line is taken by the next file that begins.
    if (converter_.SimultaneousTasks() != media::Converter::Automatic) {
        for (int k = 1; k < lines_; ++k) {
            rows_[std::size_t(k)].task = k;
            rows_[std::size_t(k)].free = false;
        }
    }
    ElapsedTime = 0;
    RemainingTime = -1;
    DotPhase = 1;
    Label5->setText(QStringLiteral("00:00:00"));
    Label7->setText(QStringLiteral("00:00:00"));
    clearPreview();
    // Acts as a press of "Start", which is the caption left by resetForRun. With "Finish" still on
    // the button, the same call would close the window.
    Button_SPClick();
    Button_cancel->setEnabled(true);
    if (PREVIEW_CHECK->isChecked())
        converter_.SetPreviewBitmap(true);
}

// The caption chooses the action and is then changed to name the next one, so these texts must
// match those set in resetForRun and showFinished and those tested in closeEvent.
void TForm_Convert::Button_SPClick() {
    const QString caption = Button_SP->text();
    if (caption == QLatin1String("Start")) {
        Button_SP->setText(QStringLiteral("Pause"));
        // Set before the converter starts: after an earlier run Tag is 0, and the first events of
        // this one would be ignored.
        run_.Tag = 1;
        converter_.StartTask();
        Button2->setEnabled(true);
        Timer1->start();
        if (onPauseCaption)
            onPauseCaption(QStringLiteral("Pause"), true);
    } else if (caption == QLatin1String("Pause")) {
        converter_.PauseConversion();
        Button_SP->setText(QStringLiteral("Resume"));
        // Stopping the timer keeps paused time out of the elapsed time, which is counted in ticks.
        Timer1->stop();
        if (onPauseCaption)
            onPauseCaption(QStringLiteral("Resume"), true);
    } else if (caption == QLatin1String("Resume")) {
        converter_.ResumeConversion();
        Button_SP->setText(QStringLiteral("Pause"));
        Timer1->start();
        if (onPauseCaption)
            onPauseCaption(QStringLiteral("Pause"), true);
    } else {
        Timer1->stop();
        close();
    }
}

// Escape arrives here. QDialog::reject would hide the window without a close event, skipping the
// question and the clean-up in closeEvent.
void TForm_Convert::reject() {
    close();
}

void TForm_Convert::closeEvent(QCloseEvent* e) {
    Button2->setEnabled(false);
    const QString caption = Button_SP->text();
    if (!backgrounded && (caption == QLatin1String("Pause") || caption == QLatin1String("Resume"))) {
        // Hold the conversion while the question is open.
        const bool wasRunning = caption == QLatin1String("Pause");
        if (wasRunning)
            converter_.PauseConversion();
        const platform::MsgResult answer = platform::showMessage(
            platform::MsgKind::Warning, platform::MsgButtons::OkCancel, StopQuestion, this);
        if (answer != platform::MsgResult::Ok) {
            if (wasRunning)
                converter_.ResumeConversion();
            Button2->setEnabled(true);
            e->ignore();
            return;
        }
        // Marked before the converter is stopped, so that the end of the queue caused by the stop
        // cannot lead on to joining the pieces.
        run_.stopMerge();
        converter_.StopConversion(true);
    }
    Timer1->stop();
    // From here on events of the converter are ignored, even those that arrive after the window
    // has gone.
    run_.Tag = 0;
    // Undoes the disabling done in showEvent; otherwise the parent would stay unusable after the
    // run.
    if (parentWidget())
        parentWidget()->setEnabled(true);
    PREVIEW_CHECK->setEnabled(true);
    e->accept();
    done(QDialog::Accepted);
}

// Each tick adds one second in microseconds, so 90 ticks give 90000000, shown as "00:01:30". A
// negative remaining time means there is no estimate yet.
void TForm_Convert::Timer1Timer() {
    ElapsedTime += 1000000;
    Label5->setText(jobs::clockText(ElapsedTime));
    RemainingTime = run_.Progress.remaining(ElapsedTime);
    Label7->setText(RemainingTime < 0 ? QStringLiteral("??:??:??") : jobs::clockText(RemainingTime));
    // Until a percentage arrives, the bars show that work goes on.
    const QString current = Gauge->format();
    // The capital C recognises the "Converting" text written below. A text such as "37 %" has
    // none, so the animation stops once the first line shows a percentage.
    if (current.isEmpty() || current.contains(QLatin1Char('C'))) {
        static const char* const dots[] = {".", "..", "...", ""};
        const QString text = QStringLiteral("Converting") + QLatin1String(dots[DotPhase - 1]);
        Gauge->setFormat(text);
        Main_Gauge->setFormat(text);
        // Goes through 1, 2, 3, 4 and back to 1, which keeps the index DotPhase - 1 within the
        // four texts.
        DotPhase = DotPhase % 4 + 1;
        Gauge->setValue(Gauge->value() >= 99 ? 1 : Gauge->value() + 1);
    }
}

int TForm_Convert::rowFor(int task) {
    for (int k = 0; k < lines_; ++k)
        if (rows_[std::size_t(k)].task == task && !rows_[std::size_t(k)].free)
            return k;
    for (int k = 0; k < lines_; ++k) {
        Row& row = rows_[std::size_t(k)];
        if (row.free) {
            row.task = task;
            row.free = false;
            return k;
        }
    }
    return -1;
}

void TForm_Convert::updateTotal() {
    const int all = run_.Progress.percent();
    setBar(Main_Gauge, all, QStringLiteral("%1 %").arg(all));
    const int running = int(run_.Progress.running().size());
    Label3->setText(running > lines_ ? QStringLiteral("Total Progress: %1 files at once").arg(running)
                                     : QStringLiteral("Total Progress:"));
    if (!onTray)
        return;
    QStringList lines;
    for (int k = 0; k < lines_; ++k)
        if (!rows_[std::size_t(k)].free)
            lines << rows_[std::size_t(k)].clip->text();
    // The picture index has one step per ten percent: 47 gives 4, and 10 is reached at 100. The
    // times are read from the labels, so they are as fresh as the last timer tick.
    onTray(std::clamp(all / 10, 0, 10), lines.join(QLatin1Char('\r')) + QStringLiteral("\rElapsed time:") +
                                            Label5->text() + QStringLiteral("\rRemaining time:") +
                                            Label7->text() + QStringLiteral("\r%1 % Processed").arg(all));
}

// A task without a line still counts in the total. When the task's total is unknown, p is -1 and
// the bars are left alone, so the timer's animation goes on.
void TForm_Convert::onProgress(int task, qint64 current, qint64 total, const QString& pass) {
    const int p = jobs::taskPercent(current, total);
    const int k = rowFor(task);
    if (k >= 0) {
        Row& row = rows_[std::size_t(k)];
        row.clip->setText(clipLabel(task));
        if (k == 0)
            Label2->setText(pass.isEmpty() ? QStringLiteral("Current Progress:")
                                           : QStringLiteral("Current Progress: %1").arg(pass));
        if (p >= 0) {
            const QString percent = QStringLiteral("%1 %").arg(p);
            // Label2 names the pass for the first line; the other lines have no such label, so
            // their bars carry it, as in "Pass 1 of 2: 40 %".
            setBar(row.bar, p, k == 0 || pass.isEmpty() ? percent : pass + QStringLiteral(": ") + percent);
        }
    }
    if (p >= 0)
        updateTotal();
}

void TForm_Convert::onTaskEnded(int task, bool finished, bool failed, const QString& error) {
    for (int k = 0; k < lines_; ++k) {
        Row& row = rows_[std::size_t(k)];
        if (row.task != task || row.free)
            continue;
        // Only marks the line as free. Its label and bar keep showing the ended file until rowFor
        // gives the line to another task.
        row.free = true;
        if (finished)
            setBar(row.bar, row.bar->maximum(), QStringLiteral("100 %"));
    }
    updateTotal();
    if (finished) {
        // The preview shows the first file being converted; it goes blank when that one ends.
        if (previewTask_ == task)
            clearPreview();
        // The settings are read anew for each finished file, so a changed sound setting applies
        // from the next file on.
        const settings::IniFile setup(settings::setupIniPath());
        if (setup.readBool(QStringLiteral("Setup"), QStringLiteral("Sound"), true))
            platform::playSoundAsync(setup.readString(QStringLiteral("Setup"), QStringLiteral("SoundFile"),
                                                      settings::exeDir() + QStringLiteral("Complete.wav")));
    }
    if (failed) {
        // The converter's own error text goes to stderr, while the user sees the general message.
        if (!error.isEmpty())
            std::fprintf(stderr, "quorvel: %s\n", qPrintable(error));
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, TaskFailedMessage, this);
    }
}

// The window is put in its finished state before the callback runs, so a callback that closes it
// meets "Finish" and no question is asked.
void TForm_Convert::onQueueEnded() {
    showFinished();
    if (onQueueFinished)
        onQueueFinished();
}

void TForm_Convert::showFinished() {
    for (int k = 0; k < lines_; ++k)
        setBar(rows_[std::size_t(k)].bar, 100, QStringLiteral("100 %"));
    setBar(Main_Gauge, Main_Gauge->maximum(), QStringLiteral("100 %"));
    clearPreview();
    // This caption makes the next press close the window and lets closeEvent skip the question and
    // the stop.
    Button_SP->setText(QStringLiteral("Finish"));
    // Enter or Space closes the finished run's window.
    Button_SP->setDefault(true);
    if (isVisible())
        Button_SP->setFocus(Qt::OtherFocusReason);
    Button_cancel->setEnabled(false);
    Timer1->stop();
    Label7->setText(QStringLiteral("00:00:00"));
    run_.Tag = 0;
    if (onTray)
        onTray(10, QStringLiteral("100 % Processed"));
    if (onPauseCaption)
        onPauseCaption(QStringLiteral("Pause"), false);
    Button2->setEnabled(false);
}

// Empty pictures are dropped first, because a width or height of 0 would lead to a division by
// zero below.
void TForm_Convert::onPreview(int task, const QImage& picture) {
    if (!PREVIEW_CHECK->isChecked() || picture.width() <= 0 || picture.height() <= 0)
        return;
    // With files converted at once, the first of them is shown.
    const std::vector<int> running = run_.Progress.running();
    if (!running.empty() && task != running.front())
        return;
    previewTask_ = task;
    // Largest rectangle of the picture's shape, centred; the margins keep what they showed.
    QPixmap canvas = Image_preview->pixmap();
    if (canvas.isNull())
        canvas = QPixmap::fromImage(blank_);
    QPainter p(&canvas);
    // The larger ratio decides which side fills the label. For 1280x720, a is about 4.60 and b
    // about 3.43, so the width is filled; the height becomes 156.4, c is 26.8 rounded to 27, and
    // the target is 278x156 at y 27. A 600x800 picture takes the other branch: c is 60 and the
    // target 158x210.
    const double a = static_cast<double>(picture.width()) / PreviewWidth;
    const double b = static_cast<double>(picture.height()) / PreviewHeight;
    QRect target;
    if (a >= b) {
        const int c = qRound((PreviewHeight - picture.height() / a) / 2);
        target = QRect(0, c, PreviewWidth, PreviewHeight - 2 * c);
    } else {
        const int c = qRound((PreviewWidth - picture.width() / b) / 2);
        target = QRect(c, 0, PreviewWidth - 2 * c, PreviewHeight);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
    // The painter must let go of the pixmap before the label takes it.
    p.end();
    Image_preview->setPixmap(canvas);
}
