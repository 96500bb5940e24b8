// quorvel-upgrade: installs the files an update check downloaded, once Quorvel has ended, and starts it
// again.

#include "installation/InstallFolder.h"
#include "installation/RunningCopy.h"
#include "installation/WindowPlatform.h"
#include "upgrade/SignedFiles.h"
#include "upgrade/UninstallListUpdate.h"
#include "upgrade/UpdatePlan.h"
#include "upgrade/UpdateTransaction.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// The exit statuses listed here are the values main() and start() return, and the 60 seconds is
// the first value of waitSeconds; change them together.
const char Usage[] =
    "usage: quorvel-upgrade [--wait SECONDS]\n"
    "Installs the update that Quorvel downloaded into the folder Update beside this program, as listed in\n"
    "Update.dat there, then starts the program named on that list's first line. Quorvel starts it and\n"
    "quits; it waits for Quorvel of this folder to end (60 seconds unless --wait says otherwise).\n"
    "Every replaced file is kept until all are in place: when one cannot be, the installation is left\n"
    "as it was. A list that names anything outside the folder is refused, and so is every file that is\n"
    "not the one the vendor signed for its place (Update.sig beside Update.dat, checked with the key\n"
    "UpdateKey of Setup.ini's section Vendor), has more than one hard link or belongs to another user.\n"
    "Before it moves a file it writes Update.journal in the folder; when a run is cut off, the next run\n"
    "(or the next start of Quorvel, which starts this program) completes that update or undoes it, and\n"
    "then installs what is still staged.\n"
    "\n"
    "  --wait SECONDS  how long to wait for Quorvel to end\n"
    "  --help          show this text\n"
    "\n"
    "Environment: QUORVEL_INSTANCE_KEY, when set, is the instance key of the Quorvel to wait for (the same\n"
    "variable the program reads). Failures are printed, and shown in a message box when there is a display.\n"
    "Exit status: 0 installed and started, 1 not installed (the installation is unchanged), 2 wrong\n"
    "arguments, 3 installed but the program could not be started.\n";

// The text goes to stderr in either case. The box blocks until it is closed and needs the
// QApplication, so `boxes` may be true only once that exists.
void report(const QString& text, bool boxes) {
    std::fprintf(stderr, "quorvel-upgrade: %s\n", qPrintable(text));
    if (boxes)
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel Update"), text);
}

