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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] =
    "usage: quorvel-upgrade [--wait SECONDS]\n"
    "Installs the update that Quorvel downloaded into the folder Update beside this program, as listed in\n"
    "Update.dat there, then starts the program named on that list's first line. Quorvel starts it and\n"
    "quits; it waits for Quorvel of this folder to end (60 seconds unless --wait says otherwise).\n"
    "Every replaced file is kept until all are in place: when one cannot be, the installation is left\n"
    "as it was. A list that names anything outside the folder is refused, and so is every file that is\n"
    "not the one the vendor signed for its place (Update.sig beside Update.dat, checked with the key\n"
    "UpdateKey of Setup.ini's section Vendor).\n"
    "\n"
    "  --wait SECONDS  how long to wait for Quorvel to end\n"
    "  --help          show this text\n"
    "\n"
    "Environment: QUORVEL_INSTANCE_KEY, when set, is the instance key of the Quorvel to wait for (the same\n"
    "variable the program reads). Failures are printed, and shown in a message box when there is a display.\n"
    "Exit status: 0 installed and started, 1 not installed (the installation is unchanged), 2 wrong\n"
    "arguments, 3 installed but the program could not be started.\n";

void report(const QString& text, bool boxes) {
    std::fprintf(stderr, "quorvel-upgrade: %s\n", qPrintable(text));
    if (boxes)
        QMessageBox::critical(nullptr, QStringLiteral("Quorvel Update"), text);
}

bool waitForQuorvel(const installation::InstallFolder& folder, int seconds) {
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    while (installation::findRunningCopy(folder, 1000) == installation::RunningCopy::Here) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(200);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int waitSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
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
    QApplication app(argc, argv);
    const bool boxes = QGuiApplication::platformName() != QLatin1String("offscreen");
    const installation::InstallFolder folder(QCoreApplication::applicationDirPath());

    if (!waitForQuorvel(folder, waitSeconds)) {
        report(QStringLiteral("Quorvel is still running, so the update was not installed. Close Quorvel and "
                              "start %1 again.")
                   .arg(QCoreApplication::applicationFilePath()),
               boxes);
        return 1;
    }

    const upgrade::UpdatePlan plan = upgrade::readUpdatePlan(folder);
    const QString refusal = plan.refusal.isEmpty() ? upgrade::checkSignedFiles(folder, plan) : plan.refusal;
    if (!refusal.isEmpty()) {
        report(QStringLiteral("The update was not installed: %1.").arg(refusal), boxes);
        return 1;
    }
    upgrade::UpdateTransaction transaction(folder);
    if (const QString failure = transaction.apply(plan.files); !failure.isEmpty()) {
        report(QStringLiteral("The update was not installed, and the installation is as it was: %1.")
                   .arg(failure),
               boxes);
        return 1;
    }
    if (const QString failure =
            upgrade::listNewFiles(folder, transaction.newFiles(), transaction.newFolders());
        !failure.isEmpty())
        std::fprintf(stderr, "quorvel-upgrade: %s\n", qPrintable(failure));
    QFile::remove(folder.path() + QStringLiteral("/Update.dat"));
    QFile::remove(upgrade::signedListPath(folder));
    if (!plan.files.empty())
        QDir(upgrade::stagingFolder(folder)).removeRecursively();
    std::printf("quorvel-upgrade: %zu files installed\n", plan.files.size());

    const QString program = folder.path() + QLatin1Char('/') + plan.program;
    const QFileInfo programInfo(program);
    if (!programInfo.isFile() || !programInfo.isExecutable() ||
        !QProcess::startDetached(program, {}, folder.path())) {
        report(QStringLiteral("The update was installed, but %1 could not be started.").arg(program), boxes);
        return 3;
    }
    return 0;
}
