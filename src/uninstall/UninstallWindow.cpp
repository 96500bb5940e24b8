/*
 * Runs the removal in a window that a timer sets going. FormCreate asks and loads the list, and
 * has to be called before the window is shown; the first show starts the timer, whose tick looks
 * for a running copy, works through the entries and reports the outcome through the dialogs.
 * Events are processed between the steps so that the window keeps painting, and working_ turns
 * away close requests during that time. An early exit sets abort_ before an entry is touched.
 */
#include "uninstall/UninstallWindow.h"

#include "installation/RunningCopy.h"
#include "uninstall/DesktopEntry.h"
#include "uninstall/ProductPage.h"
#include "uninstall/Removal.h"
#include "uninstall/UninstallList.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QStyle>

#include <algorithm>
#include <cstdio>

namespace uninstall {

namespace {

const QString Tip = QStringLiteral("Tip");

QLabel* label(const char* name, const QString& text, const QRect& place, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(place);
    return l;
}

} // namespace

// The folder is kept twice: folder_ is what the removal functions get, folderText_ is the path as
// given, for building file names. `dialogs` is held by reference and must outlive the window.
TForm1::TForm1(const QString& folder, const QString& programName, UninstallDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      folder_(folder), folderText_(folder), programName_(programName), dialogs_(dialogs) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel Uninstall"));
    setFixedSize(496, 360);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    Label29 = label("Label29", QStringLiteral("Uninstall Status"), QRect(24, 20, 300, 20), this);
    QFont bold = Label29->font();
    bold.setBold(true);
    Label29->setFont(bold);
    Label28 = label("Label28", QStringLiteral("Please wait while Quorvel is removed from your computer."),
                    QRect(40, 44, 380, 20), this);
    Image6 = label("Image6", QString(), QRect(424, 14, 56, 56), this);
    QPixmap icon(folder + QStringLiteral("/quorvel.png"));
    // A missing or unreadable picture gives a null pixmap; the style's trash icon then takes its
    // place.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_TrashIcon).pixmap(48, 48);
    Image6->setPixmap(icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    Image6->setAlignment(Qt::AlignCenter);

    auto* rule = new QLabel(this);
    rule->setGeometry(0, 84, 496, 1);
    rule->setStyleSheet(QStringLiteral("background: rgb(199,211,216);"));

    Label27 = label("Label27", QStringLiteral("Uninstall Quorvel..."), QRect(24, 120, 448, 20), this);
    // Where the Windows original names its default folder, the installation's own folder shows.
    Label30 = label("Label30", folder, QRect(24, 148, 448, 20), this);
    Label30->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 176, 448, 20);
    ProgressBar1->setTextVisible(false);

    Button14 = new QPushButton(QStringLiteral("Cancel"), this);
    Button14->setObjectName(QStringLiteral("Button14"));
    Button14->setGeometry(392, 316, 80, 26);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The removal starts about a second after the window first shows, not at once.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::FormCreate() {
    abort_ = false;
    // The comparison is exact, case included: under the name "Uninstall" the question comes up,
    // under "uninstall" it does not. A No ends here, before the list is read.
    if (programName_ == QLatin1String("Uninstall") &&
        !dialogs_.askYesNo(Tip,
                           QStringLiteral("Are you sure you want to completely remove Quorvel and all of "
                                          "it's components?"))) {
        abort_ = true;
        return;
    }
    const auto lines = readUninstallList(folderText_ + QStringLiteral("/Uninstall.txt"));
    if (!lines) {
        dialogs_.tell(QMessageBox::NoIcon, QStringLiteral("Quorvel Uninstall"),
                      QStringLiteral("Uninstall error!"));
        abort_ = true;
        return;
    }
    // The whole list is in memory before the first deletion, so the loop does not depend on
    // Uninstall.txt still being there.
    lines_ = *lines;
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The removal runs to its end once it has begun; half an installation helps nobody.
    if (working_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Reached when the close was let through, so a close turned away above sends no signal.
    emit finished();
}

void TForm1::FormShow() {
    // A window can get several show events, for instance after being hidden; the timer must be
    // started by the first one alone.
    if (shown_)
        return;
    shown_ = true;
    Timer1->start();
}

// Waits while still handling events, so the window repaints and reacts. Slots and event handlers
// can therefore run in the middle of a removal, and code that calls this must be ready for that.
void TForm1::pause(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents,
                                        int(std::max<qint64>(1, until.remainingTime())));
}

void TForm1::Timer1Timer() {
    // The timer repeats. Without the stop, a tick could arrive while a message box is open or
    // during pause() and enter this method a second time.
    Timer1->stop();
    if (abort_)
        return;
    // Checked before anything is deleted. working_ is still false here, so the close() below goes
    // through.
    if (installation::findRunningCopy(folder_) == installation::RunningCopy::Here) {
        dialogs_.tell(QMessageBox::Critical, Tip, QStringLiteral("Quorvel Runing\uFF0CCan't Uninstall!"));
        abort_ = true;
        close();
        return;
    }
    working_ = true;
    // Fetched before the loop, as the loop may delete what the folder holds.
    const QString page = productPage(folderText_);
    // The bar counts in the same numbers as the loop: a list of 5 lines is the header and 4
    // entries, so the range is 1 to 4 and k runs from 1 to 4.
    ProgressBar1->setRange(1, int(lines_.size()) - 1);
    ProgressBar1->reset();
    show();
    QCoreApplication::processEvents();
    pause(200);

    notRemoved_.clear();
    foldersNotRemoved_ = 0;
    for (int k = 1; k < lines_.size(); ++k) {
        workOn(k);
        ProgressBar1->setValue(k);
        emit progressed(k);
    }
    // The menu entry goes only with the program it starts, so it never points at nothing and never
    // hides an installation that is still there.
    removeDesktopEntry(folder_);

    if (notRemoved_.isEmpty()) {
        dialogs_.tell(QMessageBox::Question, Tip,
                      QStringLiteral("Quorvel was successfully removed from your computer."));
        dialogs_.openPage(page);
        succeeded_ = true;
    } else {
        const QString message = notRemovedMessage(notRemoved_, foldersNotRemoved_);
        // The label gets the first line of the message; the error output and the message box get
        // the whole text with the paths.
        Label27->setText(message.section(QLatin1Char('\n'), 0, 0));
        std::fprintf(stderr, "Uninstall: %s\n", qPrintable(message));
        dialogs_.tell(QMessageBox::Warning, Tip, message);
    }
    QCoreApplication::processEvents();
    // Must be cleared before close(), or closeEvent would ignore the request and the window would
    // stay open.
    working_ = false;
    close();
}

// Handles one line of the list; k indexes lines_ directly, so 0 would be the header and must not
// be passed. What matters for the outcome is Failed: Missing, Kept and Outside leave notRemoved_
// as it is, and the run still counts as successful.
void TForm1::workOn(int k) {
    const Entry entry = parseEntry(lines_[k]);
    Removal result = Removal::Done;
    switch (entry.kind) {
    case Entry::Kind::FolderTree:
        pause(1000);
        result = removeFolderTree(folder_, entry.path);
        break;
    case Entry::Kind::Folder:
        result = removeFolder(folder_, entry.path);
        break;
    case Entry::Kind::File:
        Label30->setText(entry.path);
        result = removeFile(folder_, entry.path);
        // The short wait processes events, which lets the label with this path be painted before
        // the next entry.
        pause(10);
        break;
    }
    if (result == Removal::Outside)
        std::fprintf(stderr, "Uninstall: not inside %s, left alone: %s\n", qPrintable(folder_.path()),
                     qPrintable(entry.path));
    if (result == Removal::Failed) {
        notRemoved_ << entry.path;
        // Counts the folders among the paths in notRemoved_, so both must change together: two
        // files and one folder that failed give three paths and a count of 1.
        if (entry.kind != Entry::Kind::File)
            ++foldersNotRemoved_;
    }
}

} // namespace uninstall
