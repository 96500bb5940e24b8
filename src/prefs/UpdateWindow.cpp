/*
 * Downloads an update while a modal window shows its progress. Showing the window starts a short
 * timer, which runs Button_OKClick; that fetches the files one after another into the staging
 * folder, then writes the two lists for the updater and calls onFinished. files_ and signedFiles_
 * are matched by index, so both must keep the same order. Waiting runs nested event loops, so
 * Cancel can close the window while Button_OKClick is still on the stack; the transfer then ends
 * as Cancelled and the method unwinds through stopDownload.
 */
#include "prefs/UpdateWindow.h"

#include "platform/MessageBox.h"
#include "prefs/UpdateHttp.h"
#include "prefs/UpdateStaging.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The bar counts thousandths, not bytes, because QProgressBar holds int values and file sizes are
// 64-bit.
constexpr int GaugeSteps = 1000;

const QString NetworkMessage = QStringLiteral("Can not updating, please check your network connection!");
const QString DownloadMessage = QStringLiteral("Downloading error! Please try again later.");

} // namespace

TForm_Update::TForm_Update(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Update"));
    setWindowTitle(QStringLiteral("Updating"));
    setModal(true);
    setFixedSize(380, 150);
    auto* layout = new QVBoxLayout(this);
    Label6 = new QLabel(QStringLiteral("Updating ..."), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label1 = new QLabel(QStringLiteral("[1/1]"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* top = new QHBoxLayout;
    top->addWidget(Label6);
    top->addStretch(1);
    top->addWidget(Label1);
    layout->addLayout(top);
    Gauge1 = new QProgressBar(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setRange(0, GaugeSteps);
    Gauge1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Gauge1);
    setGauge(0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button_OK = new QPushButton(QStringLiteral("Download Now"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    // Stays hidden; the timer calls its slot directly.
    Button_OK->hide();
    bsSkinButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    buttons->addWidget(Button_OK);
    buttons->addWidget(bsSkinButton2);
    layout->addLayout(buttons);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TForm_Update::Timer1Timer);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_Update::Button_OKClick);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_Update::bsSkinButton2Click);
}

TForm_Update::~TForm_Update() = default;

void TForm_Update::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Label1->setText(QStringLiteral("[1/%1]").arg(files_.size()));
    setGauge(0, 0);
    Timer1->start();
}

void TForm_Update::Timer1Timer() {
    // The timer repeats, so without this it would fire again inside the download's event loops and
    // start a second run.
    Timer1->stop();
    Button_OKClick();
}

// 1536 of 4096 bytes puts the bar at 375 of 1000 and the text at "38 %", rounded from 37.5. A
// maximum of 0 shows 0 instead of dividing by it.
void TForm_Update::setGauge(qint64 value, qint64 maximum) {
    gaugeValue_ = value;
    gaugeMax_ = maximum;
    const int percent = maximum > 0 ? qRound(100.0 * static_cast<double>(value) / maximum) : 0;
    Gauge1->setValue(maximum > 0 ? static_cast<int>(std::min(value, maximum) * GaugeSteps / maximum) : 0);
    Gauge1->setFormat(QStringLiteral("%1 %").arg(percent));
}

void TForm_Update::bsSkinButton2Click() {
    // The question comes only once bytes of the current file have been counted; the gauge returns
    // to 0 for each file, so a Cancel before its first block closes at once.
    if (downloading_ && gaugeValue_ != 0 &&
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::OkCancel,
                              QStringLiteral("In updating process, are you sure to exit?"),
                              this) != platform::MsgResult::Ok)
        return;
    cancelled_ = true;
    // Aborting the reply only flags the transfer; the cleanup follows when control returns to
    // Button_OKClick.
    if (http_)
        http_->cancel();
    done(QDialog::Rejected);
}

void TForm_Update::reject() {
    // Escape and the title bar's close button follow Cancel's rule.
    bsSkinButton2Click();
}

void TForm_Update::done(int result) {
    // A Cancel within the first half second must also stop the pending start, or the download
    // would run in a closed window.
    Timer1->stop();
    QDialog::done(result);
    Button_OK->setEnabled(true);
}

void TForm_Update::Button_OKClick() {
    Button_OK->setEnabled(false);
    cancelled_ = false;
    // A fresh object for each attempt, so a cancel from an earlier one does not carry over.
    http_ = std::make_unique<prefs::UpdateHttp>(exeFileName, stallTime, transferTime);
    staged_.clear();
    // A list left from an earlier attempt must not hand anything over if this one fails.
    QFile::remove(prefs::updateListPath());
    QFile::remove(prefs::signedListPath());
    // Every file needs its signed entry; the space for all of them is there before the first byte comes.
    if (signedFiles_.size() != files_.size())
        return stopDownload(Step::DownloadFailed, {});
    qint64 total = 0;
    for (const prefs::SignedFile& file : std::as_const(signedFiles_))
        total += file.size;
    // The staging folder lies under the executable's folder, so that volume's free space counts.
    // When it cannot be determined the check is skipped, and a full disk shows up as a write
    // failure.
    const QStorageInfo disk(settings::exeDir());
    if (disk.isValid() && disk.bytesAvailable() < total)
        return stopDownload(Step::NoRoom, {});

    downloading_ = true;
    QStringList list;
    for (int i = 0; i < files_.size(); ++i) {
        QString path;
        const Step step = fetchFile(i, &path);
        if (step != Step::Staged) {
            downloading_ = false;
            stopDownload(step, path);
            return;
        }
        list << path;
    }
    downloading_ = false;
    // An empty last file would leave the text at "0 %", since its maximum is 0.
    Gauge1->setFormat(QStringLiteral("100 %"));
    platform::showMessage(
        platform::MsgKind::Information, platform::MsgButtons::Ok,
        QStringLiteral("Downloading finished, the software will restart to complete update."), this);
    // The lists are written only after the message is closed; until then the updater has nothing
    // to act on.
    if (const QString failed = handOver(list); !failed.isEmpty()) {
        stopDownload(Step::WriteFailed, failed);
        return;
    }
    // Writing the settings can throw. The lists are then withdrawn along with the staged files, so
    // that no Update.dat points at files that are gone.
    try {
        prefs::restartUpdateDays(settings::IniFile(settings::setupIniPath()), QDate::currentDate());
    } catch (const std::exception& e) {
        QFile::remove(prefs::updateListPath());
        QFile::remove(prefs::signedListPath());
        discardStaged();
        QuorvelApplication::showError(e);
        return;
    }
    // Closed before the callback, which may end the program.
    done(QDialog::Accepted);
    if (onFinished)
        onFinished();
}

QString TForm_Update::handOver(const QStringList& staged) {
    const QString signedPath = prefs::signedListPath();
    if (!prefs::writeWholeFile(signedPath, signedList_))
        return signedPath;
    const QString listPath = prefs::updateListPath();
    if (!prefs::writeUpdateList(listPath, exeFileName, staged)) {
        QFile::remove(signedPath);
        return listPath;
    }
    return {};
}

// Takes one file from its manifest pair to its final staged name. `path` is set before the first
// disk access, so a WriteFailed can name the file; earlier failures leave it empty.
TForm_Update::Step TForm_Update::fetchFile(int index, QString* path) {
    const prefs::UpdateFile& file = files_.at(index);
    const prefs::SignedFile& expected = signedFiles_.at(index);
    const QUrl url(file.address);
    // The pair must lead where the vendor signed it to: a file is never taken under another's name.
    const std::optional<QString> target = prefs::updateTarget(file.address, file.destination);
    if (!target || *target != expected.target || !prefs::isUpdateAddress(url))
        return Step::DownloadFailed;

    // A separate request asks for the length, so a size that differs from the signed one is
    // refused before anything is written. A cancel also gives no length, hence the second look.
    const std::optional<qint64> length = http_->contentLength(url);
    if (!length)
        return http_->cancelled() ? Step::Cancelled : Step::NetworkFailed;
    if (*length != expected.size)
        return Step::DownloadFailed;
    // Starts the count at 0 for this file; the block callback below adds to it.
    setGauge(0, *length);
    Label1->setText(QStringLiteral("[%1/%2]").arg(index + 1).arg(files_.size()));

    *path = prefs::updateStagingDir() + *target;
    if (!QDir().mkpath(QFileInfo(*path).absolutePath()))
        return Step::WriteFailed;
    // Written under a temporary name and renamed only once it is whole and matches what was signed.
    QTemporaryFile part(*path + QStringLiteral(".XXXXXX.part"));
    // The temporary file sits in the target's own folder, so the later rename stays on one volume.
    // Returning early deletes it through its destructor.
    if (!part.open())
        return Step::WriteFailed;
    const prefs::UpdateHttp::Download got = http_->download(url, part, expected.size, [this](qint64 block) {
        setGauge(gaugeValue_ + block, gaugeMax_);
        // When bytes are already buffered, the transfer does not enter its event loop; without
        // this call a fast download would leave the window unpainted and Cancel unanswered.
        QCoreApplication::processEvents();
    });
    switch (got.outcome) {
    case prefs::UpdateHttp::Outcome::Cancelled:
        return Step::Cancelled;
    case prefs::UpdateHttp::Outcome::TimedOut:
        return Step::NetworkFailed;
    case prefs::UpdateHttp::Outcome::WriteFailed:
        return Step::WriteFailed;
    case prefs::UpdateHttp::Outcome::Failed:
    case prefs::UpdateHttp::Outcome::TooLong:
        return Step::DownloadFailed;
    case prefs::UpdateHttp::Outcome::Complete:
        break;
    }
    // Complete only says that the response ended: 9000 bytes of a signed 10000 arrive here too.
    if (got.bytes != expected.size || got.sha256 != expected.sha256)
        return Step::DownloadFailed;
    // Buffered bytes reach the disk here, so a late write error still counts against this file.
    if (!part.flush())
        return Step::WriteFailed;

    // Qt's rename does not overwrite, so a file left from an earlier attempt has to go first.
    if (QFileInfo::exists(*path) && !QFile::remove(*path))
        return Step::WriteFailed;
    // With auto-removal on, the destructor would delete the file under its new name; once it is
    // off, a failed rename has to clean up by hand.
    part.setAutoRemove(false);
    if (!part.rename(*path)) {
        part.remove();
        return Step::WriteFailed;
    }
    // Recorded only after the rename, so discardStaged removes just what this attempt put in
    // place.
    staged_ << *path;
    return Step::Staged;
}

// The common exit for a download that did not succeed: it drops the staged files, then reports
// according to the step. `path` is used only for WriteFailed.
void TForm_Update::stopDownload(Step why, const QString& path) {
    // Half an update in the staging folder serves nothing, and a later updater run must not pick it up.
    discardStaged();
    switch (why) {
    case Step::Staged:
    // Silent, since bsSkinButton2Click has already closed the window.
    case Step::Cancelled:
        break;
    case Step::NetworkFailed:
        platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok, NetworkMessage, this);
        done(QDialog::Rejected);
        break;
    case Step::DownloadFailed:
        platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok, DownloadMessage, this);
        done(QDialog::Rejected);
        break;
    case Step::NoRoom:
        platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok,
                              QStringLiteral("Not enough free disk space for the update!"), this);
        done(QDialog::Rejected);
        break;
    case Step::WriteFailed:
        // The window stays open until Cancel; nothing was handed to the updater.
        platform::showMessage(
            platform::MsgKind::Error, platform::MsgButtons::Ok,
            QStringLiteral("Can not write %1, the update has stopped.").arg(QDir::toNativeSeparators(path)),
            this);
        break;
    }
}

// Removes files but leaves their folders. Clearing the list makes a second call harmless.
void TForm_Update::discardStaged() {
    for (const QString& file : std::as_const(staged_))
        QFile::remove(file);
    staged_.clear();
}