// Looks at least once, so --wait 0 still finds a running copy. Any answer other than Here ends the
// wait as a success.
bool waitForQuorvel(const installation::InstallFolder& folder, int seconds) {
    // Widened before the multiplication: as an int, the product would overflow from 2147484
    // seconds on.
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (installation::findRunningCopy(folder, 1000) == installation::RunningCopy::Here) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

// Starts the program of the installation once the folder is whole again: 0, or 3 when it cannot be
// started; `done` says what was done before.
int start(const installation::InstallFolder& folder, const QString& name, const QString& done, bool boxes) {
    // Lines still in the buffer would otherwise appear after the output of the started program,
    // should it share this stdout.
    std::fflush(stdout);
    const QString program = folder.path() + QLatin1Char('/') + name;
    const QFileInfo programInfo(program);
    // The last argument makes the installation folder the working directory of the started
    // program, wherever this one was started from.
    if (!programInfo.isFile() || !programInfo.isExecutable() ||
        !QProcess::startDetached(program, {}, folder.path())) {
        report(QStringLiteral("%1, but %2 could not be started.").arg(done, program), boxes);
        return 3;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Started detached, its output may lead to a pipe nobody reads any more; a message that cannot be
    // written must not end the program in the middle of its work.
    std::signal(SIGPIPE, SIG_IGN);
    int waitSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Starts false for each argument, so an unknown option, a --wait without a value and a
        // value that is no number all end in the same usage error. The ++i below skips the value,
        // so it is not read as an option of its own.
        bool ok = false;
        if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc)
            waitSeconds = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
        if (!ok || waitSeconds < 0) {
            std::fputs(Usage, stderr);
            return 2;
        }
    }

    // Message boxes only where someone can see them; the work itself needs no window.
    installation::allowRunningWithoutDisplay();
    // The constructor loads the platform plugin, so whatever is to influence that choice has to be
    // set before it. platformName() and applicationDirPath() below rely on the application object.
    QApplication app(argc, argv);
    const bool boxes = QGuiApplication::platformName() != QLatin1String("offscreen");
    const installation::InstallFolder folder(QCoreApplication::applicationDirPath());

    // Has to come before the recovery as well as the installation, because both move files of the
    // program being waited for.
    if (!waitForQuorvel(folder, waitSeconds)) {
        report(QStringLiteral("Quorvel is still running, so the update was not installed. Close Quorvel and "
                              "start %1 again.")
                   .arg(QCoreApplication::applicationFilePath()),
               boxes);
        return 1;
    }

    // An update cut off half-way is made whole first: completed when every file was in place, undone
    // otherwise, and then installed again from the start when its downloads are still there.
    const upgrade::Recovery recovery = upgrade::recoverCutOffUpdate(folder);
    if (!recovery.note.isEmpty())
        std::fprintf(stderr, "quorvel-upgrade: %s\n", qPrintable(recovery.note));
    switch (recovery.outcome) {
    case upgrade::Recovery::Outcome::Failed:
        report(QStringLiteral("The update that was cut off could not be completed or undone: %1. Install "
                              "Quorvel again, or remove %2 to use the folder as it is.")
                   .arg(recovery.failure, upgrade::journalPath(folder)),
               boxes);
        return 1;
    // Returns without reading a list: completing the update also clears away Update.dat and the
    // staging folder, so only the start is left to do.
    case upgrade::Recovery::Outcome::Completed:
        std::printf("quorvel-upgrade: the update that was cut off is complete now\n");
        return start(folder, recovery.program, QStringLiteral("The update was installed"), boxes);
    case upgrade::Recovery::Outcome::Undone:
        std::printf("quorvel-upgrade: the update that was cut off was undone\n");
        std::fflush(stdout);
        // Without a list there is nothing to install again, so the restored program is started.
        // With one, control leaves the switch and goes through the same checks as a first run.
        if (!QFileInfo::exists(folder.path() + QStringLiteral("/Update.dat")))
            return start(folder, recovery.program, QStringLiteral("The update that was cut off was undone"),
                         boxes);
        break;
    case upgrade::Recovery::Outcome::Nothing:
        break;
    }

    upgrade::UpdatePlan plan = upgrade::readUpdatePlan(folder);
    // The signed list is consulted only for a plan that was read without a refusal; either refusal
    // ends here, before a file is moved.
    const QString refusal = plan.refusal.isEmpty() ? upgrade::checkSignedList(folder, plan) : plan.refusal;
    if (!refusal.isEmpty()) {
        report(QStringLiteral("The update was not installed: %1.").arg(refusal), boxes);
        return 1;
    }
    // A list that names just the program moves nothing and needs no journal. Its two lists are
    // removed, so the next run does not find them, and the program is started after a report of 0
    // files.
    if (plan.files.empty()) {
        QFile::remove(folder.path() + QStringLiteral("/Update.dat"));
        QFile::remove(upgrade::signedListPath(folder));
    } else {
        upgrade::UpdateTransaction transaction(folder);
        // apply() runs its own undo when a step fails, so complete(), which deletes the replaced
        // files, may run only after it returned an empty text.
        if (const QString failure = transaction.apply(plan.program, plan.files); !failure.isEmpty()) {
            report(QStringLiteral("The update was not installed, and the installation is as it was: %1.")
                       .arg(failure),
                   boxes);
            return 1;
        }
        // The new files are in place by now, so a note from clearing up is printed and does not
        // keep the program from starting.
        if (const QString note = transaction.complete(); !note.isEmpty())
            std::fprintf(stderr, "quorvel-upgrade: %s\n", qPrintable(note));
    }
    std::printf("quorvel-upgrade: %zu files installed\n", plan.files.size());
    return start(folder, plan.program, QStringLiteral("The update was installed"), boxes);
}
